#!/usr/bin/env bash
# The find bar's count of an expression next to grep's on the same generated
# part program (bench/gcode_gen: G-code-like moves, GBK comments, mixed
# breaks). grep counts lines that hold a match (-c) and, through
# `grep -o | wc -l`, the matches themselves; the bar counts matches, rows
# being its lines. Both figures are printed; the target is held against
# `LC_ALL=C grep -cE`, the faster of the two.
#
# grep is timed from its start to its end, the file in the page cache; the
# bar from typing the expression to the count shown, the file already in the
# box (findbar_bench --count, the event loop running as in the window). The
# grep runs take turns; then one findbar_bench process counts RUNS times. The
# median of each counts, the best is printed too.
#
#   bench/regex_bench.sh [MEGABYTES [RUNS]]   defaults: 100 MB, 5 runs
#   bench/regex_bench.sh 1000 3               1 GB
#
# The programs come from a Release build in $BUILD_DIR (default
# build/bench-window):
#   cmake -S . -B build/bench-window -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT7_BUILD_TESTS=OFF
#   cmake --build build/bench-window --target findbar_bench gcode_gen
# The input goes to $BENCH_DIR (default /tmp/kvt7-regex) and is kept for the
# next run. PATTERN and GREP_PATTERN (default X-?\d+\.\d+ and its POSIX form
# X-?[0-9]+\.[0-9]+) give another expression.
set -euo pipefail
cd "$(dirname "$0")/.."

megabytes=${1:-100}
runs=${2:-5}
build=${BUILD_DIR:-build/bench-window}
dir=${BENCH_DIR:-/tmp/kvt7-regex}
pattern=${PATTERN:-'X-?\d+\.\d+'}
grep_pattern=${GREP_PATTERN:-'X-?[0-9]+\.[0-9]+'}

for program in findbar_bench gcode_gen; do
  [ -x "$build/bench/$program" ] || { echo "regex_bench: $build/bench/$program is missing (see the header)" >&2; exit 1; }
done
command -v grep >/dev/null || { echo "regex_bench: grep is missing" >&2; exit 1; }

mkdir -p "$dir"
input="$dir/program_${megabytes}mb.nc"
if [ ! -s "$input" ]; then
  "$build/bench/gcode_gen" $((megabytes << 20)) >"$input"
fi
cat "$input" >/dev/null  # into the page cache

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

grep_c=() grep_o=()
lines='' matches=''
for ((r = 0; r < runs; ++r)); do
  t0=$(now)
  lines=$(LC_ALL=C grep -cE "$grep_pattern" "$input")
  t1=$(now)
  matches=$(LC_ALL=C grep -oE "$grep_pattern" "$input" | wc -l)
  t2=$(now)
  grep_c+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  grep_o+=("$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')")
done

bar_output=$("$build/bench/findbar_bench" --count "$input" "$pattern" "$runs" 2>/dev/null)
bar=()
while read -r word seconds _; do
  [ "$word" = count ] && bar+=("$seconds")
done <<<"$bar_output"
bar_count=$(grep -m1 '^count' <<<"$bar_output" | sed 's/.*  //')
[ "${#bar[@]}" -eq "$runs" ] || { echo "regex_bench: findbar_bench gave no counts:" >&2; echo "$bar_output" >&2; exit 1; }

c_median=$(printf '%s\n' "${grep_c[@]}" | median)
o_median=$(printf '%s\n' "${grep_o[@]}" | median)
b_median=$(printf '%s\n' "${bar[@]}" | median)
c_best=$(printf '%s\n' "${grep_c[@]}" | best)
o_best=$(printf '%s\n' "${grep_o[@]}" | best)
b_best=$(printf '%s\n' "${bar[@]}" | best)

size=$(stat -c %s "$input")
printf 'regex_bench: %s (%.1f MB), %d runs; the bar: %s, grep: %s\n' "$input" \
  "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" "$runs" "$pattern" "$grep_pattern"
printf '  %-34s %8.3f s  best %8.3f s   %s lines\n' "LC_ALL=C grep -cE" "$c_median" "$c_best" "$lines"
printf '  %-34s %8.3f s  best %8.3f s   %s matches\n' "LC_ALL=C grep -oE | wc -l" "$o_median" "$o_best" "$matches"
printf '  %-34s %8.3f s  best %8.3f s   %s\n' "the find bar's count" "$b_median" "$b_best" "$bar_count"
printf '  grep -cE / bar: %.2f (best %.2f)   grep -oE | wc -l / bar: %.2f (best %.2f)   (target: grep -cE / bar >= 1)\n' \
  "$(ratio "$c_median" "$b_median")" "$(ratio "$c_best" "$b_best")" \
  "$(ratio "$o_median" "$b_median")" "$(ratio "$o_best" "$b_best")"
