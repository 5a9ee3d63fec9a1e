#!/usr/bin/env bash
# Prints how Tavolin scales with its catalogue: for 10, 1,000, 10,000 and
# 100,000 items, the start (exec to window mapped, under Xvfb + openbox),
# the load of the settings file into the window, a Run look-up, Enter to the
# typed program running, a header sort and the resident memory once shown,
# with the references measured in the same runs (a bare Qt window, and for
# Enter a bare X window that posix_spawns the program: the floor).
#
#   bench/scale/scale_table.sh [BUILD_DIR] [RUNS]     (defaults: build, 7)
#
# Build the benchmarks in a release configuration first (see bench/startup/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-7}
startup=$build/bench/startup/bench_startup
catalogue=$build/bench/catalogue/bench_catalogue
for tool in "$startup" "$catalogue"; do
  [[ -x $tool ]] || { echo "missing $tool: build the benchmarks first" >&2; exit 1; }
done

# "key=value" of a TABLE line.
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
rows=()
for items in 10 1000 10000 100000; do
  s=$("$startup" --runs "$runs" --items "$items" | grep '^TABLE')
  c=$("$catalogue" "$items" "$runs" 2>/dev/null | grep '^TABLE')
  rows+=("$items|$s|$c")
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
echo "medians of $runs runs; ratios within the same run"
printf '%8s %9s %7s %9s %10s %10s %8s %7s %8s %9s %8s\n' items "start ms" "x10it" "load ms" \
  "lookup us" "Enter ms" "xfloor" "xbareQt" "sort ms" "rss MB" "+bareQt"
base=""
for row in "${rows[@]}"; do
  IFS='|' read -r items s c <<<"$row"
  start=$(field "$s" start)
  [[ -n $base ]] || base=$start
  enter=$(field "$s" enter)
  rss=$(field "$s" rss)
  awk -v n="$items" -v st="$start" -v b="$base" -v ld="$(field "$c" load)" \
    -v lu="$(field "$c" lookup)" -v en="$enter" -v fl="$(field "$s" floor_enter)" \
    -v be="$(field "$s" bare_enter)" -v so="$(field "$c" sort)" -v rs="$rss" \
    -v br="$(field "$s" bare_rss)" 'BEGIN {
      printf "%8d %9.1f %7.2f %9.1f %10.3f %10.2f %8.2f %7.2f %8.1f %9.1f %+8.1f\n",
        n, st, st / b, ld, lu * 1000, en, en / fl, en / be, so, rs, rs - br }'
done
