#!/usr/bin/env bash
# The box's context menu, the recent files, the fields' tips and the reload
# of a file changed on disk, through a user's keyboard and mouse on a
# virtual X display.
#
# A right click in the box and Up (the menu's last entries are the G-code
# view's) choose "单步规则…": the strip opens, Space ticks its first toggle
# (skip blank lines), Esc closes it; Process and an export must give
# kvt7step-cli --skip blank's output. The program holds lines that read like
# a block after a blank line, so only a removal by the rules in force gives
# it back: "删除单步段" from the menu must give what kvt7step-cli
# --remove-steps --skip blank gives, the program with CR LF, and its notice
# says so. The rule is
# turned off again through the same menu entry.
#
# A second program opened through the dialog, the first chosen from the
# submenu "最近打开的文件" with its key (2, the older entry) must be the one
# loaded; once the second is removed from the disk its entry is greyed, and
# its key opens nothing.
#
# The pointer resting on the start line's field shows a tip while the field
# holds 12345, wider than it, and none while it holds 7.
#
# The open program changed from outside: the notice row's link "重新载入"
# clicked loads the new text, and Ctrl+Z gives back the old.
#
# With MENU_SHOTS set, pictures of the screen at each of these steps are
# saved in SCREENSHOT_DIR (menu_e2e-*.png).
#
# Usage: menu_e2e.sh PROGRAM CONVERTER [SCREENSHOT_DIR]
set -euo pipefail
name=menu_e2e arguments=(converter)
source "$(dirname "$0")/x_session.sh"

shot() { if [[ -n ${MENU_SHOTS:-} ]]; then import -display "$display" -window root "$shot_dir/$name-$1.png"; fi; }

# Opens the box's context menu with a right click and presses KEYS in it.
#   in_menu KEYS...
in_menu() {
  xdotool mousemove --sync --window "$main" "$(scaled 200)" "$(scaled 300)" click 3
  sleep 0.5
  xdotool key --delay 80 "$@"
  sleep 0.5
}

# Fails unless FILE holds what the converter writes given ARGS.
#   same_as FILE WHAT ARGS...
same_as() {
  local file=$1 what=$2
  shift 2
  "$converter" "$@" -o "$tmp/expected" 2>/dev/null || fail "kvt7step-cli $* failed"
  if ! cmp -s "$tmp/expected" "$file"; then
    diff <(od -c "$tmp/expected") <(od -c "$file") >&2 || true
    fail "$what: the export differs from kvt7step-cli $*"
  fi
}

# Whether a tooltip window of the program is on the screen.
tip_shown() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && return 0
  done
  return 1
}
no_tip() { ! tip_shown; }

# Types VALUE into the start line's field, then rests the pointer on the
# field, as a user does to read it.
#   rest_on_start_field VALUE
rest_on_start_field() {
  click_at 108 465
  keys_to "$main" key ctrl+a
  xdotool type --delay 30 "$1"
  xdotool mousemove --sync --window "$main" "$(scaled 200)" "$(scaled 300)"
  wait_until "the tip to go" no_tip
  xdotool mousemove --sync --window "$main" "$(scaled 106)" "$(scaled 463)"
  sleep 0.2
  xdotool mousemove --sync --window "$main" "$(scaled 108)" "$(scaled 465)"
}

mkdir -p "$tmp/parts"
a=$tmp/parts/a.nc b=$tmp/parts/b.nc
printf 'G0 X1\n\nM301\nG04P500\nM30\n' >"$a"
printf 'G1 Y2\nM30\n' >"$b"
"$converter" --skip blank "$a" -o "$tmp/ruled"
"$converter" --remove-steps "$tmp/ruled" -o "$tmp/plain_removal" 2>/dev/null
! cmp -s "$tmp/plain_removal" <("$converter" --start 999999999 "$a") ||
  fail "the program does not tell a removal by the rules from a plain one"

start_session
start_program "$a"

step='opening the rules strip from the menu'
in_menu Up Return  # "删除单步段", the last entry, is greyed: no rule, no block
shot rules-open
xdotool key space
sleep 0.3
xdotool key Escape
sleep 0.3
shot rules-closed
click_at 309 436  # Process
dismiss_notice
processed=$tmp/work/processed.nc
export_to "$processed"
same_as "$processed" "processed by the rule" --skip blank "$a"

step='removing the blocks from the menu'
in_menu Up Return  # "删除单步段"
shot removed
dismiss_notice  # how many blocks went
removed=$tmp/work/removed.nc
export_to "$removed"
same_as "$removed" "the blocks removed by the rule" --remove-steps --skip blank "$processed"
same_as "$removed" "the blocks removed by the rule" --start 999999999 "$a"

step='turning the rule off from the menu'
in_menu Up Up Return  # "单步规则…" above "删除单步段"
xdotool key space
sleep 0.3
xdotool key Escape
sleep 0.3
shot rules-off

step='opening a second program'
open_from "$b"
# From the bottom, no rule and no block: 单步规则…, 语法着色, the two
# encodings, 状态栏, 刀路预览, then 最近打开的文件.
recent=(Up Up Up Up Up Up Up Right)
step='choosing the older program from the recent files'
in_menu "${recent[@]}"
shot recent
xdotool key 2
sleep 0.5
chosen=$tmp/work/chosen.nc
export_to "$chosen"
same_as "$chosen" "after choosing a.nc from the recent files" --start 999999999 "$a"

step='a removed program in the recent files'
rm "$b"
in_menu "${recent[@]}"
shot recent-missing
xdotool key 2
sleep 0.5
if xdotool search --onlyvisible --name '^提示$' >/dev/null 2>&1; then
  fail "the greyed entry of a removed program could be chosen"
fi
xdotool key Escape
sleep 0.2
xdotool key Escape
sleep 0.3
still=$tmp/work/still.nc
export_to "$still"
same_as "$still" "after the greyed entry's key" --start 999999999 "$a"

step='resting on the start line field with a wide value'
rest_on_start_field 12345
wait_until "the field's tip" tip_shown
shot tip
step='resting on the start line field with a narrow value'
rest_on_start_field 7
sleep 1.5
shot no-tip
tip_shown && fail "a value that fits the field shows a tip"
click_at 108 465
keys_to "$main" key ctrl+a
xdotool type --delay 30 1

step='reloading the program changed on disk'
printf 'G2 X5 Y5 I1\nM30\n' >"$a"
sleep 1.5
shot changed
click_at 361 376  # 重新载入, at the notice row's right
sleep 0.5
shot reloaded
reloaded=$tmp/work/reloaded.nc
export_to "$reloaded"
same_as "$reloaded" "after the reload" --start 999999999 "$a"
step='undoing the reload'
click_at 200 300
keys_to "$main" key ctrl+z
sleep 0.5
undone=$tmp/work/undone.nc
export_to "$undone"
printf 'G0 X1\r\n\r\nM301\r\nG04P500\r\nM30\r\n' >"$tmp/old"
cmp -s "$tmp/old" "$undone" || {
  diff <(od -c "$tmp/old") <(od -c "$undone") >&2 || true
  fail "Ctrl+Z after the reload does not give the old text back"
}
close_program
echo "$name: passed (${SECONDS}s)"
