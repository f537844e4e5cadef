#!/usr/bin/env bash
# Unpacks Debian's source of PACKAGE (with Debian's patches applied) into
# DIRECTORY, once: the Windows cross builds compile libzip and libpng from it,
# since Debian has no mingw-w64 build of either. Prints the unpacked folder.
# The newest version the source lists name is taken; when the archive no
# longer holds it (a mirror's lists run ahead of its pool), the next one.
set -euo pipefail
package=$1
directory=$2
mkdir -p "$directory"
cd "$directory"

unpacked() {
  find . -mindepth 1 -maxdepth 1 -type d -name "${package}-*" | sort | tail -n 1
}

found=$(unpacked)
if [ -z "$found" ]; then
  mapfile -t versions < <(apt-cache showsrc "$package" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -r -V -u)
  if [ ${#versions[@]} -eq 0 ]; then
    echo "debian-source: no source of $package in the package lists (scripts/setup.sh adds" \
      "Debian's source lists)" >&2
    exit 1
  fi
  for version in "${versions[@]}"; do
    if apt-get source "$package=$version" >"source-$package.log" 2>&1; then
      break
    fi
  done
  found=$(unpacked)
  if [ -z "$found" ]; then
    echo "debian-source: apt-get source $package failed:" >&2
    cat "source-$package.log" >&2
    exit 1
  fi
fi
echo "$directory/${found#./}"
