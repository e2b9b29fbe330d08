#!/usr/bin/env bash
# The window program driven end to end as a user drives it, on a virtual X
# display of its own with a window manager: open a part program through the
# real file dialog, pick port 3 and normally closed with the keyboard, type the
# start line and the dwell, click Process, export under a new name through the
# save dialog, close the window. The exported file must hold exactly the bytes
# worked out here independently, and the program must end with exit code 0.
#
# With DRAG_SOURCE and DROP_PROGRAM, a second file is then dragged from
# another window and dropped on the window, exported, and must come out as
# the break rule makes it.
#
# Usage: window_e2e.sh PROGRAM PART_PROGRAM [SCREENSHOT_DIR [DRAG_SOURCE DROP_PROGRAM]]
# PART_PROGRAM has LF breaks only; a GBK comment line is put in front of it.
# DROP_PROGRAM has CR LF breaks and a final break, so that its export is
# byte for byte the file itself.
# On failure a picture of the screen is saved in SCREENSHOT_DIR (default: the
# current folder) and its path printed, with the program's own output.
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 PROGRAM PART_PROGRAM [SCREENSHOT_DIR]" >&2
  exit 2
fi
program=$(realpath "$1")
part_program=$2
shot_dir=$(realpath "${3:-.}")
drag_source=${4:+$(realpath "$4")}
drop_program=${5:+$(realpath "$5")}
# The longest wait for any one step; the test's ctest timeout allows a dozen.
timeout_s=${KVT7_E2E_TIMEOUT:-30}

for tool in Xvfb openbox xdotool xwininfo xprop import awk timeout; do
  command -v "$tool" >/dev/null || {
    echo "window_e2e: '$tool' is missing; scripts/install-deps installs it" >&2
    exit 1
  }
