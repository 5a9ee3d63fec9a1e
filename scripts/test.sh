#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, gui and e2e.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
CMAKE_ARGS="-DTAVOLIN_WERROR=ON" bash scripts/build.sh
build_dir=${BUILD_DIR:-build}
# The e2e tests each run a whole X desktop and wait on it; a few at a time
# keeps them clear of each other's load.
status=0
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" -LE e2e || status=1
ctest --test-dir "$build_dir" --output-on-failure -j3 -L e2e || status=1
exit $status
