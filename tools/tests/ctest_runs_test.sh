#!/usr/bin/env bash
# How tools/test selects and repeats tests, on a small CMake project of its own, and
# that the build labels the tests named in tests/flaky.txt.
# Usage: ctest_runs_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build_dir=$2
cd "$source_dir"
source tools/lib/ctest_runs.sh
# The tests of this file need no display, and tools/test runs this one on its own.
ctest_on_display() { ctest --test-dir "$@"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(selection NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo ran >>runs.passes")
add_test(NAME fails COMMAND sh -c "echo ran >>runs.fails; exit 1")
# Fails at its first run only.
add_test(NAME flaky COMMAND sh -c "echo ran >>runs.flaky; [ $(wc -l <runs.flaky) -gt 1 ]")
set_tests_properties(flaky PROPERTIES LABELS second_run)
add_test(NAME flaky_sanitized COMMAND sh -c "echo ran >>runs.flaky_sanitized; [ $(wc -l <runs.flaky_sanitized) -gt 1 ] || { echo 'ERROR: AddressSanitizer: heap-use-after-free'; exit 1; }")
set_tests_properties(flaky_sanitized PROPERTIES LABELS second_run)
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null

status=0
# check NAME EXPECTED_STATUS EXPECTED_RUNS ARGS...: EXPECTED_RUNS lists "test=count" pairs.
check() {
  local name=$1 expected_status=$2 expected_runs=$3 actual_status=0 actual_runs="" test
  shift 3
  rm -f "$work"/build/runs.*
  failed_tests=""
  run_ctest "$work/build" "$@" >"$work/output" 2>&1 || actual_status=1
  for test in passes fails flaky flaky_sanitized; do
    if [ -e "$work/build/runs.$test" ]; then actual_runs+="$test=$(wc -l <"$work/build/runs.$test") "; fi
  done
  if [ "$actual_status" != "$expected_status" ] || [ "${actual_runs% }" != "$expected_runs" ]; then
    echo "FAILED $name: status $actual_status, runs '${actual_runs% }'; expected $expected_status, '$expected_runs'"
    cat "$work/output"
    status=1
  else
    echo "ok $name"
  fi
}

check "the user's -R holds in the second run" 0 "passes=1" -R '^passes$'
check "a labelled test counts at its first run and gets a second" 0 "passes=1 flaky=2" -R '^(passes|flaky)$'
check "no second run after a sanitizer's report" 1 "flaky_sanitized=1" -R sanitized
check "no second run beside a test without the label" 1 "fails=1 flaky=1" -R '^(fails|flaky)$'
check "a label selects within the user's -R" 0 "flaky=2" -R '^(passes|flaky)$' -L '^second_run$'

# The build labels exactly the tests that tests/flaky.txt names.
listed=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e 's/^[[:space:]]*//' -e '/^$/d' tests/flaky.txt | sort)
labelled=$(ctest --test-dir "$build_dir" -N -L '^second_run$' | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
if [ "$listed" != "$labelled" ]; then
  printf 'FAILED labels: tests/flaky.txt names\n%s\nbut the build labels\n%s\n' "$listed" "$labelled"
  status=1
else
  echo "ok the build labels the tests of tests/flaky.txt"
fi
exit $status
