#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for Tavolin (apt-get, no recommends).
#   setup.sh run          what building and running the program needs
#   setup.sh test         that and the test rig (the default)
#   setup.sh --list SET   prints the packages of a set (run, rig) and installs nothing
# It never changes the system's default window manager, session manager or terminal:
# an alternative that an install of the rig switched is set back, and one that the rig
# brought where there was none is taken away again.
set -euo pipefail

# Building and running the program.
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-wayland libgl-dev
  libglib2.0-dev libicu-dev
  libxcb1-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev
  libwayland-dev libxkbregistry-dev
  xkb-data fonts-dejavu-core
)

# The test rig: formatting, the private desktops of the e2e tests, the benchmarks, the
# sanitizer and fuzz build, the package test.
rig_packages=(
  clang-format git
  libxcb-xtest0-dev libxcb-damage0-dev
  xvfb openbox jwm icewm xfwm4 xdotool trayer x11-xkb-utils x11-utils x11-apps
  dbus dbus-x11 desktop-file-utils appstream
  lintian debootstrap
  sway wtype grim
  xdg-desktop-portal xdg-desktop-portal-dev # the portal and its interface XML (the tests' fake)
  fuzzel bemenu # the benchmarks only: the quickest launchers, beside ours
  clang-14 libclang-rt-14-dev llvm-14
)

# The test rig's real desktops, started headless by the e2e tests
# (tests/e2e/rig/DesktopSession): GNOME Shell and KWin / Plasma with their portal
# backends. Tests only, never for running the program.
rig_packages+=(
  gnome-shell gnome-shell-extension-appindicator mutter
  xdg-desktop-portal-gnome
  kwin-wayland kwin-x11 plasma-workspace plasma-desktop kded5 xdg-desktop-portal-kde
  qdbus-qt5 qtwayland5 systemsettings xdg-utils
)

# The system's defaults that no install of ours may change.
desktop_defaults=(x-window-manager x-session-manager x-terminal-emulator)

mode=test
case "${1:-}" in
  run | test) mode=$1 ;;
  --list)
    case "${2:-}" in
      run) printf '%s\n' "${run_packages[@]}" ;;
      rig) printf '%s\n' "${rig_packages[@]}" ;;
      *) echo "usage: setup.sh --list run|rig" >&2; exit 2 ;;
    esac
    exit 0
    ;;
  "") ;;
  *) echo "usage: setup.sh [run|test]" >&2; exit 2 ;;
esac

packages=("${run_packages[@]}")
[ "$mode" = test ] && packages+=("${rig_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# "auto /usr/bin/openbox", "manual /usr/bin/xterm", or nothing when there is no such
# alternative.
selection() {
  { update-alternatives --query "$1" 2>/dev/null || true; } |
    awk '/^Status:/ { s = $2 } /^Value:/ { v = $2 } END { if (s != "") print s, v }'
}

# Puts the desktop defaults back as they were before the install.
restore_defaults() {
  local i name before after value
  for i in "${!desktop_defaults[@]}"; do
    name=${desktop_defaults[i]}
    before=${defaults_before[i]}
    after=$(selection "$name")
    [ "$after" = "$before" ] && continue
    if [ -z "$before" ]; then
      # There was none: the rig's entries go, and with them the group.
      update-alternatives --list "$name" 2>/dev/null | while read -r value; do
        update-alternatives --quiet --remove "$name" "$value"
      done
    else
      value=${before#* }
      # Pinned to what it was: a later install of the rig cannot take it over.
      update-alternatives --quiet --set "$name" "$value"
    fi
  done
}

if [ ${#missing[@]} -ne 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "setup.sh: as root, run: apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  defaults_before=()
  for name in "${desktop_defaults[@]}"; do
    defaults_before+=("$(selection "$name")")
  done
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
  if [ -z "$sudo" ]; then
    restore_defaults
  else
    $sudo bash -c "$(declare -p desktop_defaults defaults_before)
      $(declare -f selection restore_defaults)
      restore_defaults"
  fi
fi

[ "$mode" = test ] || exit 0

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
