#!/usr/bin/env bash
# What the user sees, in one command: on Wayland (a headless sway) start -> first
# frame, start -> focused, the resident size and summon -> first frame / focused,
# beside a bare Qt window of the same widgets and the quickest launchers
# installed (fuzzel, bemenu: "not installed" when absent); on X11 (Xvfb +
# openbox) start -> first paint, start -> window mapped and the resident size
# beside the bare Qt window; and the catalogue at 100,000 items (load, look-up, sort). Medians of
# RUNS runs, ratios within the same run; the load average is printed before
# and after, as a busy machine stretches every figure.
#
#   bench/what_the_user_sees.sh [BUILD_DIR] [RUNS]     (defaults: build, 9)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-9}
wayland=$build/bench/wayland/bench_wayland
startup=$build/bench/startup/bench_startup
catalogue=$build/bench/catalogue/bench_catalogue
for tool in "$wayland" "$startup" "$catalogue"; do
  [[ -x $tool ]] || { echo "missing $tool: build the benchmarks first" >&2; exit 1; }
done
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
"$wayland" --runs "$runs"
echo
"$startup" --runs "$runs" --items 10 | grep -v '^TABLE'
echo
"$startup" --runs 3 --items 100000 | grep -E '^(exec|resident)' | sed 's/^/100,000 items: /'
"$catalogue" 100000 "$runs" 2>/dev/null | grep '^TABLE' | sed 's/^TABLE/100,000 items:/'
echo
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
