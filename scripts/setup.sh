#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Tavolin.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libglib2.0-dev libicu-dev
  libxcb1-dev libxcb-xkb-dev libxcb-xtest0-dev libxcb-damage0-dev libxkbcommon-dev libxkbcommon-x11-dev
  xvfb openbox jwm icewm xfwm4 xdotool trayer x11-xkb-utils xkb-data x11-utils x11-apps
  dbus dbus-x11 desktop-file-utils appstream fonts-dejavu-core
  lintian debootstrap
  qt6-wayland libwayland-dev libxkbregistry-dev sway wtype grim
  xdg-desktop-portal
  clang-14 libclang-rt-14-dev llvm-14
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi

# sway refuses to run as root: the Wayland e2e tests, when run as root, start
# it as this unprivileged user (no home, no login).
# That user must be able to enter /: a root folder left at 0700 (as in a root
# unpacked into a private temporary folder) would keep it from every program.
if [ "$(id -u)" -eq 0 ] && [ $(( 0$(stat -c %a /) & 01 )) -eq 0 ]; then
  chmod o+x /
fi
if [ "$(id -u)" -eq 0 ] && ! id -u tavolin-e2e >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin tavolin-e2e
fi
