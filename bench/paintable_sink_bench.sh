#!/usr/bin/env bash
# What the whole program costs to show a video, against the players a user
# would pick instead, in one run on one private X server (Xvfb, no GPU):
#
#   - zyr_player as tools/run builds and starts it, with the file on its
#     command line, in its default window (1600 x 900), with the renderer it
#     picks by itself, and with GSK_RENDERER=gl and GSK_RENDERER=cairo;
#   - gst-play-1.0 on the same file in a window of the same size: with
#     ximagesink, which cannot scale, once as a user gets it (its window
#     resized, the picture at the file's size and cut by the window) and once
#     with videoscale before it (the picture scaled to the window, as the
#     program shows it); and with glimagesink (its window resized; GL scales).
#
# Each player runs until its picture moves, settles for SETTLE seconds, and is
# then measured for SECONDS: the CPU of its whole process (utime + stime from
# /proc/PID/stat) and of the X server, in cores, and the time its threads were
# ready to run but waited for a CPU (/proc/PID/task/*/schedstat), in cores: on
# a busy machine, frames come late for want of a CPU rather than of work. For
# the program, the frames painted per second are the paints of its window that
# showed a new video frame, counted inside it by bench/paint_counter.cpp
# (loaded with LD_PRELOAD; the program itself is unchanged), beside the frames
# its view took from the sink (a frame missing there came late out of the
# pipeline or was replaced in the sink's one-slot hand-off while the main
# thread was busy; one missing only from the paints was taken but never
# shown). The players alternate within each round; each figure is the median
# over the rounds, the frames the lowest.
#
# Aim: the program's own choice at most 2.0 x gst-play-1.0 with ximagesink,
# with every frame painted (30 per second).
#
# usage: bench/paintable_sink_bench.sh [HEIGHT [SECONDS [ROUNDS]]]
#        (defaults 1080, 10 and 3: 1920x1080 H.264 at 30 fps; 1280x720 and
#        3840x2160 for HEIGHT 720 and 2160. Built as tools/run builds it, into
#        ./build or $ZYR_BUILD_DIR.)
set -euo pipefail
height=${1:-1080}
seconds=${2:-10}
rounds=${3:-3}
settle=${SETTLE:-3}
width=$((height * 16 / 9))
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && realpath -m "${ZYR_BUILD_DIR:-build}")

if [ -z "${ZYR_BENCH_INNER:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  ZYR_BUILD_DIR=$build "$root/tools/build" zyr_player zyr_paint_counter >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
  gst-launch-1.0 -q videotestsrc num-buffers=$(((settle + seconds + 20) * 30)) pattern=ball ! \
    video/x-raw,format=I420,width=$width,height=$height,framerate=30/1 ! timeoverlay ! \
    x264enc speed-preset=ultrafast key-int-max=30 ! h264parse ! matroskamux ! filesink location="$work/clip.mkv"
  # An X server of our own, so that its CPU can be told from everyone else's.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
  read -r display <"$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
  # A home of its own: the user's preferences and log stay untouched.
  mkdir -p "$work/home"
  ZYR_BENCH_INNER=1 ZYR_BENCH_FILE="$work/clip.mkv" ZYR_BENCH_XVFB=$xvfb ZYR_BENCH_WORK=$work \
    DISPLAY=":$display" GTK_A11Y=none HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" XDG_STATE_HOME="$work/home/state" \
    dbus-run-session -- "$0" "$height" "$seconds" "$rounds"
  exit
fi

file=$ZYR_BENCH_FILE
work=$ZYR_BENCH_WORK
program=$build/src/zyr_player
counter=$build/bench/libzyr_paint_counter.so
log=$XDG_DATA_HOME/zyrplayer/log/zyr_player.log
hz=$(getconf CLK_TCK)

# CPU ticks (user + system) of a process so far.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# Per thread "TID NANOSECONDS": the time it spent so far runnable but waiting for a CPU.
waited() { for t in /proc/"$1"/task/*; do echo "${t##*/} $(cut -d' ' -f2 "$t/schedstat" 2>/dev/null)"; done; }
# The last line of the paint counter's file.
counts() { tail -n 1 "$work/paints" 2>/dev/null || true; }
# Waits up to 60 s for a visible window with a name; prints its id.
window() {
  local id
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name . 2>/dev/null | head -n 1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  return 1
}
# Waits up to 60 s until the program has painted a second new video frame.
frames_flow() {
  for _ in $(seq 600); do
    read -r _ _ painted _ <<<"$(counts)" && [ "${painted:-0}" -gt 1 ] && return
    sleep 0.1
  done
  return 1
}
stop() {
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Measures one player, started as "$@" in the background; prints
# "cores x_server_cores waited_cores painted_per_second delivered_per_second"
# (the frames "-" for gst-play-1.0).
measure() {
  local kind=$1; shift
  rm -f "$work/paints"
  "$@" >"$work/out" 2>&1 &
  local pid=$!
  case $kind in
    program) frames_flow || { cat "$work/out" >&2; stop "$pid"; return 1; } ;;
    resized)
      local id; id=$(window) || { cat "$work/out" >&2; stop "$pid"; return 1; }
      xdotool windowsize "$id" 1600 900 ;;
    *) window >/dev/null || { cat "$work/out" >&2; stop "$pid"; return 1; } ;;
  esac
  sleep "$settle"
  local t0 x0 c0 w0 t1 x1 c1 w1 q
  c0=$(counts); t0=$(ticks "$pid"); x0=$(ticks "$ZYR_BENCH_XVFB"); waited "$pid" >"$work/q0"; w0=$(date +%s.%N)
  sleep "$seconds"
  c1=$(counts); t1=$(ticks "$pid"); x1=$(ticks "$ZYR_BENCH_XVFB"); waited "$pid" >"$work/q1"; w1=$(date +%s.%N)
  # Threads that ended in between are not counted; those that started are, from their start.
  q=$(awk 'NR == FNR { at[$1] = $2; next } $2 != "" { s += $2 - at[$1] } END { printf "%.0f", s }' \
    "$work/q0" "$work/q1")
  kill -0 "$pid" 2>/dev/null || { echo "$kind ended before the measurement did" >&2; cat "$work/out" >&2; return 1; }
  [ "$kind" != program ] || grep -o 'renderer_choice\] .*' "$log" | sed 's/^renderer_choice\] //' >"$work/choice"
  stop "$pid"
  awk -v t="$((t1 - t0))" -v x="$((x1 - x0))" -v q="$q" -v hz="$hz" -v w0="$w0" -v w1="$w1" -v c0="$c0" -v c1="$c1" 'BEGIN {
    wall = w1 - w0
    split(c0, a, " "); split(c1, b, " ")
    span = (b[1] - a[1]) / 1e6
    fps = (c1 == "") ? "- -" : sprintf("%.1f %.1f", (b[3] - a[3]) / span, (b[4] - a[4]) / span)
    printf "%.3f %.3f %.3f %s\n", t / hz / wall, x / hz / wall, q / 1e9 / wall, fps
  }'
}

