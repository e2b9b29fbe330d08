#!/usr/bin/env bash
# Converts the same inputs with the Linux kvt7step-cli and with the Windows
# kvt7step-cli.exe under wine, with several settings, and compares the outputs
# byte for byte. Each converter takes all the inputs in one run per setting
# (--output-dir), and the Windows one writes one input to standard output per
# setting: a handful of programs started under wine in all.
# usage: compare_with_linux.sh LINUX_CLI WINDOWS_EXE SAMPLES_DIR FIXTURE...
#   SAMPLES_DIR: a folder of real part programs to compare too, or - for none
set -uo pipefail
linux=$1 windows=$2 samples=$3
shift 3

inputs=()
for f in "$@"; do [ -f "$f" ] && inputs+=("$f"); done
if [ "$samples" = - ]; then
  echo "samples skipped: no folder of real part programs configured (-DKVT7_SAMPLES_DIR=DIR)"
elif [ -d "$samples" ]; then
  for f in "$samples"/*; do
    case $f in *.md) ;; *) [ -f "$f" ] && inputs+=("$f") ;; esac
  done
else
  echo "samples skipped: no folder $samples"
fi
if [ ! -x "$linux" ]; then
  echo "skipped: no Linux converter at $linux"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The inputs under names of their own (fixtures of different folders may
# share a name).
mkdir "$work/in"
n=0
for f in "${inputs[@]}"; do
  n=$((n + 1))
  cp "$f" "$work/in/$n-$(basename "$f")"
done
settings=(
  ""
  "--port 16 --contact nc --start 3 --dwell \$3E8"
  "--start -4 --dwell 0 --code-page single"
  "--port 7 --start 2"
  "--skip idle --only motion,toolchange --every 2 --block-delete prefix --block-line M01 --block-line G04P{seconds}"
)
# The reasons of the refusals, without the file names, which differ.
reasons() { sed 's/.*"\. //' "$1" | sort; }
first=$(ls "$work/in" | head -n 1)
compared=0 differ=0 runs=0
for s in "${settings[@]}"; do
  read -ra args <<<"$s"
  rm -rf "$work/linux" "$work/windows"
  mkdir "$work/linux" "$work/windows"
  "$linux" --progress none "${args[@]}" --output-dir "$work/linux" "$work/in"/* 2>"$work/linux.err"
  linux_status=$?
  wine "$windows" --progress none "${args[@]}" --output-dir "$work/windows" "$work/in"/* \
    2>"$work/windows.err"
  windows_status=$?
  wine "$windows" --progress none "${args[@]}" "$work/in/$first" >"$work/windows.stdout" 2>/dev/null
  runs=$((runs + 3))
  if [ "$linux_status" != "$windows_status" ] ||
     [ "$(reasons "$work/linux.err")" != "$(reasons "$work/windows.err")" ]; then
    differ=$((differ + 1))
    echo "DIFFERENT exit status or messages [$s] (exit $linux_status / $windows_status)"
    cat "$work/linux.err" "$work/windows.err"
  fi
  for f in "$work/in"/*; do
    name=$(basename "$f")
    compared=$((compared + 1))
    if [ -e "$work/linux/$name" ] || [ -e "$work/windows/$name" ]; then
      if ! cmp -s "$work/linux/$name" "$work/windows/$name"; then
        differ=$((differ + 1))
        echo "DIFFERENT: $name [$s]"
        cmp "$work/linux/$name" "$work/windows/$name" | head -1
      fi
    fi
  done
  if ! cmp -s "$work/linux/$first" "$work/windows.stdout"; then
    differ=$((differ + 1))
    echo "DIFFERENT on standard output: $first [$s]"
  fi
done
echo "${#inputs[@]} inputs, $compared outputs compared, $runs runs, $differ different"
[ "$compared" -gt 0 ] && [ "$differ" = 0 ]
