#!/usr/bin/env bash
# Runs the fuzz targets for as long as one likes (see tests/fuzz/README.md).
#   bash scripts/fuzz.sh [seconds per target, default 600] [target ...]
# Each target keeps what it finds in build-san/tests/fuzz/corpus/<target>;
# a crash is written as build-san/tests/fuzz/<target>-crash-<sha1>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_inifile fuzz_shortcut fuzz_launchparams)
san_dir=${SAN_BUILD_DIR:-build-san}
CC=clang-14 CXX=clang++-14 BUILD_DIR="$san_dir" \
  CMAKE_ARGS="-DTAVOLIN_FUZZ=ON -DTAVOLIN_BUILD_E2E=OFF -DTAVOLIN_BUILD_BENCH=OFF" \
  bash scripts/build.sh
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for t in "${targets[@]}"; do
  out="$san_dir/tests/fuzz"
  mkdir -p "$out/corpus/$t"
  echo "== $t for $seconds s"
  "$out/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -dict="tests/fuzz/$t.dict" -artifact_prefix="$out/$t-" \
    ${FUZZ_JOBS:+-fork="$FUZZ_JOBS"} "$out/corpus/$t" "tests/fuzz/corpus/$t" || status=1
done
exit $status
