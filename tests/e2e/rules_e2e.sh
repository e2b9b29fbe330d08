#!/usr/bin/env bash
# The stepping rules strip through a user's keyboard and mouse on a virtual
# X display: a program typed into the box, Ctrl+Shift+R opens the strip
# "单步规则", Space ticks its first toggle (skip blank lines), Esc closes it
# and leaves the quiet line that says a rule is in force; Process with the
# mouse, then an export through the real save dialog. The exported bytes
# must be what the core's conversion gives with the same rules, and the
# removal by the same rules must give the typed text back (rules_reference).
# With RULES_SHOT set, pictures of the window with the strip open and closed
# are saved there (RULES_SHOT-open.png, RULES_SHOT-closed.png).
#
# Usage: rules_e2e.sh PROGRAM RULES_REFERENCE [SCREENSHOT_DIR]
set -euo pipefail
(($# >= 2)) || { echo "usage: $0 PROGRAM RULES_REFERENCE [SCREENSHOT_DIR]" >&2; exit 2; }
name=rules_e2e
program=$(realpath "$1")
reference=$(realpath "$2")
shot_dir=$(realpath "${3:-.}")
source "$(dirname "$0")/x_session.sh"

start_session
start_program

step='typing the program'
click_at 200 200  # into the box
keys_to "$main" key ctrl+a BackSpace
xdotool type --delay 30 'G0 X1'
xdotool key Return Return
xdotool type --delay 30 '(PLATE)'
xdotool key Return
xdotool type --delay 30 'G1 X2'
xdotool key Return
xdotool type --delay 30 'M30'
sleep 0.5
printf 'G0 X1\r\n\r\n(PLATE)\r\nG1 X2\r\nM30' >"$tmp/typed"

step='setting a rule in the strip'
keys_to "$main" key ctrl+shift+r
sleep 0.5
xdotool key space
sleep 0.3
if [[ -n ${RULES_SHOT:-} ]]; then import -display "$display" -window "$main" "$RULES_SHOT-open.png"; fi
xdotool key Escape
sleep 0.3
if [[ -n ${RULES_SHOT:-} ]]; then import -display "$display" -window "$main" "$RULES_SHOT-closed.png"; fi

step='processing'
click_at 309 436
dismiss_notice

step='exporting'
output=$tmp/work/ruled.nc
export_to "$output"
close_program

step='comparing with the core'
"$reference" "$tmp/typed" "$output" --skip-blank || fail "the export differs from the core's"
# A blank line got no block: five lines, four blocks.
blocks=$(grep -c '^G04P500' "$output" || true)
((blocks == 4)) || fail "expected 4 blocks, the export holds $blocks"
echo "$name: passed (${SECONDS}s)"
