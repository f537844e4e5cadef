#!/usr/bin/env bash
# Checks that the engine's includes run one way only: inside src/engine,
# core <- imaging <- display/project <- sound <- actors <- shell, with the
# seams of engine/platform usable from every layer and using only core; and
# that the engine reaches no front-end, app, window system or POSIX header.
# Prints every include that breaks the order and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/../src/engine"

# The engine folders each folder may include, itself included.
declare -A allowed=(
  [core]="core platform"
  [platform]="core platform"
  [imaging]="core platform imaging"
  [display]="core platform imaging display"
  [project]="core platform imaging project"
  [sound]="core platform imaging project sound"
  [actors]="core platform imaging display project sound actors"
  [shell]="core platform imaging display project sound actors shell"
)
# Headers of the platforms the engine must not see.
forbidden='^(unistd\.h|fcntl\.h|signal\.h|csignal|strings\.h|dirent\.h|sys/.*|SDL.*|X11/.*|gtk/.*|gdk/.*|windows\.h|ddraw\.h|mmsystem\.h)$'

status=0
for folder in */; do
  folder=${folder%/}
  if [ -z "${allowed[$folder]+x}" ]; then
    echo "src/engine/$folder: a folder the layer order does not know"
    status=1
    continue
  fi
  while IFS= read -r line; do
    file=${line%%:*}
    rest=${line#*:}
    number=${rest%%:*}
    include=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"${rest#*:}")
    where="src/engine/$file:$number"
    if [[ $include =~ $forbidden ]]; then
      echo "$where: includes <$include>, a platform header"
      status=1
    elif [[ $include == engine/* ]]; then
      target=${include#engine/}
      target=${target%%/*}
      if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
        echo "$where: $folder includes $include, above it in the layer order"
        status=1
      fi
    elif [[ $include == platform/* || $include == apps/* || $include == resources/* ]]; then
      echo "$where: includes $include, outside the engine"
      status=1
    fi
  done < <(grep -Hn -E '^[[:space:]]*#[[:space:]]*include' -r "$folder" --include='*.h' --include='*.cpp')
done
if [ "$status" -eq 0 ]; then echo "engine includes follow the layer order"; fi
exit "$status"
