# A virtual X display with a window manager for one end-to-end test, and the
# helpers that drive a program on it as a user does. Sourced by the tests;
# they set `name` first and call start_session, then start_program.
#
# A test that also sets `arguments` to the names of what it takes after
# PROGRAM has its command line read here: PROGRAM into `program`, each
# argument named into the variable of that name, an optional last one into
# `shot_dir` (default: the current folder), all as full paths; too few
# print the usage line, the names in capitals:
#   name=rules_e2e arguments=(converter rules_reference)
#   source "$(dirname "$0")/x_session.sh"   # rules_e2e.sh PROGRAM CONVERTER RULES_REFERENCE [SCREENSHOT_DIR]
#
# On failure a picture of the screen is saved in $shot_dir and its path
# printed, with the program's own output.

if declare -p arguments >/dev/null 2>&1; then
  if (($# < ${#arguments[@]} + 1)); then
    usage="usage: $0 PROGRAM"
    for argument in "${arguments[@]}"; do usage+=" ${argument^^}"; done
    echo "$usage [SCREENSHOT_DIR]" >&2
    exit 2
  fi
  program=$(realpath "$1")
  for ((i = 0; i < ${#arguments[@]}; i++)); do
    printf -v "${arguments[i]}" '%s' "$(realpath "${@:i + 2:1}")"
  done
  shot_dir=${*:${#arguments[@]} + 2:1}
  shot_dir=$(realpath "${shot_dir:-.}")
fi

timeout_s=${KVT7_E2E_TIMEOUT:-30}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvt7-e2e.XXXXXX")
xvfb_pid='' wm_pid='' app_pid='' source_pid='' display='' step='starting'

for tool in Xvfb openbox xdotool xwininfo xprop import awk timeout; do
  command -v "$tool" >/dev/null || {
    echo "$name: '$tool' is missing; scripts/install-deps installs it" >&2
    exit 1
  }
done

session_cleanup() {
  local rc=$?
  trap - EXIT
  if ((rc != 0)); then
    echo "$name: FAILED while $step" >&2
    if [[ -n $display ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
      local shot="$shot_dir/${name}_failure_$$.png"
      if import -display "$display" -window root "$shot" 2>/dev/null; then
        echo "$name: screen saved to $shot" >&2
      fi
    fi
    if [[ -s $tmp/app.log ]]; then
      echo "$name: the program's output:" >&2
      sed 's/^/  /' "$tmp/app.log" >&2
    fi
  fi
  # source_pid: a second program of the test's own, when it runs one.
  for pid in $source_pid $app_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  # What the test started besides, ended by the test's own `on_cleanup`.
  if declare -F on_cleanup >/dev/null; then on_cleanup || true; fi
  for pid in $source_pid $app_pid $wm_pid $xvfb_pid; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
  exit "$rc"
}
trap session_cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "$name: $*" >&2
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
# for it to appear. A search fails when a window goes while it looks at it, so
# it is run again rather than left waiting.
wait_window() {
  local id='' end=$((SECONDS + timeout_s))
  until id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [[ -n $id ]]; do
    app_running || fail "the program ended before a window named '$1' appeared"
    ((SECONDS < end)) || fail "no window named '$1' appeared within ${timeout_s}s"
    sleep 0.1
  done
  echo "$id"
}

# The program's CPU time (clock ticks).
cpu_ticks() {
  local stat
  stat=$(<"/proc/$app_pid/stat")
  stat=${stat##*) }
  read -r -a f <<<"$stat"
  echo $((f[11] + f[12]))
}
# Waits until the program has used no CPU time for half a second: a long
# work has ended and the buttons take clicks again.
wait_idle() {
  local last=-1 now same=0 end=$((SECONDS + timeout_s))
  while ((same < 5)); do
    now=$(cpu_ticks)
    if ((now == last)); then same=$((same + 1)); else same=0 last=$now; fi
    ((SECONDS < end)) || fail "the program did not go idle within ${timeout_s}s"
    sleep 0.1
  done
}

window_shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
window_gone() { ! window_shown "$1"; }

# Gives the window the focus, then types keys into it as a keyboard does.
keys_to() {
  local id=$1
  shift
  xdotool windowactivate --sync "$id" "$@"
}

# Starts Xvfb on a free display, openbox on it, and a clean environment.
start_session() {
  mkdir -p "$tmp/home" "$tmp/run" "$tmp/work"
  chmod 700 "$tmp/run"
  step='starting Xvfb'
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display_ready() {
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$tmp/xvfb.log")"
    grep -qx '[0-9][0-9]*' "$tmp/display" 2>/dev/null
  }
  wait_until "Xvfb to take a display" display_ready
  display=:$(head -n 1 "$tmp/display")
  export DISPLAY=$display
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
}

# Starts the program in its work folder and sets `main` to its window and
# `width` to the window's client width (after `on_window`, when the test
# defines it, has looked at the window as it first appears).
start_program() {
  step='starting the program'
  (cd "$tmp/work" && exec "$program" "$@") >"$tmp/app.log" 2>&1 &
  app_pid=$!
  main=$(wait_window '^KVT7文件处理-单步执行 V1\.0\.0  201605$')
  if declare -F on_window >/dev/null; then on_window "$main"; fi
  width=$(xwininfo -id "$main" | awk '/^ *Width:/ { print $2 }')
  [[ $width =~ ^[0-9]+$ ]] || fail "cannot read the window's width"
}

# A length in the design's client-area pixels as the window shows it.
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

# Clicks the button at X (in the window's bottom row), waits for the file
# dialog whose title matches TITLE, types NAME into it and takes it; returns
# when the dialog has closed.
#   through_dialog X TITLE NAME
through_dialog() {
  click_at "$1" 436
  in_dialog "$2" "$3"
}

# Waits for the file dialog whose title matches TITLE, types NAME into it
# and takes it; returns when the dialog has closed.
#   in_dialog TITLE NAME
in_dialog() {
  local dialog
  dialog=$(wait_window "$1")
  keys_to "$dialog" key ctrl+a type --delay 20 "$2"
  xdotool key Return
  wait_until "the file dialog to close" window_gone "$dialog"
}

# Opens NAME through Button1 and the open dialog.
open_from() { through_dialog 221 '^(Open|打开)$' "$1"; }

# Exports through Button3 and the save dialog to NAME, and closes the notice.
export_to() {
  through_dialog 397 '^(Save As|另存为|保存为)$' "$1"
  dismiss_notice
}

# A small part program, $tmp/parts/part.nc, and in $tmp/expected its
# conversion with the fields as the window starts: port 1, normally open,
# a dwell of 500 from line 1.
write_part() {
  mkdir -p "$tmp/parts"
  printf 'G0 X1\nM30\n' >"$tmp/parts/part.nc"
  printf 'G0 X1\r\nM301\r\nG04P500\r\nM30\r\nM301\r\nG04P500\r\n' >"$tmp/expected"
}

# The box that closing a window whose text was never exported shows.
question_title='^KVT7文件处理-单步执行V1\.0\.0$'
question_shown() { xdotool search --onlyvisible --name "$question_title" >/dev/null 2>&1; }

# Closes the window with Alt+F4 and checks that the program ended with 0.
# A test whose text was never exported passes `discard`: the question that
# comes then is answered 不导出 (its key N). Without it the question must not
# come.
close_program() {
  step='closing the window'
  keys_to "$main" key alt+F4
  if [[ ${1:-} == discard ]]; then
    local box
    box=$(wait_window "$question_title")
    keys_to "$box" key n
  else
    app_ended_or_asked() { app_ended || question_shown; }
    wait_until "the program to end" app_ended_or_asked
    app_ended || fail "closing asked whether to export: the text was not exported"
  fi
  wait_until "the program to end" app_ended
  local rc=0
  wait "$app_pid" || rc=$?
  app_pid=''
  ((rc == 0)) || fail "the program ended with exit code $rc"
}
