#!/usr/bin/env bash
# Runs one test program of a sanitizer tree (AddressSanitizer or
# ThreadSanitizer); CTest starts every program of those trees through it:
#
#   tests/support/sanitized_exec.sh PROGRAM [ARGS ...]
#
# Two failures are not findings about our code, and each gets one more run,
# which the output then names:
# - LeakSanitizer stops every thread of the process at exit to scan memory.
#   Its tracer can crash while doing so ("Tracer caught signal 11 ...
#   LeakSanitizer has encountered a fatal error"), seen on loaded machines,
#   in the program or in a tool it runs.
# - The software GL driver itself faults (a sanitizer's "SEGV" whose top
#   frame is inside the driver's libraries), seen about once in forty runs of
#   the two-thread test under ThreadSanitizer and never outside it.
# A run with a leak report, a data race or any other sanitizer error, or a
# fault in our own code, keeps its result; a real test failure fails again.
# After the program's output, a line that the frame's debug check printed
# (a GL error under a pass row's name) fails a run that passed.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PROGRAM [ARGS ...]" >&2; exit 2; }

out="$(mktemp "${TMPDIR:-/tmp}/qor-sanitized.XXXXXX")"
trap 'rm -f "$out"' EXIT

checker_crash_only() {
  grep -q 'LeakSanitizer has encountered a fatal error' "$out" &&
    ! grep -qE 'detected memory leaks|ERROR: AddressSanitizer|runtime error:|WARNING: ThreadSanitizer' "$out"
}

# A fault whose top frame is in the GL driver, and no other finding.
driver_fault_only() {
  awk '/ERROR: (Thread|Address)Sanitizer: SEGV/ { seen = 1 } seen && /^ +#0 / { print; exit }' "$out" |
    grep -qE '(swrast|kms_swrast)_dri\.so|libgallium|libLLVM' &&
    ! grep -qE 'detected memory leaks|WARNING: ThreadSanitizer|runtime error:' "$out"
}

rerun_reason() {
  if checker_crash_only; then
    echo "the leak checker itself crashed at exit (not a leak)"
  elif driver_fault_only; then
    echo "the GL driver faulted inside its own code (not in ours)"
  fi
}

for attempt in 1 2; do
  "$@" >"$out" 2>&1
  rc=$?
  cat "$out"
  if [ $rc -ne 0 ] && [ $attempt -eq 1 ]; then
    reason="$(rerun_reason)"
    if [ -n "$reason" ]; then
      echo "sanitized_exec: $reason; running $(basename "$1") once more"
      continue
    fi
  fi
  if [ $rc -eq 0 ] && grep -qE '^frame row ".*": GL error' "$out"; then
    echo "sanitized_exec: a pass row raised a GL error (see above)"
    exit 1
  fi
  exit $rc
done
