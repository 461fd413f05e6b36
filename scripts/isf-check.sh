#!/usr/bin/env bash
# Checks a folder of ISF files: one line per .fs (imported with its
# parameter and pass counts, or why not), each imported file rendered a few
# frames at a small size, straight and through the framework, and checked
# for valid premultiplied output, no GL error and no frame over the time
# budget. Exit status 0 when every file passed (but those named with
# --allow-fail).
#
#   scripts/isf-check.sh [--size WxH] [--frames N] [--budget MS] [--glslang PATH] [--allow-fail NAME]... [--quiet] DIR
#
# --glslang PATH also runs that glslangValidator over every composed text.
#
# Builds qor-isf-check in the build tree first (QOR_BUILD_DIR, default build).
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${QOR_BUILD_DIR:-$ROOT/build}"
if [ $# -eq 0 ]; then
  echo "usage: scripts/isf-check.sh [--size WxH] [--frames N] [--budget MS] [--glslang PATH] [--allow-fail NAME]... [--quiet] DIR" >&2
  exit 2
fi
if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
fi
cmake --build "$BUILD" -j "${QOR_JOBS:-2}" --target qor-isf-check >/dev/null
export MESA_GL_VERSION_OVERRIDE=4.1
exec "$BUILD/qor-isf-check" "$@"
