#!/usr/bin/env bash
# Builds and runs the frame benchmarks: whole-frame cost of the effect and of
# the framework next to the plain-copy baseline at 640x360, 1280x720 and
# 1920x1080, on the headless GL context (a few minutes on llvmpipe).
#
#   scripts/bench.sh [Google Benchmark options, e.g. --benchmark_filter=640x360]
#
# Environment (optional): QOR_BENCH_BUILD_DIR (default: build-bench),
# QOR_JOBS (default: 2).
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
BUILD="${QOR_BENCH_BUILD_DIR:-build-bench}"
JOBS="${QOR_JOBS:-2}"

bash scripts/setup.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target qor_frame_bench

# Real OpenGL 4.1 core, headless (Mesa llvmpipe through EGL).
export MESA_GL_VERSION_OVERRIDE=4.1
exec "$BUILD/bench/qor_frame_bench" "$@"
