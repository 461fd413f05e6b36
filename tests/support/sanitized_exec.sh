#!/usr/bin/env bash
# Runs one test program of the sanitizer tree; CTest starts every program of
# that tree through it:
#
#   tests/support/sanitized_exec.sh PROGRAM [ARGS ...]
#
# LeakSanitizer stops every thread of the process at exit to scan memory. Its
# tracer can crash while doing so ("Tracer caught signal 11 ... LeakSanitizer
# has encountered a fatal error"): a failure of the checker, not a finding
# about the program, seen on loaded machines (in the program or in a tool it
# runs). A run that failed with that message, and with no leak report and no
# other sanitizer error, is run once more and says so; anything else keeps
# its result. A real leak prints "detected memory leaks" and fails as
# before, and a real test failure fails again on the second run.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PROGRAM [ARGS ...]" >&2; exit 2; }

out="$(mktemp "${TMPDIR:-/tmp}/qor-sanitized.XXXXXX")"
trap 'rm -f "$out"' EXIT

checker_crash_only() {
  grep -q 'LeakSanitizer has encountered a fatal error' "$out" &&
    ! grep -qE 'detected memory leaks|ERROR: AddressSanitizer|runtime error:' "$out"
}

for attempt in 1 2; do
  "$@" >"$out" 2>&1
  rc=$?
  cat "$out"
  if [ $rc -ne 0 ] && [ $attempt -eq 1 ] && checker_crash_only; then
    echo "sanitized_exec: the leak checker itself crashed at exit (not a leak); running $(basename "$1") once more"
    continue
  fi
  exit $rc
done
