#!/usr/bin/env bash
# Makes effect folders from published ISF files, unchanged:
#
#   scripts/import-isf.sh [--no-render] FILE.fs|DIR [NAME]
#
# For each .fs (FILE.fs, or every .fs of DIR, whatever its kind: filter,
# generator or transition), copies it byte for byte to effects/NAME/NAME.fs,
# with the .vs of the same base name and every image its IMPORTED names,
# checks the folder (header, images, a name and ID no other effect holds)
# and renders it a few frames small (qor-isf-check), unless --no-render.
# NAME (a single file only) defaults to the file's name in lower case with
# other characters than letters and digits as '_' ("Bad TV.fs" -> bad_tv).
# Every name and ID is qor-effect-check's answer (its naming rules).
#
# Prints one line per file: "made" with the plugin's name, "skipped" (the
# folder exists already: an existing folder is never overwritten) or
# "failed" with why; then a summary. The exit status is 1 when a file
# failed (a failed file leaves nothing behind: each folder is made aside
# and moved into place once checked), 2 for a bad command line, else 0.
#
# Images are taken only from inside the file's own folder: an absolute
# path, a ".." or a link leading out of it refuses the file.
#
# The plugin is named after the folder (docs/isf.md, "Names"); when another
# effect holds that name or ID already, the importer picks a free one,
# writes it into the folder's sidecar NAME.json and says so.
#
# Environment (optional): QOR_EFFECTS_DIR (default effects), QOR_BUILD_DIR
# (default build), QOR_JOBS (default 2).
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
usage() { echo "usage: scripts/import-isf.sh [--no-render] FILE.fs|DIR [NAME]"; }
RENDER=1
ARGS=()
for a in "$@"; do
  case "$a" in
    -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    --no-render) RENDER=0 ;;
    -*) usage >&2; exit 2 ;;
    *) ARGS+=("$a") ;;
  esac
