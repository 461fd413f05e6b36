#!/usr/bin/env bash
# usage: scripts/render.sh [EFFECT] [renderer options...]
#
# The project's main command: installs what rendering needs (the "render"
# package set), builds only the effect's plugin, ffglhost and qor-render,
# lists the plugin's parameters and renders the effect headless over the
# built-in clip into out/ (or the folder of --out DIR): EFFECT.mp4 and
# EFFECT_contact_sheet.png, named after the effect's folder (scrambloid.mp4
# and scrambloid_contact_sheet.png for the default effect).
#
# EFFECT   a folder of effects/ (default: scrambloid); its plugin is
#          Qor<Effect> (scrambloid -> QorScrambloid)
# options  passed to qor-render: --input FILE|DIR, --size WxH, --fps N,
#          --frames N, --set NAME=VALUE (repeatable), --sheet-param NAME
#          (build/qor-render --help lists them all). Without options the
#          Scrambloid renders its demo look (Scope=Person, Code=0.6), any
#          other effect its own defaults.
#
# Environment (optional): QOR_BUILD_DIR (default: build), QOR_JOBS (default: 2).
# A later scripts/test.sh reuses the same build tree and adds the rest.
set -euo pipefail

for arg in "$@"; do
  case "$arg" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
done

. "$(dirname "$0")/effect_command.sh"
effect_start render "$@"
set -- "${EFFECT_ARGS[@]}"
# The output folder: out/, or the one --out names (the renderer takes the
# last --out given, so the user's wins over ours).
OUT="out"
for ((i = 1; i <= $#; i++)); do
  case "${!i}" in
    --out) j=$((i + 1)); [ $j -gt $# ] || OUT="${!j}" ;;
    --out=*) OUT="${!i#--out=}" ;;
  esac
done

# Real OpenGL 4.1 core, headless (Mesa llvmpipe through EGL).
export MESA_GL_VERSION_OVERRIDE=4.1

effect_build render ffglhost qor-render
mkdir -p "$OUT"
PLUGIN="$(effect_built "$TARGET.so")"
FFGLHOST="$(effect_built ffglhost)"
RENDERER="$(effect_built qor-render)"

# Lists the plugin's parameters as a host shows them, then renders the
# built-in default clip into a video and a contact sheet, both named after
# the plugin. Arguments are
# passed to the renderer (for example --set Palette=Red --set Code=0.6).
# Without arguments the Scrambloid's glitch is kept on the figure ("Scope"
# "Person") with some hex code, so the demo shows it riding the moving subject.
render() {
  "$FFGLHOST" info "$PLUGIN" && "$RENDERER" --plugin "$PLUGIN" --out "$OUT" --stem "$EFFECT" "$@"
}

if [ $# -eq 0 ] && [ "$EFFECT" = scrambloid ]; then
  set -- --set Scope=Person --set Code=0.6
fi
T0=$SECONDS
render "$@"
T_RENDER=$((SECONDS - T0))
echo "render: output in $(cd "$OUT" && pwd)/"
ls -l "$OUT"
echo "render: times: packages ${PACKAGE_SECONDS} s, build ${BUILD_SECONDS} s, render ${T_RENDER} s"
