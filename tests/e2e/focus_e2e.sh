#!/usr/bin/env bash
# Where the keyboard focus is after the commands, through real X input: the
# button that was pressed keeps it through its dialog, its work (during which
# the three buttons are disabled) and its notice box, as Windows gives it
# back after a modal dialog. After Open and after Export, "G1" is typed and
# then Space: Space must press that same button again (its dialog comes up),
# and the port list must still hold port 1, which the exports show.
#
# Then names of more than 260 characters typed into the real dialogs: a part
# program in a deep folder is opened and exported beside it under a long
# name; a name whose last part is longer than a folder entry can be ends in
# the create failure box, not in nothing.
#
# Usage: focus_e2e.sh PROGRAM [SCREENSHOT_DIR]
set -euo pipefail
name=focus_e2e arguments=()
source "$(dirname "$0")/x_session.sh"

write_part

main_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$main" ]]; }

# Types "G1" into the window once it is active again, then Space, which must
# bring up the dialog whose title matches $1; it is closed with Esc.
#   typed_then_space TITLE WHAT
typed_then_space() {
  wait_until "the window to be active again" main_active
  xdotool type --delay 30 G1
  xdotool key space
  local dialog end=$((SECONDS + 10))
  until dialog=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) &&
    [[ -n $dialog ]]; do
    ((SECONDS < end)) || fail "Space after $2 did not press its button again: the focus moved away"
    sleep 0.1
  done
  keys_to "$dialog" key Escape
  wait_until "the dialog to close" window_gone "$dialog"
}

check_export() {
  [[ -f $1 ]] || fail "no exported file at $1; its folder holds: $(ls "$(dirname "$1")")"
  cmp "$tmp/expected" "$1" ||
    fail "$(basename "$1") is not port 1's conversion: the typed keys reached the port list? $(od -c "$1" | head -n 4)"
}

start_session
start_program

step='typing after Open'
open_from "$tmp/parts/part.nc"
typed_then_space '^(Open|打开)$' 'Open'  # the cancel loads part.nc again
step='processing and exporting'
click_at 309 436  # Button2
dismiss_notice
export_to first
check_export "$tmp/parts/first.Tap"

step='typing after Export'
typed_then_space '^(Save As|另存为|保存为)$' 'Export'
click_at 221 436  # Button1: the dialog cancelled loads part.nc again
dialog=$(wait_window '^(Open|打开)$')
keys_to "$dialog" key Escape
wait_until "the open dialog to close" window_gone "$dialog"
click_at 309 436
dismiss_notice
export_to second
check_export "$tmp/parts/second.Tap"

# --- Long names: a folder path of more than 260 characters.
step='opening and exporting under names of more than 260 characters'
deep=$tmp/parts/$(printf 'd%.0s' {1..120})/$(printf 'e%.0s' {1..120})
mkdir -p "$deep"
cp "$tmp/parts/part.nc" "$deep/part.nc"
((${#deep} > 260)) || fail "the deep folder's name is only ${#deep} characters"
open_from "$deep/part.nc"
error_title='^KVT7文件处理-单步执行V1\.0\.0$'
if box=$(xdotool search --onlyvisible --name "^提示\$|$error_title" 2>/dev/null | head -n 1) &&
  [[ -n $box ]]; then
  fail "a box came up instead of the file at ${#deep} characters' depth opening"
fi
click_at 309 436
dismiss_notice
export_to "$deep/out"
check_export "$deep/out.Tap"

step='exporting under a name too long for a folder entry'
click_at 397 436  # Button3
dialog=$(wait_window '^(Save As|另存为|保存为)$')
keys_to "$dialog" key ctrl+a type "$tmp/parts/$(printf 'n%.0s' {1..300})"
xdotool key Return
box=$(wait_window "$error_title")
keys_to "$box" key Return
wait_until "the error box to close" window_gone "$box"
[[ -z $(find "$tmp/parts" -maxdepth 1 -name 'nnn*') ]] || fail "a file was made for the too long name"

close_program
echo "$name: passed (the focus came back after Open and Export; long names taken; ${SECONDS}s)"
