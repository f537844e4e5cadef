#!/usr/bin/env bash
# Installs what building and testing Gambolix needs on a Debian machine. The
# Windows cross builds and their tests under Wine need more (the mingw-w64
# toolchains, Wine with its 32-bit half, Debian's sources of libzip and
# libpng): a machine that cannot have those still builds and tests the rest.
set -euo pipefail
packages=(
  cmake g++ ninja-build pkg-config make
  libzip-dev zipcmp zipmerge ziptool zlib1g-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  clang libclang-rt-dev clang-format clang-tidy
  libsdl2-dev libsdl2-mixer-dev libx11-dev xvfb xdotool imagemagick sox
  libjack-jackd2-dev
  timgm6mb-soundfont freepats
  libgtk-3-dev
  dpkg-dev file xscreensaver
)
# FFmpeg's libraries, for GIF and APNG import and video export, and its
# command-line tools, with which the tests make and read back such files.
media_packages=(
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libavfilter-dev
  libswresample-dev
)
packages+=("${media_packages[@]}")
# FluidSynth's library, with which `gbx render --video` plays a movie's music
# (libsdl2-mixer-dev brings it too, but the export should not rely on that).
export_packages=(libfluidsynth-dev)
packages+=("${export_packages[@]}")
# Two monitors without hardware: the X server's dummy driver with two outputs,
# xrandr to read them back, and a window manager, without which a full-screen
# window on the second output is not placed there.
monitor_packages=(xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils openbox)
# The frame benchmark's peer library (bench/, built with -DGBX_BENCH=ON).
bench_packages=(libpixman-1-dev)
# The Windows saver: both mingw-w64 toolchains, Debian's zlib for them,
# dpkg-dev to unpack Debian's libzip and libpng sources, and Wine (wine32
# comes from the i386 architecture) to run the .scr files in the tests; NSIS
# for the installer, osslsigncode and openssl to sign the programs (the tests
# make a throw-away certificate).
windows_packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev
  wine wine64 wine32:i386
  nsis osslsigncode openssl
)
# The browser player: Debian's Emscripten builds it (zlib and libzip from
# Debian's sources, as for Windows), Chromium runs its tests headless. Node.js
# and npm (any source: Debian's, or NodeSource's, which holds both) bring the
# synthesizer and the browser's driver (npm ci in web/).
web_packages=(emscripten chromium)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

missing_from() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

stale=1  # the package lists may be old until this run has updated them
update_lists() {
  $SUDO apt-get update && stale=0
}

mapfile -t missing < <(missing_from "${packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  update_lists
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

# Debian's source lists, beside its binary ones, so that `apt-get source`
# finds libzip and libpng for the cross builds (neither has a mingw package).
sources=/etc/apt/sources.list.d/debian.sources
source_lists=/etc/apt/sources.list.d/gambolix-sources.sources
if [ -f "$sources" ] && [ ! -f "$source_lists" ] && ! grep -qE '^Types:.*deb-src' "$sources"; then
  sed -E 's/^Types:.*/Types: deb-src/' "$sources" | $SUDO tee "$source_lists" >/dev/null
  stale=2
fi

windows_ok=1
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386 || windows_ok=0
  stale=2
fi
mapfile -t missing < <(missing_from "${windows_packages[@]}")
if [ "$windows_ok" -eq 1 ] && [ ${#missing[@]} -gt 0 ]; then
  [ "$stale" -ne 0 ] && { update_lists || true; }
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}" || windows_ok=0
elif [ "$stale" -eq 2 ]; then
  update_lists || true
fi
# Wine's 32-bit half takes JACK 2, which replaces JACK 1 and whatever was
# built on it (SDL_mixer's headers among them): JACK 2 is asked for above, and
# anything the Windows packages still took away is put back.
mapfile -t missing < <(missing_from "${packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
mapfile -t missing < <(missing_from "${monitor_packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  [ "$stale" -ne 0 ] && { update_lists || true; }
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}" ||
    echo "setup: the X server's dummy driver could not be installed; the two-monitor tests" \
      "will be skipped" >&2
fi
mapfile -t missing < <(missing_from "${web_packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  [ "$stale" -ne 0 ] && { update_lists || true; }
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}" ||
    echo "setup: Emscripten or Chromium could not be installed; the browser player will be" \
      "neither built nor tested here" >&2
fi
command -v npm >/dev/null ||
  echo "setup: npm is missing; the browser player needs Node.js and npm" >&2
mapfile -t missing < <(missing_from "${bench_packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  [ "$stale" -ne 0 ] && { update_lists || true; }
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
if [ "$windows_ok" -eq 0 ]; then
  echo "setup: the Windows toolchains or Wine could not be installed; the Windows saver" \
    "will be neither built nor tested here" >&2
fi
