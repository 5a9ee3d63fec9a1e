#!/usr/bin/env bash
# Makes the Debian package from this build, checks it with lintian, installs it with
# apt-get into a fresh, minimal Debian 12 root, starts the installed program there on an
# X server of ours, upgrades the package under the running program, and purges it.
#   install-test.sh BUILD_DIR
# Needs root (debootstrap, chroot, mounts) and the Debian archive. Without root it
# fails under CI (CI is set) and is skipped (exit 77) elsewhere.
# The root is made as tests/package/fresh-root.sh says.
set -euo pipefail

build_dir=$(realpath "${1:?usage: install-test.sh BUILD_DIR}")

. "$(dirname "${BASH_SOURCE[0]}")/fresh-root.sh"
require_root "the package test"
for tool in cpack lintian debootstrap dpkg-deb Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d /var/tmp/tavolin-package.XXXXXX)
root=$work/root
xvfb_pid=""
mounts=(proc dev dev/pts dev/shm tmp/.X11-unix)

cleanup() {
  set +e
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  release_root "$work" "$root" "${mounts[@]}"
}
trap cleanup EXIT

# --- the package ----------------------------------------------------------------------
step "making the package"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/pkg" >/dev/null
deb=$(find "$work/pkg" -maxdepth 1 -name 'tavolin_*.deb' -print -quit)
[ -n "$deb" ] || fail "cpack made no package"
version=$(dpkg-deb -f "$deb" Version)

step "lintian"
lintian --fail-on error "$deb" || fail "lintian reports errors"

# The same files as a later version, to upgrade to.
dpkg-deb -R "$deb" "$work/next"
sed -i "s/^Version: .*/Version: $version+1/" "$work/next/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/next" "$work/next.deb" >/dev/null

# --- a fresh Debian 12 root -----------------------------------------------------------
unpack_fresh_root "$root"
mount_root "$root"
cp "$deb" "$root/tmp/tavolin.deb"
cp "$work/next.deb" "$root/tmp/tavolin-next.deb"
chmod 644 "$root"/tmp/tavolin*.deb

in_root() { env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 chroot "$root" "$@"; }
apt_in_root() { in_root env DEBIAN_FRONTEND=noninteractive apt-get -qq -o Dpkg::Use-Pty=0 "$@"; }

step "apt-get install (dependencies from the archive, no recommends)"
apt_in_root update
apt_in_root install -y --no-install-recommends /tmp/tavolin.deb >"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log" >&2; fail "apt-get could not install the package"; }
in_root dpkg-query -L tavolin | sort >"$work/files"
grep -qx /usr/bin/tavolin "$work/files" || fail "the package does not install /usr/bin/tavolin"

