#!/usr/bin/env bash
# Makes the Windows installer with NSIS (makensis) from the two cross builds
# and the demo movie of a native build:
#   scripts/win32-installer.sh [OUT [I686_DIR X86_64_DIR DEMO]]
# by default build-win32/gambolix-setup.exe from build-win32/i686,
# build-win32/x86_64 and build/demo/demo.apj. The programs it holds, its
# uninstaller and the installer itself are signed when scripts/win32-sign.sh
# is given a certificate (GBX_SIGN_CERT and the rest).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-win32/gambolix-setup.exe}")
i686=${2:-build-win32/i686}
x86_64=${3:-build-win32/x86_64}
demo=${4:-build/demo/demo.apj}
command -v makensis >/dev/null || {
  echo "win32-installer: makensis is not installed (Debian's nsis)" >&2
  exit 1
}
for file in "$i686/src/apps/gambolix_win32/gambolix.scr" "$i686/src/apps/gbx/gbx.exe" \
  "$x86_64/src/apps/gambolix_win32/gambolix.scr" "$x86_64/src/apps/gbx/gbx.exe" "$demo"; do
  [ -f "$file" ] || {
    echo "win32-installer: $file is missing (scripts/win32-build.sh ARCH gambolix_scr gbx," \
      "and a native build for the demo)" >&2
    exit 1
  }
done
version=$(sed -n 's/^project(Gambolix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The programs are signed as copies: the build folders keep what they built.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for arch in i686 x86_64; do
  from=${!arch}
  mkdir -p "$stage/$arch"
  cp "$from/src/apps/gambolix_win32/gambolix.scr" "$from/src/apps/gbx/gbx.exe" "$stage/$arch/"
  scripts/win32-sign.sh "$stage/$arch/gambolix.scr" "$stage/$arch/gbx.exe"
done
mkdir -p "$(dirname "$out")"
makensis -V2 -DVERSION="$version" -DI686="$stage/i686" -DX86_64="$stage/x86_64" \
  -DDEMO="$(realpath "$demo")" -DOUTFILE="$out" -DSIGN="$PWD/scripts/win32-sign.sh" \
  src/apps/gambolix_win32/gambolix.nsi
echo "win32-installer: made $out"
