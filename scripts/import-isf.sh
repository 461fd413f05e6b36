#!/usr/bin/env bash
# Makes an effect folder from a published ISF file, unchanged:
#
#   scripts/import-isf.sh FILE.fs [NAME]
#
# copies FILE.fs byte for byte to effects/NAME/NAME.fs, with the .vs of the
# same base name and every image its IMPORTED names, then checks the folder
# (header, ID, imported images) and renders it a few frames small
# (scripts/isf-check.sh). NAME defaults to the file's name in lower case
# with other characters than letters and digits as '_'. Add a sidecar
# effects/NAME/NAME.json to choose the plugin's name, ID and framework
# settings (docs/isf.md). An existing folder is never overwritten.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/import-isf.sh FILE.fs [NAME]" >&2
  exit 2
fi
SRC="$1"
[ -f "$SRC" ] && [[ $SRC == *.fs ]] || { echo "import-isf: $SRC is not an .fs file" >&2; exit 2; }
if [ $# -eq 2 ]; then
  NAME="$2"
else
  NAME="$(basename "$SRC" .fs | tr 'A-Z' 'a-z' | sed -e 's/[^a-z0-9]\{1,\}/_/g' -e 's/^_//' -e 's/_$//')"
  [[ $NAME =~ ^[a-z] ]] || NAME="isf_$NAME"
fi
if ! [[ $NAME =~ ^[a-z][a-z0-9_]*$ ]]; then
  echo "import-isf: '$NAME' is not an effect name (lower-case letters, digits and _, starting with a letter)" >&2
  exit 2
fi
DIR="effects/$NAME"
[ ! -e "$DIR" ] || { echo "import-isf: $DIR exists already" >&2; exit 1; }

SRC_DIR="$(dirname "$SRC")"
BASE="$(basename "$SRC" .fs)"
mkdir -p "$DIR"
cp "$SRC" "$DIR/$NAME.fs"
[ ! -f "$SRC_DIR/$BASE.vs" ] || cp "$SRC_DIR/$BASE.vs" "$DIR/$NAME.vs"
# The images the header imports, by the paths it gives (relative to the file).
sed -n '1,/\*\//p' "$SRC" | grep -o '"PATH"[[:space:]]*:[[:space:]]*"[^"]*"' | sed 's/.*"\([^"]*\)"$/\1/' |
  while IFS= read -r image; do
    [ -f "$SRC_DIR/$image" ] || { echo "import-isf: the imported image $image is not beside $SRC" >&2; exit 1; }
    mkdir -p "$DIR/$(dirname "$image")"
    cp "$SRC_DIR/$image" "$DIR/$image"
  done

BUILD="${QOR_BUILD_DIR:-build}"
[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j "${QOR_JOBS:-2}" --target qor-effect-check >/dev/null
if ! "$BUILD/qor-effect-check" effects/*/*.glsl effects/*/*.fs; then
  echo "import-isf: $DIR does not pass the header check (the folder is kept for you to fix or delete)" >&2
  exit 1
fi
bash scripts/isf-check.sh "$DIR"
echo "import-isf: made $DIR"
echo "  render:  scripts/render.sh $NAME"
echo "  preview: scripts/preview.sh $NAME"
