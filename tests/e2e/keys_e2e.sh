#!/usr/bin/env bash
# The keys of the window through real X input: Ctrl+O opens a part program
# through the real Open dialog, F5 processes it, the zoom keys and
# Ctrl+wheel enlarge the text and Ctrl+- takes a step back, Ctrl+S exports
# it through the real save dialog. The export must be port 1's conversion,
# and the settings file must keep the zoom and the file opened among the
# recent files. With KEYS_SHOTS set, pictures of the window (zoomed; with
# the notice of the file changed on disk) are saved in SCREENSHOT_DIR.
#
# Usage: keys_e2e.sh PROGRAM [SCREENSHOT_DIR]
set -euo pipefail
name=keys_e2e arguments=()
source "$(dirname "$0")/x_session.sh"

write_part

shot() { if [[ -n ${KEYS_SHOTS:-} ]]; then import -display "$display" -window "$main" "$shot_dir/$1"; fi; }

start_session
start_program

step='opening with Ctrl+O'
click_at 200 200  # the focus in the box
keys_to "$main" key ctrl+o
in_dialog '^(Open|打开)$' "$tmp/parts/part.nc"

step='processing with F5'
keys_to "$main" key F5
dismiss_notice

step='zooming'
# Ctrl++ (Shift+= here), Ctrl+=, a notch of Ctrl+wheel up: three steps; Ctrl+- one back.
keys_to "$main" key --delay 100 ctrl+plus ctrl+equal
xdotool mousemove --sync --window "$main" "$(scaled 200)" "$(scaled 200)"
xdotool keydown ctrl click 4 keyup ctrl
sleep 0.3
keys_to "$main" key ctrl+minus
sleep 0.5
shot keys_zoomed.png

step='the file changed on disk'
printf 'G1 X9\n' >"$tmp/parts/part.nc"
sleep 1.5
shot keys_changed.png

step='exporting with Ctrl+S'
keys_to "$main" key ctrl+s
output=$tmp/work/stepped.nc
in_dialog '^(Save As|另存为|保存为)$' "$output"
dismiss_notice
close_program

step='comparing the exported file'
[[ -f $output ]] || fail "no exported file at $output"
if ! cmp "$tmp/expected" "$output"; then
  diff <(od -c "$tmp/expected") <(od -c "$output") >&2 || true
  fail "the export is not port 1's conversion of part.nc"
fi
step='reading the settings'
settings=$HOME/.config/kvt7step/kvt7step.ini
[[ -f $settings ]] || fail "no settings file at $settings"
grep -qx 'zoom=2' "$settings" || fail "the zoom is not kept as 2 steps: $(cat "$settings")"
grep -q "files=$tmp/parts/part.nc" "$settings" ||
  fail "part.nc is not among the recent files: $(cat "$settings")"
echo "$name: passed (${SECONDS}s)"
