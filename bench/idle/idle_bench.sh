#!/bin/bash
# Wakeups and CPU of the launcher while hidden and idle, beside a bare Qt
# program in the same run, under a private Xvfb with openbox and a tray host.
#   idle_bench.sh TAVOLIN BARE [SECONDS]
# Everything started here is stopped by its process id.
set -u
tavolin=${1:?path of tavolin}
bare=${2:?path of bench_idle_bare}
seconds=${3:-10}
settle=3

tmp=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
        wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
export XDG_CACHE_HOME=$tmp/home/.cache XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY SESSION_MANAGER XAUTHORITY

Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$tmp/display")

dbus-daemon --session --nofork --print-address=3 3>"$tmp/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$tmp/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus")

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
pids+=($!)
sleep 1

ticks=$(getconf CLK_TCK)

# cpu ticks (user+system, all threads), main thread's context switches, all threads'
sample() {
    local pid=$1 cpu main=0 all=0 f v n
    cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    for f in /proc/"$pid"/task/*/status; do
        v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$f")
        n=$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$f")
        all=$((all + v + n))
        [ "$f" = "/proc/$pid/task/$pid/status" ] && main=$((v + n))
    done
    echo "$cpu $main $all"
}

# measure LABEL PREPARE COMMAND...: PREPARE (a shell function or "true") runs
# with the pid once the program has settled.
measure() {
    local label=$1 prepare=$2
    shift 2
    "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep "$settle"
    if [ "$prepare" != true ]; then
        "$prepare" "$pid"
        sleep "$settle"
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "$label: ended before the measurement"
        return
    fi
    read -r c0 m0 a0 < <(sample "$pid")
    sleep "$seconds"
    read -r c1 m1 a1 < <(sample "$pid")
    local threads
    threads=$(ls "/proc/$pid/task" | wc -l)
    local names
    names=$(cat /proc/"$pid"/task/*/comm | sort | uniq -c | awk '{printf "%s%s×%s", sep, $2, $1; sep=", "}')
    kill "$pid"
    wait "$pid" 2>/dev/null
    printf '%-34s cpu %5d ms   main-thread wakeups %5d (%.1f/s)   all %d threads %5d\n' \
        "$label" $(((c1 - c0) * 1000 / ticks)) $((m1 - m0)) \
        "$(echo "($m1 - $m0) / $seconds" | bc -l)" "$threads" $((a1 - a0))
    echo "    threads: $names"
}

echo "idle for ${seconds} s after ${settle} s to settle ($DISPLAY, openbox, trayer)"
# The window minimized by the window manager, as by its minimize button: the
# launcher hides into the tray.
# (the window manager has given the new window the focus; xdotool's name
# search ignores case and would find the tray icon "tavolin" as well)
minimize_window() {
    local w
    w=$(xdotool getactivewindow)
    [ "$(xdotool getwindowpid "$w")" = "$1" ] && xdotool windowminimize "$w"
}

measure "tavolin, hidden in the tray" true "$tavolin"
mkdir -p "$XDG_CONFIG_HOME/Tavolin"
printf '[DovraneCommonSettings]\nLoadMinimized=0\n' >"$XDG_CONFIG_HOME/Tavolin/tavolin.ini"
measure "tavolin, shown" true "$tavolin"
measure "tavolin, shown, then hidden" minimize_window "$tavolin"
rm -rf "$XDG_CONFIG_HOME/Tavolin"
measure "bare Qt, tray icon, window hidden" true "$bare" tray
measure "bare Qt, window shown" true "$bare" shown
