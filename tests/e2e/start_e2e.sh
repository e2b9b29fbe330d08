#!/usr/bin/env bash
# The window program's start as a user or a file manager gives it, on a
# virtual X display with a window manager:
# - `--help` and `--version` print their text and end with 0, and an unknown
#   option ends with 2 and a message, each without a window;
# - started with a file it cannot open (missing, holding a NUL byte, a
#   folder), the window shows the notice (missing) or the error box (the
#   others, whose message names the reason); once that is closed, the web
#   address at the bottom is drawn, not left a black rectangle, and still
#   after the window is minimised and restored;
# - `kvt7step -- -a.nc` opens the file named "-a.nc"; /dev/zero typed into
#   the open dialog then ends in the error box, not in the notice that the
#   file does not exist.
#
# Usage: start_e2e.sh PROGRAM [SCREENSHOT_DIR]
set -euo pipefail
name=start_e2e arguments=()
source "$(dirname "$0")/x_session.sh"
for tool in convert; do
  command -v "$tool" >/dev/null || fail "'$tool' is missing; scripts/install-deps installs it"
done

start_session
error_title='^KVT7文件处理-单步执行V1\.0\.0$'
main_title='^KVT7文件处理-单步执行 V1\.0\.0  201605$'

# --- Texts without a window.
# Runs the program with the arguments; sets `out`, `err` and `rc`, and fails
# when a window of the program showed meanwhile.
run_without_window() {
  step="running kvt7step $*"
  rc=0
  (cd "$tmp/work" && timeout "$timeout_s" "$program" "$@") >"$tmp/out" 2>"$tmp/err" || rc=$?
  out=$(<"$tmp/out") err=$(<"$tmp/err")
  if xdotool search --name "$main_title" >/dev/null 2>&1; then
    fail "kvt7step $* made a window"
  fi
}
run_without_window --help
((rc == 0)) || fail "--help ended with $rc: $err"
[[ $out == "Usage: kvt7step [FILE]"* && $out == *--version* ]] || fail "--help printed: $out"
run_without_window --version
((rc == 0)) && [[ $out == 'kvt7step 1.0.0' ]] || fail "--version ended with $rc and printed: $out"
run_without_window -x part.nc
((rc == 2)) || fail "an unknown option ended with $rc, not 2"
[[ $err == *"unknown option '-x'"* ]] || fail "an unknown option said: $err"

# --- Files that cannot be opened, named at the start.
mkdir -p "$tmp/parts/folder.nc"
printf 'G0\n\0M30\n' >"$tmp/parts/nul.nc"

# The mean brightness (0 black to 1 white) of the web address's place in
# the window, from a picture of it.
link_brightness() {
  local shot=$tmp/window.png
  import -window "$main" "$shot" 2>/dev/null || fail "no picture of the window"
  convert "$shot" -crop "$(scaled 150)x$(scaled 20)+$(scaled 270)+$(scaled 458)" +repage \
    -colorspace gray -format '%[fx:mean]' info:
}
check_link_drawn() {
  local brightness
  brightness=$(link_brightness)
  if awk -v b="$brightness" 'BEGIN { exit !(b < 0.5) }'; then
    cp "$tmp/window.png" "$shot_dir/${name}_link_$$.png" 2>/dev/null || true
    fail "the web address is not drawn after $1 (brightness $brightness; picture in $shot_dir/${name}_link_$$.png)"
  fi
}

#   start_with_bad FILE TITLE
start_with_bad() {
  step="starting with $1"
  start_program "$1"
  local box
  box=$(wait_window "$2")
  keys_to "$box" key Return
  wait_until "the box to close" window_gone "$box"
  sleep 0.5
  check_link_drawn "starting with $1"
  step="minimising and restoring after starting with $1"
  xdotool windowminimize --sync "$main"
  xdotool windowactivate --sync "$main"
  sleep 0.5
  check_link_drawn "minimising and restoring"
  close_program
}
start_with_bad "$tmp/parts/missing.nc" '^提示$'
start_with_bad "$tmp/parts/nul.nc" "$error_title"
start_with_bad "$tmp/parts/folder.nc" "$error_title"

# --- A file whose name starts with "-", after "--".
step='opening -a.nc after --'
printf 'G0\nM30\n' >"$tmp/work/-a.nc"
start_program -- -a.nc
sleep 1
if box=$(xdotool search --onlyvisible --name "^提示\$|$error_title" 2>/dev/null | head -n 1) &&
  [[ -n $box ]]; then
  fail "a box came up instead of -a.nc opening"
fi
through_dialog 397 '^(Save As|另存为|保存为)$' "$tmp/work/out"
dismiss_notice
[[ $(od -An -c "$tmp/work/out.Tap" | tr -d ' \n') == 'G0\r\nM30\r\n' ]] ||
  fail "the export after opening -a.nc is not that file: $(od -c "$tmp/work/out.Tap")"

# --- A device typed into the open dialog is named as what it is, not as
# missing.
step='opening /dev/zero through the open dialog'
through_dialog 221 '^(Open|打开)$' /dev/zero
box=$(wait_window "^提示\$|$error_title")
[[ $(xdotool getwindowname "$box") != 提示 ]] || fail "/dev/zero was called a missing file"
keys_to "$box" key Return
wait_until "the error box to close" window_gone "$box"
close_program
echo "$name: passed (texts without a window, three bad starts, a dash name; ${SECONDS}s)"
