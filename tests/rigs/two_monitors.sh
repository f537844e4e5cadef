#!/usr/bin/env bash
# The full-screen saver on two monitors: the X server's dummy driver with a
# 1920x1080 and a 2560x1440 output side by side (xorg-two-monitors.conf; Xvfb
# cannot give SDL two displays) and a window manager. The saver plays the
# demo, holds frame K, and the root window must show, monitor by monitor,
# the pixels of `gbx render --monitors` of that layout: one show per monitor,
# then one stage spanning both (--span), scaled and not; a folder gives each
# monitor its own movie, and the shows move on together. Each run must end
# on a mouse movement.
#
#   tests/rigs/two_monitors.sh SAVER GBX MOVIE
#
# Exit status 77 (a skip) only where the X server cannot start.
set -uo pipefail
saver=$1 gbx=$2 movie=$3
here=$(cd "$(dirname "$0")" && pwd)
layout=1920x1080+0+0,2560x1440+1920+0
monitors=("1920x1080+0+0" "2560x1440+1920+0")
hold=12
frame=$((hold - 1)) # after K frames the screen shows frame K - 1

work=$(mktemp -d)
xorg_pid="" wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xorg_pid" ] && kill "$xorg_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

command -v Xorg >/dev/null || { echo "SKIP: Xorg is not installed"; exit 77; }
# The sockets' folder made first: servers starting at once race to make it.
[ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }
# A display number nobody uses.
n=71
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xorg ":$n" -config "$here/xorg-two-monitors.conf" -noreset -ac -nolisten tcp \
  -logfile "$work/xorg.log" >"$work/xorg.out" 2>&1 &
xorg_pid=$!
export DISPLAY=":$n"
for _ in $(seq 100); do
  xrandr --listmonitors >/dev/null 2>&1 && break
  kill -0 "$xorg_pid" 2>/dev/null || break
  sleep 0.1
done
if ! xrandr --listmonitors >"$work/monitors" 2>&1; then
  echo "SKIP: the X server's dummy driver does not start here (see its log below)"
  tail -n 5 "$work/xorg.log" 2>/dev/null
  exit 77
fi
grep -q "^Monitors: 2" "$work/monitors" || fail "the X server has not two monitors: $(cat "$work/monitors")"
# Full screen on a display needs a window manager there.
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 1

export TMPDIR=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data SDL_AUDIODRIVER=dummy
# The options that fix the show's look, given to the saver and the render
# alike, so that the saver's defaults do not matter.
fixed=(--scale 1 --backdrop-fit stretch)

# Pixels that differ between two pictures (ImageMagick counts them).
differ() { compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | cut -d' ' -f1; }

# Mouse movements at the points given ("X Y" each) must end the saver `pid`
# with status 0; `name` says which run.
end_by_mouse() {
  local name=$1 pid=$2 log=$3
  shift 3
  for at in "$@"; do
    # shellcheck disable=SC2086
    xdotool mousemove $at
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || break
  done
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "$name: the mouse movement did not end the saver"
  fi
  wait "$pid" || fail "$name: the saver ended with status $?: $(cat "$log")"
}

