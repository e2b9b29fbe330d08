#!/usr/bin/env bash
# The Windows installer under wine, as a shop's deployment script runs it:
# installed silently (/S), its files and registry entries checked, the
# window started through the "Open with" entries as Explorer starts it, for
# a .tap file through the file type the extension offers and for a .nc file
# through the program's own entry, each in a folder whose name has a space
# and Chinese; the window must show that file (exported unprocessed, it
# comes out as the file's bytes with CR LF line breaks). Then uninstalled
# silently: the folder, the Start menu entry and every registry entry it
# wrote must be gone, and the extensions' keys must be as before the install:
# .nc and .txt were given a default program of another one beforehand, which
# the install and the uninstall must leave alone. A picture of the window
# opened through the association is saved as SCREENSHOT.
#
# It is installed over an earlier version, which must then be gone.
#
# Usage: installer_wine_e2e.sh SETUP_EXE FOLDER DATA_DIR SCREENSHOT
#   FOLDER: the release folder the installer was made from, which the
#           installed folder must equal
#   DATA_DIR: tests/data (flange_crlf.nc, shaft_lf.ngc)
# Needs WINEPREFIX set to a prefix made for the window
# (scripts/test-windows-window), and a Chinese locale in LC_ALL.
set -euo pipefail

if (($# != 4)); then
  echo "usage: $0 SETUP_EXE FOLDER DATA_DIR SCREENSHOT" >&2
  exit 2
fi
setup=$(realpath "$1")
folder=$(realpath "$2")
data_dir=$(realpath "$3")
screenshot=$(realpath -m "$4")
shot_dir=$(dirname "$screenshot")
here=$(cd "$(dirname "$0")" && pwd)
locale=${LC_ALL:-zh_CN.UTF-8}
name=installer_wine_e2e
program=$(command -v wine)
source "$here/x_session.sh"
[[ -n ${WINEPREFIX:-} ]] || fail "WINEPREFIX is not set"
[[ -f $setup ]] || fail "no installer at $setup"
[[ -f $folder/kvt7step.exe ]] || fail "no kvt7step.exe in $folder"
version=$(sed -n 's/^project(kvt7step VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")

instdir="$WINEPREFIX/drive_c/Program Files/kvt7step"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KVT7文件处理-单步执行.lnk"
system_reg=$WINEPREFIX/system.reg
# The installed program's command, as wine writes it into system.reg.
command_value='"\"C:\\Program Files\\kvt7step\\kvt7step.exe\" \"%1\""'
progid=kvt7step.PartProgram

step='building open_with.exe'
x86_64-w64-mingw32-gcc -municode -O2 -o "$tmp/open_with.exe" "$here/open_with.c" ||
  fail "cannot build open_with.exe"

# Wine's path of a file, as Explorer passes it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

start_session
export LC_ALL=$locale
unset QT_QPA_PLATFORM
# No menu entries or file types of the Linux desktop from wine's shortcuts.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"

# Waits for every wine process of the prefix and the server to end: the
# server then has written the registry to system.reg, and the next program
# starts a server on this display (see window_wine_e2e.sh).
server_ended() {
  timeout "$timeout_s" wineserver -w ||
    fail "the prefix's wine server did not end within ${timeout_s}s while $step"
}
step='waiting for the wine server of an earlier run in the prefix to end'
server_ended
on_cleanup() { wineserver -k >/dev/null 2>&1; }

# --- The registry as system.reg holds HKEY_LOCAL_MACHINE: "[KEY] time"
# lines, KEY with doubled backslashes, then the values, one a line. Wine
# writes no line for a key that has subkeys and no values.
reg_name() { local k=${1//\\/\\\\}; printf '[%s]' "${k,,}"; }
# The values of KEY (as regedit names it below HKEY_LOCAL_MACHINE); fails
# when the key has no line of its own.
reg_key() {
  KEY=$(reg_name "$1") awk '
    BEGIN { key = ENVIRON["KEY"] }
    !on && (tolower($0) == key || index(tolower($0), key " ") == 1) { on = 1; found = 1; next }
    on && /^\[/ { exit }
    on && NF && !/^#/ { print }
    END { exit !found }' "$system_reg"
}
# KEY and its subkeys with their values, without the times of change.
reg_tree() {
  KEY=$(reg_name "$1") awk '
    BEGIN { key = ENVIRON["KEY"]; sub(/\]$/, "", key) }
    /^\[/ { name = tolower($1); on = (name == key "]" || index(name, key "\\\\") == 1) }
    on && /^\[/ { print $1; next }
    on && NF && !/^#/ { print }' "$system_reg"
}
# The value NAME of KEY (the default value for "@") as wine writes it.
reg_value() {
  local line
  while IFS= read -r line; do
    if [[ $2 == @ && $line == @=* ]] || [[ $line == "\"$2\"="* ]]; then
      printf '%s' "${line#*=}"
      return 0
    fi
  done < <(reg_key "$1")
  return 1
}
expect_value() {
  local got
  got=$(reg_value "$1" "$2") || fail "HKLM\\$1 has no value $2"
  [[ $got == "$3" ]] || fail "HKLM\\$1 $2 is $got, not $3"
}

# --- Before: no installation of an earlier failed run, and the extensions
# as another program leaves them: .nc is its file type with its own entry in
# OpenWithProgids, .txt is text (as on Windows); .tap and .ptp are nobody's.
step='preparing the prefix'
rm -rf "$instdir" "$shortcut"
cat >"$tmp/before.reg" <<'EOF'
REGEDIT4

[-HKEY_LOCAL_MACHINE\Software\Classes\Applications\kvt7step.exe]
[-HKEY_LOCAL_MACHINE\Software\Classes\kvt7step.PartProgram]
[-HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\kvt7step]
[-HKEY_LOCAL_MACHINE\Software\Classes\.tap]
[-HKEY_LOCAL_MACHINE\Software\Classes\.ptp]
[-HKEY_LOCAL_MACHINE\Software\Classes\.nc]
[-HKEY_LOCAL_MACHINE\Software\Classes\.txt]

[HKEY_LOCAL_MACHINE\Software\Classes\.nc]
@="other.nc"

[HKEY_LOCAL_MACHINE\Software\Classes\.nc\OpenWithProgids]
"other.nc"=""

[HKEY_LOCAL_MACHINE\Software\Classes\.txt]
@="txtfile"
"Content Type"="text/plain"
EOF
wine regedit /S "$(windows_path "$tmp/before.reg")" </dev/null >/dev/null 2>&1
server_ended
! grep -qi kvt7step "$system_reg" || fail "the prefix still holds kvt7step's registry entries"
for ext in .tap .nc .ptp .txt; do
  reg_tree "Software\\Classes\\$ext" >"$tmp/before$ext"
done

# --- Install silently: the installer returns when it is done. It is
# installed over an earlier version whose folder held a file that this one
# lacks: the earlier version's uninstaller, which the installer runs first,
# must remove it.
install() {
  local rc=0
  timeout "$timeout_s" wine "$1" /S </dev/null >"$tmp/setup.log" 2>&1 || rc=$?
  ((rc == 0)) || fail "the installer ended with $rc: $(cat "$tmp/setup.log")"
}
step='installing an earlier version silently'
mkdir -p "$tmp/earlier"
echo earlier >"$tmp/earlier/kvt7step.exe"
echo earlier >"$tmp/earlier/earlier-only.txt"
"$here/../../scripts/release-windows" --installer "$tmp/earlier" "$tmp/earlier-setup.exe"
install "$tmp/earlier-setup.exe"
[[ -f $instdir/earlier-only.txt ]] || fail "the earlier version did not install"
step='installing silently over the earlier version'
install_start=$SECONDS
install "$setup"
server_ended
echo "$name: installed in $((SECONDS - install_start))s"

step='checking the installed files'
[[ -f $instdir/uninstall.exe ]] || fail "no uninstall.exe in $instdir"
LC_ALL=C diff -rq "$folder" "$instdir" >"$tmp/files.diff" 2>&1 || true
grep -vxF "Only in $instdir: uninstall.exe" "$tmp/files.diff" >"$tmp/files.extra" || true
[[ ! -s $tmp/files.extra ]] || fail "the installed folder differs from $folder: $(cat "$tmp/files.extra")"
[[ -f $shortcut ]] || fail "no Start menu entry $shortcut"
{ strings -a "$shortcut"; strings -a -el "$shortcut"; } >"$tmp/shortcut.txt"
grep -qiF 'C:\Program Files\kvt7step\kvt7step.exe' "$tmp/shortcut.txt" ||
  fail "the Start menu entry does not start C:\\Program Files\\kvt7step\\kvt7step.exe"

step='checking the registry entries'
apps='Software\Classes\Applications\kvt7step.exe'
expect_value "$apps\\shell\\open\\command" @ "$command_value"
[[ $(reg_key "$apps\\SupportedTypes" | LC_ALL=C sort | tr '\n' ' ') == '".nc"="" ".ptp"="" ".tap"="" ".txt"="" ' ]] ||
  fail "the program's SupportedTypes are not .tap, .nc, .ptp and .txt: $(reg_key "$apps\\SupportedTypes")"
expect_value "Software\\Classes\\$progid\\shell\\open\\command" @ "$command_value"
for ext in .tap .nc .ptp .txt; do
  expect_value "Software\\Classes\\$ext\\OpenWithProgids" "$progid" 'hex(0):'
done
# The extensions' defaults are not taken: .nc and .txt keep theirs, .tap and
# .ptp get none.
expect_value 'Software\Classes\.nc' @ '"other.nc"'
expect_value 'Software\Classes\.nc\OpenWithProgids' other.nc '""'
expect_value 'Software\Classes\.txt' @ '"txtfile"'
for ext in .tap .ptp; do
  ! reg_value "Software\\Classes\\$ext" @ >/dev/null || fail "the installer gave $ext a default program"
done
uninstall='Software\Microsoft\Windows\CurrentVersion\Uninstall\kvt7step'
# KVT7文件处理-单步执行 as wine writes it.
expect_value "$uninstall" DisplayName '"KVT7\x6587\x4ef6\x5904\x7406-\x5355\x6b65\x6267\x884c"'
expect_value "$uninstall" DisplayVersion "\"$version\""
expect_value "$uninstall" Publisher '"the kvt7step maintainers"'
expect_value "$uninstall" UninstallString '"\"C:\\Program Files\\kvt7step\\uninstall.exe\""'
expect_value "$uninstall" QuietUninstallString '"\"C:\\Program Files\\kvt7step\\uninstall.exe\" /S"'

# --- Started as Explorer's "Open with" starts it, the window shows the file:
# Export, unprocessed, writes the text as it was read, with CR LF breaks.
frame_left=0 frame_top=0
on_window() {
  local w h
  read -r w h < <(xwininfo -id "$1" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
    END { print w, h }')
  frame_left=$(((w - 443) / 2))
  frame_top=$((h - 492 - frame_left))
}
click_at() {
  xdotool mousemove --sync --window "$main" $((frame_left + $1)) $((frame_top + $2)) click 1
}
# open_through CLASS FILE EXPECTED_EXPORT [SCREENSHOT]
open_through() {
  local class=$1 file=$2 expected=$3 dialog output
  step="starting the window through $class with $(basename "$file")"
  local open_start=$SECONDS
  start_program "$tmp/open_with.exe" "$class" "$(windows_path "$file")"
  echo "$name: window mapped $((SECONDS - open_start))s after the start through $class"
  if [[ -n ${4:-} ]]; then
    sleep 0.5
    import -display "$display" -window "$main" "$4" || fail "no screenshot of the window"
  fi
  step="exporting the file opened through $class"
  click_at 397 436  # Button3
  dialog=$(wait_window '^(另存为|提示)$')
  [[ $(xdotool getwindowname "$dialog") == 另存为 ]] ||
    fail "the window showed a notice instead of opening $file"
  keys_to "$dialog" key ctrl+a type --delay 30 exported
  xdotool key Return
  wait_until "the save dialog to close" window_gone "$dialog"
  dismiss_notice
  output=$(dirname "$file")/exported.Tap
  [[ -f $output ]] || fail "no export beside $file; its folder holds: $(ls "$(dirname "$file")")"
  cmp "$expected" "$output" || fail "the window opened through $class did not show $file"
  rm -f "$output"
  close_program
}

parts="$tmp/加工 程序"
mkdir -p "$parts"
cp "$data_dir/flange_crlf.nc" "$parts/零件 1.tap"
cp "$data_dir/shaft_lf.ngc" "$parts/轴 2.nc"
sed 's/$/\r/' "$data_dir/shaft_lf.ngc" >"$tmp/shaft_crlf"

# .tap offers one file type beside its default: the installer's.
step='reading the file type that .tap offers'
offered=$(reg_key 'Software\Classes\.tap\OpenWithProgids' | sed 's/^"\(.*\)"=.*/\1/')
[[ $offered == "$progid" ]] || fail ".tap offers '$offered', not $progid alone"
open_through "$offered" "$parts/零件 1.tap" "$parts/零件 1.tap" "$screenshot"
open_through 'Applications\kvt7step.exe' "$parts/轴 2.nc" "$tmp/shaft_crlf"

# --- Uninstall silently: the uninstaller starts a copy of itself from the
# temporary folder and returns at once; the copy has ended when the server
# has.
step='uninstalling silently'
uninstall_start=$SECONDS
rc=0
timeout "$timeout_s" wine 'C:\Program Files\kvt7step\uninstall.exe' /S </dev/null >"$tmp/uninstall.log" 2>&1 ||
  rc=$?
((rc == 0)) || fail "the uninstaller ended with $rc: $(cat "$tmp/uninstall.log")"
server_ended
echo "$name: uninstalled in $((SECONDS - uninstall_start))s"

step='checking that nothing is left'
[[ ! -e $instdir ]] || fail "the uninstall left $instdir: $(cd "$instdir" && find . | head -n 20)"
[[ ! -e $shortcut ]] || fail "the uninstall left the Start menu entry $shortcut"
if grep -ni kvt7step "$system_reg" >"$tmp/left.reg"; then
  fail "the uninstall left registry entries: $(head -n 20 "$tmp/left.reg")"
fi
for ext in .tap .nc .ptp .txt; do
  reg_tree "Software\\Classes\\$ext" >"$tmp/after$ext"
  diff "$tmp/before$ext" "$tmp/after$ext" >&2 ||
    fail "HKLM\\Software\\Classes\\$ext is not as it was before the install"
done

echo "$name: passed (installed, opened a .tap and a .nc through the associations, uninstalled;" \
  "screenshot $screenshot; ${SECONDS}s)"
