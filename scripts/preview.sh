#!/usr/bin/env bash
# Opens the live preview: installs what it needs (the "preview" package set),
# builds only the effect's plugin and qor-preview, and starts it over the
# built-in clip with the effect's shader file watched (when the plugin exports
# the live-reload entry), so that saving it recompiles it live.
#
#   scripts/preview.sh [EFFECT] [qor-preview options]    (e.g. --input clip.mp4)
#
# EFFECT is the name of a folder of effects/ (default: scrambloid); its plugin
# is the library Qor<Effect> (scrambloid -> QorScrambloid) and its shader
# effects/EFFECT/EFFECT.glsl.
#
# Needs a desktop session (DISPLAY) with OpenGL 4.1. Environment (optional):
# QOR_BUILD_DIR (default: build), QOR_JOBS (default: 2).
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/preview.sh [EFFECT] [preview options...]

Installs what the preview needs (the "preview" package set), builds only the
effect's plugin and qor-preview, and opens the preview over the built-in clip
with effects/EFFECT/EFFECT.glsl watched: every save recompiles it live.

EFFECT   a folder of effects/ (default: scrambloid); its plugin is Qor<Effect>
options  passed to qor-preview: --input FILE|DIR, --size WxH, --fps N,
         --set NAME=VALUE (repeatable), --pass-times, --window WxH, --paused
         (build/qor-preview --help lists them all)

Needs a desktop session (DISPLAY) with OpenGL 4.1.
Environment: QOR_BUILD_DIR (default: build), QOR_JOBS (default: 2).
USAGE
}
for arg in "$@"; do
  case "$arg" in -h | --help) usage; exit 0 ;; esac
done

. "$(dirname "$0")/effect_command.sh"
effect_start preview "$@"
set -- "${EFFECT_ARGS[@]}"

# Without GLFW or Dear ImGui the tree has no qor-preview target.
if ! effect_build preview "$TARGET" qor-preview; then
  echo "preview: building $TARGET and qor-preview failed (qor-preview needs libglfw3-dev and libimgui-dev)" >&2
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
