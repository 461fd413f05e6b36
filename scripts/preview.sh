#!/usr/bin/env bash
# usage: scripts/preview.sh [EFFECT] [preview options...]
#
# Opens the live preview: installs what it needs (the "preview" package
# set), builds only the effect's plugin and qor-preview, and opens the
# preview over the built-in clip with the effect's shader file
# (effects/EFFECT/EFFECT.glsl) watched when the plugin exports the
# live-reload entry: every save recompiles it live.
#
# EFFECT   a folder of effects/ (default: scrambloid); its plugin is
#          Qor<Effect> (scrambloid -> QorScrambloid)
# options  passed to qor-preview: --input FILE|DIR, --size WxH, --fps N,
#          --set NAME=VALUE (repeatable), --pass-times, --window WxH, --paused
#          (build/qor-preview --help lists them all)
#
# Needs a desktop session (DISPLAY) with OpenGL 4.1. Environment (optional):
# QOR_BUILD_DIR (default: build), QOR_JOBS (default: 2).
set -euo pipefail

for arg in "$@"; do
  case "$arg" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
done

. "$(dirname "$0")/effect_command.sh"
effect_start preview "$@"
set -- "${EFFECT_ARGS[@]}"

# Without GLFW or Dear ImGui the tree has no qor-preview target.
if ! effect_build preview qor-preview; then
  echo "preview: building ${TARGET:-the plugin} and qor-preview failed (qor-preview needs libglfw3-dev and libimgui-dev)" >&2
  exit 1
fi
PLUGIN="$(effect_built "$TARGET.so")"
# Live reload needs the plugin's development entry, which not every plugin
# module exports; without it the preview runs without watching the file.
if nm -D --defined-only "$PLUGIN" 2>/dev/null | grep -qw QorDevSetEffectText; then
  set -- --effect-source "$SHADER" "$@"
else
  echo "preview: $TARGET has no live-reload entry: $SHADER is not watched" >&2
fi
exec "$BUILD/qor-preview" --plugin "$PLUGIN" "$@"
