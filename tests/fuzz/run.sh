#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# checks) and runs each for a bounded time. scripts/test.sh runs each for a
# few seconds as a smoke test; long runs are started by hand.
#
#   tests/fuzz/run.sh [seconds per target, default 120] [target...]
#
# Targets: sanitize, markdown, request, template, multipart. Crashes, slow
# inputs and their reproducers go to build/fuzz/<target>/ (run a reproducer
# with build/fuzz/<target>/fuzz FILE).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-120}"
shift || true
targets=("$@")
((${#targets[@]})) || targets=(sanitize markdown request template multipart)

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$repo/src" -I"$repo" -DSPDLOG_FMT_EXTERNAL -DSPDLOG_ACTIVE_LEVEL=SPDLOG_LEVEL_TRACE
       $(pkg-config --cflags gumbo libcmark-gfm))
sources() { find "$repo/src/$1" -maxdepth 1 -name '*.cpp' ! -name '*_test.cpp' | sort; }
base=($(sources platform/log) $(sources platform/text))
# The request readers without the server that feeds them.
http=()
for f in request multipart values escape cookie headers date answer spool wire sniff status bodyfile; do http+=("$repo/src/platform/http/$f.cpp"); done

# Compiles each source once for all targets (they share the flags), several
# at a time, into build/fuzz/obj.
compile() {
  local objects=() pids=()
  mkdir -p "$repo/build/fuzz/obj"
  for src in "$@"; do
    local obj="$repo/build/fuzz/obj/$(echo "${src#$repo/}" | tr '/' '_').o"
    objects+=("$obj")
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
      clang++ "${flags[@]}" -c "$src" -o "$obj" &
      pids+=($!)
      if ((${#pids[@]} >= 4)); then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
    fi
  done
  for p in "${pids[@]}"; do wait "$p"; done
  printf '%s\n' "${objects[@]}"
}

for t in "${targets[@]}"; do
  out="$repo/build/fuzz/$t"
  mkdir -p "$out/corpus"
  case "$t" in
    sanitize) srcs=("${base[@]}" $(sources platform/sanitize)); dict=html.dict ;;
    markdown) srcs=("${base[@]}" $(sources platform/sanitize) $(sources web/util)); dict=markdown.dict ;;
    request) srcs=("${base[@]}" "${http[@]}" $(sources platform/timeutil) $(sources platform/jsonform)
                   $(sources web/httputil) $(sources web/slugs)); dict=request.dict ;;
    template) srcs=("${base[@]}" $(sources platform/timeutil) $(sources platform/tmpl)); dict=template.dict ;;
    multipart) srcs=("${base[@]}" "${http[@]}" $(sources platform/timeutil)); dict=multipart.dict ;;
    *) echo "unknown target $t" >&2; exit 2 ;;
  esac
  echo "== building $t"
  mapfile -t objects < <(compile "$repo/tests/fuzz/${t}_fuzz.cpp" "${srcs[@]}")
  clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" -o "$out/fuzz" \
    $(pkg-config --libs gumbo libcmark-gfm) -lspdlog -lfmt
  echo "== fuzzing $t for ${seconds}s"
  seeds=()
  [ -d "$repo/tests/fuzz/seeds/$t" ] && seeds=("$repo/tests/fuzz/seeds/$t")
  (cd "$out" && ./fuzz corpus "${seeds[@]}" -dict="$repo/tests/fuzz/$dict" -max_len=65536 -timeout=2 \
     -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1)
done