done
if [ ${#ARGS[@]} -lt 1 ] || [ ${#ARGS[@]} -gt 2 ]; then usage >&2; exit 2; fi
SRC="${ARGS[0]}"
GIVEN="${ARGS[1]:-}"
EFFECTS="${QOR_EFFECTS_DIR:-effects}"
BUILD="${QOR_BUILD_DIR:-build}"

FILES=()
if [ -d "$SRC" ]; then
  [ -z "$GIVEN" ] || { echo "import-isf: NAME is for a single file, not a folder" >&2; exit 2; }
  while IFS= read -r -d '' f; do FILES+=("$f"); done < <(find "$SRC" -maxdepth 1 -type f -name '*.fs' -print0 | sort -z)
  [ ${#FILES[@]} -gt 0 ] || { echo "import-isf: no .fs file in $SRC" >&2; exit 2; }
elif [ -f "$SRC" ] && [[ $SRC == *.fs ]]; then
  FILES=("$SRC")
else
  echo "import-isf: $SRC is neither an .fs file nor a folder" >&2
  exit 2
fi
mkdir -p "$EFFECTS"

# The checkers, built once.
if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S . -B "$BUILD" -G Ninja >/dev/null || { echo "import-isf: configuring $BUILD failed" >&2; exit 1; }
fi
TOOLS=(qor-effect-check)
[ $RENDER = 0 ] || TOOLS+=(qor-isf-check)
if ! LOG="$(cmake --build "$BUILD" -j "${QOR_JOBS:-2}" --target "${TOOLS[@]}" 2>&1)"; then
  echo "$LOG" >&2
  echo "import-isf: building the checkers in $BUILD failed" >&2
  exit 1
fi
CHECK="$BUILD/qor-effect-check"
export MESA_GL_VERSION_OVERRIDE=4.1
if [ -n "$GIVEN" ] && ! why="$("$CHECK" --check-folder "$GIVEN" 2>&1)"; then
  echo "import-isf: $why" >&2
  exit 2
fi

# The effects a new one must differ from: every effect of the effects folder
# (and, for the repository's own, the test fixtures built beside them).
others() {
  "$CHECK" --effects "$EFFECTS"
  [ "$EFFECTS" != effects ] || "$CHECK" --effects tests/fixtures/effects
}

STAGE="$(mktemp -d "$EFFECTS/.import.XXXXXX")"
trap 'rm -rf "$STAGE"' EXIT
made=0 skipped=0 failed=0
fail() { echo "failed  $1: $2"; failed=$((failed + 1)); rm -rf "${STAGE:?}/$NAME"; }

# import FILE: one line for FILE.
import() {
  local fs="$1" base dir image real id name new_id new_name note="" out
  base="$(basename "$fs" .fs)"
  if [ -n "$GIVEN" ]; then
    NAME="$GIVEN"
  else
    NAME="$("$CHECK" --folder-name "$fs")"
  fi
  if [ -e "$EFFECTS/$NAME" ]; then
    echo "skipped $fs: $EFFECTS/$NAME exists already"
    skipped=$((skipped + 1))
    return
  fi
  dir="$STAGE/$NAME"
  mkdir -p "$dir"
  cp "$fs" "$dir/$NAME.fs"
  [ ! -f "$(dirname "$fs")/$base.vs" ] || cp "$(dirname "$fs")/$base.vs" "$dir/$NAME.vs"

  # The images its header imports, each checked where it lies (inside the
  # file's own folder, also through links) before it is copied.
  if ! out="$("$CHECK" --images "$fs" 2>&1)"; then
    fail "$fs" "$out"
    return
  fi
  while IFS=$'\t' read -r image real; do
    [ -n "$image" ] || continue
    mkdir -p "$dir/$(dirname "$image")"
    cp "$real" "$dir/$image"
  done <<<"$out"

  # Its name and ID, unless another effect holds them.
  if ! out="$("$CHECK" --names "$dir/$NAME.fs")" || [ -z "$out" ]; then
    out="$("$CHECK" "$dir/$NAME.fs" 2>&1)"
    fail "$fs" "${out//"$dir/$NAME.fs"/$fs}"
    return
  fi
  IFS=$'\t' read -r id name _ <<<"$out"
  mapfile -t OTHERS < <(others)
  if ! out="$("$CHECK" --free "$dir/$NAME.fs" --others "${OTHERS[@]}" 2>&1)"; then
    fail "$fs" "${out//"$dir/$NAME.fs"/$fs}"
    return
  fi
  IFS=$'\t' read -r new_id new_name <<<"$out"
  if [ "$new_id" != "$id" ] || [ "$new_name" != "$name" ]; then
    printf '{\n  "QORFX": {"NAME": "%s", "ID": "%s"}\n}\n' "$(sed 's/["\\]/\\&/g' <<<"$new_name")" "$new_id" >"$dir/$NAME.json"
    [ "$new_name" = "$name" ] || note=" (\"$name\" is taken)"
    [ "$new_id" = "$id" ] || note="$note (ID $id is taken: $new_id)"
  fi

  # The build's own header check, then a few frames.
  if ! out="$("$CHECK" --library "$("$CHECK" --library-of "$NAME")" "$dir/$NAME.fs" --others "${OTHERS[@]}" 2>&1)"; then
    out="${out//"$dir/$NAME.fs"/$fs}"
    fail "$fs" "${out//"$dir"/$EFFECTS/$NAME}"
    return
  fi
  if [ $RENDER = 1 ]; then
    out="$("$BUILD/qor-isf-check" --quiet "$dir" 2>&1)"
    if [ $? -ne 0 ] || grep -q '^FAIL' <<<"$out"; then
      fail "$fs" "$(grep -v '^isf-check: \|^$' <<<"${out//$STAGE\//}" | head -5)"
      return
    fi
  fi
  mv "$dir" "$EFFECTS/$NAME"
  echo "made    $EFFECTS/$NAME: \"$new_name\"$note"
  made=$((made + 1))
}

for fs in "${FILES[@]}"; do import "$fs"; done
echo "import-isf: ${#FILES[@]} file(s): $made made, $skipped skipped, $failed failed"
if [ $made -gt 0 ] && [ "$EFFECTS" = effects ]; then
  echo "  render:  scripts/render.sh NAME     preview: scripts/preview.sh NAME"
fi
[ $failed -eq 0 ]
