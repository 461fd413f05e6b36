#!/usr/bin/env bash
# Makes the release a VJ installs: every effect of effects/ (or only the ones
# named) built in Release mode for 64-bit Windows and for Linux, checked, and
# packed with an install note, the licence, the third-party notices, each
# effect's contact sheet and checksums:
#
#   scripts/release.sh [--name PACK] [NAME...]
#
#   dist/QorFX-<version>-win64.zip            the Windows DLLs
#   dist/QorFX-<version>-linux-x86_64.tar.gz  the Linux shared libraries
#
# (with NAMEs: dist/QorFX-<version>-<name>[-<name>...]-win64.zip and so on;
# with --name PACK: dist/PACK-<version>-win64.zip and so on, whatever the
# NAMEs). Native and ISF effect folders alike.
# Steps: packages (scripts/setup.sh all); the Linux and Windows builds, each
# in its own tree (build-release-linux, build-release-win) and without
# ccache; scripts/check_dll.sh and the Wine smoke run (scripts/wine_smoke.sh)
# on every DLL; a contact sheet per effect, rendered by the Linux build's
# qor-render at 320x180; the notices (scripts/notices.sh, from the linker
# maps); then the archives.
#
# The archives are reproducible: two runs on the same commit, in any two
# folders, give the same bytes. Every date in them is the commit's
# (SOURCE_DATE_EPOCH, set from git unless given), entries are sorted, owners
# and modes fixed, and the builds map their folders away
# (cmake/Reproducible.cmake).
#
# Environment (optional): QOR_JOBS (default 2), QOR_RELEASE_WIN_DIR,
# QOR_RELEASE_LINUX_DIR (build trees), QOR_DIST_DIR (default dist),
# QOR_EFFECTS_DIR (the folder of effect folders, relative to the
# repository; default effects), SOURCE_DATE_EPOCH.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
JOBS="${QOR_JOBS:-2}"
WIN_BUILD="${QOR_RELEASE_WIN_DIR:-build-release-win}"
LINUX_BUILD="${QOR_RELEASE_LINUX_DIR:-build-release-linux}"
DIST="${QOR_DIST_DIR:-dist}"
SHEET_SIZE=320x180
export LC_ALL=C
export MESA_GL_VERSION_OVERRIDE=4.1

