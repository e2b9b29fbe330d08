#!/usr/bin/env bash
# A long load stopped and done again through real X input: a generated part
# program of 200 MB is opened through the open dialog and Esc is pressed
# while it is read; an export then must hold the window's starting text,
# which the stopped load left in place. The same file is opened again and
# left to finish, processed with the window's starting settings and
# exported; the export must equal the converter's output for the file.
#
# Usage: long_work_e2e.sh PROGRAM GCODE_GEN CONVERTER [SCREENSHOT_DIR]
set -euo pipefail
name=long_work_e2e arguments=(gcode_gen converter)
source "$(dirname "$0")/x_session.sh"
timeout_s=${KVT7_E2E_TIMEOUT:-120}

step='making the part program and its conversion'
mkdir -p "$tmp/parts"
input=$tmp/parts/big.nc
"$gcode_gen" 200000000 >"$input"
"$converter" -o "$tmp/expected" "$input"
# The window's starting text: its hint line in GBK, with its break.
printf '\xc7\xeb\xcf\xc8\xc9\xe8\xd6\xc3\xba\xc3\xb2\xce\xca\xfd\xd4\xd9\xb0\xb4\xb4\xa6\xc0\xed\xce\xc4\xbc\xfe\xa1\xa3\r\n' \
  >"$tmp/hint"

start_session
start_program

step='opening the file and stopping the load with Esc'
open_from "$input"
keys_to "$main" key Escape
wait_idle
if box=$(xdotool search --onlyvisible --name '^提示$' 2>/dev/null | head -n 1) && [[ -n $box ]]; then
  fail "a notice box came up after the stopped load"
fi
step='exporting after the stopped load'
export_to after_stop
cmp "$tmp/hint" "$tmp/parts/after_stop.Tap" ||
  fail "after the stopped load the box does not hold its starting text (the load ended before Esc?)"

step='opening the file again and letting it finish'
open_from "$input"
wait_idle
step='processing'
click_at 309 436  # Button2
dismiss_notice
step='exporting the processed text'
export_to processed
if ! cmp "$tmp/expected" "$tmp/parts/processed.Tap"; then
  fail "the export differs from the converter's output ($(stat -c %s "$tmp/parts/processed.Tap") against $(stat -c %s "$tmp/expected") bytes)"
fi
close_program
echo "$name: passed (200 MB stopped, loaded, processed and exported, ${SECONDS}s)"
