#!/usr/bin/env bash
# Writes the third-party notices of a set of plugin libraries to stdout, made
# from what their link actually used: the linker maps of a build configured
# with QOR_LINK_MAPS (BUILD/link-maps/<target>.map).
#
#   scripts/notices.sh --title TEXT [--glew DIR] MAP...
#
# From every map it takes the archive members the linker pulled in and the
# objects and shared libraries it loaded. Files of the build tree are the
# project's own, except the GLEW archive (licence from DIR/LICENSE.txt,
# default third_party/glew). Every other file is traced to its Debian
# package with dpkg; objects and archive members are contained in the
# plugin (their package's /usr/share/doc/<package>/copyright follows in
# full), shared libraries are only needed at run time (listed, not
# contained). A file that no package owns stops the script: a notice that
# silently misses something is worse than none.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TITLE=""
GLEW="$ROOT/third_party/glew"
MAPS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --title) TITLE="$2"; shift 2 ;;
    --glew) GLEW="$2"; shift 2 ;;
    -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    -*) echo "notices: unknown option $1" >&2; exit 2 ;;
    *) MAPS+=("$1"); shift ;;
  esac
done
[ ${#MAPS[@]} -gt 0 ] || { echo "usage: notices.sh --title TEXT [--glew DIR] MAP..." >&2; exit 2; }
for m in "${MAPS[@]}"; do
  [ -s "$m" ] || { echo "notices: no linker map $m (configure with -DQOR_LINK_MAPS=ON)" >&2; exit 2; }
done
export LC_ALL=C

# One line per input the links used: "member ARCHIVE MEMBER", "object FILE"
# or "shared FILE". Archives the linker opened without taking anything from
# them are not listed.
inputs() {
  awk '
    /^Archive member included to satisfy reference by file/ { members = 1; next }
    /^(Discarded input sections|Memory Configuration|Allocating common symbols)/ { members = 0 }
    members && /^[^ \t]/ {
      # "ARCHIVE(MEMBER)", maybe followed by the referencing file on the same line
      entry = $1
      if (match(entry, /\([^()]*\)$/)) {
        print "member " substr(entry, 1, RSTART - 1) " " substr(entry, RSTART + 1, RLENGTH - 2)
      }
      next
    }
    /^LOAD [^ ]+$/ {
      file = $2
      if (file ~ /\.a$/) next
      if (file ~ /\.so(\.[0-9]+)*$/) print "shared " file
      else print "object " file
    }
  ' "$@" | sort -u
}

# The inputs, with system paths written plainly (the linker keeps the
# "lib/gcc/../../.." of the compiler's search path).
mapfile -t INPUTS < <(inputs "${MAPS[@]}")

# The Debian package that owns each system file, asked of dpkg in one call
# (with a merged /usr a file may be known under /lib or /usr/lib: a second
# call tries the other spelling).
declare -A OWNER=()
owners() {
  local paths=() p line pkg path
  for p in "$@"; do [ -n "${OWNER[$p]:-}" ] || paths+=("$p"); done
  [ ${#paths[@]} -gt 0 ] || return 0
  while IFS= read -r line; do
    pkg="${line%%: *}"
    path="${line#*: }"
    pkg="${pkg%%,*}"
    OWNER[$path]="${pkg%%:*}"
  done < <(dpkg -S "${paths[@]}" 2>/dev/null || true)
}
declare -A NORMAL=()
for entry in "${INPUTS[@]}"; do
  read -r kind file member <<<"$entry"
  [[ $file == /* ]] || continue
  case "$file" in "$ROOT"/*) continue ;; esac
  NORMAL[$file]="$(realpath -m "$file")"
done
owners "${NORMAL[@]}"
alt=()
for f in "${NORMAL[@]}"; do
  [ -n "${OWNER[$f]:-}" ] && continue
  if [[ $f == /usr/* ]]; then alt+=("${f#/usr}"); else alt+=("/usr$f"); fi
done
[ ${#alt[@]} -eq 0 ] || owners "${alt[@]}"
owner() {
  local f="${NORMAL[$1]}"
  local o="${OWNER[$f]:-${OWNER[${f#/usr}]:-${OWNER[/usr$f]:-}}}"
  [ -n "$o" ] && echo "$o"
}

declare -A CONTAINED=()   # package -> "archive: members; object; ..." text
declare -A COUNTS=()      # "package|archive" -> member count
declare -A RUNTIME=()     # package -> shared library names
GLEW_USED=0
for entry in "${INPUTS[@]}"; do
  read -r kind file member <<<"$entry"
  if [[ $file != /* ]]; then
    # A path relative to the build tree: the project's own, or GLEW.
    if [[ $(basename "$file") == libglew_static.a ]]; then GLEW_USED=1; fi
    continue
  fi
  case "$file" in
    "$ROOT"/*) [[ $(basename "$file") == libglew_static.a ]] && GLEW_USED=1; continue ;;
  esac
  if ! pkg="$(owner "$file")"; then
    echo "notices: no Debian package owns $file; cannot name its licence" >&2
    exit 1
  fi
  case "$kind" in
    member) COUNTS["$pkg|$(basename "$file")"]=$(( ${COUNTS["$pkg|$(basename "$file")"]:-0} + 1 )) ;;
    object) CONTAINED[$pkg]="${CONTAINED[$pkg]:-}$(basename "$file")"$'\n' ;;
    shared)
      # Only real libraries: libc.so and its kind are linker scripts that
      # name them.
      real="$(realpath -e "$file" 2>/dev/null || echo "$file")"
      [ "$(head -c 4 "$real" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ] || continue
      RUNTIME[$pkg]="${RUNTIME[$pkg]:-}$(basename "$real")"$'\n' ;;
  esac
done
for key in "${!COUNTS[@]}"; do
  pkg="${key%%|*}"
  n=${COUNTS[$key]}
  CONTAINED[$pkg]="${CONTAINED[$pkg]:-}${key#*|}: $n object$([ "$n" = 1 ] || echo s)"$'\n'
done

version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "?"; }
joined() { sort -u | sed '/^$/d' | paste -sd ';' | sed 's/;/; /g'; }
glew_version() {
  awk -F' *= *' '/^GLEW_(MAJOR|MINOR|MICRO) *=/ { v = v (v == "" ? "" : ".") $2 } END { print v }' \
    "$GLEW/config/version" 2>/dev/null
}

rule() { printf '%s\n' "------------------------------------------------------------------------------"; }

echo "$TITLE"
echo
cat <<'EOF'
The plugins are released under the MIT licence (LICENSE.txt). They also
contain code from the components listed below, linked into them
statically. The list is made by the release build from the linker's own
record of what it linked (its map files); each component's copyright and
licence text follows in full.

Contained in the plugins:
EOF
mapfile -t PKGS < <(printf '%s\n' "${!CONTAINED[@]}" | sort)
# Each component on a line of its own, what was taken from it below.
item() { printf '  %s\n%s\n' "$1" "$(printf '%s' "$2" | fold -s -w 70 | sed 's/ *$//; s/^/      /')"; }
if [ $GLEW_USED = 1 ]; then
  item "GLEW $(glew_version)" "the OpenGL loader, built from its source"
fi
for pkg in "${PKGS[@]}"; do
  [ -n "$pkg" ] || continue
  item "$pkg $(version_of "$pkg")" "$(printf '%s' "${CONTAINED[$pkg]}" | joined)"
done
if [ ${#RUNTIME[@]} -gt 0 ]; then
  echo
  echo "Needed at run time, not contained (the system provides them):"
  mapfile -t RPKGS < <(printf '%s\n' "${!RUNTIME[@]}" | sort)
  for pkg in "${RPKGS[@]}"; do
    item "$pkg $(version_of "$pkg")" "$(printf '%s' "${RUNTIME[$pkg]}" | joined)"
  done
fi

if [ $GLEW_USED = 1 ]; then
  echo
  rule
  echo "GLEW $(glew_version)"
  rule
  [ -s "$GLEW/LICENSE.txt" ] || { echo "notices: $GLEW/LICENSE.txt missing" >&2; exit 1; }
  tr -d '\r' <"$GLEW/LICENSE.txt" | sed 's/[ \t]*$//'
fi
# One licence text per copyright file; packages that share a documentation
# folder (Debian links them) share one entry.
declare -A BY_FILE=()
for pkg in "${PKGS[@]}"; do
  [ -n "$pkg" ] || continue
  file="$(realpath -e "/usr/share/doc/$pkg/copyright" 2>/dev/null)" || {
    echo "notices: $pkg has no /usr/share/doc/$pkg/copyright" >&2
    exit 1
  }
  BY_FILE[$file]="${BY_FILE[$file]:-}${BY_FILE[$file]:+, }$pkg"
done
mapfile -t FILES < <(printf '%s\n' "${!BY_FILE[@]}" | sort)
for file in "${FILES[@]}"; do
  [ -n "$file" ] || continue
  echo
  rule
  echo "${BY_FILE[$file]} (Debian's $(dirname "$file" | sed 's|^/usr/share/doc/||')/copyright)"
  rule
  sed 's/[ \t]*$//' "$file"
done
