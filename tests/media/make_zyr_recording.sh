#!/usr/bin/env bash
# Writes a tiny ZYR recording: a Matroska file with solid-colour H.264 video streams
# and Opus audio streams, each stream tagged with "SOURCE_ID" and "GEOMETRY", and the
# container tagged with the recorder's identifiers.
#
# usage: make_zyr_recording.sh OUTPUT [options]
#   --video WxH:COLOR[:GEOMETRY[:SOURCE_ID]]  a video stream (repeatable, in track order);
#                                            COLOR is 0xAARRGGBB; an empty GEOMETRY or
#                                            SOURCE_ID leaves that tag out
#   --audio [SOURCE_ID]                      an audio stream (repeatable; "" for no tag)
#   --frames N       video frames per stream (default 10)
#   --fps N          frame rate (default 10)
#   --machine-id ID --current-uuid U --previous-uuid U --next-uuid U
#                    container tags RECORDER_MACHINE_ID, CURRENT_UUID, PREVIOUS_UUID, NEXT_UUID
#                    (an empty value leaves the tag out)
#   --tag-only       only tag an existing OUTPUT whose tracks match the stream options
#                    (to tag a file after a player has looked at it)
#
# matroskamux drops extended comments, so the tags are added afterwards with mkvpropedit;
# matroskademux reads every SimpleTag it does not know back as "extended-comment" NAME=value.
set -euo pipefail

die() { echo "make_zyr_recording: $*" >&2; exit 2; }

[ $# -ge 1 ] || die "missing OUTPUT"
output=$1; shift
videos=(); audios=(); frames=10; fps=10; tag_only=0
declare -A container=()
while [ $# -gt 0 ]; do
  case $1 in
    --video) [ $# -ge 2 ] || die "--video needs a value"; videos+=("$2"); shift 2 ;;
    --audio)
      if [ $# -ge 2 ] && [[ $2 != --* ]]; then audios+=("$2"); shift 2; else audios+=(""); shift; fi ;;
    --frames) frames=$2; shift 2 ;;
    --fps) fps=$2; shift 2 ;;
    --machine-id) container[RECORDER_MACHINE_ID]=$2; shift 2 ;;
    --current-uuid) container[CURRENT_UUID]=$2; shift 2 ;;
    --previous-uuid) container[PREVIOUS_UUID]=$2; shift 2 ;;
    --next-uuid) container[NEXT_UUID]=$2; shift 2 ;;
    --tag-only) tag_only=1; shift ;;
    *) die "unknown option $1" ;;
  esac
done
[ ${#videos[@]} -gt 0 ] || [ ${#audios[@]} -gt 0 ] || die "no streams"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mux() {
  # Pads are requested in this order, which is the order of the tracks in the file.
  pipeline=(matroskamux name=mux ! filesink "location=$output")
  i=0
  for v in "${videos[@]}"; do
    IFS=: read -r size color _ _ <<<"$v"
    width=${size%x*}; height=${size#*x}
    pipeline+=(videotestsrc "num-buffers=$frames" pattern=solid-color "foreground-color=$((color))"
               ! "video/x-raw,format=I420,width=$width,height=$height,framerate=$fps/1"
               ! x264enc speed-preset=ultrafast key-int-max=5 ! h264parse ! "mux.video_$i")
    i=$((i + 1))
  done
  samples=$((48000 / fps))
  i=0
  for _ in "${audios[@]}"; do
    pipeline+=(audiotestsrc "num-buffers=$frames" "samplesperbuffer=$samples" volume=0.1
               ! "audio/x-raw,rate=48000,channels=1" ! opusenc ! "mux.audio_$i")
    i=$((i + 1))
  done
  gst-launch-1.0 -q "${pipeline[@]}" >"$work/launch.log" 2>&1 || { cat "$work/launch.log" >&2; die "muxing failed"; }
}

if [ $tag_only = 1 ]; then
  [ -f "$output" ] || die "$output does not exist"
else
  mux
fi

simple() { printf '<Simple><Name>%s</Name><String>%s</String></Simple>' "$1" "$2"; }
tags_file() {  # FILE then NAME VALUE pairs; empty values are left out
  local file=$1; shift
  local body=""
  while [ $# -ge 2 ]; do
    [ -n "$2" ] && body+=$(simple "$1" "$2")
    shift 2
  done
  printf '<?xml version="1.0"?><Tags><Tag><Targets><TargetTypeValue>50</TargetTypeValue></Targets>%s</Tag></Tags>\n' \
    "$body" >"$file"
}

edits=()
if [ -n "$(printf '%s' "${container[@]}")" ]; then
  args=()
  for key in RECORDER_MACHINE_ID CURRENT_UUID PREVIOUS_UUID NEXT_UUID; do
    args+=("$key" "${container[$key]:-}")
  done
  tags_file "$work/global.xml" "${args[@]}"
  edits+=(--tags "global:$work/global.xml")
fi
i=1
for v in "${videos[@]}"; do
  IFS=: read -r _ _ geometry source_id <<<"$v"
  if [ -n "${geometry:-}" ] || [ -n "${source_id:-}" ]; then
    tags_file "$work/v$i.xml" SOURCE_ID "${source_id:-}" GEOMETRY "${geometry:-}"
    edits+=(--tags "track:v$i:$work/v$i.xml")
  fi
  i=$((i + 1))
done
i=1
for a in "${audios[@]}"; do
  if [ -n "$a" ]; then
    tags_file "$work/a$i.xml" SOURCE_ID "$a"
    edits+=(--tags "track:a$i:$work/a$i.xml")
  fi
  i=$((i + 1))
done
if [ ${#edits[@]} -gt 0 ]; then
  mkvpropedit -q "$output" "${edits[@]}" >"$work/edit.log" 2>&1 || { cat "$work/edit.log" >&2; die "tagging failed"; }
fi
