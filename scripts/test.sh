#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, gui and e2e.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
CMAKE_ARGS="-DTAVOLIN_WERROR=ON" bash scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
