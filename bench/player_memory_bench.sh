#!/usr/bin/env bash
# Memory of the player view over a long playlist: 20 files of 1080p30 H.264
# (3 s each) played one after the other in the program's own view, in a
# 1600 x 900 window under Xvfb, with GTK's GL renderer and with cairo. Prints
# the peak resident memory after all files against the peak after the first
# (aim: at most 1.3), so whatever a file leaves behind (pools, textures,
# allocator arenas) shows as growth.
#
# usage: bench/player_memory_bench.sh [FILES]   (default 20; BUILD_DIR=build-bench by default)
set -euo pipefail
count=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A build directory of one's own keeps its type; a new one is made Release.
type=(); [ -f "$build/CMakeCache.txt" ] || type=(-DCMAKE_BUILD_TYPE=Release)
{ cmake -S "$root" -B "$build" "${type[@]}" &&
  cmake --build "$build" --target player_memory_bench -j"$(nproc)"; } >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; exit 1; }

gst-launch-1.0 -q videotestsrc num-buffers=90 pattern=ball ! \
  video/x-raw,format=I420,width=1920,height=1080,framerate=30/1 ! timeoverlay ! \
  x264enc speed-preset=ultrafast key-int-max=30 ! h264parse ! matroskamux ! filesink location="$work/clip.mkv"
files=()
for i in $(seq -w 1 "$count"); do
  cp "$work/clip.mkv" "$work/clip_$i.mkv"
  files+=("$work/clip_$i.mkv")
done

echo "files: $count x 3 s of 1920x1080 H.264 at 30 fps; view 1600x900; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for renderer in gl cairo; do
  read -r first last resident < <(GSK_RENDERER=$renderer GTK_A11Y=none \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/player_memory_bench" "${files[@]}")
  printf '%-6s peak after the first file %4d MiB, after all %4d MiB, resident at the end %4d MiB; ratio %.2f (aim <= 1.3)\n' \
    "$renderer" $((first / 1024)) $((last / 1024)) $((resident / 1024)) "$(awk -v a="$last" -v b="$first" 'BEGIN { print a / b }')"
done
