#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, gui and e2e; the unit and gui tests
# again, built with AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# run of each fuzz target; then the package test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
# Tests and benchmarks on, whatever an earlier scripts/run.sh left in the build folder.
CMAKE_ARGS="-DTAVOLIN_WERROR=ON -DTAVOLIN_BUILD_TESTS=ON -DTAVOLIN_BUILD_BENCH=ON" \
  bash scripts/build.sh
build_dir=${BUILD_DIR:-build}
# The sanitizer build: clang (for libFuzzer), no e2e tests and no benchmarks.
san_dir=${SAN_BUILD_DIR:-build-san}
CC=clang-14 CXX=clang++-14 BUILD_DIR="$san_dir" \
  CMAKE_ARGS="-DTAVOLIN_FUZZ=ON -DTAVOLIN_BUILD_TESTS=ON -DTAVOLIN_BUILD_E2E=OFF -DTAVOLIN_BUILD_BENCH=OFF" \
  bash scripts/build.sh
status=0

# The sources follow the project's .clang-format.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "Some sources are not formatted: run clang-format -i on them." >&2
  status=1
fi

ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" -LE 'e2e|package' || status=1
# Any sanitizer report fails its test; the fuzz targets run about 20 s each.
ctest --test-dir "$san_dir" --output-on-failure -j"$(nproc)" -L 'unit|gui|fuzz' || status=1
# The e2e tests each run a whole X desktop and wait on it; a few at a time
# keeps them clear of each other's load.
ctest --test-dir "$build_dir" --output-on-failure -j3 -L e2e || status=1
# The package, installed into a fresh Debian 12 root (needs root; see tests/package).
ctest --test-dir "$build_dir" --output-on-failure -L package || status=1
exit $status
