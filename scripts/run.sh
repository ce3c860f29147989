#!/usr/bin/env bash
# Installs what building and serving need and is missing, builds the server in
# release mode and serves on port 8080 of every interface, with the repository
# as base path and ./data as data directory. Further arguments go to vrn (for
# example --port=9000, or --host=127.0.0.1 to serve this machine alone).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/scripts/install.sh"

build="$repo/build/release"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVRN_BUILD_TESTS=OFF -DVRN_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)" --target vrn
exec "$build/bin/vrn" --basepath "$repo" --data-dir "$repo/data" "$@"
