#!/usr/bin/env bash
# The Windows program under wine, driven as a user drives it on a virtual X
# display with a window manager. It is started as Explorer's "Open with" starts
# it, with a file in a folder with a Chinese name; the open dialog (Windows'
# own) then starts in that folder and opens a second part program there by its
# bare name; port 3 and normally closed are chosen and the start line and
# dwell typed with the keyboard; Process; Export through the save dialog under
# a new name typed without extension, which gets ".Tap", and once more
# as out.nc, which must stay out.nc (not out.nc.TAP). The exported files must
# hold exactly the bytes of the Linux converter for the same settings, and the
# program must end with exit code 0. On the way: the window asks for no
# minimise or maximise function, keeps its design size (scaling 100 %), and
# the dialogs have their Chinese titles. A picture of the window after the
# export is saved as SCREENSHOT.
#
# With DRAG_SOURCE (tests/e2e/drag_source, built for Linux), a file in a
# folder whose name has a space and "#" is then dragged from that window and
# dropped on the program's; wine hands it over as Explorer's drops are handed
# (a list of Windows file names). Exported again, it must come out as the
# file's own bytes, beside it.
#
# Usage: window_wine_e2e.sh KVT7STEP_EXE LINUX_CLI PART_PROGRAM SCREENSHOT [DRAG_SOURCE]
# Needs WINEPREFIX set to a prefix made for it (scripts/test-windows-window),
# and a Chinese locale in LC_ALL for wine's own texts.
set -euo pipefail

