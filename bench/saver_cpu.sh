#!/usr/bin/env bash
# The desktop saver's CPU use while it plays the demo full screen on an X
# server of its own (Xvfb), paced at 60 frames a second by default.
#
#   bench/saver_cpu.sh [BUILD_DIR] [SECONDS] [WIDTHxHEIGHT] [FPS]
#
# Prints the share of one core the saver used over SECONDS (after a warm-up
# of two seconds), with its sound on (SDL's dummy audio driver: the mixing
# and the MIDI synthesis still run) and off.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
size=${3:-1920x1080}
fps=${4:-60}
saver=$build/src/apps/gambolix/gambolix
demo=$build/demo/demo.apj
for f in "$saver" "$demo"; do
  [ -e "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
saver_pid=""
cleanup() {
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

ticks=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

measure() {
  local label=$1; shift
  DISPLAY=$display TMPDIR=$work XDG_CONFIG_HOME=$work/config SDL_AUDIODRIVER=dummy \
    "$saver" /s --max-fps "$fps" --no-boxes "$@" "$demo" >"$work/saver.log" 2>&1 &
  saver_pid=$!
  sleep 2
  kill -0 "$saver_pid" 2>/dev/null || { cat "$work/saver.log" >&2; exit 1; }
  local t0 c0 t1 c1
  t0=$(date +%s.%N); c0=$(cpu_ticks "$saver_pid")
  sleep "$seconds"
  t1=$(date +%s.%N); c1=$(cpu_ticks "$saver_pid")
  kill "$saver_pid"; wait "$saver_pid" 2>/dev/null || true
  saver_pid=""
  awk -v c="$((c1 - c0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" -v l="$label" \
    -v s="$size" -v f="$fps" \
    'BEGIN { printf "saver at %s, %s fps, %s: %.1f%% of one core\n", s, f, l, 100 * c / hz / (t1 - t0) }'
}

measure "sound on" --sound
measure "sound off" --no-sound
