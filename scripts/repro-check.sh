#!/usr/bin/env bash
# Checks that a release DLL does not depend on where or when it was built:
# copies the source tree (the files git tracks or would track, and the GLEW
# source) into two folders of different depth, builds the plugin in each in
# Release mode with QOR_REPRODUCIBLE (cmake/Reproducible.cmake), one after
# the other and without ccache, and compares the two DLLs byte for byte.
#
#   scripts/repro-check.sh [TARGET]        (default: QorScrambloid)
#
# Both builds name the commit of this tree (as the plugins' about text
# does), so a tree with uncommitted changes is checked as it is.
# KEEP_REPRO_SCRATCH=1 keeps the two trees (in $TMPDIR) for inspection.
# Exit 0 when the DLLs are identical, 1 when they differ or a build fails.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -uo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TARGET="${1:-QorScrambloid}"
JOBS="${QOR_JOBS:-2}"
if ! [[ $TARGET =~ ^Qor[A-Za-z0-9]+$ ]]; then
  echo "repro-check: '$TARGET' is not a plugin target (QorScrambloid, QorEchotrail, ...)" >&2
  exit 2
fi
[ -f "$ROOT/third_party/glew/src/glew.c" ] || { echo "repro-check: no GLEW source (run scripts/setup.sh)" >&2; exit 2; }

# Compilers run themselves: a compiler cache could hand one build the
# other's objects and hide a difference.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER CCACHE_DIR CCACHE_BASEDIR

SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/qor-repro.XXXXXX")"
if [ "${KEEP_REPRO_SCRATCH:-0}" = 1 ]; then
  trap 'echo "repro-check: scratch kept in $SCRATCH"' EXIT
else
  trap 'rm -rf "$SCRATCH"' EXIT
fi

# The commit as this tree's own build would name it.
cmake "-DSOURCE=$ROOT" "-DOUT=$SCRATCH/QorCommit.h" -P "$ROOT/cmake/commit_header.cmake" || exit 1
COMMIT="$(sed -n 's/^#define QOR_COMMIT "\(.*\)"$/\1/p' "$SCRATCH/QorCommit.h")"

copy_tree() {
  local dest="$1"
  mkdir -p "$dest/third_party/glew"
  ( cd "$ROOT" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - ) |
    tar -xf - -C "$dest" || return 1
  cp -rL "$ROOT/third_party/glew/src" "$ROOT/third_party/glew/include" "$ROOT/third_party/glew/LICENSE.txt" \
    "$dest/third_party/glew/"
}

# build SOURCE [CHECKER]: CHECKER, a header checker built already, saves the
# second build that compile (it is a build-machine tool, not in the DLL).
build() {
  local src="$1" dir="$1/build-repro" t=$SECONDS
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF -DQOR_REPRODUCIBLE=ON "-DQOR_COMMIT=$COMMIT" \
    "-DQOR_EFFECT_CHECKER=${2:-}" \
    -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER= >"$src.configure.log" 2>&1 ||
    { cat "$src.configure.log"; return 1; }
  cmake --build "$dir" -j "$JOBS" --target "$TARGET" >"$src.build.log" 2>&1 || { tail -40 "$src.build.log"; return 1; }
  echo "repro-check: built $TARGET.dll in $src in $((SECONDS - t)) s"
}

A="$SCRATCH/one"
B="$SCRATCH/second/folder/deeper"
status=0
copy_tree "$A" && build "$A" || { echo "repro-check: FAIL: the build in $A failed"; exit 1; }
copy_tree "$B" && build "$B" "$A/build-repro/qor-effect-check-native" ||
  { echo "repro-check: FAIL: the build in $B failed"; exit 1; }

DLL_A="$A/build-repro/$TARGET.dll"
DLL_B="$B/build-repro/$TARGET.dll"
if cmp -s "$DLL_A" "$DLL_B"; then
  echo "repro-check: OK: $TARGET.dll is byte-identical from both folders ($(stat -c %s "$DLL_A") bytes, sha256 $(sha256sum "$DLL_A" | cut -c1-16)...)"
else
  status=1
  echo "repro-check: FAIL: $TARGET.dll differs between the two folders"
  echo "  sizes: $(stat -c %s "$DLL_A") and $(stat -c %s "$DLL_B") bytes; $(cmp -l "$DLL_A" "$DLL_B" 2>/dev/null | wc -l) bytes differ"
  # Where: the first differing offsets and any build path left in the file.
  cmp -l "$DLL_A" "$DLL_B" 2>/dev/null | head -5 | sed 's/^/  offset, bytes (octal): /'
  for d in "$DLL_A" "$DLL_B"; do
    n="$(grep -c -a -F "$SCRATCH" "$d")"
    [ "$n" = 0 ] || echo "  $d holds its build path"
  done
fi
exit $status
