#!/usr/bin/env bash
# The window program driven end to end as a user drives it, on a virtual X
# display of its own with a window manager: open a part program through the
# real file dialog; empty the port list and type into it, delete back into an
# entry's text and pick normally closed, then delete from it, so that neither
# list has an entry selected; type the start line and the dwell; click Process
# and export under a new name through the save dialog. Then open the same file
# again by cancelling the open dialog, choose port 3 by typed completion and the
# arrow keys and normally closed by typing, delete from it again, process and
# export once more; close the window. Each exported file must hold exactly the
# bytes worked out here independently, and the program must end with exit
# code 0. On the way, the window, a notice box and the open dialog must stand
# where their outer size centres them and ask for no minimise or maximise
# button.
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
name=window_e2e
source "$(dirname "$0")/x_session.sh"
[[ -x $program ]] || fail "no program at $program"
[[ -r $part_program ]] || fail "cannot read $part_program"

# Waits for the program's notice box, checks its frame the first time, and
# closes it with Enter.
notice_checked=''
dismiss_notice() {
  local box
  box=$(wait_window '^提示$')
  if [[ -z $notice_checked ]]; then
    check_frame "$box" 'the notice box'
    notice_checked=yes
  fi
  keys_to "$box" key Return
  wait_until "the notice box to close" window_gone "$box"
}

# The window manager's frame of a window: left, right, top, bottom.
frame_extents() {
  xprop -id "$1" _NET_FRAME_EXTENTS | awk -F' = ' '/=/ { gsub(/,/, "", $2); print $2 }'
}
frame_known() { [[ -n $(frame_extents "$1") ]]; }

# A window asks for no minimise or maximise function or button in the Motif
# hints, and the window manager allows neither action.
check_frame() {
  local id=$1 what=$2 hints flags functions decorations actions
  hints=$(xprop -id "$id" _MOTIF_WM_HINTS | awk -F' = ' '/=/ { gsub(/,/, "", $2); print $2 }')
  read -r flags functions decorations _ <<<"$hints"
  [[ -n $decorations ]] || fail "$what has no Motif hints"
  # Functions 1 all, 8 minimise, 16 maximise; decorations 1 all, 32
  # minimise, 64 maximise.
  if ((!(flags & 1) || (functions & 0x19) || !(flags & 2) || (decorations & 0x61))); then
    fail "$what asks for minimise or maximise in its Motif hints: $hints"
  fi
  actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
  [[ $actions == *_NET_WM_ACTION_CLOSE* ]] || fail "$what cannot be closed: $actions"
  if [[ $actions == *_NET_WM_ACTION_MINIMIZE* || $actions == *_NET_WM_ACTION_MAXIMIZE* ]]; then
    fail "the window manager allows $what to be minimised or maximised: $actions"
  fi
}

# A window's outer edges, frame included, stand within a pixel of
# ((screen width - outer width) / 2, (screen height - outer height) / DIVISOR),
# rounded down and at least 0: DIVISOR 2 centres the main window, 3 puts a
# third of the free height above a file dialog.
check_place() {
  local id=$1 divisor=$2 what=$3 left right top bottom x y w h
  wait_until "the frame extents of $what" frame_known "$id"
  read -r left right top bottom <<<"$(frame_extents "$id")"
  read -r x y w h < <(xwininfo -id "$id" | awk '
    /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }')
  local outer_w=$((w + left + right)) outer_h=$((h + top + bottom))
  local want_x=$(((screen_w - outer_w) / 2)) want_y=$(((screen_h - outer_h) / divisor))
  ((want_x < 0)) && want_x=0
  ((want_y < 0)) && want_y=0
  local dx=$((x - left - want_x)) dy=$((y - top - want_y))
  if ((dx < -1 || dx > 1 || dy < -1 || dy > 1)); then
    fail "$what stands at $((x - left)),$((y - top)) (outer ${outer_w}x${outer_h}), not at $want_x,$want_y"
  fi
}

# --- The part program: a GBK comment line (one of its characters has "\" as
# its second byte) in front of the given program, LF breaks throughout.
mkdir -p "$tmp/parts"
input=$tmp/parts/$(basename "$part_program")
printf '(\xb5\xb6\xbe\xdf\xa3\xba\xd6\xd0\xce\xc4\xd7\xa2\xca\xcd \x81\x5c)\n' >"$input"
cat "$part_program" >>"$input"
cp "$input" "$tmp/input.orig"
if grep -q $'\r' "$input"; then fail "$part_program holds CR bytes; this test needs LF breaks only"; fi

