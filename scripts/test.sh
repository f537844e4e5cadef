#!/usr/bin/env bash
# The whole test run: set up, check the sources (format, layer order,
# clang-tidy), build with warnings as errors and run every suite twice, in a
# normal build and under AddressSanitizer + UndefinedBehaviorSanitizer, then
# the fuzz smoke.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh

scripts/check-format.sh
scripts/check-layers.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGBX_WERROR=ON
cmake --build build -j "$jobs"
scripts/tidy.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# -O1 keeps the checked run quick without hiding what the sanitizers see.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DGBX_SANITIZE=ON -DGBX_WERROR=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

scripts/fuzz-smoke.sh
