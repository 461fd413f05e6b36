#!/usr/bin/env bash
# Makes an installable pack from a folder of ISF files, as the release is
# made, without touching effects/:
#
#   scripts/pack-isf.sh DIR [--name NAME]
#
#   dist/NAME-<version>-win64.zip             the Windows DLLs
#   dist/NAME-<version>-linux-x86_64.tar.gz   the Linux shared libraries
#   dist/NAME-<version>-not-taken.txt         the files left out, and why
#
# Every .fs of DIR is imported (scripts/import-isf.sh: names and IDs made
# unique, images only from inside DIR, a few frames rendered) into a
# scratch folder, build-pack/NAME/effects; the files that do not import are
# listed, the others built and packed by scripts/release.sh --name NAME:
# plugins, INSTALL.txt, LICENSE.txt, NOTICES.txt, sheets/ and SHA256SUMS.
# NAME defaults to DIR's own name. Build trees are the release's (reused:
# after the first pack only the new effects compile).
#
# Environment (optional): as scripts/release.sh (QOR_JOBS,
# QOR_RELEASE_LINUX_DIR, QOR_RELEASE_WIN_DIR, QOR_DIST_DIR), QOR_BUILD_DIR
# (the development tree whose checkers the import uses, default build),
# QOR_PACK_DIR (scratch folders, default build-pack).
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
usage() { echo "usage: scripts/pack-isf.sh DIR [--name NAME]"; }
SRC="" NAME=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    --name) [ $# -ge 2 ] || { usage >&2; exit 2; }; NAME="$2"; shift 2 ;;
    -*) usage >&2; exit 2 ;;
    *) [ -z "$SRC" ] || { usage >&2; exit 2; }; SRC="$1"; shift ;;
  esac
done
[ -n "$SRC" ] || { usage >&2; exit 2; }
[ -d "$SRC" ] || { echo "pack-isf: $SRC is not a folder" >&2; exit 2; }
SRC="$(cd "$SRC" && pwd)"
cd "$ROOT"
# The pack's name, by the effect checker of the development tree (the one
# the import builds and uses).
BUILD="${QOR_BUILD_DIR:-build}"
if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S . -B "$BUILD" -G Ninja >/dev/null || { echo "pack-isf: configuring $BUILD failed" >&2; exit 1; }
fi
if ! LOG="$(cmake --build "$BUILD" -j "${QOR_JOBS:-2}" --target qor-effect-check 2>&1)"; then
  echo "$LOG" >&2
  echo "pack-isf: building qor-effect-check in $BUILD failed" >&2
  exit 1
fi
if [ -n "$NAME" ]; then
  why="$("$BUILD/qor-effect-check" --pack-name "$NAME" 2>&1)" || { echo "pack-isf: $why" >&2; exit 2; }
else
  NAME="$("$BUILD/qor-effect-check" --pack-name-of "$SRC" 2>&1)" || { echo "pack-isf: $NAME" >&2; exit 2; }
fi
T0=$SECONDS
VERSION="$(tr -d ' \t\r\n' <VERSION)"
DIST="${QOR_DIST_DIR:-dist}"
SCRATCH="${QOR_PACK_DIR:-build-pack}/$NAME"
EFFECTS="$SCRATCH/effects"

# A fresh scratch folder: the pack holds exactly DIR's files.
rm -rf "$EFFECTS"
mkdir -p "$EFFECTS" "$DIST"
echo "pack-isf: importing $SRC into $EFFECTS"
QOR_EFFECTS_DIR="$EFFECTS" bash scripts/import-isf.sh "$SRC" | tee "$SCRATCH/import.txt"
status=${PIPESTATUS[0]}
[ "$status" -le 1 ] || exit "$status"
NOT_TAKEN="$DIST/$NAME-$VERSION-not-taken.txt"
grep -E '^(failed|skipped) ' "$SCRATCH/import.txt" | sed "s|$EFFECTS/||g" >"$NOT_TAKEN" || true
IMPORTED=$((SECONDS - T0))

mapfile -t NAMES < <(find "$EFFECTS" -mindepth 1 -maxdepth 1 -type d ! -name '.*' -printf '%f\n' | sort)
if [ ${#NAMES[@]} -eq 0 ]; then
  echo "pack-isf: no file of $SRC imported; see $NOT_TAKEN" >&2
  exit 1
fi
echo "pack-isf: building and packing ${#NAMES[@]} effect(s)"
if ! QOR_EFFECTS_DIR="$EFFECTS" bash scripts/release.sh --name "$NAME" "${NAMES[@]}"; then
  echo "pack-isf: the build or the packing failed (above)" >&2
  exit 1
fi
echo
echo "pack-isf: $NAME: ${#NAMES[@]} plugin(s) in $DIST/$NAME-$VERSION-win64.zip and $DIST/$NAME-$VERSION-linux-x86_64.tar.gz"
if [ -s "$NOT_TAKEN" ]; then
  echo "pack-isf: $(wc -l <"$NOT_TAKEN") file(s) not taken, listed in $NOT_TAKEN:"
  sed 's/^/  /' "$NOT_TAKEN"
else
  echo "pack-isf: every file taken"
fi
echo "pack-isf: time $((SECONDS - T0)) s (import $IMPORTED s)"
