#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, gui and e2e.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
CMAKE_ARGS="-DTAVOLIN_WERROR=ON" bash scripts/build.sh
build_dir=${BUILD_DIR:-build}
status=0

# The sources follow the project's .clang-format.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "Some sources are not formatted: run clang-format -i on them." >&2
  status=1
fi

ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" -LE 'e2e|package' || status=1
# The e2e tests each run a whole X desktop and wait on it; a few at a time
# keeps them clear of each other's load.
ctest --test-dir "$build_dir" --output-on-failure -j3 -L e2e || status=1
# The package, installed into a fresh Debian 12 root (needs root; see tests/package).
ctest --test-dir "$build_dir" --output-on-failure -L package || status=1
exit $status
