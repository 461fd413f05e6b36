#!/usr/bin/env bash
# usage: scripts/new-effect.sh NAME
#
# Makes effects/NAME/NAME.glsl: a small working effect (it tints the subject)
# whose header carries a plugin ID no other effect folder uses. The next
# build makes its library Qor<Name> (.so here, .dll in the Windows build);
# render or preview it at once:
#
#   scripts/new-effect.sh neon_tag
#   scripts/render.sh neon_tag
#   scripts/preview.sh neon_tag
#
# NAME  lowercase letters, digits and '_', starting with a letter (e.g.
#       neon_tag); the plugin name hosts show is "Qor " and NAME's words
#       capitalised ("Qor Neon Tag"), at most 16 bytes.
#
# The name, library and ID come from the effect checker's naming rules
# (qor-effect-check --new-effect): QOR_EFFECT_CHECK names a built one, else
# it is built in QOR_BUILD_DIR (default build; a tree not configured yet
# first gets the "render" package set, scripts/setup.sh).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

usage() { sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; }
for arg in "$@"; do
  case "$arg" in -h | --help) usage; exit 0 ;; esac
done
[ $# -eq 1 ] || { usage >&2; exit 2; }
NAME="$1"
DIR="effects/$NAME"

# The checker that answers for the naming rules.
CHECK="${QOR_EFFECT_CHECK:-}"
if [ -z "$CHECK" ]; then
  BUILD="${QOR_BUILD_DIR:-build}"
  if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
    bash scripts/setup.sh render
    cmake -S . -B "$BUILD" -G Ninja >/dev/null || { echo "new-effect: configuring $BUILD failed" >&2; exit 1; }
  fi
  if ! LOG="$(cmake --build "$BUILD" -j "${QOR_JOBS:-2}" --target qor-effect-check 2>&1)"; then
    echo "$LOG" >&2
    echo "new-effect: building qor-effect-check in $BUILD failed" >&2
    exit 1
  fi
  CHECK="$BUILD/qor-effect-check"
fi
if ! why="$("$CHECK" --check-folder "$NAME" 2>&1)"; then
  echo "new-effect: $why" >&2
  usage >&2
  exit 2
fi
if [ -e "$DIR" ]; then
  echo "new-effect: $DIR exists already" >&2
  exit 1
fi
# Its library, plugin name and a free ID, against every effect folder,
# shipped and test fixtures.
mapfile -t OTHERS < <("$CHECK" --effects effects tests/fixtures/effects)
if ! out="$("$CHECK" --new-effect "$NAME" --others "${OTHERS[@]}" 2>&1)"; then
  echo "new-effect: $out" >&2
  exit 1
fi
IFS=$'\t' read -r _ PLUGIN_NAME ID <<<"$out"

mkdir -p "$DIR"
cat >"$DIR/$NAME.glsl" <<GLSL
/*{
  "DESCRIPTION": "Tints the subject",
  "INPUTS": [
    {"NAME": "Amount", "TYPE": "float", "DEFAULT": 0.6, "MIN": 0.0, "MAX": 1.0},
    {"NAME": "Tint", "TYPE": "color", "DEFAULT": [1.0, 0.2, 0.6, 1.0]},
    {"NAME": "Mix", "TYPE": "float", "DEFAULT": 1.0, "MIN": 0.0, "MAX": 1.0}
  ],
  "QORFX": {
    "NAME": "$PLUGIN_NAME",
    "ID": "$ID",
    "SUBJECT": "Person Alpha"
  }
}*/
// $PLUGIN_NAME: the subject takes on the "Tint" colour, by "Amount"; the
// rest of the picture stays as it is.

void main() {
    vec4 src = srcPM(frameUV);        // the input at this pixel, premultiplied
    vec3 rgb = srcRGB(frameUV);       // the same as straight colour
    float subject = maskAt(frameUV);  // the mask: 1 on the subject, 0 around it
    // More of the framework, one line each (docs/effects.md):
    //   vec2 v = bodyVel(frameUV);     // body velocity: how the subject moves here
    //   vec4 last = stateAt(frameUV);  // state: what fxState returned last frame ("STATE" in the header)
    vec3 tinted = Tint.rgb * (0.25 + 0.75 * luma(rgb));
    vec3 look = mix(rgb, tinted, Amount * subject);
    vec4 colour = outPM(mix(rgb, look, Mix), src.a);
    fragColor = safePM(colour);
}
GLSL

echo "new-effect: made $DIR/$NAME.glsl ($PLUGIN_NAME, ID $ID)"
echo "  render:  scripts/render.sh $NAME           (out/${NAME}.mp4 and out/${NAME}_contact_sheet.png)"
echo "  preview: scripts/preview.sh $NAME          (recompiles $DIR/$NAME.glsl on every save)"
