#!/usr/bin/env bash
# Speed and peak memory of kvt7step-cli next to cat and to mawk doing the same
# insertion, on a generated G-code-like input (mixed breaks, GBK comments,
# blank lines). Each program reads the input and writes a file; the runs take
# turns, and the median time of each program counts (the best time, the least
# disturbed run on a shared machine, is printed too). dd with 256 KiB blocks
# shows what plain read and write calls of the input cost; GNU cat copies a
# file to a file inside the kernel (copy_file_range). io_floor does the reads
# and writes of kvt7step-cli without the conversion: it reads the input in the
# same chunks and writes as many bytes as kvt7step-cli writes, so the time
# that kvt7step-cli takes beyond it is the conversion's. Both flush their
# output to the disk before renaming it, as the converter always does;
# cli-noflush and floor-noflush run them under eatmydata (flushes made no-ops),
# which shows the same comparison without the disk. cat-output is cat of a
# file as large as the converter's output (the converted input itself): the
# least that writing the output costs.
#
# Then the batches: 2,000 files of 8 KB and 200 of 1 MB, each converted in
# place by one kvt7step-cli --in-place run, next to one sed -i run doing the
# same insertion on the same files, and next to kvt7step-cli under eatmydata
# (its flushes to the disk made no-ops), which shows what durability costs.
# Every ratio is printed at the end.
#
#   bench/cli_bench.sh [MEGABYTES [RUNS [BATCH_RUNS]]]   defaults: 100 MB, 5 runs, 3
#
# With --steps first, only the step blocks, each run writing a file: the plain
# conversion of a generated program of MEGABYTES, next to --remove-steps and
# --replace-steps (port 3) on a processed program of about MEGABYTES, the
# start line found on the way, and next to the plain conversion of that
# processed program itself (its blocks taken for lines) and of the program
# it was made from; and the plain conversion and --replace-steps to standard
# output (redirected to a file, so not flushed to the disk), where the steps
# read their input twice, once to find the blocks without writing:
#   bench/cli_bench.sh --steps [MEGABYTES [RUNS]]          defaults: 100 MB, 5 runs
#
# The programs come from a Release build in $BUILD_DIR (default build/bench):
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
#         -DKVT7_BUILD_UI=OFF -DKVT7_BUILD_TESTS=OFF
#   cmake --build build/bench --target kvt7step-cli gcode_gen io_floor
# (--steps needs kvt7step-cli and gcode_gen only)
# Inputs and outputs go to $BENCH_DIR (default /tmp/kvt7-bench); the input is
# kept for the next run, the outputs are removed.
set -euo pipefail
cd "$(dirname "$0")/.."

steps_only=0
if [ "${1:-}" = --steps ]; then
  steps_only=1
  shift
fi
megabytes=${1:-100}
runs=${2:-5}
batch_runs=${3:-3}
source bench/timing.sh
cli=$build/cli/kvt7step-cli
gen=$build/bench/gcode_gen
floor=$build/bench/io_floor
awk_program=$(command -v mawk || command -v awk)

needed=("$cli" "$gen")
((steps_only)) || needed+=("$floor")
need_built cli_bench "${needed[@]}"
if ! command -v eatmydata > /dev/null; then
  echo "cli_bench: eatmydata is missing (Debian package eatmydata)" >&2
  exit 2
fi

mkdir -p "$data"

