#!/usr/bin/env bash
# The project's main command: installs what is missing, builds the Linux tree
# and renders the effect headless into out/.
#
#   scripts/render.sh
#
# Environment (optional): QOR_BUILD_DIR (default: build), QOR_JOBS (default: 2).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
BUILD="${QOR_BUILD_DIR:-build}"
JOBS="${QOR_JOBS:-2}"
PLUGIN="$BUILD/QorScrambloid.so"
OUT="out"

# Real OpenGL 4.1 core, headless (Mesa llvmpipe through EGL).
export MESA_GL_VERSION_OVERRIDE=4.1

bash scripts/setup.sh
cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j "$JOBS"
mkdir -p "$OUT"

# Runs a tool built in the Linux tree, wherever CMake placed it.
tool() {
  local name="$1" path; shift
  path="$(find "$BUILD" -name "$name" -type f -perm -u+x -print -quit)"
  [ -n "$path" ] || { echo "render: $name not found in $BUILD" >&2; return 1; }
  "$path" "$@"
}

# Lists the plugin's parameters as a host shows them, then renders the
# built-in default clip into a video and a contact sheet. Arguments are
# passed to the renderer (for example --set Palette=Red --set Code=0.6).
# Without arguments the glitch is kept on the figure ("Scope" "Person")
# with some hex code, so the demo shows it riding the moving subject.
render() {
  tool ffglhost info "$PLUGIN" && tool qor-render --plugin "$PLUGIN" --out "$OUT" "$@"
}

if [ $# -eq 0 ]; then
  set -- --set Scope=Person --set Code=0.6
fi
render "$@"
echo "render: output in $ROOT/$OUT/"
ls -l "$OUT"