if (($# != 4 && $# != 5)); then
  echo "usage: $0 KVT7STEP_EXE LINUX_CLI PART_PROGRAM SCREENSHOT [DRAG_SOURCE]" >&2
  exit 2
fi
exe=$(realpath "$1")
linux_cli=$(realpath "$2")
part_program=$(realpath "$3")
screenshot=$(realpath -m "$4")
shot_dir=$(dirname "$screenshot")
drag_source=${5:+$(realpath "$5")}
locale=${LC_ALL:-zh_CN.UTF-8}
name=window_wine_e2e
program=$(command -v wine)
source "$(dirname "$0")/x_session.sh"
[[ -n ${WINEPREFIX:-} ]] || fail "WINEPREFIX is not set"
[[ -f $exe ]] || fail "no program at $exe"

# The design's client area, in pixels at 100 %.
design_w=443
design_h=492

# --- The files: a folder and a file named in Chinese, the part program beside
# them, and the Linux converter's output for port 3, normally closed, start
# line 2 and dwell 750, which are typed into the window.
folder=$tmp/加工程序
mkdir -p "$folder"
first=$folder/端盖.nc
cp "$(dirname "$part_program")/flange_crlf.nc" "$first" 2>/dev/null || cp "$part_program" "$first"
part=$folder/$(basename "$part_program")
cp "$part_program" "$part"
"$linux_cli" --port 3 --contact nc --start 2 --dwell 750 "$part" -o "$tmp/expected" ||
  fail "the Linux converter failed on $part"

# Wine's path of a file, as Explorer passes it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

start_session
# Wine's texts and code page from the Chinese locale; the Windows Qt picks
# its own platform.
export LC_ALL=$locale
unset QT_QPA_PLATFORM

# Wine shows the windows of a prefix on the X display of the programs that
# started its server: the desktop process it then starts (explorer.exe) stays
# on that display for as long as the server runs. A server of an earlier run
# in the prefix (regedit's, with no display, or that of the Qt tests, whose
# display is gone) stays up some seconds after its last program ends; a
# program started meanwhile puts its window there and none ever appears here. So that server is waited for to end, the program
# starts a new one on this display, and that one is ended with the session.
step='waiting for the wine server of an earlier run in the prefix to end'
server_wait_start=$SECONDS
timeout "$timeout_s" wineserver -w ||
  fail "the prefix's wine server did not end within ${timeout_s}s; the test needs the prefix to itself"
echo "$name: earlier wine server gone after $((SECONDS - server_wait_start))s"
on_cleanup() { wineserver -k >/dev/null 2>&1; }

# The window as it first appears: wine draws its frame from the window's
# styles and tells the window manager the functions they allow (the Motif
# hints: 8 minimise, 16 maximise, 32 close). The X window holds the frame and
# the client area, which must be the design's size.
frame_left=0 frame_top=0
on_window() {
  local hints flags functions w h
  step='checking the window frame and size'
  hints=$(xprop -id "$1" _MOTIF_WM_HINTS | awk -F' = ' '/=/ { gsub(/,/, "", $2); print $2 }')
  read -r flags functions _ <<<"$hints"
  [[ -n $functions ]] || fail "the window has no Motif hints"
  if ((!(flags & 1) || (functions & 0x18) || !(functions & 0x20))); then
    fail "the window's functions are not close without minimise and maximise: $hints"
  fi
  read -r w h < <(xwininfo -id "$1" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
    END { print w, h }')
  # A fixed frame of equal width on the left, right and bottom, the title bar
  # above: the X window is the client area and at most 40 pixels more.
  if ((w < design_w || w > design_w + 40 || h < design_h || h > design_h + 40)); then
    fail "the window is ${w}x${h} with its frame, not the design's ${design_w}x${design_h} client area"
  fi
  frame_left=$(((w - design_w) / 2))
  frame_top=$((h - design_h - frame_left))
}
program_start=$SECONDS
start_program "$exe" "$(windows_path "$first")"
echo "$name: window mapped $((SECONDS - program_start))s after the start"

# Clicks at a point of the client area given in design pixels.
click_at() {
  xdotool mousemove --sync --window "$main" $((frame_left + $1)) $((frame_top + $2)) click 1
}

# --- Open: Windows' dialog, titled in Chinese, in the folder of the file that
# is open, where the bare name of the second file is enough. The argument's
# file is opened before the window takes input: had it failed, its notice
# would show instead of the dialog.
step='opening the part program through the open dialog'
click_at 221 436  # Button1
dialog=$(wait_window '^(打开|提示)$')
[[ $(xdotool getwindowname "$dialog") == 打开 ]] ||
  fail "the program showed a notice instead of opening $first"
keys_to "$dialog" key ctrl+a type --delay 30 "$(basename "$part")"
xdotool key Return
wait_until "the open dialog to close" window_gone "$dialog"
# A file that did not load shows its notice as the dialog closes; one that
# showed later would still leave the wrong bytes in the export below.
sleep 0.5
if box=$(xdotool search --onlyvisible --name '^提示$' 2>/dev/null | head -n 1) && [[ -n $box ]]; then
  fail "the program showed a notice instead of loading $(basename "$part") from the dialog's folder"
fi

# --- By keyboard, as Windows passes keys to Qt: port 3 (two steps down from
# port 1 in the port list), Tab, normally closed (one step down in the
# contact list), Tab to the start line (its text is selected on entry), Tab to
# the dwell.
step='choosing port 3 normally closed, start line 2, dwell 750'
click_at 46 434  # ComboBox1's text part
xdotool key Down Down Tab Down Tab type 2
xdotool key Tab type 750

step='processing'
click_at 309 436  # Button2
dismiss_notice

# --- Export under a new name: the save dialog starts at the open file; the
# name typed without extension gets the filter's.
step='exporting'
click_at 397 436  # Button3
dialog=$(wait_window '^另存为$')
keys_to "$dialog" key ctrl+a type --delay 30 stepped
xdotool key Return
wait_until "the save dialog to close" window_gone "$dialog"
dismiss_notice
# The extension is the dialog service's own: the system's dialog appends none.
output=$folder/stepped.Tap
[[ -f $output ]] || fail "no exported file stepped.Tap; the folder holds: $(ls "$folder")"
if ! cmp "$tmp/expected" "$output"; then
  diff <(od -c "$tmp/expected" | head -n 40) <(od -c "$output" | head -n 40) | head -n 20 >&2 || true
  fail "the exported file differs from the Linux converter's output"
fi

# --- A name typed with an extension of its own keeps it: the system's dialog
# is given no default extension, which it would append to an extension it
# does not know (out.nc.TAP).
step='exporting under a name with an extension'
click_at 397 436  # Button3
dialog=$(wait_window '^另存为$')
keys_to "$dialog" key ctrl+a type --delay 30 out.nc
xdotool key Return
wait_until "the save dialog to close" window_gone "$dialog"
dismiss_notice
[[ -f $folder/out.nc ]] || fail "no exported file out.nc; the folder holds: $(ls "$folder")"
cmp "$tmp/expected" "$folder/out.nc" || fail "out.nc differs from the Linux converter's output"
[[ -z $(find "$folder" -maxdepth 1 -iname 'out.nc.*') ]] ||
  fail "the default extension was appended to out.nc: $(ls "$folder")"

step='saving the screenshot'
sleep 0.5
import -display "$display" -window "$main" "$screenshot" || fail "no screenshot of the window"

# --- Drop: the file dragged from another window onto the window's own area
# (left of the lists, where no control is) is opened; the save dialog then
# starts from its name, in its folder.
if [[ -n $drag_source ]]; then
  step='dropping a file on the window'
  dropped=$tmp/拖放 #1/端盖 2.nc
  mkdir -p "$(dirname "$dropped")"
  cp "$(dirname "$part_program")/flange_crlf.nc" "$dropped"
  QT_QPA_PLATFORM=xcb "$drag_source" "$dropped" >"$tmp/source.log" 2>&1 &
  source_pid=$!
  source_window=$(wait_window '^drag source$')
  xdotool mousemove --sync --window "$source_window" 60 40 mousedown 1
  # The pointer moves in steps, as a hand moves it, so that each window on the
  # way sees the drag.
  sleep 0.3
  target_x=$((frame_left + 4)) target_y=$((frame_top + 448))
  for fraction in 1 2 3 4 5; do
    xdotool mousemove --sync --window "$main" $((target_x * fraction / 5 + 1)) \
      $((target_y * fraction / 5 + 1))
    sleep 0.1
  done
  xdotool mousemove --sync --window "$main" "$target_x" "$target_y"
  sleep 0.3
  xdotool mouseup 1
  # The target answers the drop once its handler has run: the file is open.
  drag_ended() { grep -q '^drag ended' "$tmp/source.log"; }
  wait_until "the drop to be answered" drag_ended
  grep -q '^drag ended: copied$' "$tmp/source.log" || fail "the window refused the dropped $dropped"

  step='exporting the dropped file'
  click_at 397 436  # Button3
  dialog=$(wait_window '^(另存为|提示)$')
  [[ $(xdotool getwindowname "$dialog") == 另存为 ]] ||
    fail "the program showed a notice instead of opening the dropped $dropped"
  keys_to "$dialog" key ctrl+a type --delay 30 from_drop
  xdotool key Return
  wait_until "the save dialog to close" window_gone "$dialog"
  dismiss_notice
  kill "$source_pid" 2>/dev/null || true
  wait "$source_pid" 2>/dev/null || true
  source_pid=''
  from_drop=$(find "$(dirname "$dropped")" -maxdepth 1 -iname 'from_drop.tap' | head -n 1)
  [[ -n $from_drop ]] ||
    fail "no export beside the dropped file; its folder holds: $(ls "$(dirname "$dropped")")"
  cmp "$dropped" "$from_drop" || fail "the export after the drop differs from the dropped file"
  echo "$name: the dropped file was opened and exported beside it"
fi

close_program
echo "window_wine_e2e: passed (export equals the Linux converter's $(wc -c <"$output") bytes;" \
  "screenshot $screenshot; ${SECONDS}s)"
