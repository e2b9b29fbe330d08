#!/usr/bin/env bash
# Converts the same inputs with the Linux kvt7step-cli and with the Windows
# kvt7step-cli.exe under wine, through -o and through standard output, with
# several settings, and compares the outputs byte for byte.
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
settings=(
  ""
  "--port 16 --contact nc --start 3 --dwell \$3E8"
  "--start -4 --dwell 0 --code-page single"
  "--port 7 --start 2 --read-chunk 4093"
)
runs=0 differ=0
for input in "${inputs[@]}"; do
  for s in "${settings[@]}"; do
    read -ra args <<<"$s"
    "$linux" --progress none "${args[@]}" "$input" -o "$work/linux.out" 2>"$work/linux.err"
    linux_status=$?
    wine "$windows" --progress none "${args[@]}" "$input" -o "$work/windows.out" 2>"$work/windows.err"
    windows_status=$?
    wine "$windows" --progress none "${args[@]}" "$input" >"$work/windows.stdout" 2>/dev/null
    runs=$((runs + 1))
    same=false
    if [ "$linux_status" = 0 ] && [ "$windows_status" = 0 ]; then
      cmp -s "$work/linux.out" "$work/windows.out" &&
        cmp -s "$work/linux.out" "$work/windows.stdout" && same=true
    elif [ "$linux_status" = "$windows_status" ] && [ ! -e "$work/linux.out" ] &&
         [ ! -e "$work/windows.out" ] && [ ! -s "$work/windows.stdout" ]; then
      # Both refuse the input (a NUL byte): the same reason after the name.
      [ "$(sed 's/.*"\. //' "$work/linux.err")" = "$(sed 's/.*"\. //' "$work/windows.err")" ] &&
        same=true
    fi
    if [ "$same" != true ]; then
      differ=$((differ + 1))
      echo "DIFFERENT: $input [$s] (exit $linux_status / $windows_status)"
      cat "$work/linux.err" "$work/windows.err"
      cmp "$work/linux.out" "$work/windows.out" | head -1
      cmp "$work/linux.out" "$work/windows.stdout" | head -1
    fi
    rm -f "$work"/*.out "$work/windows.stdout"
  done
done
echo "${#inputs[@]} inputs, $runs runs, $differ different"
[ "$runs" -gt 0 ] && [ "$differ" = 0 ]
