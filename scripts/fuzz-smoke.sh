#!/usr/bin/env bash
# Fuzz smoke: builds the libFuzzer targets with clang in build-fuzz (the engine
# instrumented and checked by AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a short while on a seed corpus made from the test fixtures
# and, when it has been built, the demo. Any crash, leak or sanitizer report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-fuzz"
jobs=${GBX_JOBS:-$(nproc)}
seconds=${GBX_FUZZ_SECONDS:-20}
targets=(bmp actor project_loader package preview manifest png inspect ini_profile midi_length
  session_settings animation sheet aseprite)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGBX_FUZZ=ON -DGBX_TESTS=OFF -DGBX_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_seeds "${targets[@]/#/fuzz_}"

seeds="$build/seeds"
runs="$build/runs"
rm -rf "$seeds" "$runs"
mkdir -p "$runs"
"$build/fuzz/fuzz_seeds" "$seeds"
shopt -s nullglob
for demo in build/demo/*.apj; do
  if [ "$(head -c 2 "$demo")" = "PK" ]; then
    cp "$demo" "$seeds/package/demo-$(basename "$demo")"
  else
    cp "$demo" "$seeds/project_loader/demo-$(basename "$demo")"
  fi
done
shopt -u nullglob

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The targets run side by side, each in an empty directory of its own, so
# that files a project names resolve to nothing and findings stay in runs/;
# private folders go to a temporary folder of each target's.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$runs/$t/corpus" "$runs/$t/work" "$runs/$t/tmp"
  (cd "$runs/$t/work" && export TMPDIR="$runs/$t/tmp" &&
    exec "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$runs/$t/" \
      "$runs/$t/corpus" "$seeds/$t") >"$runs/$t/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    units=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$runs/$t/log" | grep -o '[0-9]*$')
    echo "fuzz_$t: $units runs in ${seconds} s ($((units / seconds)) a second), nothing found"
  else
    echo "fuzz_$t FAILED; its log ends:" >&2
    tail -n 40 "$runs/$t/log" >&2
    failed=1
  fi
done
exit $failed
