#!/usr/bin/env bash
# The desktop saver's CPU use while it plays the demo full screen on an X
# server of its own (Xvfb), paced at 60 frames a second by default.
#
#   bench/saver_cpu.sh [BUILD_DIR] [SECONDS] [WIDTHxHEIGHT] [FPS]
#
# Prints the share of one core the saver used over SECONDS (after a warm-up
# of two seconds): on an X server of depth 24 (32-bit pixels) with its sound
# on (SDL's dummy audio driver: the mixing and the MIDI synthesis still run)
# and off, then, sound off, each back-end at each depth: the memory back-end
# (the default at depth 24) and the device back-end on SDL surfaces (the
# default at depth 16, 5-6-5 pixels). Last, at depth 24 with the sound off,
# the saver beside its pixman peer (saver_anchor: the same frames drawn by
# pixman and presented the same way) for the demo and the 300-actor shows of
# the frame benchmark, and the ratio of the two: built with -DGBX_BENCH=ON.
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
display=""
stop_server() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
cleanup() {
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null || true
  stop_server
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of SIZE at DEPTH bits in place of the one before.
start_server() {
  stop_server
  rm -f "$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x$1" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(head -n1 "$work/display")"
}

ticks=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The share of one core the program started by the arguments used over
# SECONDS, into $share; after a warm-up of two seconds from its "ready" line
# (the anchor's recording done) or its start.
run_share() {
  DISPLAY=$display TMPDIR=$work XDG_CONFIG_HOME=$work/config SDL_AUDIODRIVER=dummy \
    "$@" >"$work/saver.log" 2>&1 &
  saver_pid=$!
  if [ "$(basename "$1")" = saver_anchor ]; then
    for _ in $(seq 600); do
      grep -q '^ready' "$work/saver.log" 2>/dev/null && break
      kill -0 "$saver_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  sleep 2
  kill -0 "$saver_pid" 2>/dev/null || { cat "$work/saver.log" >&2; exit 1; }
  local t0 c0 t1 c1
  t0=$(date +%s.%N); c0=$(cpu_ticks "$saver_pid")
  sleep "$seconds"
  t1=$(date +%s.%N); c1=$(cpu_ticks "$saver_pid")
  kill "$saver_pid"; wait "$saver_pid" 2>/dev/null || true
  saver_pid=""
  share=$(awk -v c="$((c1 - c0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%.1f", 100 * c / hz / (t1 - t0) }')
}

measure() {
  local label=$1; shift
  run_share "$saver" /s --max-fps "$fps" --no-boxes "$@" "$demo"
  echo "saver at $size, $fps fps, $label: $share% of one core"
}

start_server 24
measure "depth 24, sound on" --sound
measure "depth 24, sound off" --no-sound
measure "depth 24, memory back-end" --no-sound --backend memory
measure "depth 24, device back-end" --no-sound --backend device
start_server 16
measure "depth 16, device back-end" --no-sound --backend device
measure "depth 16, memory back-end" --no-sound --backend memory

anchor=$build/bench/saver_anchor
if [ ! -x "$anchor" ]; then
  echo "no $anchor (configure with -DGBX_BENCH=ON): the pixman peer is left out"
  exit 0
fi
start_server 24
for movie in "$demo" "$build/bench/stars300.apj" "$build/bench/wander300.apj"; do
  [ -e "$movie" ] || { echo "missing $movie" >&2; exit 1; }
  name=$(basename "$movie" .apj)
  run_share "$saver" /s --max-fps "$fps" --no-boxes --no-sound "$movie"
  saver_share=$share
  run_share "$anchor" "$movie" "$size" "$fps"
  awk -v a="$saver_share" -v b="$share" -v n="$name" -v s="$size" -v f="$fps" \
    'BEGIN { printf "%s at %s, %s fps, depth 24, sound off: saver %.1f%%, pixman %.1f%% of one core, saver/pixman %.2f\n", n, s, f, a, b, (b > 0 ? a / b : 0) }'
done
