#!/usr/bin/env bash
# Builds and runs the plugMain fuzzer (libFuzzer, clang-14, AddressSanitizer
# and UndefinedBehaviorSanitizer) in a real OpenGL context (Mesa llvmpipe,
# EGL surfaceless). Linux only.
#
#   scripts/fuzz.sh              # a bounded run of 120 s from the seed corpus
#   scripts/fuzz.sh 3600         # run for an hour
#   scripts/fuzz.sh 0            # run until stopped (Ctrl-C) or a finding
#   scripts/fuzz.sh 60 -jobs=2   # extra arguments go to libFuzzer
#
# First every effect's fuzzer (plugmain_fuzz_<name>, one per effect folder)
# runs each seed once; then the Scrambloid's runs for the given time; then
# isf_header_fuzz (the ISF header reader, sidecar and size expressions, no
# GL) for QOR_ISF_FUZZ_SECONDS, seeded from the ISF collection's headers.
#
# Environment (all optional):
#   QOR_FUZZ_BUILD_DIR  build tree      (default: build-fuzz)
#   QOR_JOBS            compile jobs    (default: 2)
#   QOR_ISF_FUZZ_SECONDS  time of the ISF header fuzzer (default: 30; 0 skips it)
#   QOR_ISF_COLLECTION  ISF files its seeds come from (default: ../shared/isf-collection)
#
# The checked-in seeds (fuzz/corpus) are only read; the run's corpus grows
# in <build>/corpus. A finding stops the run with a non-zero exit and leaves
# the input as <build>/artifacts/crash-* (or leak-*, timeout-*); replay it
# with: <build>/fuzz/plugmain_fuzz <build>/artifacts/crash-...
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -uo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
BUILD="${QOR_FUZZ_BUILD_DIR:-build-fuzz}"
JOBS="${QOR_JOBS:-2}"
SECONDS_TO_RUN="${1:-120}"
shift || true

export MESA_GL_VERSION_OVERRIDE=4.1
# LeakSanitizer on; the GL driver keeps caches of its own for the life of
# the process, which are not ours to free.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/fuzz/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DQOR_BUILD_FUZZ=ON -DQOR_BUILD_TESTS=OFF \
  -DQOR_BUILD_BENCH=OFF >/dev/null || exit 1
cmake --build "$BUILD" -j "$JOBS" --target plugmain_fuzz_all || exit 1

mkdir -p "$BUILD/corpus" "$BUILD/artifacts"
# Every effect library the build makes (one fuzzer each) runs the seeds once.
for fuzzer in "$BUILD"/fuzz/plugmain_fuzz_*; do
  [ -x "$fuzzer" ] || continue
  echo "fuzz: seeds on $(basename "$fuzzer")"
  "$fuzzer" -runs=0 -timeout=60 -rss_limit_mb=4096 -artifact_prefix="$BUILD/artifacts/" fuzz/corpus || exit 1
done
echo "fuzz: ${SECONDS_TO_RUN} s from fuzz/corpus ($(ls fuzz/corpus | wc -l) seeds) and $BUILD/corpus"
"$BUILD/fuzz/plugmain_fuzz" -max_total_time="$SECONDS_TO_RUN" -timeout=60 -rss_limit_mb=4096 -max_len=2048 \
  -artifact_prefix="$BUILD/artifacts/" -print_final_stats=1 "$@" "$BUILD/corpus" fuzz/corpus || exit 1

ISF_SECONDS="${QOR_ISF_FUZZ_SECONDS:-30}"
[ "$ISF_SECONDS" = "0" ] && exit 0
mkdir -p "$BUILD/isf-corpus" "$BUILD/isf-seeds"
python3 fuzz/make_isf_seeds.py "$BUILD/isf-seeds" "${QOR_ISF_COLLECTION:-../shared/isf-collection}" || exit 1
echo "fuzz: ${ISF_SECONDS} s of isf_header_fuzz"
"$BUILD/fuzz/isf_header_fuzz" -max_total_time="$ISF_SECONDS" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$BUILD/artifacts/" -print_final_stats=1 "$BUILD/isf-corpus" "$BUILD/isf-seeds"
