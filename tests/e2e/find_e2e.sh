#!/usr/bin/env bash
# Find, replace and go to line in the text box through a user's keyboard on
# a virtual X display: Ctrl+F with a Chinese text typed through xdotool,
# Enter through the matches, Ctrl+H and replace all, Ctrl+Z twice and Ctrl+Y,
# Ctrl+G, then an export through the real save dialog. The exported file
# must hold exactly the GBK bytes worked out here. With FIND_SHOT set, a
# picture of the window with the find bar open is saved there.
#
# Usage: find_e2e.sh PROGRAM [SCREENSHOT_DIR]
set -euo pipefail
name=find_e2e arguments=()
source "$(dirname "$0")/x_session.sh"

start_session
# The Chinese characters typed below get keys of their own before the
# program starts (see memo_e2e.sh): 刀 具 换.
xmodmap -e 'keycode 248 = U5200' -e 'keycode 249 = U5177' -e 'keycode 250 = U6362' ||
  fail "xmodmap could not map the keys (x11-xserver-utils)"
start_program

step='typing the program'
click_at 200 200  # into the box
keys_to "$main" key ctrl+a BackSpace
xdotool type --delay 60 'T1 (换刀)'
xdotool key Return
xdotool type --delay 60 'G0 X1 (换刀)'
xdotool key Return
xdotool type --delay 30 'M30'
sleep 0.5

step='finding'
# Enter twice: the second match is selected; Esc closes the bar and the
# typed character takes the selected match's place.
keys_to "$main" key ctrl+f
sleep 0.3
xdotool type --delay 60 '换刀'
sleep 0.3
xdotool key Return
sleep 0.2
xdotool key Return
sleep 0.3
if [[ -n ${FIND_SHOT:-} ]]; then import -display "$display" -window "$main" "$FIND_SHOT"; fi
xdotool key Escape
sleep 0.2
xdotool type --delay 60 '刀'
sleep 0.3

step='replacing all'
# The text to find is still 换刀; Tab goes on to the replacement, Ctrl+Enter
# replaces every match, Esc closes the bar.
keys_to "$main" key ctrl+h
sleep 0.3
xdotool key Tab
xdotool type --delay 60 '刀具'
sleep 0.2
xdotool key ctrl+Return
sleep 0.3
xdotool key Escape
sleep 0.2
# Two undos take back the replace-all (one step) and the typed 刀 (another);
# a redo brings the typed 刀 back, and the replace-all stays undone.
keys_to "$main" key --delay 100 ctrl+z ctrl+z ctrl+y
sleep 0.3

step='going to a line'
keys_to "$main" key ctrl+g
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 '3'
xdotool key Return
sleep 0.3
xdotool type --delay 30 'N3 '
sleep 0.3

step='exporting'
output=$tmp/work/found.nc
export_to "$output"
close_program

step='comparing the exported file'
# T1 (换刀) / G0 X1 (刀) / N3 M30 in GBK.
printf 'T1 (\xbb\xbb\xb5\xb6)\r\nG0 X1 (\xb5\xb6)\r\nN3 M30' >"$tmp/expected"
if ! cmp "$tmp/expected" "$output"; then
  echo "$name: expected | exported:" >&2
  diff <(od -c "$tmp/expected") <(od -c "$output") >&2 || true
  fail "the exported file differs from the expected bytes"
fi
echo "$name: passed (${SECONDS}s)"
