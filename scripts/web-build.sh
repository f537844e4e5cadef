#!/usr/bin/env bash
# Builds the browser player with Debian's Emscripten into build-web/: the
# engine's layers, the browser's front-end and the page, gathered in
# build-web/site/ (static files: serve them from any web server). The demo
# movie comes from a native build (NATIVE, default build/: its demo is built
# when missing), the synthesizer from web/node_modules (npm ci, run here when
# it is missing), the SoundFont from timgm6mb-soundfont.
#   scripts/web-build.sh
#   scripts/web-build.sh build-release
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
if ! command -v emcc >/dev/null; then
  echo "web-build: emcc is missing (scripts/setup.sh installs emscripten)" >&2
  exit 1
fi
# Debian's emcc runs its optimiser on node with the modules of its package.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [ ! -d web/node_modules/js-synthesizer ]; then
  (cd web && npm ci --no-audit --no-fund >/dev/null)
fi
demo="$native/demo/demo-package.apj"
if [ ! -f "$demo" ]; then
  [ -f "$native/build.ninja" ] ||
    cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$native" -j "$(nproc)" --target demo
fi
# WebAssembly SIMD (in every browser since 2021): the compiler vectorises
# the blits' loops, some 5 to 10 % off the frame in Chromium
# (bench/web_frame_bench.mjs); integer lanes and IEEE doubles, so the
# frames stay exact.
opt="-O2 -msimd128"
cmake -S . -B build-web -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/emscripten.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DGBX_WERROR=ON -DGBX_WEB_DEMO="$(realpath "$demo")" -DCMAKE_C_FLAGS_RELEASE="$opt -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="$opt -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS_RELEASE="$opt" \
  -DGBX_DEBIAN_SOURCES="$PWD/build-web/debian-sources" >/dev/null
cmake --build build-web -j "$(nproc)"
echo "web-build: the site is in build-web/site/"
