#!/usr/bin/env bash
# Closing a window whose text was never exported, through real X input: a
# part program is opened and typed into. A click on the title bar's close
# button asks whether to export it, and Esc keeps the window with its text;
# Alt+F4 and Enter take 导出… to the save dialog, whose Esc keeps the window
# too; Alt+F4 and N (不导出) close it, the opened file as it was. With
# CLOSE_SHOTS set, a picture of the question is saved in SCREENSHOT_DIR as
# close_question.png.
#
# Usage: close_e2e.sh PROGRAM [SCREENSHOT_DIR]
set -euo pipefail
name=close_e2e arguments=()
source "$(dirname "$0")/x_session.sh"

write_part
cp "$tmp/parts/part.nc" "$tmp/part.orig"

# Alt+F4 to the window, then the question's box in `box`.
ask_to_close() {
  keys_to "$main" key alt+F4
  box=$(wait_window "$question_title")
}
# A click on the close button at the right end of openbox's title bar.
click_close_button() {
  local x y w
  x=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ { print $4 }')
  y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ { print $4 }')
  w=$(xwininfo -id "$main" | awk '/^ *Width:/ { print $2 }')
  xdotool mousemove --sync $((x + w - 11)) $((y - 11)) click 1
}

start_session
start_program

step='opening and typing'
open_from "$tmp/parts/part.nc"
click_at 200 200
keys_to "$main" key ctrl+End type --delay 30 'G1 X2'

step='closing by the close button: the question, Esc'
click_close_button
box=$(wait_window "$question_title")
sleep 0.5
if [[ -n ${CLOSE_SHOTS:-} ]]; then import -display "$display" -window root "$shot_dir/close_question.png"; fi
keys_to "$box" key Escape
wait_until "the question to close" window_gone "$box"
sleep 0.5
app_running || fail "Esc to the question closed the window"
window_shown "$main" || fail "Esc to the question hid the window"

step='closing: 导出…, the save dialog cancelled'
ask_to_close
keys_to "$box" key Return
dialog=$(wait_window '^(Save As|另存为|保存为)$')
keys_to "$dialog" key Escape
wait_until "the save dialog to close" window_gone "$dialog"
sleep 0.5
app_running || fail "a cancelled export closed the window"

step='closing: 不导出'
close_program discard
cmp -s "$tmp/parts/part.nc" "$tmp/part.orig" || fail "closing changed the opened file"
[[ -z $(ls "$tmp/work") ]] || fail "closing left files in the work folder: $(ls "$tmp/work")"
echo "$name: passed (${SECONDS}s)"
