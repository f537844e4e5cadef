#!/usr/bin/env bash
# Cross-builds the Windows programs for ARCH (i686: 32-bit Windows, x86_64:
# 64-bit) with Debian's mingw-w64 toolchain into build-win32/ARCH, building
# TARGETs (default: everything: gambolix.scr, gbx.exe, the tests' helpers).
# Debian's libzip and libpng sources are unpacked once, into
# build-win32/debian-sources, for both; each build folder compiles them once.
#   scripts/win32-build.sh i686
#   scripts/win32-build.sh x86_64 gambolix_scr
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/win32-build.sh i686|x86_64 [TARGET...]}
shift
case "$arch" in
  i686 | x86_64) ;;
  *)
    echo "win32-build: ARCH is i686 or x86_64, not $arch" >&2
    exit 2
    ;;
esac
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(all)
cmake -S . -B "build-win32/$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DGBX_MINGW_ARCH="$arch" -DCMAKE_BUILD_TYPE=Release -DGBX_WERROR=ON \
  -DGBX_DEBIAN_SOURCES="$PWD/build-win32/debian-sources" >/dev/null
cmake --build "build-win32/$arch" -j "$(nproc)" --target "${targets[@]}"
