#!/usr/bin/env bash
# The toolpath preview under real keys and clicks on a virtual X display: a
# program opened, the preview opened with its shortcut, a click on a move of
# the drawing puts the box's caret on that move's line, Down in the preview
# moves it to the next line and the highlight follows (the preview kept
# above the window it belongs to), Process brings the
# stops of the blocks and a click on the same move then finds its new line.
# Where the caret stood each time is marked by text typed into the box, and
# the export must hold the marks on those lines.
#
# Usage: preview_e2e.sh PROGRAM FLANGE [SCREENSHOT_DIR]
set -euo pipefail
name=preview_e2e arguments=(flange)
source "$(dirname "$0")/x_session.sh"

start_session
cp "$flange" "$tmp/work/flange.nc"
start_program flange.nc
wait_idle

step='opening the preview'
keys_to "$main" key ctrl+shift+p
preview=$(wait_window '^刀路预览$')
# The preview belongs to the window, so that the window (a tool window) never
# covers it where they overlap.
owner=$(xprop -id "$preview" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
[[ -n "$owner" && $((owner)) -eq $((main)) ]] ||
  fail "the preview is not kept above the window: WM_TRANSIENT_FOR '$owner', window $main"
# Side by side, the preview at the left.
xdotool windowsize --sync "$preview" 600 440
xdotool windowmove --sync "$preview" 0 0
xdotool windowmove --sync "$main" 600 0
wait_idle

# The pixels of the preview window as "x y r g b" lines.
pixels() {
  import -window "$preview" "$tmp/preview.png"
  convert "$tmp/preview.png" -depth 8 txt:- |
    awk -F'[,:() ]+' 'NR > 1 { print $1, $2, $3, $4, $5 }'
}
# The box round the feed moves (coloured, not grey, in the drawing's part
# of the window): "left top right bottom".
feed_box() {
  pixels | awk '$1 < 370 && $2 > 40 && $2 < 400 {
      d1 = $3 - $4; d2 = $4 - $5; if (d1 < 0) d1 = -d1; if (d2 < 0) d2 = -d2
      if ((d1 > 40 || d2 > 40) && !($3 == 30 && $4 == 100 && $5 == 230)) {
        if (n++ == 0) { l = r = $1; t = b = $2 }
        if ($1 < l) l = $1; if ($1 > r) r = $1; if ($2 < t) t = $2; if ($2 > b) b = $2
      } }
    END { print l, t, r, b }'
}
# The centre of the highlight's pixels, "x y", and their count.
highlight() {
  pixels | awk '$3 == 230 && $4 == 0 && $5 == 160 { n++; x += $1; y += $2 }
    END { if (n) printf "%d %d %d\n", x / n, y / n, n; else print "0 0 0" }'
}
stop_pixels() { pixels | awk '$3 == 30 && $4 == 100 && $5 == 230 { n++ } END { print n + 0 }'; }

# The flange: a circle of radius 50 about (0, 0) cut clockwise from (-50, 0),
# line 11 its quarter up to (0, 50), line 12 the next to (50, 0); the feed
# moves reach x = -60. A point at 120 degrees lies on line 11 alone.
# Where the point is in the window: found from the drawing each time, as
# the panel beside it may take more or less room.
find_point() {
  read -r left top right bottom <<<"$(feed_box)"
  [[ -n $bottom ]] || fail "no path is drawn"
  scale=$(awk -v t="$top" -v b="$bottom" 'BEGIN { print (b - t) / 100 }')
  cx=$(awk -v r="$right" -v s="$scale" 'BEGIN { printf "%d", r - 50 * s }')
  cy=$(((top + bottom) / 2))
  px=$(awk -v c="$cx" -v s="$scale" 'BEGIN { printf "%d", c - 25 * s }')
  py=$(awk -v c="$cy" -v s="$scale" 'BEGIN { printf "%d", c - 43.3 * s }')
}
find_point
echo "$name: circle centre $cx,$cy, $scale px/mm, clicking $px,$py"

step='clicking a move'
xdotool mousemove --sync --window "$preview" "$px" "$py" click 1
sleep 0.5
read -r hx hy hn <<<"$(highlight)"
((hn > 20)) || fail "no highlight after the click ($hn pixels)"
((hx < cx && hy < cy)) || fail "the highlight at $hx,$hy is not on the upper left quarter"
keys_to "$main" type --delay 30 '(A)'
sleep 0.5

step='stepping the caret in the preview'
keys_to "$preview" key Down
sleep 0.5
read -r kx ky kn <<<"$(highlight)"
((kn > 20)) || fail "no highlight after Down"
((kx > cx && ky < cy)) || fail "the highlight at $kx,$ky did not follow to the upper right quarter"
keys_to "$main" type --delay 30 '(B)'
sleep 0.5

step='processing'
before=$(stop_pixels)
click_at 309 436
dismiss_notice
wait_idle
after=$(stop_pixels)
((after > 0)) || fail "no stops are drawn after Process"
echo "$name: stop pixels $before before Process, $after after"
# The button took the focus: a click in the box gives it back (the caret
# goes there, and then to the move's line).
click_at 200 200
sleep 0.3
find_point
echo "$name: circle centre $cx,$cy, $scale px/mm, clicking $px,$py"
xdotool mousemove --sync --window "$preview" "$px" "$py" click 1
sleep 0.5
keys_to "$main" type --delay 30 '(C)'
sleep 0.5
import -window root "$shot_dir/preview_e2e_last.png" 2>/dev/null || true

step='exporting'
export_to "$tmp/work/out.nc"
# Line 11 is line 31 once each line has its block; line 12 is line 34.
line() { sed -n "$1p" "$tmp/work/out.nc" | tr -d '\r'; }
[[ $(line 31) == '(C)(A)G02 X0.0 Y50.0 R50.0' ]] || fail "line 31 is '$(line 31)'"
[[ $(line 34) == '(B)G02 X50.0 Y0.0 R50.0' ]] || fail "line 34 is '$(line 34)'"
close_program
echo "$name: passed"
