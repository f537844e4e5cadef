#!/usr/bin/env bash
# Installs what building and testing Gambolix needs on a Debian machine.
set -euo pipefail
packages=(
  cmake g++ ninja-build pkg-config make
  libzip-dev zipcmp zipmerge ziptool zlib1g-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  clang libclang-rt-dev clang-format clang-tidy
  libsdl2-dev libsdl2-mixer-dev libx11-dev xvfb xdotool imagemagick sox
  timgm6mb-soundfont freepats
  libgtk-3-dev
  dpkg-dev file xscreensaver
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