if ((steps_only)); then
  # A program whose processed form is about MEGABYTES: the block of port 1
  # adds 15 bytes to each line of the generated program (28 bytes a line on
  # average), so the program is about 0.65 of it.
  plain=$data/steps-plain-${megabytes}MB.nc
  original=$data/steps-original-${megabytes}MB.nc
  processed=$data/steps-processed-${megabytes}MB.nc
  if [ ! -f "$processed" ] || [ ! -f "$plain" ]; then
    echo "generating $plain and $processed ..."
    "$gen" $((megabytes * 1000000)) > "$plain"
    "$gen" $((megabytes * 650000)) > "$original"
    "$cli" "$original" -o "$processed"
  fi
  declare -A steps_seconds steps_peak
  step_tools=(convert remove-steps replace-steps convert-processed convert-original
              convert-stdout replace-steps-stdout)
  declare -A steps_out
  for ((i = 0; i < runs; i++)); do
    for tool in "${step_tools[@]}"; do
      out=$data/out-$tool.nc
      rm -f "$out"
      sync
      case $tool in
        convert) args=("$plain") ;;
        convert-original) args=("$original") ;;
        remove-steps) args=(--remove-steps "$processed") ;;
        replace-steps) args=(--replace-steps --port 3 "$processed") ;;
        convert-processed) args=("$processed") ;;
        *) args=() ;;
      esac
      case $tool in
        convert-stdout) timed "$cli" "$plain" > "$out" ;;
        replace-steps-stdout) timed "$cli" --replace-steps --port 3 "$processed" > "$out" 2>/dev/null ;;
        *) timed "$cli" "${args[@]}" -o "$out" 2>/dev/null ;;
      esac
      steps_out[$tool]=$(stat -c %s "$out")
      steps_seconds[$tool]+="$timed_seconds "
      steps_peak[$tool]+="$timed_peak "
    done
  done
  # The removal must give the program back (every line ending in CR LF), the
  # replacement what converting it with port 3 gives.
  "$cli" --remove-steps "$processed" -o "$data/out-removed.nc" 2>/dev/null
  "$cli" --start 999999999 "$original" -o "$data/out-original-crlf.nc"
  if cmp -s "$data/out-removed.nc" "$data/out-original-crlf.nc"; then
    echo "--remove-steps gives the program back ($(stat -c %s "$data/out-removed.nc") bytes)"
  else
    echo "WARNING: --remove-steps does not give the program back" >&2
  fi
  "$cli" --replace-steps --port 3 "$processed" -o "$data/out-replaced.nc" 2>/dev/null
  "$cli" --port 3 "$original" -o "$data/out-port3.nc"
  if cmp -s "$data/out-replaced.nc" "$data/out-port3.nc"; then
    echo "--replace-steps --port 3 gives the program converted with port 3"
  else
    echo "WARNING: --replace-steps --port 3 differs from converting the program with port 3" >&2
  fi
  rm -f "$data"/out-*.nc
  printf '%d runs each, %s cores\n' "$runs" "$(nproc)"
  printf '%-36s %10s %10s %10s %10s %12s\n' run "median s" "best s" "in MB" "out MB" "peak MiB"
  declare -A steps_median
  for tool in "${step_tools[@]}"; do
    steps_median[$tool]=$(echo "${steps_seconds[$tool]}" | median)
    best=$(echo "${steps_seconds[$tool]}" | minimum)
    kib=$(echo "${steps_peak[$tool]}" | maximum)
    case $tool in
      convert) label="convert a program" in=$plain ;;
      convert-original) label="convert the one it was made from" in=$original ;;
      remove-steps) label="--remove-steps the processed program" in=$processed ;;
      replace-steps) label="--replace-steps --port 3 the same" in=$processed ;;
      convert-processed) label="convert the processed program" in=$processed ;;
      convert-stdout) label="convert a program, standard output" in=$plain ;;
      replace-steps-stdout) label="--replace-steps, standard output" in=$processed ;;
    esac
    awk -v l="$label" -v s="${steps_median[$tool]}" -v b="$best" -v i="$(stat -c %s "$in")" \
        -v o="${steps_out[$tool]}" -v k="$kib" \
      'BEGIN { printf "%-36s %10.3f %10.3f %10.1f %10.1f %12.1f\n", l, s, b, i / 1e6, o / 1e6, k / 1024 }'
  done
  awk -v c="${steps_median[convert]}" -v r="${steps_median[remove-steps]}" \
      -v p="${steps_median[replace-steps]}" -v cp="${steps_median[convert-processed]}" \
      -v co="${steps_median[convert-original]}" -v cs="${steps_median[convert-stdout]}" \
      -v ps="${steps_median[replace-steps-stdout]}" 'BEGIN {
    printf "--remove-steps / convert: %.2f   --replace-steps / convert: %.2f   (target: at most 1.2)\n", r / c, p / c
    printf "--remove-steps / convert the processed program: %.2f   --replace-steps / the same: %.2f\n", r / cp, p / cp
    printf "--remove-steps / convert the one it was made from: %.2f   --replace-steps / the same: %.2f\n", r / co, p / co
    printf "to standard output: --replace-steps / convert: %.2f\n", ps / cs
  }'
  exit 0
