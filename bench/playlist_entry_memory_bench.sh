#!/usr/bin/env bash
# What a playlist entry keeps of its file's discovery: COUNT discoveries of one
# file, each applied to an entry of its own, measured as heap held per entry,
# against the same entries each also holding its whole discovery result (the
# reference, run in the same process). Two files: a recording with two tagged
# H.264 video streams and an Opus stream, and 320x240 H.264 with Vorbis (whose
# codec headers ride in the caps). Prints bytes per entry both ways and their
# ratio.
#
#   bench/playlist_entry_memory_bench.sh [COUNT]   (default 200; builds into
#                                                   $ZYR_BUILD_DIR, default ./build)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-200}
build_dir="${ZYR_BUILD_DIR:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{ cmake -S . -B "$build_dir" && cmake --build "$build_dir" --target playlist_entry_memory_bench -j "$(nproc)"; } \
  >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }

tests/media/make_zyr_recording.sh "$work/recording.mkv" \
  --video 1920x1080:0xffff0000:1920x1080+0+0:1 --video 1280x720:0xff00ff00:1280x720+1920+0:2 --audio 3 \
  --machine-id machine --current-uuid 8f0c --previous-uuid 7e1b --next-uuid 9a2d
gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 \
  ! x264enc speed-preset=ultrafast ! h264parse ! mux. \
  audiotestsrc num-buffers=200 samplesperbuffer=441 ! audioconvert ! vorbisenc ! mux. \
  matroskamux name=mux ! filesink location="$work/plain.mkv"

echo "entries: $count per file; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for file in recording plain; do
  # GLib's slice allocator would otherwise keep GStreamer's small objects out of the heap figures.
  read -r kept reference < <(G_SLICE=always-malloc "$build_dir/bench/playlist_entry_memory_bench" "$work/$file.mkv" "$count")
  printf '%-9s entry %6d bytes, entry holding its discovery result %6d bytes; ratio %.2f\n' \
    "$file" "$kept" "$reference" "$(awk -v a="$kept" -v b="$reference" 'BEGIN { print a / b }')"
done
