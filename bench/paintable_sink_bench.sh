#!/usr/bin/env bash
# What a user sees of 1080p30 video on a machine without a GPU: the program's
# player view in a 1600 x 900 window under Xvfb, played once with GTK's cairo
# renderer and once with its GL renderer (Mesa's software rasteriser here),
# against gst-play-1.0 on the same file in its own window at the file's size:
# with ximagesink for cairo, with its default glimagesink for GL. Each side's
# CPU is the whole process's (user + system, start-up included), one process
# against one process; the X server's own time is counted on neither side.
# Rounds alternate the sides, and the best round of each side is compared, so
# a busy machine disturbs both alike. Also prints how many frames were on
# screen at a paint of the window, against the frames in the file.
#
# Aims: no frame dropped; CPU ratio at most 2 against ximagesink (cairo) and
# at most 1.0 against glimagesink (GL).
#
# usage: bench/paintable_sink_bench.sh [SECONDS [ROUNDS]]   (defaults 20 and 3;
#        BUILD_DIR=build-bench by default, built as Release)
set -euo pipefail
seconds=${1:-20}
rounds=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}

if [ -z "${ZYR_BENCH_INNER:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # A build directory of one's own keeps its type; a new one is made Release.
  type=(); [ -f "$build/CMakeCache.txt" ] || type=(-DCMAKE_BUILD_TYPE=Release)
  { cmake -S "$root" -B "$build" "${type[@]}" &&
    cmake --build "$build" --target paintable_sink_bench -j"$(nproc)"; } >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
  gst-launch-1.0 -q videotestsrc num-buffers=$((seconds * 30)) pattern=ball ! \
    video/x-raw,format=I420,width=1920,height=1080,framerate=30/1 ! timeoverlay ! \
    x264enc speed-preset=ultrafast key-int-max=30 ! h264parse ! matroskamux ! filesink location="$work/clip.mkv"
  ZYR_BENCH_INNER=1 ZYR_BENCH_FILE="$work/clip.mkv" ZYR_BENCH_BIN="$build/bench/paintable_sink_bench" \
    GTK_A11Y=none xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$seconds" "$rounds"
  exit
fi

file=$ZYR_BENCH_FILE
frames=$((seconds * 30))
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs a command and prints its CPU seconds (user + system); its output goes to $scratch/out.
cpu_of() {
  local t
  t=$( { TIMEFORMAT='%3U %3S'; time "$@" >"$scratch/out" 2>"$scratch/err"; } 2>&1 ) ||
    { cat "$scratch/err" >&2; return 1; }
  awk '{ printf "%.3f", $1 + $2 }' <<<"$t"
}
best() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b < a) print b; else print a }'; }

declare -A cpu ref shown delivered
for round in $(seq "$rounds"); do
  for renderer in cairo gl; do
    c=$(GSK_RENDERER=$renderer cpu_of "$ZYR_BENCH_BIN" "$file")
    read -r d p wall main <"$scratch/out"
    cpu[$renderer]=$(best "${cpu[$renderer]:-}" "$c")
    # The worst round for frames: a dropped frame is what a user notices.
    if [ -z "${shown[$renderer]:-}" ] || [ "$p" -lt "${shown[$renderer]}" ]; then
      shown[$renderer]=$p
      delivered[$renderer]=$d
    fi
    echo "round $round, $renderer: cpu ${c} s, wall ${wall} s, main thread ${main} s, frames on screen $p of $frames" >&2

    case $renderer in
      cairo) sink=ximagesink ;;
      gl) sink=glimagesink ;;
    esac
    r=$(cpu_of gst-play-1.0 --no-interactive -q --videosink=$sink "$file")
    ref[$renderer]=$(best "${ref[$renderer]:-}" "$r")
    echo "round $round, gst-play-1.0 with $sink: cpu ${r} s" >&2
  done
done

echo "file: ${seconds} s of 1920x1080 H.264 at 30 fps ($frames frames); view 1600x900; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-22s %-28s %-7s %s\n' renderer "program (cpu/s video)" "gst-play-1.0 (cpu/s video)" ratio "frames on screen (reached the paintable)"
for renderer in cairo gl; do
  case $renderer in
    cairo) sink=ximagesink aim=2 ;;
    gl) sink=glimagesink aim=1.0 ;;
  esac
  printf '%-8s %-22s %-28s %-7s %s\n' "$renderer" \
    "$(awk -v c="${cpu[$renderer]}" -v s="$seconds" 'BEGIN { printf "%.3f", c / s }')" \
    "$sink $(awk -v c="${ref[$renderer]}" -v s="$seconds" 'BEGIN { printf "%.3f", c / s }')" \
    "$(awk -v a="${cpu[$renderer]}" -v b="${ref[$renderer]}" 'BEGIN { printf "%.2f", a / b }')" \
    "${shown[$renderer]} of $frames (${delivered[$renderer]}); aim: ratio <= $aim, none dropped"
done
