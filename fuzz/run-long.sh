#!/usr/bin/env bash
# A long fuzzing run of every target, side by side: the smoke run's build,
# seeds and checks, for 10 minutes each unless told otherwise (the number of
# seconds as the first argument). Not part of the test command. Prints each
# target's executions and executions per second; findings stay in
# build-fuzz/runs/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
GBX_FUZZ_SECONDS=${1:-600} exec scripts/fuzz-smoke.sh
