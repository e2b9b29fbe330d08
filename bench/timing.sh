# What the shell benchmarks of the converter share, sourced once they are at
# the top of the source tree: where the programs and the inputs are, the
# check that the programs are built, one timed run, and the median, the
# least and the largest of a list of figures.
#   BUILD_DIR (default build/bench): the Release build the programs come from
#   BENCH_DIR (default /tmp/kvt7-bench): the inputs, kept for the next run
build=${BUILD_DIR:-build/bench}
data=${BENCH_DIR:-/tmp/kvt7-bench}

# Ends the benchmark with a message unless every PROGRAM is built, and
# unless /usr/bin/time is there.
#   need_built BENCHMARK PROGRAM...
need_built() {
  local bench=$1 program
  shift
  for program in "$@"; do
    if [ ! -x "$program" ]; then
      echo "$bench: $program is missing; build it first (see the top of $0)" >&2
      exit 2
    fi
  done
  if [ ! -x /usr/bin/time ]; then
    echo "$bench: /usr/bin/time is missing (Debian package time)" >&2
    exit 2
  fi
}

# Runs COMMAND under /usr/bin/time; sets timed_seconds to its wall time
# (from the shell's clock, microseconds) and timed_peak to its peak resident
# memory in KiB. Its standard output and error are the caller's.
#   timed COMMAND [ARGUMENT...]
timed() {
  local start end
  mkdir -p "$data"
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$data/time.txt" "$@"
  end=$EPOCHREALTIME
  timed_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
  timed_peak=$(awk '/Maximum resident set size/ { print $NF }' "$data/time.txt")
  rm -f "$data/time.txt"
}

# The median (of an even count, the mean of the two middle ones), the least
# and the largest of the numbers on standard input, separated by spaces or
# lines.
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { tr ' ' '\n' | grep . | sort -g | head -1; }
maximum() { tr ' ' '\n' | grep . | sort -g | tail -1; }