kinds=(own gl cairo ximagesink scaled glimagesink)
declare -A results
for round in $(seq "$rounds"); do
  # Each round starts with another player, so that a busy machine meets every one.
  for i in "${!kinds[@]}"; do
    kind=${kinds[$(((i + round - 1) % ${#kinds[@]}))]}
    case $kind in
      own) r=$(measure program env -u GSK_RENDERER ZYR_PAINT_COUNT_FILE="$work/paints" LD_PRELOAD="$counter" \
        "$program" "$file") ;;
      gl | cairo) r=$(measure program env GSK_RENDERER=$kind ZYR_PAINT_COUNT_FILE="$work/paints" \
        LD_PRELOAD="$counter" "$program" "$file") ;;
      ximagesink | glimagesink) r=$(measure resized gst-play-1.0 --no-interactive -q --videosink=$kind "$file") ;;
      scaled) r=$(measure scaled gst-play-1.0 --no-interactive -q \
        --videosink="videoscale ! video/x-raw,width=1600,height=900 ! ximagesink" "$file") ;;
    esac
    [ "$kind" != own ] || own_choice=$(cat "$work/choice")
    echo "round $round, $kind: cores, X server cores, cores waited for, frames painted and taken per second: $r" >&2
    results[$kind]="${results[$kind]:-} $r"
  done
done

# The median of the given numbers (the lower middle one of an even count).
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v n="$2" '{ for (i = n; i <= NF; i += 5) print $i }' <<<"${results[$1]}" | tr '\n' ' '; }
lowest() { tr ' ' '\n' | grep -v '^$' | sort -g | head -n 1; }
declare -A cores xcores wait fps delivered
for kind in "${kinds[@]}"; do
  cores[$kind]=$(column "$kind" 1 | median)
  xcores[$kind]=$(column "$kind" 2 | median)
  wait[$kind]=$(column "$kind" 3 | median)
  fps[$kind]=$(column "$kind" 4 | lowest)
  delivered[$kind]=$(column "$kind" 5 | lowest)
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "file: ${width}x${height} H.264 at 30 fps; window 1600x900 on Xvfb; ${seconds} s measured after ${settle} s of playback; median of $rounds rounds (frames: lowest); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "the program's own choice: $own_choice"
echo "| player, same file and window | CPU cores while playing | X server cores | waited for a CPU (cores) | frames painted per second (taken by the view) | × ximagesink | × glimagesink |"
echo "|---|---|---|---|---|---|---|"
row() {
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$1" "${cores[$2]}" "${xcores[$2]}" "${wait[$2]}" "$3" \
    "$(ratio "${cores[$2]}" "${cores[ximagesink]}")" "$(ratio "${cores[$2]}" "${cores[glimagesink]}")"
}
row "zyr_player, its own choice" own "${fps[own]} (${delivered[own]})"
row "zyr_player, GSK_RENDERER=gl" gl "${fps[gl]} (${delivered[gl]})"
row "zyr_player, GSK_RENDERER=cairo" cairo "${fps[cairo]} (${delivered[cairo]})"
row "gst-play-1.0 ximagesink (picture at the file's size)" ximagesink "-"
row "gst-play-1.0 videoscale ! ximagesink (picture scaled)" scaled "-"
row "gst-play-1.0 glimagesink" glimagesink "-"
met=$(awk -v r="$(ratio "${cores[own]}" "${cores[ximagesink]}")" -v f="${fps[own]}" \
  'BEGIN { print (r <= 2.0 && f >= 29.5) ? "met" : "not met" }')
echo "aim: own choice <= 2.00 × ximagesink with 30 frames painted per second: $met"
