#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) on every engine source and on the sources of
# the front-ends and apps that are ours alone (their own .clang-tidy adds the
# house naming), with the compile commands of the build folder given
# (default: build). Fails on any finding. A front-end the build did not make
# (no SDL2 or GTK found) has no compile commands and is left out, with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no $build/compile_commands.json; configure the build first" >&2
  exit 2
fi
ours=(src/platform/headless src/platform/posix src/platform/sdl src/platform/gtk
  src/apps/gambolix src/apps/gbx)
# Engine files that hold none of the design's names: the house naming
# applies to them (and their headers) too, in a pass of its own.
engine_ours=(src/engine/core/byte_stream.cpp src/engine/core/file_names.cpp
  src/engine/core/parallel.cpp src/engine/core/pixel_memory.cpp src/engine/core/show_scale.cpp
  src/engine/core/size_text.cpp
  src/engine/imaging/enlarge.cpp
  src/engine/imaging/text_label.cpp src/engine/shell/frame_pacer.cpp
  src/engine/shell/frame_rate_meter.cpp src/engine/shell/battery_pacing.cpp)
sources=()
while IFS= read -r -d '' file; do
  if ! grep -q "\"file\": \"\\(.*/\\)\\?$file\"" "$build/compile_commands.json"; then
    echo "tidy: $file is not in this build; left out" >&2
    continue
  fi
  sources+=("$file")
done < <(find src/engine "${ours[@]}" -name '*.cpp' -print0 | sort -z)
printf '%s\0' "${sources[@]}" |
  xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null
headers=$(printf '%s\n' "${engine_ours[@]%.cpp}" | paste -sd '|')
printf '%s\0' "${engine_ours[@]}" |
  xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet \
    --checks='-*,readability-identifier-naming' --header-filter="($headers)\.h" 2>/dev/null
echo "clang-tidy: the engine, the front-ends and the apps are clean"
