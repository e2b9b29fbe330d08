#!/usr/bin/env bash
# Converts INPUT with the command-line converter and the options given and
# compares the result with GOLDEN byte for byte.
#
# Usage: golden_test.sh CLI INPUT GOLDEN OUTPUT [OPTION]...
# A missing INPUT ends the test with exit code 77 and the reason; ctest
# reports that as skipped only for tests whose SKIP_RETURN_CODE is 77 (those
# reading the optional real part programs); for the others it is a failure.
set -euo pipefail
(($# >= 4)) || { echo "usage: $0 CLI INPUT GOLDEN OUTPUT [OPTION]..." >&2; exit 2; }
cli=$1 input=$2 golden=$3 output=$4
shift 4

if [[ ! -e $input ]]; then
  echo "SKIPPED: $input is absent (the real part programs are looked for in" \
       "$(dirname "$input"); configure with -DKVT7_SAMPLES_DIR=DIR to use them)"
  exit 77
fi
rm -f "$output"
"$cli" "$@" "$input" -o "$output"
if ! cmp "$golden" "$output"; then
  echo "golden_test: the conversion of $input differs from $golden" >&2
  diff <(od -c "$golden" | head -n 40) <(od -c "$output" | head -n 40) | head -n 20 >&2 || true
  exit 1
fi
echo "golden_test: $(basename "$input") converts to $(basename "$golden") ($(wc -c <"$output") bytes)"
