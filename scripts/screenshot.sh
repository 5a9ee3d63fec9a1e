#!/usr/bin/env bash
# Remakes docs/window.png, the README's picture of the window: the real program from the
# build, on a private X server with openbox, with a small demo catalogue in a temporary
# HOME. Run it again whenever the window changes, and commit the picture.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
CMAKE_ARGS="-DTAVOLIN_BUILD_TESTS=ON ${CMAKE_ARGS:-}" bash scripts/build.sh
build_dir=${BUILD_DIR:-build}
out=${1:-docs/window.png}

tmp=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

home=$tmp/home
mkdir -p "$home/.config/Tavolin" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cat >"$home/.config/Tavolin/tavolin.ini" <<'INI'
[DovraneCommonSettings]
LoadMinimized=0
AlwaysOnTop=0
[ff]
AppCaption=Firefox
AppName=firefox
AppParams=
[mail]
AppCaption=Mail
AppName=thunderbird
AppParams=
[t]
AppCaption=Terminal
AppName=x-terminal-emulator
AppParams=
[doc]
AppCaption=My documents
AppName=~/Documents
AppParams=
[wiki]
AppCaption=Wikipedia
AppName=https://en.wikipedia.org/
AppParams=
[calc]
AppCaption=Calculator
AppName=gnome-calculator
AppParams=
INI

# No session bus: Qt would otherwise start one that outlives this script.
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$tmp/runtime
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus LANG=C.UTF-8
unset WAYLAND_DISPLAY QT_QPA_PLATFORM XAUTHORITY SESSION_MANAGER

Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do grep -q '[0-9]' "$tmp/display" 2>/dev/null && break; sleep 0.1; done
export DISPLAY=:$(tr -dc 0-9 <"$tmp/display")
[ "$DISPLAY" != : ] || { cat "$tmp/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

"$build_dir/app/tavolin" >"$tmp/tavolin.log" 2>&1 &
pids+=($!)
window=""
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --classname '^tavolin$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { cat "$tmp/tavolin.log" >&2; echo "the window did not appear" >&2; exit 1; }
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool type --delay 50 wi
sleep 1 # the caret and the frame settle

# The window with the window manager's frame around it.
eval "$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left X: *\(-\?[0-9]*\)/x=\1/p;
  s/^ *Absolute upper-left Y: *\(-\?[0-9]*\)/y=\1/p; s/^ *Width: *\([0-9]*\)/w=\1/p;
  s/^ *Height: *\([0-9]*\)/h=\1/p')"
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | grep -o '[0-9][0-9, ]*$' | tr -d ,) ||
  { left=0 right=0 top=0 bottom=0; }
mkdir -p "$(dirname "$out")"
"$build_dir/tests/helpers/windowshot/windowshot" $((x - left)) $((y - top)) \
  $((w + left + right)) $((h + top + bottom)) "$out"
echo "wrote $out"