# --- the installed program on our X server ----------------------------------------------
# The X server runs out here: the root holds the package and what it depends on, nothing
# else, so a dependency the package forgot shows as a program that cannot start.
mkdir -p /tmp/.X11-unix "$root/tmp/.X11-unix"
chmod 1777 /tmp/.X11-unix
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
deadline=$((SECONDS + 30))
until grep -q '[0-9]' "$work/display" 2>/dev/null; do
  kill -0 "$xvfb_pid" 2>/dev/null && [ $SECONDS -lt $deadline ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
display_number=$(tr -dc 0-9 <"$work/display")
export DISPLAY=:$display_number

in_root useradd -m -s /bin/bash tester
tester_ids=$(in_root id -u tester):$(in_root id -g tester)
home=$root/home/tester
in_root su tester -c 'mkdir -p -m 0700 /tmp/runtime-tester && mkdir -p ~/.config/autostart ~/.config/Tavolin'
# Without settings the program starts hidden in the tray; with these it shows its window.
printf '[DovraneCommonSettings]\nLoadMinimized=0\n' >"$home/.config/Tavolin/tavolin.ini"
# An autostart entry that an earlier copy, built from source, wrote and that no longer
# starts anything.
stale=/home/tester/src/tavolin/build/app/tavolin
printf '[Desktop Entry]\nType=Application\nName=Tavolin\nExec=%s\n' "$stale" >"$home/.config/autostart/Tavolin.desktop"
chown "$tester_ids" "$home/.config/autostart/Tavolin.desktop" "$home/.config/Tavolin/tavolin.ini"

start_as_tester() { # command... ; sets program_pid
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/home/tester USER=tester DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR=/tmp/runtime-tester \
    "$(command -v chroot)" --userspec="$tester_ids" --groups="${tester_ids#*:}" "$root" "$@" >>"$work/program.log" 2>&1 &
  program_pid=$!
}
wait_for_window() { # a window of the program, pid $1, is mapped within 30 s
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$1" 2>/dev/null || fail "the program ended: $(cat "$work/program.log")"
    # Only this program runs on our display.
    xdotool search --onlyvisible --classname '^tavolin$' >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  fail "no window of the program appeared: $(cat "$work/program.log"
    for w in $(xdotool search --classname '^tavolin$'); do xwininfo -id "$w" | grep -E 'xwininfo|Map State'; done)"
}
stop_program() { # SIGTERM is the end of the session: the program saves and ends
  kill -TERM "$program_pid"
  local deadline=$((SECONDS + 20))
  while kill -0 "$program_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the program did not end on SIGTERM"
    sleep 0.1
  done
  wait "$program_pid" || fail "the program ended with status $? on SIGTERM"
}
autostart_exec() { sed -n 's/^Exec=//p' "$home/.config/autostart/Tavolin.desktop"; }

step "starting /usr/bin/tavolin in the root"
start_as_tester /usr/bin/tavolin
wait_for_window "$program_pid"
# The start puts the path of the program now running into the stale entry.
deadline=$((SECONDS + 10))
until [ "$(autostart_exec)" = /usr/bin/tavolin ]; do
  [ $SECONDS -lt $deadline ] || fail "the autostart entry says Exec=$(autostart_exec), not /usr/bin/tavolin"
  sleep 0.1
done

step "upgrading the package under the running program"
apt_in_root install -y --no-install-recommends /tmp/tavolin-next.deb >>"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log" >&2; fail "apt-get could not upgrade the package"; }
[ "$(in_root dpkg-query -W -f '${Version}' tavolin)" = "$version+1" ] || fail "the upgrade did not take place"
wait_for_window "$program_pid"
stop_program
grep -q '^FormLeft=' "$home/.config/Tavolin/tavolin.ini" || fail "the program saved no settings at the end of the session"

step "starting the program as the autostart entry says, after the upgrade"
read -r -a command <<<"$(autostart_exec)"
start_as_tester "${command[@]}"
wait_for_window "$program_pid"
stop_program

# --- removal ----------------------------------------------------------------------------
step "apt-get purge"
apt_in_root purge -y tavolin >>"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log" >&2; fail "apt-get could not purge the package"; }
[ -z "$(in_root dpkg-query -W -f '${db:Status-Abbrev}' tavolin 2>/dev/null)" ] ||
  fail "dpkg still knows the package: $(in_root dpkg-query -W -f '${db:Status-Abbrev}' tavolin)"
left=()
while read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  # A folder stays when another package (or the system) still has files in it.
  if [ -d "$root$path" ] && [ ! -L "$root$path" ] &&
     { in_root dpkg-query -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$root$path")" ]; }; then
    continue
  fi
  left+=("$path")
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "the purge left these behind: ${left[*]}"
grep -q '^FormLeft=' "$home/.config/Tavolin/tavolin.ini" || fail "the purge removed the user's settings"
# The user's autostart entry stays, and a desktop skips it now: its TryExec is gone.
try_exec=$(sed -n 's/^TryExec=//p' "$home/.config/autostart/Tavolin.desktop")
[ "$try_exec" = /usr/bin/tavolin ] && [ ! -e "$root$try_exec" ] ||
  fail "after the purge the autostart entry says TryExec=$try_exec"

step "passed"