# One case: the saver's options, then the render's.
play() {
  local name=$1
  shift
  local log=$work/$name.log
  "$saver" /s --movie "$movie" --hold-after-frames "$hold" --no-sound --no-boxes --verbose \
    "${fixed[@]}" "$@" >"$log" 2>&1 &
  local pid=$!
  # One hold line per playing window.
  local want=2
  [[ $name == span* ]] && want=1
  for _ in $(seq 300); do
    [ "$(grep -c "holding frame" "$log")" -ge "$want" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$name: the saver ended early: $(cat "$log")"
    sleep 0.1
  done
  [ "$(grep -c "holding frame" "$log")" -ge "$want" ] || fail "$name: no hold: $(cat "$log")"
  # --verbose names each monitor with its bounds.
  for m in "${monitors[@]}"; do
    grep -q "): playing\|part of the stage" "$log" && grep -q "($m)" "$log" ||
      fail "$name: the log names no monitor $m: $(cat "$log")"
  done
  import -window root "$work/$name-shot.png" || fail "$name: no screenshot"
  local render_args=(--monitors "$layout" --frames $((frame + 1)) --every "$frame"
    --out "$work/$name-render" "${fixed[@]}")
  [[ $name == span* ]] && render_args+=(--span)
  "$gbx" render "$movie" "${render_args[@]}" 2>"$work/$name-render.log" ||
    fail "$name: gbx render: $(cat "$work/$name-render.log")"
  local i=0
  for m in "${monitors[@]}"; do
    i=$((i + 1))
    convert "$work/$name-shot.png" -crop "$m" +repage "$work/$name-shot-$i.png"
    convert "$work/$name-render/frame$(printf %05d "$frame").png" -crop "$m" +repage \
      "$work/$name-want-$i.png"
    local d
    d=$(differ "$work/$name-shot-$i.png" "$work/$name-want-$i.png")
    echo "$name: monitor $i ($m): $d pixels differ from the render's frame $frame"
    [ "$d" = 0 ] || fail "$name: monitor $i shows another picture"
  done
  # Another frame differs: the comparison can fail.
  [ "$(differ "$work/$name-shot.png" "$work/$name-render/frame00000.png")" != 0 ] ||
    fail "$name: frame 0 and frame $frame look alike"
  # Input on any monitor ends every show.
  end_by_mouse "$name" "$pid" "$log" "2500 700" "100 100" "3000 1200"
}

play each
play span --span
# Scaled and filled, as a saver on a 4K desk would play: every monitor's
# pixels still those of the render of its layout.
fixed=(--scale 2 --backdrop-fit fill)
play each-scaled
play span-scaled --span
fixed=(--scale 1 --backdrop-fit stretch)

# A monitor beyond the two is refused at start, as a usage error.
"$saver" /s --monitors 3 --movie "$movie" --no-sound --no-boxes >"$work/three.log" 2>&1
status=$?
[ "$status" = 2 ] || fail "--monitors 3 ended with $status, not 2: $(cat "$work/three.log")"
grep -q "there are 2 monitors" "$work/three.log" || fail "--monitors 3: $(cat "$work/three.log")"

# The second monitor alone: the first is black, the second the render of
# its size.
log=$work/chosen.log
"$saver" /s --monitors 2 --movie "$movie" --hold-after-frames "$hold" --no-sound --no-boxes \
  "${fixed[@]}" >"$log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  grep -q "holding frame" "$log" && break
  kill -0 "$pid" 2>/dev/null || fail "chosen: the saver ended early: $(cat "$log")"
  sleep 0.1
done
import -window root "$work/chosen-shot.png" || fail "chosen: no screenshot"
"$gbx" render "$movie" --size 2560x1440 --frames $((frame + 1)) --every "$frame" \
  --out "$work/chosen-render" "${fixed[@]}" 2>"$work/chosen-render.log" ||
  fail "chosen: gbx render: $(cat "$work/chosen-render.log")"
convert "$work/chosen-shot.png" -crop "${monitors[1]}" +repage "$work/chosen-2.png"
d=$(differ "$work/chosen-2.png" "$work/chosen-render/frame$(printf %05d "$frame").png")
echo "chosen: monitor 2: $d pixels differ from the render's frame $frame"
[ "$d" = 0 ] || fail "chosen: monitor 2 shows another picture"
convert "$work/chosen-shot.png" -crop "${monitors[0]}" +repage "$work/chosen-1.png"
convert -size 1920x1080 xc:black "$work/black.png"
d=$(differ "$work/chosen-1.png" "$work/black.png")
echo "chosen: monitor 1: $d pixels are not black"
[ "$d" = 0 ] || fail "chosen: monitor 1 is not black"
# Input over the black monitor ends the show too.
end_by_mouse "chosen (over the black monitor)" "$pid" "$log" "100 100" "300 300" "500 500"

# From a folder of two movies each monitor plays another one, and the
# session moves both on together (the hidden frame hook in place of minutes).
mkdir -p "$work/movies"
cp "$movie" "$work/movies/a.apj"
cp "$(dirname "$movie")/demo-package.apj" "$work/movies/b.apj" ||
  fail "folder: no package of the demo beside it"
log=$work/folder.log
"$saver" /s --movie "$work/movies" --cycle-after-frames 5 --hold-after-frames "$hold" \
  --no-sound --no-boxes --verbose "${fixed[@]}" >"$log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  [ "$(grep -c "holding frame" "$log")" -ge 2 ] && break
  kill -0 "$pid" 2>/dev/null || fail "folder: the saver ended early: $(cat "$log")"
  sleep 0.1
done
first=$(sed -n 's/^gambolix: monitor 1 ([^)]*): playing //p' "$log")
second=$(sed -n 's/^gambolix: monitor 2 ([^)]*): playing //p' "$log")
echo "folder: monitor 1 plays $first, monitor 2 plays $second"
[ -n "$first" ] && [ -n "$second" ] && [ "$first" != "$second" ] ||
  fail "folder: the monitors do not play two movies: $(cat "$log")"
moves=$(grep -c "^gambolix: monitor [12]: playing " "$log")
echo "folder: $moves moves on"
[ "$moves" -ge 4 ] || fail "folder: the shows did not move on together: $(cat "$log")"
end_by_mouse folder "$pid" "$log" "200 200" "600 600"
echo "PASS"
