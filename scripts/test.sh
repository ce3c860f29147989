#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/scripts/install.sh"

build="$repo/build/test"
jobs="$(nproc)"
# Each package compiles as a few large translation units: a clean build takes
# half the time on a small machine.
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVRN_WERROR=ON \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
cmake --build "$build" --parallel "$jobs"
cd "$build"
ctest --output-on-failure --parallel "$jobs"
# A short run of every fuzz target, so that none of them rots; long runs are
# started by hand (tests/fuzz/run.sh).
bash "$repo/tests/fuzz/run.sh" 5