start_line=2
dwell=750
# Every line followed by CR LF; from the start line on also by M4 (normally
# closed, or no contact type selected), the port as two digits (00 with no
# port selected), CR LF, G04P, the dwell, CR LF. A final LF opens no further
# line.
expect() {
  LC_ALL=C awk -v start="$start_line" -v dwell="$dwell" -v block="$1" '
    { printf "%s\r\n", $0 }
    NR >= start { printf "%s\r\nG04P%s\r\n", block, dwell }
  ' "$input" >"$2"
}
expect M400 "$tmp/expected_none"
expect M403 "$tmp/expected_port3"

# --- A display of its own with openbox, a clean environment for the program
# (its own HOME and runtime folder, the X platform at scale 1, a system
# language (C) for which Qt has no translation, so that the dialogs are in the
# program's default language, Chinese), and the program, whose window's frame
# and place are checked as it first appears.
start_session
on_window() {
  read -r screen_w screen_h < <(xwininfo -root | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
    END { print w, h }')
  step='checking the window frame and place'
  check_frame "$1" 'the window'
  check_place "$1" 2 'the window'
}
start_program

# --- Open: the real dialog, the full path typed over its preset name.
step='opening the part program'
click_at 221 436  # Button1
dialog=$(wait_window '^(Open|打开)$')
check_frame "$dialog" 'the open dialog'
check_place "$dialog" 3 'the open dialog'
keys_to "$dialog" key ctrl+a type --delay 20 "$input"
xdotool key Return
wait_until "the open dialog to close" window_gone "$dialog"
if box=$(xdotool search --onlyvisible --name '^提示$' 2>/dev/null | head -n 1) && [[ -n $box ]]; then
  fail "the program showed a notice instead of loading $input"
fi

# Process with the mouse; the fields are normalised as the focus leaves. Then
# export: the save dialog starts at the opened file; a new name typed without
# extension gets the default one, which must hold the expected bytes.
process_and_export() {
  local name=$1 expected=$2 output
  step="processing for $name"
  click_at 309 436  # Button2
  dismiss_notice
  step="exporting $name"
  export_to "$name"
  output=$tmp/parts/$name.Tap
  [[ -f $output ]] || fail "no exported file at $output; the parts folder holds: $(ls "$tmp/parts")"
  if ! cmp "$expected" "$output"; then
    echo "window_e2e: first differing lines (expected | exported $name):" >&2
    diff <(head -c 4000 "$expected" | od -c) <(head -c 4000 "$output" | od -c) | head -n 20 >&2 || true
    fail "the exported file $name differs from the expected bytes"
  fi
}

# --- No entry selected in either list, by keyboard: the port list focused
# with a click and emptied; "输入端口1" typed selects entry 0, "6" entry 15,
# Backspace leaves "输入端口1" with no entry. Tab to the contact list (leaving
# the port list selects nothing), one step down to normally closed, End,
# Backspace: "常" and no entry. Tab to the start line, whose text is selected
# on entry, and on to the dwell.
step='emptying both lists'
click_at 46 434  # ComboBox1's text part
keys_to "$main" key ctrl+a BackSpace type --delay 20 '输入端口1'
xdotool type 6
xdotool key BackSpace Tab Down End BackSpace Tab type "$start_line"
xdotool key Tab type "$dwell"
process_and_export stepped "$tmp/expected_none"

# --- The same file again: a cancelled open dialog loads it anew. Port 3 by
# typed completion ("输入端口" completes to entry 0) and two steps down;
# normally closed typed, then End and Backspace leave no contact type.
step='opening the part program again'
click_at 221 436  # Button1
dialog=$(wait_window '^(Open|打开)$')
keys_to "$dialog" key Escape
wait_until "the open dialog to close" window_gone "$dialog"
step='choosing port 3 and deleting from the contact type'
click_at 46 434
keys_to "$main" key ctrl+a type --delay 20 '输入端口'
xdotool key Down Down Tab type --delay 20 '常闭'
xdotool key End BackSpace
process_and_export stepped3 "$tmp/expected_port3"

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
  export_to "from_drop"
  [[ -f $tmp/dropped/from_drop.Tap ]] ||
    fail "no export beside the dropped file; its folder holds: $(ls "$tmp/dropped")"
  cmp "$drop_program" "$tmp/dropped/from_drop.Tap" ||
    fail "the export after the drop differs from the dropped file"
fi

close_program

step='comparing the opened file'
cmp "$tmp/input.orig" "$input" || fail "the opened file was changed"
echo "window_e2e: passed ($(wc -l <"$input") lines in, two exports checked, ${SECONDS}s)"
