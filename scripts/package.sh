#!/usr/bin/env bash
# Builds the Debian package of Tavolin in ./build-package (set PACKAGE_BUILD_DIR to change it)
# and checks it with lintian. The package's path is the last line printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
build_dir=${PACKAGE_BUILD_DIR:-build-package}

# The compiler and linker flags of a Debian build, with all of its hardening.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Given on the command line, they hold on a build folder configured before.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DTAVOLIN_BUILD_TESTS=OFF -DTAVOLIN_BUILD_BENCH=OFF ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

out="$build_dir/package"
rm -rf "$out"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
deb=$(find "$out" -maxdepth 1 -name 'tavolin_*.deb' -print -quit)
[ -n "$deb" ] || { echo "cpack made no package" >&2; exit 1; }

# lintian's errors fail the build; its warnings are shown.
lintian --fail-on error --display-info "$deb"
realpath "$deb"
