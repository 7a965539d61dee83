#!/usr/bin/env bash
# Throughput of the stream compositor against the stock compositor, in one run:
# four 1080p streams in a 2x2 grid through zyrcompositor and through a bare
# compositor with the same placement. Prints both and their ratio (goal >= 0.95).
#
# usage: bench/compositor_bench.sh [FRAMES [ROUNDS]]   (BUILD_DIR=build-bench by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
{ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build" --target zyr_compositor_bench -j"$(nproc)"; } >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
"$build/zyr-compositor/zyr_compositor_bench" "${1:-300}" "${2:-5}"
