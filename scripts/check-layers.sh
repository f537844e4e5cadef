#!/usr/bin/env bash
# The layer order itself is held by the build: each engine layer compiles
# against the include roots of the layers below it only (src/engine/
# CMakeLists.txt), so an include of a layer above does not compile. What the
# build cannot see is checked here: the system's own headers are on every
# include path, so no engine file may include a platform header (POSIX, SDL,
# X11, GTK, Windows); and a relative path ("../display/display.h") is found
# beside the including file whatever the include roots, so engine includes
# name engine/<layer>/ or a file of the same folder, never a path that climbs.
# Prints every include that breaks these and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/../src/engine"

# Headers of the platforms the engine must not see.
forbidden='^(unistd\.h|fcntl\.h|signal\.h|csignal|strings\.h|dirent\.h|sys/.*|SDL.*|X11/.*|gtk/.*|gdk/.*|windows\.h|ddraw\.h|mmsystem\.h)$'

status=0
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  number=${rest%%:*}
  include=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"${rest#*:}")
  where="src/engine/$file:$number"
  if [[ $include =~ $forbidden ]]; then
    echo "$where: includes <$include>, a platform header"
    status=1
  elif [[ $include == /* || $include == ../* || $include == */../* ]]; then
    echo "$where: includes $include, a path around the layers' include roots"
    status=1
  fi
done < <(grep -Hn -E '^[[:space:]]*#[[:space:]]*include' -r . --include='*.h' --include='*.cpp' |
         sed 's|^\./||')
if [ "$status" -eq 0 ]; then echo "engine includes name no platform header and no path around the layers"; fi
exit "$status"
