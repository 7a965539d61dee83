#!/usr/bin/env bash
# What a long command line costs the program's start, against one file: the
# real program, built as tools/run builds it, started with 1 file and with
# COUNT symbolic links to that same small file (20 s of 320x240 H.264 with
# Vorbis), each on its own private X server (Xvfb) and session bus
# (dbus-run-session), in temporary XDG directories. For each start it measures
#
#   - the first frame: from the launch until the log first reports the
#     player's position (the play library reports it only once frames flow);
#   - the longest bus call: `org.gtk.Actions.List` on the application, called
#     one after another from the moment the name is on the bus until SETTLE
#     seconds after the first frame (while the rows fill and the discoveries
#     arrive), the slowest answer (a call that gets none in 5 s counts 5 s);
#   - the peak resident memory (VmHWM), read just before quitting;
#   - the quit: from the `quit` action until the process is gone.
#
# Aims for COUNT files against one: first frame within 2.5 times, no bus call
# waiting more than 0.5 s, peak memory within 1.5 times, quit within 1 s.
#
# usage: bench/playlist_start_bench.sh [COUNT [SETTLE]]   (defaults 5000 and 5;
#        built into ./build or $ZYR_BUILD_DIR)
set -euo pipefail
count=${1:-5000}
settle=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && realpath -m "${ZYR_BUILD_DIR:-build}")
app=com.velmora.ZyrPlayer

if [ -z "${ZYR_BENCH_INNER:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  ZYR_BUILD_DIR=$build "$root/tools/build" zyr_player >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
  gst-launch-1.0 -q videotestsrc num-buffers=500 pattern=ball ! \
    video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! \
    x264enc speed-preset=ultrafast key-int-max=25 ! h264parse ! mux. \
    audiotestsrc num-buffers=862 ! audioconvert ! vorbisenc ! mux. \
    matroskamux name=mux ! filesink location="$work/clip.mkv"
  mkdir -p "$work/links"
  for i in $(seq -w 1 "$count"); do ln -s "$work/clip.mkv" "$work/links/clip_$i.mkv"; done

  echo "files: 1 and $count links to one 20 s 320x240 H.264 file; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  declare -A result
  for files in 1 "$count"; do
    # A display, a bus and a home of its own for each start.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
    read -r display <"$work/display" || { cat "$work/xvfb.log" >&2; kill "$xvfb"; exit 1; }
    home="$work/home_$files"
    mkdir -p "$home"
    result[$files]=$(ZYR_BENCH_INNER=1 ZYR_BENCH_WORK=$work ZYR_BENCH_FILES=$files ZYR_BENCH_SETTLE=$settle \
      DISPLAY=":$display" GTK_A11Y=none HOME="$home" XDG_CONFIG_HOME="$home/config" \
      XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" \
      dbus-run-session -- "$0" "$count" "$settle") || { kill "$xvfb"; exit 1; }
    kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
    rm -f "$work/display"
    read -r frame bus peak quit <<<"${result[$files]}"
    printf '%5d file(s): first frame %6.2f s, longest bus call %5.2f s, peak memory %5d MiB, quit %5.2f s\n' \
      "$files" "$frame" "$bus" $((peak / 1024)) "$quit"
  done
  read -r f1 b1 p1 q1 <<<"${result[1]}"
  read -r fn bn pn qn <<<"${result[$count]}"
  awk -v f1="$f1" -v fn="$fn" -v bn="$bn" -v p1="$p1" -v pn="$pn" -v q1="$q1" -v qn="$qn" -v n="$count" 'BEGIN {
    printf "ratios, %d files against 1: first frame %.2f (aim <= 2.5), peak memory %.2f (aim <= 1.5), quit %.2f\n",
      n, fn / f1, pn / p1, qn / q1
    printf "with %d files: longest bus call %.2f s (aim <= 0.5), quit %.2f s (aim <= 1)\n", n, bn, qn
    met = (fn / f1 <= 2.5 && pn / p1 <= 1.5 && bn <= 0.5 && qn <= 1) ? "met" : "not met"
    printf "aims: %s\n", met
  }'
  exit
fi

# Inner part: on the private display and bus; prints "first_frame bus_max peak_kib quit".
work=$ZYR_BENCH_WORK
program=$build/src/zyr_player
log=$XDG_DATA_HOME/zyrplayer/log/zyr_player.log
now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }

files=()
if [ "$ZYR_BENCH_FILES" = 1 ]; then
  files=("$work/clip.mkv")
else
  files=("$work"/links/clip_*.mkv)
fi

start=$(now)
"$program" "${files[@]}" >"$work/out_$ZYR_BENCH_FILES" 2>&1 &
pid=$!

# Calls the bus until told to stop (the file "$work/stop_calls" appears); the
# slowest successful answer, in seconds, goes to "$work/bus".
(
  slowest=0
  while [ ! -e "$work/stop_calls" ]; do
    t0=$(now)
    if timeout 5 gdbus call --session --dest "$app" --object-path "/${app//.//}" \
      --method org.gtk.Actions.List >/dev/null 2>&1; then
      slowest=$(awk -v s="$slowest" -v d="$(since "$t0")" 'BEGIN { print (d > s) ? d : s }')
    elif [ "$(since "$t0" | cut -d. -f1)" -ge 5 ]; then
      slowest=$(awk -v s="$slowest" 'BEGIN { print (5 > s) ? 5 : s }')
    else
      sleep 0.02 # not on the bus yet
    fi
  done
  echo "$slowest" >"$work/bus"
) &
caller=$!

frame=""
for _ in $(seq 3000); do
  if grep -q -m 1 'App child message: PlayerPositionUpdated' "$log" 2>/dev/null; then
    frame=$(since "$start")
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$frame" ] || { echo "no frame within 150 s" >&2; cat "$work/out_$ZYR_BENCH_FILES" >&2; kill "$pid"; exit 1; }
sleep "$ZYR_BENCH_SETTLE"
touch "$work/stop_calls"
wait "$caller"
rm -f "$work/stop_calls"
peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")

t0=$(now)
gdbus call --session --dest "$app" --object-path "/${app//.//}" --method org.gtk.Actions.Activate quit '[]' '{}' \
  >/dev/null
for _ in $(seq 3000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
quit=$(since "$t0")
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "$frame $(cat "$work/bus") $peak $quit"
