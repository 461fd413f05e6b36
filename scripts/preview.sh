#!/usr/bin/env bash
# Opens the live preview: installs what is missing, builds the plugin and
# qor-preview, and starts it over the built-in clip with the effect's shader
# file watched, so that saving effects/scrambloid/scrambloid.glsl recompiles it live.
#
#   scripts/preview.sh [qor-preview options]    (e.g. --input clip.mp4)
#
# Needs a desktop session (DISPLAY) with OpenGL 4.1. Environment (optional):
# QOR_BUILD_DIR (default: build), QOR_JOBS (default: 2).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
BUILD="${QOR_BUILD_DIR:-build}"
JOBS="${QOR_JOBS:-2}"

bash scripts/setup.sh
cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target QorScrambloid qor-preview
if [ ! -x "$BUILD/qor-preview" ]; then
  echo "preview: $BUILD/qor-preview was not built (see the CMake warning above)" >&2
  exit 1
fi
exec "$BUILD/qor-preview" --effect-source effects/scrambloid/scrambloid.glsl "$@"
