#!/usr/bin/env bash
# The desktop saver's start-up and memory on an X server of its own (Xvfb):
# the time from launch to its first frame on the screen, beside the time SDL's
# own start-up takes to show one frame (sdl_first_frame), and the saver's peak
# memory while it plays the demo for a few seconds at 60 frames a second.
#
#   bench/start_time.sh [BUILD_DIR] [WIDTHxHEIGHT] [RUNS] [MOVIE]
#
# Prints the median of RUNS starts of each, and the peak resident size.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
size=${2:-1920x1080}
runs=${3:-9}
saver=$build/src/apps/gambolix/gambolix
movie=${4:-$build/demo/demo.apj}
anchor=$build/bench/sdl_first_frame
for f in "$saver" "$movie" "$anchor"; do
  [ -e "$f" ] || { echo "missing $f: build with -DGBX_BENCH=ON first" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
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
export DISPLAY=":$(head -n1 "$work/display")" TMPDIR=$work XDG_CONFIG_HOME=$work/config
export SDL_AUDIODRIVER=dummy

# Milliseconds from launch until the program writes `marker` to standard
# error; the program is then ended.
time_to() {
  local marker=$1; shift
  local t0 t1 pid
  t0=$(date +%s%N)
  "$@" 2>"$work/err" >/dev/null &
  pid=$!
  until grep -q "$marker" "$work/err" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; return 1; }
    sleep 0.001
  done
  t1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo $(((t1 - t0) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

sdl=$(for _ in $(seq "$runs"); do time_to "first frame" "$anchor"; done | median)
first=$(for _ in $(seq "$runs"); do
  time_to "holding frame 1" "$saver" /s --no-sound --no-boxes --hold-after-frames 1 "$movie"
done | median)
echo "start to first frame at $size: saver ${first} ms, SDL's own start ${sdl} ms," \
  "difference $((first - sdl)) ms (medians of $runs)"

# Peak memory over five seconds of the show, sound on (dummy driver).
/usr/bin/time -v -o "$work/time" timeout -s TERM 5 \
  "$saver" /s --sound --no-boxes --max-fps 60 "$movie" >/dev/null 2>&1 || true
awk -F: '/Maximum resident/ { printf "peak memory at '"$size"': %.1f MiB\n", $2 / 1024 }' "$work/time"
