#!/usr/bin/env bash
# The project's test command: installs what is missing, then
#   1. builds the Linux tree and runs the test suite;
#   2. builds a second Linux tree with AddressSanitizer, LeakSanitizer and
#      UBSan and runs the suite again there (the lifecycle test with 1,000
#      initialise/release cycles), and a small ThreadSanitizer tree (clang)
#      with only the two-thread host test and the plugins it loads;
#   3. cross-builds the Windows DLLs, the reference host and every test
#      program, checks the DLLs' export and import tables, and runs the smoke
#      run and the whole test suite under Wine (one Xvfb display, one prefix),
#      loading the DLLs exactly as the Linux suite loads the .so files;
#   4. builds one release DLL twice, in two folders, and checks that the two
#      are byte-identical (scripts/repro-check.sh);
#   5. runs the documented user commands in a scratch clone
#      (scripts/user-paths.sh: new effect, render, ISF import, corpus
#      check, release and pack, at small sizes).
#
#   scripts/test.sh
#
# Environment (all optional):
#   QOR_BUILD_DIR       Linux build tree            (default: build)
#   QOR_ASAN_BUILD_DIR  sanitizer build tree        (default: build-asan)
#   QOR_TSAN_BUILD_DIR  ThreadSanitizer build tree  (default: build-tsan)
#   QOR_WIN_BUILD_DIR   Windows build tree          (default: build-win)
#   QOR_JOBS            parallel compile jobs       (default: 2)
#   QOR_CTEST_ARGS      extra arguments for every ctest run (e.g. "-R mask")
#   QOR_SKIP            steps to leave out, comma-separated: linux,isf,asan,tsan,fuzz,windows,repro,userpaths
#   QOR_ISF_COLLECTION  folder of ISF files the corpus check reads (default: ../shared/isf-collection)
#   QOR_ASAN_CYCLES     lifecycle cycles in the sanitizer run (default: 1000)
#   QOR_FUZZ_SECONDS    length of the bounded plugMain fuzz run (default: 120; 0 skips it)
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -uo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
BUILD="${QOR_BUILD_DIR:-build}"
ASAN_BUILD="${QOR_ASAN_BUILD_DIR:-build-asan}"
TSAN_BUILD="${QOR_TSAN_BUILD_DIR:-build-tsan}"
WIN_BUILD="${QOR_WIN_BUILD_DIR:-build-win}"
JOBS="${QOR_JOBS:-2}"
SKIP=",${QOR_SKIP:-},"

export MESA_GL_VERSION_OVERRIDE=4.1

