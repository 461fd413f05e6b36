#!/usr/bin/env bash
# The project's test command: installs what is missing, builds and tests the
# Linux tree, then builds the Windows DLLs, checks their export and import
# tables and loads them under Wine.
#
#   scripts/test.sh
#
# Environment (all optional):
#   QOR_BUILD_DIR      Linux build tree          (default: build)
#   QOR_WIN_BUILD_DIR  Windows build tree        (default: build-win)
#   QOR_JOBS           parallel compile jobs     (default: 2)
#   QOR_CTEST_ARGS     extra arguments for ctest (e.g. "-R mask")
#   QOR_FUZZ_SECONDS   length of the bounded plugMain fuzz run (default: 120; 0 skips it)
set -uo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
BUILD="${QOR_BUILD_DIR:-build}"
WIN_BUILD="${QOR_WIN_BUILD_DIR:-build-win}"
JOBS="${QOR_JOBS:-2}"
# What the Windows build ships and tests: the effect plugins, the pass-through
# fixture and the host CLI.
WIN_TARGETS=(QorScrambloid QorEchotrail QorPassThrough ffglhost)

export MESA_GL_VERSION_OVERRIDE=4.1

START=$SECONDS
SUMMARY=()
FAILED=0
# step NAME COMMAND...: runs one step, records its result and time.
step() {
  local name="$1"; shift
  local t=$SECONDS rc
  echo
  echo "==> $name"
  "$@"
  rc=$?
  if [ $rc -eq 0 ]; then
    SUMMARY+=("$(printf '  %-6s %-28s %4d s' ok "$name" $((SECONDS - t)))")
  else
    SUMMARY+=("$(printf '  %-6s %-28s %4d s  (exit %d)' FAIL "$name" $((SECONDS - t)) $rc)")
    FAILED=1
  fi
  return $rc
}
skip() { SUMMARY+=("$(printf '  %-6s %-28s' skip "$1")"); }
finish() {
  echo
  echo "==> summary ($((SECONDS - START)) s)"
  printf '%s\n' "${SUMMARY[@]}"
  if [ $FAILED -eq 0 ]; then echo "test.sh: PASSED"; else echo "test.sh: FAILED"; fi
  exit $FAILED
}

step "setup" bash scripts/setup.sh || finish

# Linux: build everything, run the test suite.
if step "linux configure" cmake -S . -B "$BUILD" -G Ninja; then
  if step "linux build" cmake --build "$BUILD" -j "$JOBS"; then
    # shellcheck disable=SC2086
    step "ctest" ctest --test-dir "$BUILD" --output-on-failure --no-tests=error --timeout 600 ${QOR_CTEST_ARGS:-}
  else
    skip "ctest"
  fi
else
  skip "linux build"; skip "ctest"
fi

# The plugMain fuzzer (clang, ASan + UBSan), a bounded run from the seeds.
FUZZ_SECONDS="${QOR_FUZZ_SECONDS:-120}"
if [ "$FUZZ_SECONDS" != "0" ]; then
  step "fuzz (${FUZZ_SECONDS} s)" bash scripts/fuzz.sh "$FUZZ_SECONDS"
else
  skip "fuzz"
fi

# Windows: cross-build the DLLs and the host CLI, check the DLLs, run them under Wine.
if step "windows configure" cmake -S . -B "$WIN_BUILD" -G Ninja \
     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF; then
  if step "windows build" cmake --build "$WIN_BUILD" -j "$JOBS" --target "${WIN_TARGETS[@]}"; then
    step "check DLLs" bash scripts/check_dll.sh "$WIN_BUILD/QorScrambloid.dll" "$WIN_BUILD/QorEchotrail.dll" \
      "$WIN_BUILD/QorPassThrough.dll"
    step "wine smoke" bash scripts/wine_smoke.sh --build "$WIN_BUILD"
  else
    skip "check DLLs"; skip "wine smoke"
  fi
else
  skip "windows build"; skip "check DLLs"; skip "wine smoke"
fi

finish
