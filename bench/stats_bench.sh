#!/usr/bin/env bash
# Speed and peak memory of kvt7step-cli --stats on a generated program of
# moves, arcs and drilling cycles (motion_bench --make), next to today's load
# of the same file into the text box's document (load_bench) in the same run.
# The runs take turns; the median and the best of each count, and the peak
# resident memory of --stats (from /usr/bin/time) is printed for each size.
#
#   bench/stats_bench.sh [MEGABYTES [RUNS]]     defaults: 100 MB, 5 runs
#
# The programs come from a Release build in $BUILD_DIR (default build/bench):
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
#         -DKVT7_BUILD_UI=OFF -DKVT7_BUILD_TESTS=OFF
#   cmake --build build/bench --target kvt7step-cli motion_bench load_bench
# The input goes to $BENCH_DIR (default /tmp/kvt7-bench) and is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

megabytes=${1:-100}
runs=${2:-5}
source bench/timing.sh
cli=$build/cli/kvt7step-cli
motion=$build/bench/motion_bench
load=$build/bench/load_bench
need_built stats_bench "$cli" "$motion" "$load"
mkdir -p "$data"
input=$data/motion_${megabytes}mb.nc
[ -f "$input" ] || "$motion" --make "$input" $((megabytes * 1000000))
cat "$input" > /dev/null  # into the page cache

times=()
rss=()
loads=()
for ((i = 0; i < runs; i++)); do
  timed "$cli" --stats "$input" > /dev/null
  times+=("$timed_seconds")
  rss+=("$timed_peak")
  loads+=("$("$load" "$input" 1 | awk '/load into the document/ {print $5}')")
done
echo "file $(du -m "$input" | cut -f1) MB ($input), $runs runs"
printf 'kvt7step-cli --stats     median %6.3f s   best %6.3f s   peak %s KiB\n' \
  "$(echo "${times[@]}" | median)" "$(echo "${times[@]}" | minimum)" "$(echo "${rss[@]}" | maximum)"
printf 'load into the document   median %6.3f s   best %6.3f s\n' \
  "$(echo "$(echo "${loads[@]}" | median) / 1000" | bc -l)" "$(echo "$(echo "${loads[@]}" | minimum) / 1000" | bc -l)"