START=$SECONDS
LINUX_BUILT=0
SUMMARY=()
NOTES=()
FAILURES=()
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
  [ ${#NOTES[@]} -eq 0 ] || printf '  %s\n' "${NOTES[@]}"
  # What failed, again at the end, where a log cut to its last lines still
  # shows it.
  [ ${#FAILURES[@]} -eq 0 ] || { echo "==> what failed"; printf '%s\n' "${FAILURES[@]}"; }
  if [ $FAILED -eq 0 ]; then echo "test.sh: PASSED"; else echo "test.sh: FAILED"; fi
  exit $FAILED
}

step "setup" bash scripts/setup.sh || finish

# ctest_run DIR [ARGS...]: the whole suite of one build tree.
ctest_run() {
  local dir="$1"; shift
  # shellcheck disable=SC2086
  ctest --test-dir "$dir" --output-on-failure --no-tests=error "$@" ${QOR_CTEST_ARGS:-} && return 0
  local rc=$?
  failed_cases "$dir"
  return $rc
}

# The failing GoogleTest cases of a tree's last ctest run, each with the first
# lines of its failure message, kept for the summary.
failed_cases() {
  local log="$1/Testing/Temporary/LastTest.log" lines
  [ -f "$log" ] || return 0
  lines="$(awk -v dir="$1" '
    /: Failure$/ { n = 6 }
    n > 0 { print "  " dir ": " substr($0, 1, 200); n-- }
    /^\[  FAILED  \] [A-Za-z]/ && !/listed below/ { print "  " dir ": " $0 }
    /Test timeout|\*\*\*Exception|Segmentation fault/ { print "  " dir ": " $0 }
  ' "$log" | head -n 60)"
  [ ! -f "$1/Testing/Temporary/LastTestsFailed.log" ] ||
    lines+=$'\n'"$(sed "s|^|  $1: ctest failed: |" "$1/Testing/Temporary/LastTestsFailed.log")"
  [ -z "$lines" ] || FAILURES+=("$lines")
}

# Programs of a sanitizer tree that ran again because the leak checker or
# the GL driver failed, not our code (tests/support/sanitized_exec.sh):
# named in the summary, so that it stays visible.
rerun_notes() {
  local line
  while IFS= read -r line; do NOTES+=("$1: $line"); done < <(
    grep -ho 'sanitized_exec: .*once more' "$2/Testing/Temporary/LastTest.log" 2>/dev/null)
}

# GoogleTest cases that passed in a tree's last ctest run.
passed_cases() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || { echo 0; return; }
  awk '/^\[  PASSED  \] [0-9]+ test/ { n += $4 } END { print n + 0 }' "$log"
}

# Linux: build everything, run the test suite. A tree that scripts/render.sh
# configured on the render packages alone is configured again here, now with
# the tests, the benchmarks and the preview (QOR_REQUIRE_ALL: none may be
# missing).
if [[ $SKIP == *,linux,* ]]; then
  skip "linux"
elif step "linux configure" cmake -S . -B "$BUILD" -G Ninja -DQOR_REQUIRE_ALL=ON -DQOR_BUILD_TESTS=ON -DQOR_BUILD_BENCH=ON; then
  if step "linux build" cmake --build "$BUILD" -j "$JOBS"; then
    LINUX_BUILT=1
    step "linux ctest" ctest_run "$BUILD" -j "$JOBS" --timeout 900 && NOTES+=("linux: $(passed_cases "$BUILD") test cases passed")
  else
    skip "linux ctest"
  fi
else
  skip "linux build"; skip "linux ctest"
fi

# The ISF corpus: every file of the collection beside the repository
# imported and rendered (scripts/isf-check.sh); every file must pass.
ISF_COLLECTION="${QOR_ISF_COLLECTION:-../shared/isf-collection}"
if [[ $SKIP == *,linux,* ]] || [[ $SKIP == *,isf,* ]]; then
  skip "isf corpus"
elif [ -d "$ISF_COLLECTION" ] && [ -x "$BUILD/qor-isf-check" ]; then
  step "isf corpus" env QOR_BUILD_DIR="$BUILD" bash scripts/isf-check.sh --quiet --frames 2 \
    --glslang "$(command -v glslangValidator || echo glslangValidator)" "$ISF_COLLECTION"
fi

# The plugMain fuzzer (clang, ASan + UBSan), a bounded run from the seeds.
FUZZ_SECONDS="${QOR_FUZZ_SECONDS:-120}"
if [[ $SKIP == *,fuzz,* ]] || [ "$FUZZ_SECONDS" = "0" ]; then
  skip "fuzz"
else
  step "fuzz (${FUZZ_SECONDS} s)" bash scripts/fuzz.sh "$FUZZ_SECONDS"
fi

# Sanitizers: the plugins, the host and the tests with ASan + LSan + UBSan.
if [[ $SKIP == *,asan,* ]]; then
  skip "sanitizers"
elif step "asan configure" cmake -S . -B "$ASAN_BUILD" -G Ninja -DQOR_REQUIRE_ALL=ON -DQOR_SANITIZE=ON -DQOR_BUILD_BENCH=OFF \
     -DQOR_LIFECYCLE_CYCLES="${QOR_ASAN_CYCLES:-1000}"; then
  if step "asan build" cmake --build "$ASAN_BUILD" -j "$JOBS"; then
    step "asan ctest" ctest_run "$ASAN_BUILD" -j "$JOBS" --timeout 1500 && NOTES+=("asan: $(passed_cases "$ASAN_BUILD") test cases passed, lifecycle cycles: ${QOR_ASAN_CYCLES:-1000}")
    rerun_notes asan "$ASAN_BUILD"
  else
    skip "asan ctest"
  fi
else
  skip "asan build"; skip "asan ctest"
fi

# ThreadSanitizer: two host threads, each with its own GL context, rendering
# instances of two plugins at once. Only that program and what it loads are
# built (clang-14); driver libraries' reports are suppressed by name.
if [[ $SKIP == *,tsan,* ]]; then
  skip "tsan"
elif step "tsan configure" env CC=clang-14 CXX=clang++-14 cmake -S . -B "$TSAN_BUILD" -G Ninja \
     -DQOR_SANITIZE_THREADS=ON -DQOR_BUILD_TESTS=ON -DQOR_BUILD_BENCH=OFF; then
  if step "tsan build" cmake --build "$TSAN_BUILD" -j "$JOBS" --target threads_test; then
    step "tsan test" ctest_run "$TSAN_BUILD" -R '^threads_test$' --timeout 900
    rerun_notes tsan "$TSAN_BUILD"
  else
    skip "tsan test"
  fi
else
  skip "tsan build"; skip "tsan test"
fi

# Windows: cross-build the DLLs, the host CLI and the test programs; check the
# DLLs; run the smoke run and the test suite under Wine in one prefix.
WINE_STARTED=0
win_suite() {
  if [ -s "$WIN_BUILD/windows-exclusions.txt" ]; then
    echo "Test cases left out under Windows:"
    sed 's/^/  /' "$WIN_BUILD/windows-exclusions.txt"
  fi
  ctest_run "$WIN_BUILD" --timeout 1200
}
# The effect header checker runs on this machine: the Linux tree's, built
# in this run from the same sources, saves the Windows tree its own native
# compile (empty: the Windows tree builds one).
WIN_CHECKER=""
[ "$LINUX_BUILT" = 0 ] || WIN_CHECKER="$(cd "$BUILD" && pwd)/qor-effect-check"
if [[ $SKIP == *,windows,* ]]; then
  skip "windows"
elif step "windows configure" cmake -S . -B "$WIN_BUILD" -G Ninja \
     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DQOR_BUILD_BENCH=OFF "-DQOR_EFFECT_CHECKER=$WIN_CHECKER"; then
  if step "windows build" cmake --build "$WIN_BUILD" -j "$JOBS"; then
    mapfile -t WIN_DLLS < <(find "$WIN_BUILD" -maxdepth 1 -name '*.dll' -type f | sort)
    step "check DLLs" bash scripts/check_dll.sh "${WIN_DLLS[@]}"
    # shellcheck source=wine_env.sh
    . scripts/wine_env.sh
    trap 'wine_env_stop' EXIT
    if step "wine prefix" wine_env_start; then
      step "wine smoke" bash scripts/wine_smoke.sh --build "$WIN_BUILD"
      if step "wine ctest" win_suite; then
        NOTES+=("wine: $(passed_cases "$WIN_BUILD") test cases passed")
      fi
      retries="$(wine_env_retries)"
      if [ -n "$retries" ]; then
        while IFS= read -r line; do NOTES+=("wine: retried once: $line"); done <<<"$retries"
      else
        NOTES+=("wine: no program needed a retry")
      fi
      wine_env_stop
    else
      skip "wine smoke"; skip "wine ctest"
    fi
    trap - EXIT
  else
    skip "check DLLs"; skip "wine smoke"; skip "wine ctest"
  fi
else
  skip "windows build"; skip "check DLLs"; skip "wine smoke"; skip "wine ctest"
fi

# Reproducibility: one release DLL built twice in two folders, compared.
if [[ $SKIP == *,repro,* ]]; then
  skip "repro"
else
  step "repro (one DLL twice)" bash scripts/repro-check.sh
fi

# The user's paths: every documented command, in a scratch clone of the
# committed state (scripts/user-paths.sh).
if [[ $SKIP == *,userpaths,* ]]; then
  skip "user paths"
else
  step "user paths" bash scripts/user-paths.sh
fi

finish
