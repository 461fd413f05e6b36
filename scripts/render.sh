#!/usr/bin/env bash
# The project's main command: installs what rendering needs (the "render"
# package set), builds only the effect's plugin, ffglhost and qor-render, and
# renders the effect headless into out/.
#
#   scripts/render.sh [EFFECT] [renderer options...]
#
# EFFECT is the name of a folder of effects/ (default: scrambloid); its plugin
# is the library Qor<Effect> (scrambloid -> QorScrambloid). The options go to
# qor-render, e.g. --set Palette=Red. Without options the Scrambloid renders
# its demo look (see below), any other effect its own defaults.
#
# Environment (optional): QOR_BUILD_DIR (default: build), QOR_JOBS (default: 2).
# A later scripts/test.sh reuses the same build tree and adds the rest.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/render.sh [EFFECT] [renderer options...]

Installs what rendering needs (the "render" package set), builds only the
effect's plugin, ffglhost and qor-render, lists the plugin's parameters and
renders the effect over the built-in clip into out/: <name>.mp4 and
<name>_contact_sheet.png, named after the plugin (scrambloid.mp4 and
scrambloid_contact_sheet.png for the default effect).

EFFECT   a folder of effects/ (default: scrambloid); its plugin is Qor<Effect>
options  passed to qor-render: --input FILE|DIR, --size WxH, --fps N,
         --frames N, --set NAME=VALUE (repeatable), --sheet-param NAME
         (build/qor-render --help lists them all)

Environment: QOR_BUILD_DIR (default: build), QOR_JOBS (default: 2).
USAGE
}
for arg in "$@"; do
  case "$arg" in -h | --help) usage; exit 0 ;; esac
done

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
BUILD="${QOR_BUILD_DIR:-build}"
JOBS="${QOR_JOBS:-2}"
OUT="out"

EFFECT=scrambloid
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
  EFFECT="$1"
  shift
fi
. scripts/effect_name.sh
effect_resolve render "$EFFECT"

# Real OpenGL 4.1 core, headless (Mesa llvmpipe through EGL).
export MESA_GL_VERSION_OVERRIDE=4.1

T0=$SECONDS
bash scripts/setup.sh render
T_PACKAGES=$((SECONDS - T0))

T0=$SECONDS
cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "$TARGET" ffglhost qor-render
T_BUILD=$((SECONDS - T0))
mkdir -p "$OUT"

# Finds a file built in the Linux tree, wherever CMake placed it.
built() {
  local path
  path="$(find "$BUILD" -name "$1" -type f -print -quit)"
  [ -n "$path" ] || { echo "render: $1 not found in $BUILD" >&2; return 1; }
  echo "$path"
}
PLUGIN="$(built "$TARGET.so")"
FFGLHOST="$(built ffglhost)"
RENDERER="$(built qor-render)"

# Lists the plugin's parameters as a host shows them, then renders the
# built-in default clip into a video and a contact sheet, both named after
# the plugin. Arguments are
# passed to the renderer (for example --set Palette=Red --set Code=0.6).
# Without arguments the Scrambloid's glitch is kept on the figure ("Scope"
# "Person") with some hex code, so the demo shows it riding the moving subject.
render() {
  "$FFGLHOST" info "$PLUGIN" && "$RENDERER" --plugin "$PLUGIN" --out "$OUT" "$@"
}

if [ $# -eq 0 ] && [ "$EFFECT" = scrambloid ]; then
  set -- --set Scope=Person --set Code=0.6
fi
T0=$SECONDS
render "$@"
T_RENDER=$((SECONDS - T0))
echo "render: output in $ROOT/$OUT/"
ls -l "$OUT"
echo "render: times: packages ${T_PACKAGES} s, build ${T_BUILD} s, render ${T_RENDER} s"