done
[[ -x $program ]] || { echo "window_e2e: no program at $program" >&2; exit 1; }
[[ -r $part_program ]] || { echo "window_e2e: cannot read $part_program" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvt7-e2e.XXXXXX")
xvfb_pid='' wm_pid='' app_pid='' source_pid='' display='' step='starting'

cleanup() {
  local rc=$?
  trap - EXIT
  if ((rc != 0)); then
    echo "window_e2e: FAILED while $step" >&2
    if [[ -n $display ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
      local shot="$shot_dir/window_e2e_failure_$$.png"
      if import -display "$display" -window root "$shot" 2>/dev/null; then
        echo "window_e2e: screen saved to $shot" >&2
      fi
    fi
    if [[ -s $tmp/app.log ]]; then
      echo "window_e2e: the program's output:" >&2
      sed 's/^/  /' "$tmp/app.log" >&2
    fi
  fi
  for pid in $source_pid $app_pid $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $source_pid $app_pid $wm_pid $xvfb_pid; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "window_e2e: $*" >&2
  exit 1
}

# Polls "$@" every tenth of a second until it succeeds, for at most the step
# timeout.
wait_until() {
  local what=$1
  shift
  local end=$((SECONDS + timeout_s))
  until "$@"; do
    ((SECONDS < end)) || fail "timed out after ${timeout_s}s waiting for $what"
    sleep 0.1
  done
}

app_running() { kill -0 "$app_pid" 2>/dev/null; }
app_ended() { ! app_running; }

# The id of the first visible window whose name matches the pattern, waiting
# for it to appear.
wait_window() {
  local id
  id=$(timeout "$timeout_s" xdotool search --sync --onlyvisible --name "$1" | head -n 1) || true
  if [[ -z $id ]]; then
    app_running || fail "the program ended before a window named '$1' appeared"
    fail "no window named '$1' appeared within ${timeout_s}s"
  fi
  echo "$id"
}

window_shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
window_gone() { ! window_shown "$1"; }

# Gives the window the focus, then types keys into it as a keyboard does.
keys_to() {
  local id=$1
  shift
  xdotool windowactivate --sync "$id" "$@"
}

# A length in the design's client-area pixels as the window shows it: the
# window scales every place by one factor when its font differs from the
# design's, and its client area is 443 pixels wide in the design.
scaled() { awk -v v="$1" -v w="$width" 'BEGIN { printf "%d", v * w / 443 + 0.5 }'; }

# Clicks the left mouse button at a point given in design pixels.
click_at() {
  xdotool mousemove --sync --window "$main" "$(scaled "$1")" "$(scaled "$2")" click 1
}

# Waits for the program's notice box and closes it with Enter.
dismiss_notice() {
  local box
  box=$(wait_window '^提示$')
  keys_to "$box" key Return
  wait_until "the notice box to close" window_gone "$box"
}

# --- The part program: a GBK comment line (one of its characters has "\" as
# its second byte) in front of the given program, LF breaks throughout.
mkdir -p "$tmp/home" "$tmp/run" "$tmp/work" "$tmp/parts"
chmod 700 "$tmp/run"
input=$tmp/parts/$(basename "$part_program")
printf '(\xb5\xb6\xbe\xdf\xa3\xba\xd6\xd0\xce\xc4\xd7\xa2\xca\xcd \x81\x5c)\n' >"$input"
cat "$part_program" >>"$input"
cp "$input" "$tmp/input.orig"
if grep -q $'\r' "$input"; then fail "$part_program holds CR bytes; this test needs LF breaks only"; fi

start_line=2
dwell=750
# Every line followed by CR LF; from the start line on also by M4 (normally
# closed), the port as two digits, CR LF, G04P, the dwell, CR LF. A final LF
# opens no further line.
LC_ALL=C awk -v start="$start_line" -v dwell="$dwell" '
  { printf "%s\r\n", $0 }
  NR >= start { printf "M403\r\nG04P%s\r\n", dwell }
' "$input" >"$tmp/expected"

# --- A display of its own: Xvfb picks a free number and says which.
step='starting Xvfb'
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
  3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
display_ready() {
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$tmp/xvfb.log")"
  grep -qx '[0-9][0-9]*' "$tmp/display"
}
wait_until "Xvfb to take a display" display_ready
display=:$(head -n 1 "$tmp/display")
export DISPLAY=$display

# A clean environment for the program: its own HOME and runtime folder, the
# X platform at scale 1, a system language (C) for which Qt has no translation,
# so that the dialogs are in the program's default language, Chinese.
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/home/.config
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY LANGUAGE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI XAUTHORITY \
  SESSION_MANAGER

step='starting openbox'
openbox >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
wm_ready() {
  kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended: $(cat "$tmp/openbox.log")"
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
wait_until "openbox to manage the screen" wm_ready

step='starting the program'
(cd "$tmp/work" && exec "$program") >"$tmp/app.log" 2>&1 &
app_pid=$!
main=$(wait_window '^KVT7文件处理-单步执行 V1\.0\.0  201605$')
width=$(xwininfo -id "$main" | awk '/^ *Width:/ { print $2 }')
[[ $width =~ ^[0-9]+$ ]] || fail "cannot read the window's width"

# --- Open: the real dialog, the full path typed over its preset name.
step='opening the part program'
click_at 221 436  # Button1
dialog=$(wait_window '^打开$')
keys_to "$dialog" key ctrl+a type --delay 20 "$input"
xdotool key Return
wait_until "the open dialog to close" window_gone "$dialog"
if box=$(xdotool search --onlyvisible --name '^提示$' 2>/dev/null | head -n 1) && [[ -n $box ]]; then
  fail "the program showed a notice instead of loading $input"
fi

# --- Settings, by keyboard: port list focused with a click, two steps down
# from port 1; Tab to the contact list, one step down to normally closed; Tab
# to the start line, whose text is selected on entry, and on to the dwell.
step='choosing the settings'
click_at 46 434  # ComboBox1's text part
keys_to "$main" key Down Down Tab Down Tab type "$start_line"
xdotool key Tab type "$dwell"

# --- Process with the mouse; the fields are normalised as the focus leaves.
step='processing'
click_at 309 436  # Button2
dismiss_notice

# --- Export: the save dialog starts at the opened file; a new name typed
# without extension gets the default one.
step='exporting'
click_at 397 436  # Button3
dialog=$(wait_window '^另存为$')
keys_to "$dialog" key ctrl+a type --delay 20 "stepped"
xdotool key Return
wait_until "the save dialog to close" window_gone "$dialog"
dismiss_notice
output=$tmp/parts/stepped.Tap
[[ -f $output ]] || fail "no exported file at $output; the parts folder holds: $(ls "$tmp/parts")"

# --- Close the window as a user does and check how the program ended.
# --- Drop: a file dragged from another window onto the window's own area
# (left of the lists, where no control is) is opened; the save dialog then
# starts from its name, in its folder.
if [[ -n $drag_source ]]; then
  step='dropping a file on the window'
  mkdir -p "$tmp/dropped"
  dropped=$tmp/dropped/$(basename "$drop_program")
  cp "$drop_program" "$dropped"
  "$drag_source" "$dropped" >"$tmp/source.log" 2>&1 &
  source_pid=$!
  source_window=$(wait_window '^drag source$')
  xdotool mousemove --sync --window "$source_window" 60 40 mousedown 1
  sleep 0.3
  target_x=$(scaled 4) target_y=$(scaled 448)
  for fraction in 1 2 3 4 5; do
    xdotool mousemove --sync --window "$main" $((target_x * fraction / 5 + 1)) $((target_y * fraction / 5 + 1))
    sleep 0.1
  done
  xdotool mousemove --sync --window "$main" "$target_x" "$target_y"
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
  kill "$source_pid" 2>/dev/null || true
  wait "$source_pid" 2>/dev/null || true
  source_pid=''
  if box=$(xdotool search --onlyvisible --name '^提示$' 2>/dev/null | head -n 1) && [[ -n $box ]]; then
    fail "the program showed a notice instead of opening the dropped $dropped"
  fi

  step='exporting the dropped file'
  click_at 397 436  # Button3
  dialog=$(wait_window '^另存为$')
  keys_to "$dialog" key ctrl+a type --delay 20 "from_drop"
  xdotool key Return
  wait_until "the save dialog to close" window_gone "$dialog"
  dismiss_notice
  [[ -f $tmp/dropped/from_drop.Tap ]] ||
    fail "no export beside the dropped file; its folder holds: $(ls "$tmp/dropped")"
  cmp "$drop_program" "$tmp/dropped/from_drop.Tap" ||
    fail "the export after the drop differs from the dropped file"
fi

step='closing the window'
keys_to "$main" key alt+F4
wait_until "the program to end" app_ended
app_rc=0
wait "$app_pid" || app_rc=$?
app_pid=''
((app_rc == 0)) || fail "the program ended with exit code $app_rc"

step='comparing the exported file'
cmp "$tmp/input.orig" "$input" || fail "the opened file was changed"
if ! cmp "$tmp/expected" "$output"; then
  echo "window_e2e: first differing lines (expected | exported):" >&2
  diff <(head -c 4000 "$tmp/expected" | od -c) <(head -c 4000 "$output" | od -c) | head -n 20 >&2 || true
  fail "the exported file differs from the expected bytes"
fi
echo "window_e2e: passed ($(wc -l <"$input") lines in, $(wc -c <"$output") bytes out, ${SECONDS}s)"
