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
    -h|--help) sed -n '2,27p' "$0"; exit 0 ;;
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
if [ -n "$GIVEN" ] && ! [[ $GIVEN =~ ^[a-z][a-z0-9_]*$ ]]; then
  echo "import-isf: '$GIVEN' is not an effect name (lower-case letters, digits and _, starting with a letter)" >&2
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

# The effects a new one must differ from: every effect of the effects folder
# (and, for the repository's own, the test fixtures built beside them).
others() {
  local f
  for f in "$EFFECTS"/*/*.glsl "$EFFECTS"/*/*.fs; do
    [ -f "$f" ] && [ "$(basename "$(dirname "$f")")" = "$(basename "$f" | sed 's/\.[a-z]*$//')" ] && echo "$f"
  done
  if [ "$EFFECTS" = effects ]; then
    ls tests/fixtures/effects/*/*.glsl tests/fixtures/effects/*/*.fs 2>/dev/null
  fi
}

STAGE="$(mktemp -d "$EFFECTS/.import.XXXXXX")"
trap 'rm -rf "$STAGE"' EXIT
made=0 skipped=0 failed=0
fail() { echo "failed  $1: $2"; failed=$((failed + 1)); rm -rf "${STAGE:?}/$NAME"; }

# import FILE: one line for FILE.
import() {
  local fs="$1" base dir src_real image target real id name taken_ids taken_names new_id new_name k note="" out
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
  src_real="$(realpath "$(dirname "$fs")")"
  [ ! -f "$(dirname "$fs")/$base.vs" ] || cp "$(dirname "$fs")/$base.vs" "$dir/$NAME.vs"

  # The images its header imports, from inside its own folder only.
  if ! out="$("$CHECK" --imports "$fs" 2>&1)"; then
    fail "$fs" "$out"
    return
  fi
  while IFS= read -r image; do
    [ -n "$image" ] || continue
    if [[ $image == /* ]] || [[ /$image/ == */../* ]]; then
      fail "$fs" "the imported image '$image' is not inside the file's folder (absolute paths and .. are refused)"
      return
    fi
    target="$(dirname "$fs")/$image"
    if [ ! -f "$target" ]; then
      fail "$fs" "the imported image '$image' is not beside the file"
      return
    fi
    real="$(realpath "$target")"
    if [[ $real != "$src_real"/* ]]; then
      fail "$fs" "the imported image '$image' leads out of the file's folder (to $real)"
      return
    fi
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
  mapfile -t TAKEN < <(others | xargs -r -d '\n' "$CHECK" --names)
  taken_ids="$(printf '%s\n' "${TAKEN[@]}" | cut -f1)"
  taken_names="$(printf '%s\n' "${TAKEN[@]}" | cut -f2)"
  new_id="$id" new_name="$name"
  k=2
  while grep -qxF -- "$new_name" <<<"$taken_names"; do
    new_name="$(printf '%s' "${name:0:$((16 - ${#k} - 1))}" | sed 's/ *$//') $k"
    k=$((k + 1))
  done
  k=0
  while grep -qxF -- "$new_id" <<<"$taken_ids"; do
    # The next of the 'I' + three base-36 characters.
    k=$((k + 1))
    new_id="I$(next_id "${id:1}" "$k")"
  done
  if [ "$new_id" != "$id" ] || [ "$new_name" != "$name" ]; then
    printf '{\n  "QORFX": {"NAME": "%s", "ID": "%s"}\n}\n' "$(sed 's/["\\]/\\&/g' <<<"$new_name")" "$new_id" >"$dir/$NAME.json"
    [ "$new_name" = "$name" ] || note=" (\"$name\" is taken)"
    [ "$new_id" = "$id" ] || note="$note (ID $id is taken: $new_id)"
  fi

  # The build's own header check, then a few frames.
  if ! out="$(others | xargs -r -d '\n' "$CHECK" "$dir/$NAME.fs" --others 2>&1)"; then
    fail "$fs" "${out//"$dir/$NAME.fs"/$fs}"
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

# next_id DIGITS K: the base-36 number DIGITS plus K, three digits, wrapping.
next_id() {
  local d="0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" n=0 i c out=""
  for ((i = 0; i < 3; i++)); do
    c="${1:i:1}"
    n=$((n * 36 + $(expr index "$d" "$c") - 1))
  done
  n=$(((n + $2) % 46656))
  for ((i = 0; i < 3; i++)); do
    out="${d:n % 36:1}$out"
    n=$((n / 36))
  done
  echo "$out"
}

for fs in "${FILES[@]}"; do import "$fs"; done
echo "import-isf: ${#FILES[@]} file(s): $made made, $skipped skipped, $failed failed"
if [ $made -gt 0 ] && [ "$EFFECTS" = effects ]; then
  echo "  render:  scripts/render.sh NAME     preview: scripts/preview.sh NAME"
fi
[ $failed -eq 0 ]
