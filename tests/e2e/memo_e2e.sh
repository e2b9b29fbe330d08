#!/usr/bin/env bash
# The text box driven by a user's keyboard and mouse on a virtual X display:
# Chinese typed through xdotool, Enter, Backspace, a click in the line
# numbers, copy and paste, undo, then an export through the real save dialog.
# The exported file must hold exactly the GBK bytes worked out here. Then the
# text is processed and its step blocks removed through the box's context
# menu (a right click, the entry chosen with the keys), and a second export
# must hold the same bytes again.
#
# Usage: memo_e2e.sh PROGRAM [SCREENSHOT_DIR]
set -euo pipefail
name=memo_e2e arguments=()
source "$(dirname "$0")/x_session.sh"

start_session
# The Chinese characters typed below get keys of their own before the program
# starts, so that xdotool need not remap a key for each of them while the
# program reads the keyboard (a race that can lose a character).
xmodmap -e 'keycode 248 = U5200' -e 'keycode 249 = U5177' ||
  fail "xmodmap could not map the keys (x11-xserver-utils)"
start_program

step='typing into the box'
click_at 200 200  # into the box
keys_to "$main" key ctrl+a BackSpace
xdotool type --delay 30 'G0 X1'
xdotool key Return
xdotool type --delay 60 '(刀具)'
xdotool key Return
xdotool type --delay 30 'M31'
xdotool key BackSpace
xdotool type --delay 30 '0'
# Each step's keys are handled before the next step's click.
sleep 0.5
# A click in the line numbers puts the caret at the start of that line.
click_at 12 13
sleep 0.3
xdotool type --delay 30 'N1 '
sleep 0.3
# The last line copied and pasted below itself, and the paste undone.
keys_to "$main" key --delay 50 ctrl+End Home shift+End ctrl+c End Return ctrl+v
sleep 0.3
keys_to "$main" key ctrl+z
sleep 0.3

step='exporting'
output=$tmp/work/typed.nc
export_to "$output"

step='processing and removing the step blocks'
click_at 309 436  # Button2
dismiss_notice
# The context menu opens at the pointer; its last entry removes the step
# blocks.
xdotool mousemove --sync --window "$main" "$(scaled 200)" "$(scaled 200)" click 3
sleep 0.5
# The pointer stands on the first entry; Up wraps round to the last.
xdotool key --delay 100 Up Return
dismiss_notice

step='exporting again'
removed=$tmp/work/removed.nc
export_to "$removed"
close_program

step='comparing the exported files'
printf 'N1 G0 X1\r\n(\xb5\xb6\xbe\xdf)\r\nM30\r\n' >"$tmp/expected"
for exported in "$output" "$removed"; do
  if ! cmp "$tmp/expected" "$exported"; then
    echo "$name: expected | exported:" >&2
    diff <(od -c "$tmp/expected") <(od -c "$exported") >&2 || true
    fail "the exported file $(basename "$exported") differs from the expected bytes"
  fi
done
echo "$name: passed (${SECONDS}s)"
