#!/usr/bin/env bash
# The launch benchmark: starts the real window program with a generated
# program as its argument on a virtual X display (Xvfb with openbox), next to
# the peers, and measures from the moment it is started:
#   rows   until the screen shows the text as it stays: the first screen
#          picture (polled with xwd, timed when xwd has it) that is one of the
#          pictures of the idle window (the caret's blink gives two); its
#          grain is one xwd plus 20 ms (some 50-100 ms on a busy machine).
#          The polling takes CPU from the program measured, so it runs in a
#          launch of its own after the one that gives the other columns.
#   first  kvt7step only: its own trace's "rows drawn", the first paint pass
#          flushed to the X server while the file is being read (the box
#          shows the first rows as soon as the first chunk is in it)
#   paint  kvt7step only: its own trace's "paint after load done", the first
#          paint pass after the text is in the box, flushed to the X server
#   idle   the window's title is shown and the program's CPU time
#          (/proc/PID/stat utime+stime) stays unchanged for 200 ms; the figure
#          is the moment of its last change
#   peak   peak resident size (VmHWM) when idle
# and, for kvt7step, its trace's phases (KVT7_STARTUP_TRACE, see
# ui/platform/startup_trace.h). Medians of RUNS runs, the programs taking
# turns within each run; the input is read once before, so it comes from the
# page cache.
#   Usage: bench/launch_bench.sh [MEGABYTES...]     (default: 10 100)
#   RUNS=3 BUILD_DIR=build/bench-window BENCH_DIR=/tmp/kvt7-launch
#   PEERS="gvim-c gvim-utf8 scite kate" (the default; "" for none)
#   SCREEN=0 leaves the screen polling (and the rows column) out.
#   BASELINE_DIR=DIR adds DIR's kvt7step (another build, such as main's) to
#   the programs taking turns, as "baseline"; it is not a peer.
# The peers, each with Vim's, SciTE's or Kate's own defaults (a fresh empty
# HOME and XDG_CONFIG_HOME): gvim-c is `gvim -f FILE` in the C locale,
# gvim-utf8 the same in C.UTF-8, scite `scite FILE`, kate `kate FILE` with
# a D-Bus session bus of its own (`dbus-run-session -- kate FILE`); the
# other programs run in C.UTF-8. A peer whose program is missing is
# installed from Debian's packages (vim-gtk3, scite, kate; with
# --no-install-recommends) when the benchmark runs as root and
# INSTALL_PEERS is not 0, and otherwise left out with a message. At the end
# it prints, for each size, the fastest peer's idle time over kvt7step's
# (target: at least 5) and kvt7step's first rows (target: within 100 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
((${#sizes[@]})) || sizes=(10 100)
runs=${RUNS:-3}
build=${BUILD_DIR:-build/bench-window}
work=${BENCH_DIR:-/tmp/kvt7-launch}
peers=${PEERS-gvim-c gvim-utf8 scite kate}
screen=${SCREEN:-1}
program=$(realpath "$build/ui/kvt7step")
gen=$(realpath "$build/bench/gcode_gen")
for tool in Xvfb openbox xdotool xprop awk md5sum; do
  command -v "$tool" >/dev/null || { echo "launch_bench: '$tool' is missing" >&2; exit 1; }
done
if ((screen)) && ! command -v xwd >/dev/null; then
  echo "launch_bench: xwd is missing (x11-apps); running with SCREEN=0" >&2
  screen=0
fi
[[ -x $program && -x $gen ]] || { echo "launch_bench: build kvt7step and gcode_gen in $build" >&2; exit 1; }
# A peer's program and the Debian package that has it.
peer_program() { case $1 in gvim*) echo gvim ;; *) echo "$1" ;; esac; }
peer_package() { case $1 in gvim*) echo vim-gtk3 ;; *) echo "$1" ;; esac; }
programs=(kvt7step)
baseline=''
if [[ -n ${BASELINE_DIR:-} ]]; then
  baseline=$(realpath "$BASELINE_DIR/ui/kvt7step")
  [[ -x $baseline ]] || { echo "launch_bench: no kvt7step in $BASELINE_DIR/ui" >&2; exit 1; }
  programs+=(baseline)
fi
for peer in $peers; do
  tool=$(peer_program "$peer")
  if ! command -v "$tool" >/dev/null && ((EUID == 0)) && [[ ${INSTALL_PEERS:-1} != 0 ]]; then
    echo "launch_bench: installing $(peer_package "$peer") for $peer ..." >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "$(peer_package "$peer")" >/dev/null 2>&1 ||
      echo "launch_bench: apt-get could not install $(peer_package "$peer")" >&2
  fi
  if [[ $peer == kate ]] && ! command -v dbus-run-session >/dev/null; then
    echo "launch_bench: kate left out: dbus-run-session is not installed (Debian package dbus-daemon)" >&2
  elif command -v "$tool" >/dev/null; then
    programs+=("$peer")
  else
    echo "launch_bench: $peer left out: $tool is not installed (Debian package $(peer_package "$peer"))" >&2
  fi
