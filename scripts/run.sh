#!/usr/bin/env bash
# Installs what building and running the launcher needs, builds the program alone
# (no tests, no benchmarks) and starts it.
#   run.sh [--setup-only]   with --setup-only it stops after the build
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
CMAKE_ARGS="-DTAVOLIN_BUILD_TESTS=OFF -DTAVOLIN_BUILD_BENCH=OFF ${CMAKE_ARGS:-}" \
  BUILD_TARGET=tavolin bash scripts/build.sh
[ "${1:-}" = --setup-only ] && exit 0
exec "${BUILD_DIR:-build}/app/tavolin"
