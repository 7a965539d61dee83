#!/usr/bin/env bash
# Wall time of `zyr_player --export-bug-report` over failed runs holding about
# 100 MB of log text, against `zip -r -Z bzip2` of the same tree.
# Usage: bench/export_bench.sh [path/to/zyr_player]   (goal: ratio <= 1.1)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-${ZYR_BINARY:-$here/build/src/zyr_player}}"
[ -x "$binary" ] || { echo "no zyr_player at $binary (pass its path)" >&2; exit 2; }
command -v zip >/dev/null || { echo "zip is missing (tools/install-deps)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Ten failed runs of about 10 MB of log lines each, varied like real logs.
master="$work/master/zyrplayer/proc_failed"
for run in 0 1 2 3 4 5 6 7 8 9; do
  dir="$master/2025-03-0${run}_10_00_00"
  mkdir -p "$dir"
  awk -v run="$run" 'BEGIN {
    srand(run + 1);
    split("zyr_player zyr_player_components::player zyr_player_components::playlist gst::GST_PADS glib::Gtk", targets, " ");
    split("INFO DEBUG TRACE WARN", levels, " ");
    for (i = 0; i < 79000; i++) {
      printf "2025-03-0%d 10:%02d:%02d.%06d %-5s [%s] position %d of %d, queue level %d bytes, buffer pts %.3f\n",
        run, int(i / 6000) % 60, int(i / 100) % 60, int(rand() * 1000000), levels[1 + int(rand() * 4)],
        targets[1 + int(rand() * 5)], i * 40, 3600000, int(rand() * 65536), i * 0.04;
    }
  }' > "$dir/zyr_player.log"
  printf 'The program run was aborted unexpectedly.\n' > "$dir/exit_report.txt"
done
echo "log text: $(du -sb "$master" | cut -f1) bytes in $(find "$master" -type f | wc -l) files"

now() { date +%s.%N; }

fresh_copy() {
  rm -rf "$work/run"
  mkdir -p "$work/run/data"
  cp -r "$work/master/zyrplayer" "$work/run/data/"
  mkdir -p "$work/run/home" "$work/run/config" "$work/run/cache"
}

# Best of three alternating rounds, so a busy machine disturbs both sides alike.
zip_time=""
export_time=""
best() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b < a) print b; else print a }'; }
elapsed_since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }
for round in 1 2 3; do
  # Reference: zip of the same tree, names relative to the data directory's parent.
  fresh_copy
  rm -f "$work/reference.zip"
  start=$(now)
  (cd "$work/run/data" && zip -r -q -Z bzip2 "$work/reference.zip" zyrplayer/proc_failed)
  zip_time=$(best "$zip_time" "$(elapsed_since "$start")")

  fresh_copy
  start=$(now)
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/run/home" XDG_DATA_HOME="$work/run/data" \
    XDG_CONFIG_HOME="$work/run/config" XDG_CACHE_HOME="$work/run/cache" \
    "$binary" --export-bug-report "$work/export.zip" > /dev/null
  export_time=$(best "$export_time" "$(elapsed_since "$start")")
done

echo "zip -r -Z bzip2:       ${zip_time} s, $(stat -c %s "$work/reference.zip") bytes"
echo "--export-bug-report:   ${export_time} s, $(stat -c %s "$work/export.zip") bytes"
echo "ratio export/zip: $(awk -v a="$export_time" -v b="$zip_time" 'BEGIN { printf "%.3f", a / b }')"
