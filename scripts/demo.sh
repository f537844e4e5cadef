#!/usr/bin/env bash
# Sets up, builds and plays the bundled demo movie.
#   scripts/demo.sh               full screen (a key, a click or a mouse move ends it)
#   scripts/demo.sh --window WxH  in an ordinary window (a key or the close box ends it)
#   scripts/demo.sh --render      headless: frames, a contact sheet and the preview in out/demo/
#   scripts/demo.sh --web [PORT]  the browser player, built and served on localhost (port 8080)
# Without a display the headless render is what it does.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=screen
window=""
case "${1:-}" in
  --window) mode=window; window="${2:-1024x768}" ;;
  --render) mode=render ;;
  --web) mode=web; port="${2:-8080}" ;;
  "") ;;
  *) echo "usage: scripts/demo.sh [--window WxH | --render | --web [PORT]]" >&2; exit 2 ;;
esac

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

gbx=build/src/apps/gbx/gbx
saver=build/src/apps/gambolix/gambolix
movie=build/demo/demo.apj

if [ "$mode" = web ]; then
  scripts/web-build.sh build
  echo "The player: http://localhost:$port/ (Ctrl+C stops the server)"
  echo "The movie maker: http://localhost:$port/maker.html"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
fi

if [ "$mode" != render ] && { [ -z "${DISPLAY:-}" ] || [ ! -x "$saver" ]; }; then
  echo "No display to play on: rendering the demo headless instead." >&2
  mode=render
fi

case "$mode" in
  screen) exec "$saver" /s "$movie" ;;
  window) exec "$saver" --window "$window" "$movie" ;;
esac

out=out/demo
rm -rf "$out"
mkdir -p "$out"
"$gbx" render "$movie" --size 1024x768 --frames 1800 --every 120 \
  --out "$out" --sheet "$out/sheet.png"
"$gbx" render "$movie" --preview --size 152x112 --frames 1 --out "$out/preview"
echo "Frames in $out/, contact sheet $out/sheet.png, preview in $out/preview/"
