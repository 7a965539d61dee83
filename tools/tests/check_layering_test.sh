#!/usr/bin/env bash
# Which includes tools/check-layering refuses, on a small tree of its own: one
# file with one include per case.
# Usage: check_layering_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools"
cp "$source_dir/tools/check-layering" "$work/tools/"

status=0
# check NAME FILE INCLUDED EXPECTED_STATUS: FILE includes "INCLUDED"; 0 accepted, 1 refused.
check() {
  local name=$1 file=$2 included=$3 expected=$4 actual=0
  rm -rf "$work/tree"
  mkdir -p "$work/tree/$(dirname "$file")"
  cp -r "$work/tools" "$work/tree/"
  printf '#include "%s"\n' "$included" >"$work/tree/$file"
  git -C "$work/tree" init -q
  git -C "$work/tree" add -A
  "$work/tree/tools/check-layering" >"$work/output" 2>&1 || actual=1
  if [ "$actual" != "$expected" ]; then
    echo "FAILED $name: status $actual, expected $expected"
    cat "$work/output"
    status=1
  elif [ "$expected" = 1 ] && ! grep -qF "$file:1:" "$work/output"; then
    echo "FAILED $name: the refusal does not name $file"
    cat "$work/output"
    status=1
  else
    echo "ok $name"
  fi
}

check "the program uses a package's public header" src/a.cpp zyr-investigator/src/proc_dir.h 0
check "the program uses the shared file helpers" src/a.cpp platform/posix_file/posix_file.h 0
check "the program uses the public geometry parser" src/a.cpp zyr-compositor/src/geometry.h 0
check "a package uses its own private header" zyr-compositor/src/a.cpp zyr-compositor/src/zyrcompositor/imp/source_collection.h 0
check "the program includes a package's private header" src/application/a.cpp zyr-compositor/src/zyrcompositor/imp/source_collection.h 1
check "the program includes the report package's archive file" src/a.h zyr-investigator/src/archive_file.h 1
check "the program includes the report package's posix file" src/a.h zyr-investigator/src/posix_file.h 1
check "platform/ includes a package" platform/x/a.cpp zyr-base/src/about.h 1
check "a package includes the program" zyr-base/src/a.cpp src/main/main.h 1
exit $status
