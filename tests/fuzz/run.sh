#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# checks) and runs each for a bounded time. Not part of the test suite.
#
#   tests/fuzz/run.sh [seconds per target, default 120] [target...]
#
# Targets: sanitize, markdown, multipart. Crashes, slow inputs and their reproducers go
# to build/fuzz/<target>/ (run a reproducer with build/fuzz/<target>/fuzz FILE).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-120}"
shift || true
targets=("$@")
((${#targets[@]})) || targets=(sanitize markdown multipart)

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$repo/src" -I"$repo" -DSPDLOG_FMT_EXTERNAL -DSPDLOG_ACTIVE_LEVEL=SPDLOG_LEVEL_TRACE)
sources() { find "$repo/src/$1" -maxdepth 1 -name '*.cpp' ! -name '*_test.cpp'; }
common=($(sources platform/log) $(sources platform/text) $(sources platform/sanitize))

for t in "${targets[@]}"; do
  out="$repo/build/fuzz/$t"
  mkdir -p "$out/corpus"
  case "$t" in
    sanitize) srcs=("${common[@]}"); dict=html.dict ;;
    markdown) srcs=("${common[@]}" $(sources web/util)); dict=markdown.dict ;;
    multipart) srcs=("${common[@]}" "$repo/src/platform/http/"{multipart,headers,values,escape}.cpp)
               dict=multipart.dict ;;
    *) echo "unknown target $t" >&2; exit 2 ;;
  esac
  clang++ "${flags[@]}" "$repo/tests/fuzz/${t}_fuzz.cpp" "${srcs[@]}" -o "$out/fuzz" \
    $(pkg-config --cflags --libs gumbo libcmark-gfm) -lspdlog -lfmt
  echo "== fuzzing $t for ${seconds}s"
  (cd "$out" && ./fuzz corpus -dict="$repo/tests/fuzz/$dict" -max_len=65536 -timeout=2 \
     -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1)
done
