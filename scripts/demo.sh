#!/usr/bin/env bash
# Sets up, builds and renders the bundled demo movie: its frames go to
# out/demo/, with a contact sheet of them and the preview picture beside.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target gbx demo
gbx=build/src/apps/gbx/gbx
movie=build/demo/demo.apj
out=out/demo
rm -rf "$out"
mkdir -p "$out"
"$gbx" render "$movie" --size 1024x768 --frames 1800 --every 120 \
  --out "$out" --sheet "$out/sheet.png"
"$gbx" render "$movie" --preview --size 152x112 --frames 1 --out "$out/preview"
echo "Frames in $out/, contact sheet $out/sheet.png, preview in $out/preview/"
