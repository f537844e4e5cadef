#!/usr/bin/env bash
# The whole test run: set up, check the sources (format, layer order,
# clang-tidy), cross-build the Windows saver, build with warnings as errors
# (and the Windows installer) and run every suite in a normal build (with the
# Windows saver and its installer under Wine),
# the render and display suites through the general blit path alone, every
# suite again under AddressSanitizer + UndefinedBehaviorSanitizer, then the
# fuzz smoke.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh

scripts/check-format.sh
scripts/check-layers.sh
scripts/check-nodiscard.sh

# The Windows saver and gbx.exe, 32- and 64-bit (the installer holds both),
# and what their tests run under Wine.
win32_dirs=""
if command -v i686-w64-mingw32-g++-posix >/dev/null &&
  command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  scripts/win32-build.sh i686 gambolix_scr preview_host gbx
  scripts/win32-build.sh x86_64 gambolix_scr preview_host gbx
  win32_dirs="$PWD/build-win32/i686;$PWD/build-win32/x86_64"
else
  echo "test: the Windows saver is SKIPPED: the mingw-w64 toolchains could not be installed"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGBX_WERROR=ON \
  -DGBX_WIN32_BUILD_DIRS="$win32_dirs"
cmake --build build -j "$jobs"
# The browser player's site, which the web suite plays in Chromium.
if command -v emcc >/dev/null && command -v chromium >/dev/null; then
  scripts/web-build.sh build
else
  echo "test: the browser player is SKIPPED: Emscripten or Chromium could not be installed"
fi
# The Windows installer, of both builds and the demo the native build made.
if [ -n "$win32_dirs" ] && command -v makensis >/dev/null; then
  scripts/win32-installer.sh build-win32/gambolix-setup.exe
elif [ -n "$win32_dirs" ]; then
  echo "test: the Windows installer is SKIPPED: makensis (Debian's nsis) is not installed"
fi
scripts/tidy.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

# The general path alone (no keyed runs, no deferred or shared pictures) must
# draw the same renders and pass the display suite: only what those two need.
cmake -S . -B build-general -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGBX_WERROR=ON \
  -DGBX_GENERAL_BLIT=ON -DGBX_DESKTOP=OFF
cmake --build build-general -j "$jobs" --target test_render test_display
ctest --test-dir build-general --output-on-failure -j "$jobs" -R '^(render|display)$'

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# -O1 keeps the checked run quick without hiding what the sanitizers see.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DGBX_SANITIZE=ON -DGBX_WERROR=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

scripts/fuzz-smoke.sh
