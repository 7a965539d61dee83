#!/usr/bin/env bash
# Time until a playlist of 100 files has all its metadata, against running
# gst-discoverer-1.0 over the same files one after another. Prints both times
# and their ratio (the playlist's aim: 0.5 or less).
#
#   bench/playlist_discovery_bench.sh [COUNT]      (builds into $ZYR_BUILD_DIR, default ./build)
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-100}"
build_dir="${ZYR_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target playlist_discovery_bench -j "$(nproc)" >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# One small Matroska file (2 s of video and audio), copied; each copy is discovered on its own.
gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 \
  ! x264enc speed-preset=ultrafast ! h264parse ! mux. \
  audiotestsrc num-buffers=200 samplesperbuffer=441 ! audioconvert ! vorbisenc ! mux. \
  matroskamux name=mux ! filesink location="$work/source.mkv"
files=()
for i in $(seq -w 1 "$count"); do
  cp "$work/source.mkv" "$work/clip_$i.mkv"
  files+=("$work/clip_$i.mkv")
done

start=$(date +%s.%N)
for f in "${files[@]}"; do gst-discoverer-1.0 "$f" >/dev/null; done
reference=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { print a - b }')

export GTK_A11Y=none GSK_RENDERER=cairo
read -r playlist failed < <(xvfb-run -a -s "-screen 0 1600x1000x24" "$build_dir/bench/playlist_discovery_bench" "${files[@]}")

printf 'files:                         %d\n' "$count"
printf 'gst-discoverer-1.0, in turn:   %.2f s\n' "$reference"
printf 'playlist, all metadata:        %.2f s (%d failed)\n' "$playlist" "$failed"
printf 'ratio:                         %.2f (aim <= 0.5)\n' "$(awk -v a="$playlist" -v b="$reference" 'BEGIN { print a / b }')"
