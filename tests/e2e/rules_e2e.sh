#!/usr/bin/env bash
# The stepping rules strip through a user's keyboard and mouse on a virtual
# X display: a program typed into the box, Ctrl+Shift+R opens the strip
# "单步规则", Space ticks its first toggle (skip blank lines), Esc closes it
# and leaves the quiet line that says a rule is in force; Process with the
# mouse, then an export through the real save dialog. The exported bytes
# must be what the core's conversion gives with the same rules, and the
# removal by the same rules must give the typed text back (rules_reference).
# Then a click on the check's warning line goes to the line that the first
# warning names (a block while cutter compensation is on), where typed text
# lands, as a second export shows; a click on the quiet line opens the strip
# again, and Space there turns the rule off. The export is compared with
# kvt7step-cli's output for the typed text with the same option (--skip
# blank) and with the core's conversion (rules_reference). With RULES_SHOT
# set, pictures of the window with the strip open,
# closed and with the warnings are saved there (RULES_SHOT-*.png).
#
# Usage: rules_e2e.sh PROGRAM CONVERTER RULES_REFERENCE [SCREENSHOT_DIR]
set -euo pipefail
name=rules_e2e arguments=(converter rules_reference)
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
xdotool type --delay 30 'G41 X2'
xdotool key Return
xdotool type --delay 30 'G40'
xdotool key Return
xdotool type --delay 30 'M30'
sleep 0.5
printf 'G0 X1\r\n\r\n(PLATE)\r\nG41 X2\r\nG40\r\nM30' >"$tmp/typed"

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

step='comparing with the converter and the core'
"$converter" --skip blank "$tmp/typed" -o "$tmp/converted" || fail "the converter failed"
cmp "$tmp/converted" "$output" || fail "the export differs from kvt7step-cli --skip blank"
"$rules_reference" "$tmp/typed" "$output" --skip-blank || fail "the export differs from the core's"
# A blank line got no block: six lines, five blocks.
blocks=$(grep -c '^G04P500' "$output" || true)
((blocks == 5)) || fail "expected 5 blocks, the export holds $blocks"

step='going to a warning'
warning_y=381 summary_y=381
# The strip's last line holds the warnings (G41 X2 is line 4 before
# processing, line 8 after it), the quiet line is above it; once the text
# changes the warnings go and the quiet line is the strip's last. Below the
# strip stands the status line, one row.
if [[ -n ${RULES_SHOT:-} ]]; then import -display "$display" -window "$main" "$RULES_SHOT-warned.png"; fi
click_at 200 "$warning_y"
sleep 0.3
xdotool type --delay 30 'N5 '
sleep 0.3
second=$tmp/work/ruled2.nc
export_to "$second"
expected_second=$(sed '8s/^/N5 /' "$output" | od -c)
[[ $(od -c <"$second") == "$expected_second" ]] || {
  diff <(sed '8s/^/N5 /' "$output" | od -c) <(od -c <"$second") >&2 || true
  fail "the text typed after the click on the warning is not at line 8"
}

step='opening the strip from the quiet line'
click_at 200 "$summary_y"
sleep 0.3
if [[ -n ${RULES_SHOT:-} ]]; then import -display "$display" -window "$main" "$RULES_SHOT-reopened.png"; fi
# Space on the first toggle unticks it (every rule off, the strip takes no
# room once it is closed); were the strip not open, the space would land in
# the text, which a third export would show.
xdotool key space Escape
sleep 0.3
if [[ -n ${RULES_SHOT:-} ]]; then import -display "$display" -window "$main" "$RULES_SHOT-off.png"; fi
third=$tmp/work/ruled3.nc
export_to "$third"
cmp "$second" "$third" || fail "the key meant for the strip changed the text"
close_program
echo "$name: passed (${SECONDS}s)"
