#!/usr/bin/env bash
# Wall time of the clip editor's render against a plain GStreamer pipeline doing
# the same work, in one run: a 20 s 1080p stretch cropped to 1280x720 and encoded
# with x265 (speed-preset ultrafast, constant QP 30) into Matroska. The render
# uses the stand-in for the NVIDIA encoder, which drives x265 with those settings;
# the reference decodes, crops with videocrop and encodes with x265enc itself.
# Prints both times and their ratio (goal <= 1.2), the whole program against the
# whole gst-launch-1.0 process; and, for information, the ratio of the render
# call alone, without the program's start-up, discovery and asset loading.
#
# usage: bench/render_bench.sh [ROUNDS]   (BUILD_DIR=build-bench, JOBS=4 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
rounds=${1:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/build.log
{ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build" --target render_bench -j"${JOBS:-4}"; } >"$log" 2>&1 || { cat "$log" >&2; exit 1; }

# 20 s of 1080p at 30 frames a second, the output's rate, so neither side drops frames.
source=$work/source.mkv
gst-launch-1.0 -q videotestsrc num-buffers=600 pattern=smpte \
  ! video/x-raw,format=I420,width=1920,height=1080,framerate=30/1 \
  ! x264enc speed-preset=ultrafast key-int-max=30 ! h264parse ! matroskamux ! filesink "location=$source"

# Each run in a fresh data home, so the saved preset does not pile up in the user's.
export XDG_DATA_HOME=$work/data
mkdir -p "$work/run"

seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >"$work/out.log" 2>&1 || { cat "$work/out.log" >&2; exit 1; }; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }

render_total=0
render_call_total=0
reference_total=0
for ((i = 1; i <= rounds; i++)); do
  render=$(seconds "$build/bench/render_bench" "$source" "$work/render.mkv" "$work/run" 320 180 1600 900 0 20)
  cp "$work/out.log" "$work/render.log"
  reference=$(seconds gst-launch-1.0 -q filesrc "location=$source" ! matroskademux ! h264parse ! avdec_h264 \
    ! videocrop left=320 right=320 top=180 bottom=180 \
    ! x265enc speed-preset=ultrafast qp=30 ! h265parse ! matroskamux ! filesink "location=$work/reference.mkv")
  render_call=$(awk '/^render-seconds/ { print $2 }' "$work/render.log")
  printf 'round %d: render %.2f s (the call alone %.2f s), reference %.2f s\n' "$i" "$render" "$render_call" "$reference"
  render_total=$(echo "$render_total + $render" | bc -l)
  render_call_total=$(echo "$render_call_total + $render_call" | bc -l)
  reference_total=$(echo "$reference_total + $reference" | bc -l)
done
printf 'render %.2f s, reference %.2f s, ratio %.2f (goal <= 1.2)\n' \
  "$(echo "$render_total / $rounds" | bc -l)" "$(echo "$reference_total / $rounds" | bc -l)" \
  "$(echo "$render_total / $reference_total" | bc -l)"
printf 'the render call alone %.2f s, ratio %.2f\n' \
  "$(echo "$render_call_total / $rounds" | bc -l)" "$(echo "$render_call_total / $reference_total" | bc -l)"