fi

input=$data/input-${megabytes}MB.nc
bytes=$((megabytes * 1000000))
if [ ! -f "$input" ] || [ "$(stat -c %s "$input")" -lt "$bytes" ]; then
  echo "generating $input ..."
  "$gen" "$bytes" > "$input.part"
  mv "$input.part" "$input"
fi
size=$(stat -c %s "$input")

# The same insertion in awk: every break form ends a line, each line gets
# CR LF and the block M301 / G04P500 (port 1, normally open, start line 1).
# It knows no lead bytes; the generated input has none before a break.
awk_script='BEGIN { RS = "\r\n|\r|\n"; ORS = "\r\n" } { print; print "M301\r\nG04P500" }'

declare -A seconds peak
tools=(cat "$(basename "$awk_program")" kvt7step-cli dd io_floor cli-noflush floor-noflush cat-output)

run() {  # run TOOL OUTPUT: one timed run; appends seconds and peak KiB
  local tool=$1 out=$2
  rm -f "$out"
  sync  # no write-back of earlier outputs runs during the timed run
  case $tool in
    cat) timed cat "$input" > "$out" ;;
    cat-output) timed cat "$data/output-copy.nc" > "$out" ;;
    dd) timed dd if="$input" of="$out" bs=256K status=none ;;
    kvt7step-cli) timed "$cli" "$input" -o "$out" ;;
    io_floor) timed "$floor" "$input" "$out" "$output_size" ;;
    cli-noflush) timed eatmydata "$cli" "$input" -o "$out" ;;
    floor-noflush) timed eatmydata "$floor" "$input" "$out" "$output_size" ;;
    *) LC_ALL=C timed "$awk_program" "$awk_script" "$input" > "$out" ;;
  esac
  seconds[$tool]+="$timed_seconds "
  peak[$tool]+="$timed_peak "
}

cat "$input" > /dev/null  # into the page cache
# The output, for its size (io_floor writes as many bytes) and as the file
# that cat-output copies: cat of as many bytes as the converter writes.
"$cli" "$input" -o "$data/output-copy.nc"
output_size=$(stat -c %s "$data/output-copy.nc")
cat "$data/output-copy.nc" > /dev/null
for ((i = 0; i < runs; i++)); do
  for tool in "${tools[@]}"; do
    run "$tool" "$data/out-$tool.nc"
    # Keep the last outputs of awk and kvt7step-cli to compare them.
    if [ "$tool" != kvt7step-cli ] && [ "$tool" != "${tools[1]}" ] ||
       [ $((i + 1)) -lt "$runs" ]; then
      rm -f "$data/out-$tool.nc"
    fi
  done
done

printf 'input: %s, %.1f MB, %d runs each, %s\n' "$input" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" "$runs" "$(nproc) cores"
printf '%-14s %10s %10s %10s %12s\n' program "median s" "MB/s" "best s" "peak MiB"
declare -A med best
for tool in "${tools[@]}"; do
  med[$tool]=$(echo "${seconds[$tool]}" | median)
  best[$tool]=$(echo "${seconds[$tool]}" | minimum)
  kib=$(echo "${peak[$tool]}" | maximum)
  awk -v t="$tool" -v s="${med[$tool]}" -v b="${best[$tool]}" -v n="$size" -v k="$kib" \
    'BEGIN { printf "%-14s %10.3f %10.0f %10.3f %12.1f\n", t, s, n / 1e6 / s, b, k / 1024 }'
