#!/usr/bin/env bash
# Time until a playlist has the metadata of all its files, against one
# gst-discoverer-1.0 process discovering the same files: each side measured
# from the start of its process, with the files on its command line, to the
# last file's metadata (for the playlist: the last row filled in; for the
# reference: its exit). One process against one process, so both pay their
# start-up once. Prints both times and their ratio for 100 and for 1000 files
# (the playlist's aim: 0.5 or less).
#
#   bench/playlist_discovery_bench.sh [COUNT...]   (default 100 1000; builds into
#                                                   $ZYR_BUILD_DIR, default ./build)
set -euo pipefail
cd "$(dirname "$0")/.."
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100 1000)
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

now() { date +%s.%N; }
export GTK_A11Y=none GSK_RENDERER=cairo
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
for count in "${counts[@]}"; do
  files=()
  for i in $(seq -w 1 "$count"); do
    cp "$work/source.mkv" "$work/clip_${count}_$i.mkv"
    files+=("$work/clip_${count}_$i.mkv")
  done

  start=$(now)
  gst-discoverer-1.0 "${files[@]}" >"$work/discoverer.out"
  reference=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
  discovered=$(grep -c '^Done discovering' "$work/discoverer.out" || true)

  # The X server is started first, so its start-up is not the playlist's.
  read -r _ failed playlist < <(xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    start=$(date +%s.%N)
    read -r seconds failed end < <("$@")
    echo "$seconds $failed $(awk -v a="$end" -v b="$start" "BEGIN { print a - b }")"' _ \
    "$build_dir/bench/playlist_discovery_bench" "${files[@]}")

  printf 'files:                                  %d\n' "$count"
  printf 'gst-discoverer-1.0, one process:        %.2f s (%d discovered)\n' "$reference" "$discovered"
  printf 'playlist, process start to last row:    %.2f s (%d failed)\n' "$playlist" "$failed"
  printf 'ratio:                                  %.2f (aim <= 0.5)\n' \
    "$(awk -v a="$playlist" -v b="$reference" 'BEGIN { print a / b }')"
  rm -f "${files[@]}"
done
