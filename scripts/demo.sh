#!/usr/bin/env bash
# Sets up, builds and plays the bundled demo movie.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/gbx ] && [ -f build/demo/demo.apj ] && build/gbx render --help >/dev/null 2>&1; then
  mkdir -p out/demo
  build/gbx render build/demo/demo.apj --frames 300 --every 30 --out out/demo --sheet out/demo/sheet.png
  echo "Frames in out/demo, contact sheet out/demo/sheet.png"
else
  echo "The demo movie cannot be played yet: the player has not landed." >&2
  exit 1
fi