case "${1:-}" in -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
PACK=""
if [ "${1:-}" = --name ]; then
  [ $# -ge 2 ] || { echo "release: --name takes a pack name" >&2; exit 2; }
  PACK="$2"
  shift 2
fi
# The effects folder, relative to the repository (the build lists its files so).
EFFECTS="$(realpath -m --relative-to="$ROOT" "${QOR_EFFECTS_DIR:-effects}")"
export QOR_EFFECTS_DIR="$EFFECTS"

VERSION="$(tr -d ' \t\r\n' <VERSION)"
if ! [[ $VERSION =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "release: VERSION holds '$VERSION', not MAJOR.MINOR.PATCH" >&2
  exit 2
fi

# Every date comes from the commit.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH="$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null)"; then
    echo "release: not a git checkout: set SOURCE_DATE_EPOCH to the sources' date" >&2
    exit 2
  fi
fi
export SOURCE_DATE_EPOCH
if [ -n "$(git -C "$ROOT" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "release: note: the tree has uncommitted changes; the plugins' about text says -dirty"
fi

T0=$SECONDS
times=()
phase() { times+=("$1 $((SECONDS - T0)) s"); T0=$SECONDS; }

bash scripts/setup.sh all
phase packages

# ccache would rewrite paths under its base folder; a release compiles
# everything itself.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
COMMON=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF
        -DQOR_REPRODUCIBLE=ON -DQOR_LINK_MAPS=ON "-DQOR_EFFECTS_DIR=$ROOT/$EFFECTS"
        -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
echo "release: Linux build in $LINUX_BUILD"
cmake -S . -B "$LINUX_BUILD" "${COMMON[@]}" -DQOR_DEV_ENTRY=OFF >/dev/null
# Its effect checker first: it names the pack, the effects and their
# libraries.
cmake --build "$LINUX_BUILD" -j "$JOBS" --target qor-effect-check
CHECK="$LINUX_BUILD/qor-effect-check"
if [ -n "$PACK" ] && ! why="$("$CHECK" --pack-name "$PACK" 2>&1)"; then
  echo "release: --name: $why" >&2
  exit 2
fi
# The effects to pack, as folder names.
. scripts/effect_command.sh
NAMES=()
if [ $# -gt 0 ]; then
  for n in "$@"; do
    effect_resolve release "$n"
    [[ " ${NAMES[*]} " == *" $n "* ]] || NAMES+=("$n")
  done
else
  while IFS= read -r shader; do
    NAMES+=("$(basename "$(dirname "$shader")")")
  done < <("$CHECK" --effects "$EFFECTS")
fi
[ ${#NAMES[@]} -gt 0 ] || { echo "release: no effect in $EFFECTS/" >&2; exit 2; }
TARGETS=()
for n in "${NAMES[@]}"; do
  effect_resolve release "$n"
  TARGETS+=("$TARGET")
done
SUFFIX=""
[ $# -eq 0 ] || SUFFIX="-$(IFS=-; echo "${NAMES[*]}")"
[ -z "$PACK" ] || SUFFIX=""
WIN_NAME="${PACK:-QorFX}-$VERSION$SUFFIX-win64"
LINUX_NAME="${PACK:-QorFX}-$VERSION$SUFFIX-linux-x86_64"

cmake --build "$LINUX_BUILD" -j "$JOBS" --target "${TARGETS[@]}" qor-render
phase "linux build"
# The Windows build checks the effect headers with the Linux tree's checker.
echo "release: Windows build in $WIN_BUILD"
cmake -S . -B "$WIN_BUILD" "${COMMON[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  "-DQOR_EFFECT_CHECKER=$(cd "$LINUX_BUILD" && pwd)/qor-effect-check" >/dev/null
cmake --build "$WIN_BUILD" -j "$JOBS" --target "${TARGETS[@]}" ffglhost
phase "windows build"

DLLS=() SOS=()
for t in "${TARGETS[@]}"; do
  DLLS+=("$WIN_BUILD/$t.dll")
  SOS+=("$LINUX_BUILD/$t.so")
done
bash scripts/check_dll.sh "${DLLS[@]}"
bash scripts/wine_smoke.sh --build "$WIN_BUILD" "${DLLS[@]}"
phase "dll checks and wine smoke"

# Staging: one folder per archive, named as the archive.
STAGE="$(mktemp -d "${TMPDIR:-/tmp}/qorfx-release.XXXXXX")"
trap 'rm -rf "$STAGE"' EXIT
mkdir -p "$STAGE/$WIN_NAME/sheets" "$STAGE/$LINUX_NAME/sheets"

# Contact sheets: the built-in clip through each effect with its defaults,
# input above output.
for i in "${!TARGETS[@]}"; do
  t="${TARGETS[$i]}"
  out="$STAGE/render-$t"
  "$LINUX_BUILD/qor-render" --plugin "$LINUX_BUILD/$t.so" --out "$out" --size "$SHEET_SIZE" >"$out.log" 2>&1 ||
    { cat "$out.log" >&2; echo "release: the contact sheet of $t failed" >&2; exit 1; }
  # The renderer names the sheet after the plugin; it is the only one.
  sheet=("$out"/*_contact_sheet.png)
  [ -f "${sheet[0]}" ] || { echo "release: $t rendered no contact sheet into $out" >&2; exit 1; }
  cp "${sheet[0]}" "$STAGE/$WIN_NAME/sheets/$t.png"
  cp "${sheet[0]}" "$STAGE/$LINUX_NAME/sheets/$t.png"
done
phase "contact sheets"

# The effects as the install note lists them: plugin name, version, file.
effect_lines() {
  local ext="$1" t stamp name vsn
  for i in "${!TARGETS[@]}"; do
    t="${TARGETS[$i]}"
    # The build checked every header; each effect's stamp holds "ID NAME FILE VSN".
    stamp="$WIN_BUILD/effect_headers/${NAMES[$i]}.txt"
    [ -f "$stamp" ] || { echo "release: $stamp is missing (the header check did not run)" >&2; exit 1; }
    name="$(awk 'NR == 1 { $1 = ""; $NF = ""; $(NF-1) = ""; sub(/^ +/, ""); sub(/ +$/, ""); print }' "$stamp")"
    vsn="$(awk 'NR == 1 { print $NF }' "$stamp")"
    [ "$vsn" != "-" ] || vsn="$VERSION"
    printf '  %-20s %-10s %s\n' "${name:-$t}" "$vsn" "$t.$ext"
  done
}
install_note() {
  local template="$1" ext="$2" list="$STAGE/effects-$2.txt"
  effect_lines "$ext" >"$list"
  awk -v version="$VERSION" -v list="$list" '
    { gsub(/@VERSION@/, version) }
    /^@EFFECTS@$/ { while ((getline line < list) > 0) print line; next }
    /^=+$/ { gsub(/./, "=", previous); print previous; next }   # underline the title
    { print; previous = $0 }
  ' "$template"
  rm -f "$list"
}

pack_common() {
  local dir="$1" platform="$2" ext="$3" template="$4" maps=() t
  install_note "$template" "$ext" >"$dir/INSTALL.txt"
  cp LICENSE "$dir/LICENSE.txt"
  for t in "${TARGETS[@]}"; do maps+=("$5/link-maps/$t.map"); done
  bash scripts/notices.sh --title "${PACK:-QorFX} $VERSION: third-party notices ($platform)" "${maps[@]}" >"$dir/NOTICES.txt"
}
pack_common "$STAGE/$WIN_NAME" "Windows 64-bit plugin DLLs" dll packaging/install-win64.txt "$WIN_BUILD"
pack_common "$STAGE/$LINUX_NAME" "Linux x86-64 plugin libraries" so packaging/install-linux.txt "$LINUX_BUILD"
# Windows readers expect CRLF line ends in text files.
for f in INSTALL.txt LICENSE.txt NOTICES.txt; do
  sed -i 's/$/\r/' "$STAGE/$WIN_NAME/$f"
done
cp "${DLLS[@]}" "$STAGE/$WIN_NAME/"
cp "${SOS[@]}" "$STAGE/$LINUX_NAME/"

# Fixed modes, checksums, then every entry dated at the commit.
finish_dir() {
  local dir="$1"
  find "$dir" -type d -exec chmod 755 {} +
  find "$dir" -type f -exec chmod 644 {} +
  find "$dir" -type f -name '*.so' -exec chmod 755 {} +
  ( cd "$dir" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | xargs -d '\n' sha256sum >SHA256SUMS )
  chmod 644 "$dir/SHA256SUMS"
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
finish_dir "$STAGE/$WIN_NAME"
finish_dir "$STAGE/$LINUX_NAME"

mkdir -p "$DIST"
DIST_ABS="$(cd "$DIST" && pwd)"
rm -f "$DIST_ABS/$WIN_NAME.zip" "$DIST_ABS/$LINUX_NAME.tar.gz"
# zip: sorted names from stdin, no extra fields (owners, extended times),
# DOS times read in UTC.
( cd "$STAGE" && find "$WIN_NAME" | sort | TZ=UTC zip -q -X -9 -@ "$DIST_ABS/$WIN_NAME.zip" )
# tar: sorted, numeric root owner, the commit's time; gzip without a name or time.
( cd "$STAGE" && tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - "$LINUX_NAME" | gzip -9n >"$DIST_ABS/$LINUX_NAME.tar.gz" )
phase "archives"

echo
echo "release: ${PACK:-QorFX} $VERSION (${NAMES[*]}), dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')"
( cd "$DIST_ABS" && sha256sum "$WIN_NAME.zip" "$LINUX_NAME.tar.gz" && ls -l "$WIN_NAME.zip" "$LINUX_NAME.tar.gz" )
echo "release: times: $(IFS=,; echo "${times[*]}" | sed 's/,/, /g')"
