#!/usr/bin/env bash
# The text box's encoding and the undo of a large Process through real X
# input. A UTF-8 part program whose comments end in Chinese before LF is
# opened, read as GBK from the box's context menu, processed and exported;
# the export must equal the converter's output with --code-page 936. A
# program taken for GBK is read as UTF-8 the same way and must equal
# --code-page utf8. The UTF-8 program is opened again, then the GBK one, and
# Ctrl+Z takes that Open back: a Chinese character typed then must be
# written in UTF-8. Then a part program of 40 MB is opened and processed,
# Ctrl+Z takes the Process back, and an export must hold the file as it was.
#
# Usage: encoding_e2e.sh PROGRAM CONVERTER [SCREENSHOT_DIR]
set -euo pipefail
name=encoding_e2e arguments=(converter)
source "$(dirname "$0")/x_session.sh"
timeout_s=${KVT7_E2E_TIMEOUT:-60}

step='making the part programs and their conversions'
mkdir -p "$tmp/parts"
# UTF-8 (孔, 注, 刀): the last byte of each character is a lead byte in GBK,
# which takes the LF after it along.
printf 'G0 X0 ;\xe5\xad\x94\nG1 X10 ;\xe6\xb3\xa8\nT1 ;\xe5\x88\x80\r\nM30\n' >"$tmp/parts/utf8.nc"
# Not UTF-8, so taken for GBK: the lead byte B1 takes the LF after it along,
# which in UTF-8 is a break of its own.
printf 'A\xb1\nB\nC\xb1\r\nM30\n' >"$tmp/parts/gbk.nc"
"$converter" --code-page 936 -o "$tmp/utf8_as_gbk" "$tmp/parts/utf8.nc"
"$converter" --code-page utf8 -o "$tmp/gbk_as_utf8" "$tmp/parts/gbk.nc"
# Past the size at which a Process could once not be taken back.
big=$tmp/parts/big.nc
awk 'BEGIN { for (i = 0; i < 2000000; ++i) printf "G01 X%d Y%d F100\r\n", i % 977, i % 113 }' \
  >"$big"

# Compares an export with the bytes expected.
#   expect_equal EXPECTED EXPORTED
expect_equal() {
  if ! cmp "$1" "$2"; then
    echo "$name: expected | exported:" >&2
    diff <(od -c "$1" | head -n 40) <(od -c "$2" | head -n 40) >&2 || true
    fail "the export $(basename "$2") differs from $(basename "$1")"
  fi
}

# Opens the box's context menu and chooses an entry counted from its last:
# the pointer stands on the first entry, Up wraps round to the last. Counted
# from the end: 删除单步段 (disabled without step blocks, and then passed
# over), 单步规则…, 语法着色, 按 UTF-8 显示, 按 GBK 显示.
#   menu_from_end UPS
menu_from_end() {
  xdotool mousemove --sync --window "$main" "$(scaled 200)" "$(scaled 200)" click 3
  sleep 0.5
  local keys=()
  for ((i = 0; i < $1; ++i)); do keys+=(Up); done
  xdotool key --delay 100 "${keys[@]}" Return
  sleep 0.3
}

start_session
# The character typed below gets a key of its own before the program starts
# (see memo_e2e.sh).
xmodmap -e 'keycode 248 = U5200' || fail "xmodmap could not map the key (x11-xserver-utils)"
start_program

step='reading a UTF-8 program as GBK, processing and exporting it'
open_from "$tmp/parts/utf8.nc"
menu_from_end 4 # 按 GBK 显示
click_at 309 436 # Button2
dismiss_notice
export_to "$tmp/work/utf8_as_gbk.nc"
expect_equal "$tmp/utf8_as_gbk" "$tmp/work/utf8_as_gbk.nc"

step='reading a GBK program as UTF-8, processing and exporting it'
open_from "$tmp/parts/gbk.nc"
menu_from_end 3 # 按 UTF-8 显示
click_at 309 436
dismiss_notice
export_to "$tmp/work/gbk_as_utf8.nc"
expect_equal "$tmp/gbk_as_utf8" "$tmp/work/gbk_as_utf8.nc"

step='taking back an Open with Ctrl+Z and typing in the encoding it brings back'
open_from "$tmp/parts/utf8.nc"
open_from "$tmp/parts/gbk.nc"
click_at 200 200
keys_to "$main" key ctrl+z ctrl+Home
xdotool type --delay 60 '刀'
sleep 0.3
export_to "$tmp/work/typed.nc"
printf '\xe5\x88\x80G0 X0 ;\xe5\xad\x94\r\nG1 X10 ;\xe6\xb3\xa8\r\nT1 ;\xe5\x88\x80\r\nM30\r\n' \
  >"$tmp/typed"
expect_equal "$tmp/typed" "$tmp/work/typed.nc"

step='processing 40 MB and taking it back with Ctrl+Z'
open_from "$big"
wait_idle
click_at 309 436
dismiss_notice
click_at 200 200 # into the box
keys_to "$main" key ctrl+z
sleep 0.5
export_to "$tmp/work/undone.nc"
expect_equal "$big" "$tmp/work/undone.nc"
close_program
echo "$name: passed (${SECONDS}s)"