done
awk_tool=${tools[1]}
awk -v c="${med[kvt7step-cli]}" -v k="${med[cat]}" -v a="${med[$awk_tool]}" -v d="${med[dd]}" \
    -v f="${med[io_floor]}" -v n="$size" -v name="$awk_tool" \
    -v bc="${best[kvt7step-cli]}" -v bk="${best[cat]}" -v bf="${best[io_floor]}" \
    -v cn="${med[cli-noflush]}" -v fn="${med[floor-noflush]}" -v co="${med[cat-output]}" 'BEGIN {
  printf "kvt7step-cli / cat time: %.2f   (target: at most 1.5; best times: %.2f)\n", c / k, bc / bk
  printf "kvt7step-cli / cat of a file of the output'"'"'s size: %.2f   (cat-output / cat: %.2f)\n", c / co, co / k
  printf "kvt7step-cli / io_floor time: %.2f   (target: at most 1.5; best times: %.2f)\n", c / f, bc / bf
  printf "%s / kvt7step-cli time: %.2f   (target: at least 8)\n", name, a / c
  printf "kvt7step-cli / dd time: %.2f   (dd / cat: %.2f)\n", c / d, d / k
  printf "io_floor / cat time: %.2f   (the reads and writes alone; best times: %.2f)\n", f / k, bf / bk
  printf "without flushes to the disk (eatmydata): kvt7step-cli / io_floor time: %.2f, %s / kvt7step-cli: %.2f\n", cn / fn, name, a / cn
  if (c > f) printf "kvt7step-cli beyond io_floor: %.3f s (the conversion at %.0f MB/s of input)\n", c - f, n / 1e6 / (c - f)
}'

if cmp -s "$data/out-$awk_tool.nc" "$data/out-kvt7step-cli.nc"; then
  echo "the outputs of $awk_tool and kvt7step-cli are identical ($(stat -c %s "$data/out-kvt7step-cli.nc") bytes)"
else
  echo "WARNING: the outputs of $awk_tool and kvt7step-cli differ" >&2
fi
rm -f "$data/out-$awk_tool.nc" "$data/out-kvt7step-cli.nc" "$data/output-copy.nc"

# --- Batches -----------------------------------------------------------------
# The same insertion in sed, line by line: a CR before the LF is dropped and
# every line ends in CR LF followed by the block. (sed takes a lone CR for
# part of a line, so its output differs from the converter's there.)
sed_script='s/\r$//; s/$/\r\nM301\r\nG04P500\r/'
batch_lines=()

batch() {  # batch COUNT BYTES LABEL: median times of the three programs
  local count=$1 bytes=$2 label=$3 dir=$data/batch-$1x$2 tool i start end
  if [ ! -d "$dir/pristine" ] || [ "$(ls "$dir/pristine" | wc -l)" -ne "$count" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/pristine"
    "$gen" "$bytes" > "$dir/one.nc"
    for ((i = 0; i < count; i++)); do cp "$dir/one.nc" "$dir/pristine/p$i.nc"; done
  fi
  declare -A times=()
  for ((i = 0; i < batch_runs; i++)); do
    for tool in cli nosync sed; do
      rm -rf "$dir/work"
      cp -r "$dir/pristine" "$dir/work"
      sync
      start=$EPOCHREALTIME
      case $tool in
        cli) "$cli" --in-place "$dir"/work/*.nc ;;
        nosync) eatmydata "$cli" --in-place "$dir"/work/*.nc ;;
        sed) LC_ALL=C sed -i "$sed_script" "$dir"/work/*.nc ;;
      esac
      end=$EPOCHREALTIME
      times[$tool]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') "
    done
  done
  rm -rf "$dir/work"
  local c n s
  c=$(echo "${times[cli]}" | median)
  n=$(echo "${times[nosync]}" | median)
  s=$(echo "${times[sed]}" | median)
  batch_lines+=("$(awk -v l="$label" -v c="$c" -v n="$n" -v s="$s" -v k="$count" 'BEGIN {
    printf "%-14s kvt7step-cli %.3f s (%.2f ms a file), without flushes %.3f s, sed -i %.3f s; cli / sed: %.2f (target: at most 1.5), without flushes / sed: %.2f",
      l, c, c * 1000 / k, n, s, c / s, n / s }')")
}

echo "batches in place, median of $batch_runs runs each ..."
batch 2000 8000 "2000 x 8 KB"
batch 200 1000000 "200 x 1 MB"
printf '%s\n' "${batch_lines[@]}"
