#!/usr/bin/env bash
# Installs what is missing (the test tools too), builds everything and runs every test.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/scripts/install.sh" --tests

build="$repo/build/test"
jobs="${VRN_JOBS:-$(nproc)}"
# File by file, like scripts/run.sh: a file that compiles only beside a
# neighbour fails here too. The precompiled header and ccache keep it quick.
# Every program is built with the address and undefined-behaviour checks, so
# that each test run, the browser tests' servers included, also looks for
# memory errors: one stops its program with a report.
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVRN_WERROR=ON \
  -DCMAKE_UNITY_BUILD=OFF -DVRN_SANITIZE=ON
cmake --build "$build" --parallel "$jobs"
cd "$build"
# Reports with the whole stack; static objects that read others not yet made count as errors.
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
ctest --output-on-failure --parallel "$jobs"
# A short run of every fuzz target, so that none of them rots; long runs are
# started by hand (tests/fuzz/run.sh).
bash "$repo/tests/fuzz/run.sh" 5
