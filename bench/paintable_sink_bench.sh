#!/usr/bin/env bash
# CPU cost of the paintable video sink: a generated 10-second 1080p30 H.264
# file played into a window under Xvfb through gtk4paintablesink, and, in the
# same run, decoded into a fakesink after the same conversion. Prints the CPU
# time of each and their ratio (goal <= 1.3). The window is drawn by GTK's
# cairo renderer (Xvfb has no GPU); the X server's own time is not counted.
#
# usage: bench/paintable_sink_bench.sh   (BUILD_DIR=build-bench by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build" --target paintable_sink_bench -j"$(nproc)"; } >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; exit 1; }

gst-launch-1.0 -q videotestsrc num-buffers=300 pattern=ball ! \
  video/x-raw,format=I420,width=1920,height=1080,framerate=30/1 ! timeoverlay ! \
  x264enc speed-preset=ultrafast key-int-max=30 ! h264parse ! matroskamux ! filesink location="$work/clip.mkv"

GSK_RENDERER=cairo GTK_A11Y=none xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/bench/paintable_sink_bench" "$work/clip.mkv"
