# shellcheck shell=bash
# How tools/test runs ctest; sourced by it and by its own test (tools/tests/).
# Callers set failed_tests="" first; run_ctest adds the failed tests to it.

# Every test counts at its first run: a blanket second chance would hide exactly the
# races that tests are there to find. Only tests labelled "second_run" (those named in
# tests/flaky.txt, each with its reason: a fault still open, or why it cannot be
# deterministic) are run once more when they are all that failed, and never when their
# output holds a sanitizer's report. Both runs are printed, so a test that needs its
# second chance is still seen. Labels rather than a second -R select tests, since ctest
# keeps only the last -R and the user's own selection would be lost.
ctest_on_display() {
  GTK_A11Y=none GSK_RENDERER=cairo xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
    ctest --test-dir "$@"
}

# CI keeps only the end of what a run prints, so the names of the failed tests are
# gathered and printed again at the end.
note_failed() {
  local log="$1/Testing/Temporary/LastTestsFailed.log"
  if [ -s "$log" ]; then failed_tests+=$(sed "s|^|  $1: |" "$log")$'\n'; fi
}

# Test names of DIR, one a line, as "ctest -N" lists them with the given arguments.
list_tests() {
  local dir=$1
  shift
  ctest_on_display "$dir" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sort
}

# run_ctest DIR [ctest arguments...]: the tests of DIR that the arguments select.
run_ctest() {
  local dir=$1 output failed second
  shift
  output=$(mktemp)
  if ctest_on_display "$dir" --output-on-failure -j "$(nproc)" "$@" 2>&1 | tee "$output"; then
    rm -f "$output"
    return 0
  fi
  note_failed "$dir"
  failed=$(sed 's/^[0-9]*://' "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | sort)
  second=$(list_tests "$dir" "$@" -L '^second_run$')
  if [ -z "$failed" ] || [ -n "$(comm -23 <(echo "$failed") <(echo "$second"))" ] ||
    grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' "$output"; then
    rm -f "$output"
    return 1
  fi
  rm -f "$output"
  echo "tools/test: a second run of the failed tests labelled second_run (tests/flaky.txt)"
  if ctest_on_display "$dir" --output-on-failure -j "$(nproc)" --rerun-failed; then
    failed_tests+="  $dir: (the above passed at their second run)"$'\n'
    return 0
  fi
  note_failed "$dir"
  return 1
}
