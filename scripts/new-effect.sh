#!/usr/bin/env bash
# Makes a new effect folder effects/NAME/ holding NAME.glsl, a small
# working effect (it tints the subject) whose header carries a fresh plugin
# ID that no other effect folder uses. The next build makes its library
# Qor<Name> (.so here, .dll in the Windows build); render or preview it at
# once:
#
#   scripts/new-effect.sh neon_tag
#   scripts/render.sh neon_tag
#   scripts/preview.sh neon_tag
#
# NAME: lowercase letters, digits and '_', starting with a letter; the
# plugin name hosts show is "Qor " + the words of NAME capitalised (at most
# 16 bytes).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

usage() {
  cat <<'USAGE'
usage: scripts/new-effect.sh NAME

Makes effects/NAME/NAME.glsl: a small working effect (it tints the subject)
with a plugin ID no other effect folder uses, ready for
scripts/render.sh NAME and scripts/preview.sh NAME.

NAME  lowercase letters, digits and '_', starting with a letter (e.g.
      neon_tag); the plugin hosts show is "Qor " and NAME's words
      capitalised ("Qor Neon Tag"), at most 16 bytes.
USAGE
}
for arg in "$@"; do
  case "$arg" in -h | --help) usage; exit 0 ;; esac
done
[ $# -eq 1 ] || { usage >&2; exit 2; }
NAME="$1"
# A plain word before it goes into any path.
if ! [[ "$NAME" =~ ^[a-z][a-z0-9_]{0,31}$ ]] || [[ "$NAME" == *__* ]] || [[ "$NAME" == *_ ]]; then
  echo "new-effect: '$NAME' is not a plain effect name" >&2
  usage >&2
  exit 2
fi
DIR="effects/$NAME"
if [ -e "$DIR" ]; then
  echo "new-effect: $DIR exists already" >&2
  exit 1
fi

# "neon_tag" -> "NeonTag" (the library) and "Neon Tag" (the shown name).
CAMEL=""
WORDS=""
IFS=_ read -r -a parts <<<"$NAME"
for w in "${parts[@]}"; do
  CAMEL+="${w^}"
  WORDS+="${WORDS:+ }${w^}"
done
PLUGIN_NAME="Qor $WORDS"
if [ "${#PLUGIN_NAME}" -gt 16 ]; then
  echo "new-effect: the plugin name \"$PLUGIN_NAME\" is longer than the 16 bytes hosts show; choose a shorter NAME" >&2
  exit 1
fi
for other in effects/*/; do
  other="$(basename "$other")"
  if [ "${other//_/}" = "${NAME//_/}" ]; then
    echo "new-effect: effects/$other would make the same library Qor$CAMEL" >&2
    exit 1
  fi
done

# Every ID in use: the "ID" of each effect header and ISF sidecar, shipped and
# test fixtures.
taken="$(cat effects/*/*.glsl tests/fixtures/effects/*/*.glsl effects/*/*.json tests/fixtures/effects/*/*.json 2>/dev/null \
  | grep -o '"ID"[[:space:]]*:[[:space:]]*"[^"]*"' | sed 's/.*"\([^"]*\)"$/\1/' || true)"
ID=""
chars=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789
for _ in $(seq 1 200); do
  candidate="Q${chars:RANDOM%36:1}${chars:RANDOM%36:1}${chars:RANDOM%36:1}"
  if ! grep -qxF -- "$candidate" <<<"$taken"; then
    ID="$candidate"
    break
  fi
done
[ -n "$ID" ] || { echo "new-effect: found no free ID" >&2; exit 1; }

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
