#!/usr/bin/env bash
# A run of the tests that the environment has not asked to lower the system's lease-break time
# leaves it unwritten: the lease tests, the ones that may lower it, and the save and restore
# around them run under strace without MORVANEL_TEST_LOWER_LEASE_BREAK_TIME, and none opens the
# setting for writing; the test that lowers it says why it skipped. When the run of this test
# was itself asked, the same run with the request opens the setting for writing: the trace sees
# what it looks for.
# Run as: lease_break_time_unwritten.sh E2E_TESTS LEASE_TESTS CMAKE SCRIPT SCRATCH
# (exit 77: the check cannot be made here)
set -euo pipefail
e2e_tests=$1 lease_tests=$2 cmake=$3 script=$4 scratch=$5
setting=/proc/sys/fs/lease-break-time
asking=MORVANEL_TEST_LOWER_LEASE_BREAK_TIME
[ -e "$setting" ] || { echo "no $setting on this system"; exit 77; }
command -v strace >/dev/null || { echo "strace is missing"; exit 77; }
strace -f -qq -o /dev/null true 2>/dev/null || { echo "strace cannot trace here"; exit 77; }
rm -rf "$scratch"
mkdir -p "$scratch"

# run LOG REQUEST: the fixture's save, the lease tests and the fixture's restore, each a process
# of its own, under one trace of every exec and open; REQUEST is the variable's value, or empty
# for none. Their output goes to LOG.out.
run() {
  local log=$1 request=$2
  local saved=$scratch/saved
  rm -f "$saved"
  # The program unwrapped, whose test would skip for that first; LeakSanitizer cannot run under
  # ptrace, and the sanitizer build's own run of these tests looks for leaks.
  local environment=(env -u "$asking" -u MORVANEL_WRAPPER
                     "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
  [ -z "$request" ] || environment+=("$asking=$request")
  "${environment[@]}" strace -f -qq -e trace=execve,open,openat,openat2 -o "$log" -- \
    bash -c '"$1" -DMODE=save -DFILE="$2" -DLOWERED=1 -P "$3" &&
             "$4" --gtest_filter="$5" ; status=$?
             "$1" -DMODE=restore -DFILE="$2" -DLOWERED=1 -P "$3" && exit $status' \
    sh "$cmake" "$saved" "$script" "$e2e_tests" "$lease_tests" >"$log.out" 2>&1
}
opened_for_writing() {
  grep -E "\"$setting\", O_(WRONLY|RDWR)" "$1"
}
failed=0
fail() {
  echo "$*"
  failed=1
}

# The trace, not the value: another run of the tests on the machine may lower it meanwhile.
run "$scratch/unasked.log" "" ||
  fail "the lease tests failed without the request: $(tail -n 5 "$scratch/unasked.log.out")"
grep -q "execve(\"$e2e_tests\"" "$scratch/unasked.log" || fail "the trace missed the tests"
if opened_for_writing "$scratch/unasked.log"; then fail "written without the request"; fi
grep -q "left alone unless $asking=1" "$scratch/unasked.log.out" ||
  fail "the skip does not say why: $(grep -A1 Skipped "$scratch/unasked.log.out")"

if [ "${!asking:-}" = 1 ]; then
  run "$scratch/asked.log" 1 ||
    fail "the lease tests failed with the request: $(tail -n 5 "$scratch/asked.log.out")"
  opened_for_writing "$scratch/asked.log" >/dev/null || fail "the trace saw no write with the request"
fi
exit $failed
