#!/usr/bin/env bash
# The release under a Clang sanitizer build: Clang knows the sanitizers by
# __has_feature only, and a plain malloc_trim there crashes as under GCC's.
# Builds the heap's own test with clang++ and AddressSanitizer and runs it.
# Usage: clang_sanitized_test.sh SOURCE_ROOT
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clang++ -std=c++20 -fsanitize=address -g -O1 -I"$root" \
  "$root/platform/heap/heap.cpp" "$root/platform/heap/tests/heap_test.cpp" \
  -lgtest -lgtest_main -pthread -o "$work/heap_test"
ASAN_OPTIONS=detect_leaks=0 "$work/heap_test"