done

mkdir -p "$work"
tmp=$(mktemp -d)
xvfb='' wm='' app='' shot=''
cleanup() {
  for pid in $shot $app $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
  for pid in $shot $app $wm $xvfb; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() {
  local end=$((SECONDS + 30))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < end)) || { echo "launch_bench: timed out waiting for: $*" >&2; exit 1; }
    sleep 0.05
  done
}

mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" 2>/dev/null &
xvfb=$!
wait_for grep -qx '[0-9][0-9]*' "$tmp/display"
export DISPLAY=:$(head -n 1 "$tmp/display") HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run
export XDG_CONFIG_HOME=$tmp/home/.config LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_FONT_DPI SESSION_MANAGER
openbox >/dev/null 2>&1 &
wm=$!
wait_for sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

# Microseconds since the epoch, from bash's own clock (no process started).
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# Polls the root window's picture into $tmp/shots: "microseconds hash".
screen_poll() {
  while :; do
    local t h
    h=$(xwd -root -silent 2>/dev/null | md5sum) || true
    t=$(now_us)
    echo "$t ${h%% *}"
    sleep 0.02
  done >"$tmp/shots"
}

# One launch: writes "idle_ms rows_ms peak_kib start_us" to $tmp/once and
# leaves the program's trace in $tmp/app.log.
launch_once() {
  local name=$1 file=$2 poll=$3 title cmd
  case $name in
    kvt7step) title='^KVT7'; cmd=("$program" "$file") ;;
    baseline) title='^KVT7'; cmd=("$baseline" "$file") ;;
    gvim | gvim-utf8) title=' - G?VIM$'; cmd=(env LC_ALL=C.UTF-8 gvim -f "$file") ;;
    gvim-c) title=' - G?VIM$'; cmd=(env LC_ALL=C gvim -f "$file") ;;
    scite) title='SciTE'; cmd=(scite "$file") ;;
    # Kate waits for a D-Bus session bus, which a desktop has: it gets one
    # of its own, and its own process (the bus's child) is the one watched.
    kate) title='Kate'; cmd=(dbus-run-session -- kate "$file") ;;
    *) title=$name; cmd=("$name" "$file") ;;
  esac
  if ((poll)); then
    screen_poll &
    shot=$!
    sleep 0.3
  fi
  local t0
  t0=$(now_us)
  KVT7_STARTUP_TRACE=1 "${cmd[@]}" >/dev/null 2>"$tmp/app.log" &
  app=$!
  local shown=0 last_cpu=-1 last_change=$t0 t cpu end=$((SECONDS + 60)) watch=$app
  while :; do
    t=$(now_us)
    if [[ $name == kate && $watch == "$app" ]]; then
      watch=$(pgrep -P "$app" -x kate | head -n 1) || true
      [[ -n $watch ]] || watch=$app
    fi
    local stat
    stat=$(<"/proc/$watch/stat") || { echo "launch_bench: $name ended" >&2; exit 1; }
    stat=${stat##*) }
    read -r -a f <<<"$stat"
    cpu=$((f[11] + f[12]))
    if ((cpu != last_cpu)); then last_cpu=$cpu last_change=$t; fi
    if ((!shown)) && [[ -n $(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1) ]]; then
      shown=1
    fi
    if ((shown && t - last_change >= 200000)); then break; fi
    if ((SECONDS >= end)); then
      [[ $name != kvt7step ]] || { echo "launch_bench: $name never went idle" >&2; exit 1; }
      # A peer that never rests is left out of the rest of the run.
      echo "launch_bench: $name never went idle in 60 s (shown: $shown); left out" >&2
      if ((poll)); then kill "$shot"; wait "$shot" 2>/dev/null || true; shot=''; fi
      [[ $watch == "$app" ]] || kill "$watch" 2>/dev/null || true
      kill "$app" 2>/dev/null || true
      wait "$app" 2>/dev/null || true
      app=''
      echo "-1 - 0 $t0" >"$tmp/once"
      return
    fi
    sleep 0.01
  done
  local peak
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$watch/status")
  local rows=-
  if ((poll)); then
    sleep 1.2 # the idle window's pictures, the caret's blink included
    kill "$shot"
    wait "$shot" 2>/dev/null || true
    shot=''
    rows=$(awk -v t0="$t0" -v idle="$last_change" '
      { t[NR] = $1; h[NR] = $2 }
      END {
        for (i = 1; i <= NR; i++) if (t[i] > idle + 300000) final[h[i]] = 1
        for (i = 1; i <= NR; i++) if (t[i] >= t0 && (h[i] in final)) { print (t[i] - t0) / 1000; exit }
        print -1
      }' "$tmp/shots")
  fi
  [[ $watch == "$app" ]] || kill "$watch" 2>/dev/null || true
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=''
  echo "$(((last_change - t0) / 1000)) $rows $peak $t0" >"$tmp/once"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "launch_bench: ${runs} runs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for mb in "${sizes[@]}"; do
  file=$work/launch_${mb}mb.nc
  [[ -s $file ]] || "$gen" $((mb * 1000000)) >"$file"
  cat "$file" >/dev/null
  : >"$tmp/results"
  for ((run = 1; run <= runs; run++)); do
    for name in "${programs[@]}"; do
      launch_once "$name" "$file" 0
      read -r idle rows peak t0 <"$tmp/once"
      if ((idle < 0)); then
        kept=()
        for other in "${programs[@]}"; do [[ $other == "$name" ]] || kept+=("$other"); done
        programs=("${kept[@]}")
        continue
      fi
      if ((screen)); then
        cp "$tmp/app.log" "$tmp/app.unpolled.log"
        launch_once "$name" "$file" 1
        read -r _ rows _ _ <"$tmp/once"
        mv "$tmp/app.unpolled.log" "$tmp/app.log"
      fi
      echo "$name idle $idle rows $rows peak $peak" >>"$tmp/results"
      if [[ $name == kvt7step ]]; then
        grep -q '^kvt7step-trace idle ' "$tmp/app.log" ||
          { echo "launch_bench: kvt7step printed no trace up to idle:" >&2; cat "$tmp/app.log" >&2; exit 1; }
        awk -v t0="$t0" '$1 == "kvt7step-trace" {
            phase = $2; for (i = 3; i < NF; i++) phase = phase "_" $i
            printf "trace %s %.1f\n", phase, ($NF * 1e6 - t0) / 1000 }' "$tmp/app.log" >>"$tmp/results"
      fi
    done
  done
  echo
  echo "== ${mb} MB ($(stat -c %s "$file") bytes), load average $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-10s %10s %10s %10s %10s %10s\n' program first_ms rows_ms paint_ms idle_ms peak_MiB
  fastest='' fastest_name='' own_idle='' own_first=''
  for name in "${programs[@]}"; do
    idle=$(awk -v n="$name" '$1 == n { print $3 }' "$tmp/results" | median)
    rows=-
    ((screen)) && rows=$(awk -v n="$name" '$1 == n { print $5 }' "$tmp/results" | median)
    peak=$(awk -v n="$name" '$1 == n { print $7 }' "$tmp/results" | median)
    paint=- first=-
    if [[ $name == kvt7step ]]; then
      paint=$(awk '$1 == "trace" && $2 == "paint_after_load_done" { print $3 }' "$tmp/results" | median)
      # A load that ends before the first paint draws its first rows then.
      if grep -q '^trace rows_drawn ' "$tmp/results"; then
        first=$(awk '$1 == "trace" && $2 == "rows_drawn" { print $3 }' "$tmp/results" | median)
      else
        first=$paint
      fi
    fi
    printf '%-10s %10s %10s %10s %10s %10s\n' "$name" "$first" "$rows" "$paint" "$idle" $((peak / 1024))
    if [[ $name == kvt7step ]]; then
      own_idle=$idle own_first=$first
    elif [[ $name == baseline ]]; then
      :
    elif [[ -z $fastest ]] || awk -v a="$idle" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then
      fastest=$idle fastest_name=$name
    fi
  done
  if [[ -n $fastest ]]; then
    awk -v p="$fastest" -v n="$fastest_name" -v k="$own_idle" 'BEGIN {
      printf "fastest peer %s idle / kvt7step idle: %.2f   (target: at least 5)\n", n, p / k }'
  fi
  if [[ -n $baseline ]]; then
    base_idle=$(awk '$1 == "baseline" { print $3 }' "$tmp/results" | median)
    awk -v b="$base_idle" -v k="$own_idle" 'BEGIN { printf "baseline idle / kvt7step idle: %.2f\n", b / k }'
  fi
  echo "kvt7step first rows: $own_first ms   (target: within 100 ms)"
  echo "kvt7step's phases (median ms from launch):"
  for phase in main application_made window_built load_starts first_paint_done rows_drawn \
    load_done paint_after_load_done idle; do
    printf '  %-22s %8s\n' "$phase" \
      "$(awk -v p="$phase" '$1 == "trace" && $2 == p { print $3 }' "$tmp/results" | median)"
  done
  echo "all runs:"
  grep -v '^trace' "$tmp/results" | sed 's/^/  /'
done
