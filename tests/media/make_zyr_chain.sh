#!/usr/bin/env bash
# Writes a chain of COUNT tiny ZYR recordings, as a recorder splits one long
# recording into files: DIR/NAME_1.mkv ... DIR/NAME_COUNT.mkv, printed one per line.
#
# usage: make_zyr_chain.sh DIR COUNT [options] [--file I options]...
#   Options before the first --file apply to every file; options after "--file I"
#   (I from 1 to COUNT) to file I only, replacing the common ones.
#   --video WxH:COLOR[:GEOMETRY[:SOURCE_ID]]  as make_zyr_recording.sh; the first --video
#   --audio [SOURCE_ID]                      (--audio) of a scope replaces the streams
#                                            the scope inherited
#   --no-audio                               no audio streams in this scope
#   --frames N --fps N                       length and rate (default 10 frames at 10/s)
#   --seconds S                              whole seconds, instead of --frames
#   --machine-id ID                          RECORDER_MACHINE_ID (default "zyr-test-recorder")
#   --current-uuid U --previous-uuid U --next-uuid U
#                                            override the chain's identifiers; an empty
#                                            value leaves the tag out
#   --name NAME                              file names (default "recording"); common only
#
# File I's CURRENT_UUID is 00000000-0000-4000-8000-00000000000I (12 digits), its
# PREVIOUS_UUID the one of file I-1 and its NEXT_UUID the one of file I+1; the first file
# has no PREVIOUS_UUID, the last no NEXT_UUID.
#
# Files whose streams and length are equal are encoded once and copied, so a chain of
# large recordings costs one encode; only their tags differ.
set -euo pipefail

die() { echo "make_zyr_chain: $*" >&2; exit 2; }

[ $# -ge 2 ] || die "usage: make_zyr_chain.sh DIR COUNT [options]"
dir=$1; count=$2; shift 2
[[ $count =~ ^[1-9][0-9]*$ ]] || die "COUNT must be a positive number"
recording=$(dirname "${BASH_SOURCE[0]}")/make_zyr_recording.sh
name=recording

uuid() { printf '00000000-0000-4000-8000-%012d' "$1"; }

# Per scope (0 = every file, I = file I): stream specs one a line, each audio line
# starting with "a:" so that an untagged stream survives as a line of its own.
declare -A videos=() audios=() frames=() fps=() tags=()
videos[0]=""; audios[0]=""; frames[0]=10; fps[0]=10
declare -A video_set=() audio_set=() seconds=()
scope=0
while [ $# -gt 0 ]; do
  case $1 in
    --file)
      [ $# -ge 2 ] || die "--file needs a number"
      [[ $2 =~ ^[1-9][0-9]*$ ]] && [ "$2" -le "$count" ] || die "no file $2 in a chain of $count"
      scope=$2; shift 2 ;;
    --video)
      [ $# -ge 2 ] || die "--video needs a value"
      [ -n "${video_set[$scope]:-}" ] || { videos[$scope]=""; video_set[$scope]=1; }
      videos[$scope]+="$2"$'\n'; shift 2 ;;
    --audio)
      [ -n "${audio_set[$scope]:-}" ] || { audios[$scope]=""; audio_set[$scope]=1; }
      if [ $# -ge 2 ] && [[ $2 != --* ]]; then audios[$scope]+="a:$2"$'\n'; shift 2
      else audios[$scope]+=$'a:\n'; shift; fi ;;
    --no-audio) audios[$scope]=""; audio_set[$scope]=1; shift ;;
    --frames) frames[$scope]=$2; unset "seconds[$scope]"; shift 2 ;;
    --fps) fps[$scope]=$2; shift 2 ;;
    --seconds) seconds[$scope]=$2; shift 2 ;;
    --machine-id) tags[$scope,RECORDER_MACHINE_ID]=$2; shift 2 ;;
    --current-uuid) tags[$scope,CURRENT_UUID]=$2; shift 2 ;;
    --previous-uuid) tags[$scope,PREVIOUS_UUID]=$2; shift 2 ;;
    --next-uuid) tags[$scope,NEXT_UUID]=$2; shift 2 ;;
    --name) [ $scope = 0 ] || die "--name is common to every file"; name=$2; shift 2 ;;
    *) die "unknown option $1" ;;
  esac
done

# The value of KEY for file I: its own, else the common one, else DEFAULT.
pick() {
  local -n table=$1
  local key=$2 i=$3 default=$4
  if [ -n "${table[$i$key]+set}" ]; then printf '%s' "${table[$i$key]}"
  elif [ -n "${table[0$key]+set}" ]; then printf '%s' "${table[0$key]}"
  else printf '%s' "$default"; fi
}

mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A encoded=()

for ((i = 1; i <= count; i++)); do
  out="$dir/${name}_$i.mkv"
  file_fps=$(pick fps "" "$i" 10)
  file_seconds=$(pick seconds "" "$i" "")
  if [ -n "$file_seconds" ] && [ -z "${frames[$i]+set}" ]; then
    file_frames=$((file_seconds * file_fps))
  else
    file_frames=$(pick frames "" "$i" 10)
  fi
  stream_args=(); bare_args=()
  while IFS= read -r v; do
    [ -n "$v" ] || continue
    stream_args+=(--video "$v")
    IFS=: read -r size color _ <<<"$v"
    bare_args+=(--video "$size:$color")
  done <<<"$(pick videos "" "$i" "")"
  while IFS= read -r a; do
    [ -n "$a" ] || continue
    stream_args+=(--audio "${a#a:}"); bare_args+=(--audio "")
  done <<<"$(pick audios "" "$i" "")"
  [ ${#stream_args[@]} -gt 0 ] || die "file $i has no streams"

  # Encode each distinct set of streams once, untagged; every file is a tagged copy.
  key="${bare_args[*]} $file_frames $file_fps"
  if [ -z "${encoded[$key]:-}" ]; then
    encoded[$key]="$work/${#encoded[@]}.mkv"
    bash "$recording" "${encoded[$key]}" "${bare_args[@]}" --frames "$file_frames" --fps "$file_fps"
  fi
  cp "${encoded[$key]}" "$out"

  previous=""; next=""
  [ "$i" -gt 1 ] && previous=$(uuid $((i - 1)))
  [ "$i" -lt "$count" ] && next=$(uuid $((i + 1)))
  bash "$recording" "$out" --tag-only "${stream_args[@]}" \
    --machine-id "$(pick tags ,RECORDER_MACHINE_ID "$i" zyr-test-recorder)" \
    --current-uuid "$(pick tags ,CURRENT_UUID "$i" "$(uuid "$i")")" \
    --previous-uuid "$(pick tags ,PREVIOUS_UUID "$i" "$previous")" \
    --next-uuid "$(pick tags ,NEXT_UUID "$i" "$next")"
  echo "$out"
done
