#!/usr/bin/env bash
# Installs the Debian packages of one set and, for the set "all", fetches the
# GLEW source used by the Windows build. Safe to run any number of times.
#
#   scripts/setup.sh [render | preview | all]     (default: all)
#
#   render   compiler, CMake, Ninja, pkg-config, GL and EGL with Mesa's
#            drivers, GLEW, libpng, zlib, nlohmann-json, ffmpeg, fonts: what
#            building a plugin, ffglhost and qor-render and rendering needs
#   preview  render, plus GLFW and Dear ImGui for qor-preview
#   all      everything: also GoogleTest, Google Benchmark, glslang, the
#            mingw-w64 cross compiler, Wine, Xvfb, clang-14 and LLVM, zip,
#            unzip, Python 3 (tests, benchmarks, fuzzer, Windows build,
#            release archives)
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# apt/dpkg output goes to a log; it is shown only when a step fails.
LOG="${QOR_SETUP_LOG:-${TMPDIR:-/tmp}/qorfx-setup-$(id -un).log}"
: >"$LOG"
quiet() {
  if ! "$@" >>"$LOG" 2>&1; then
    echo "setup: failed: $*" >&2
    echo "setup: last lines of $LOG:" >&2
    tail -25 "$LOG" >&2
    exit 1
  fi
}

# deb-src entries derived from the machine's existing apt sources: every
# enabled "deb" entry of this distribution (a suite that is the release's
# codename or starts with "codename-") gets a twin of type deb-src, in the
# same format it was written in. Both formats are read: deb822 .sources files
# and one-line .list files (and sources.list). The entries' own fields are
# copied unchanged, so the archive is whichever the machine already uses.
#   derive_deb_src APT_DIR CODENAME KIND    KIND: sources | list; prints them
derive_deb_src() {
  local apt_dir="$1" codename="$2" kind="$3" f
  if [ "$kind" = sources ]; then
    for f in "$apt_dir"/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      case "$(basename "$f")" in qorfx-deb-src.*) continue ;; esac
      awk -v codename="$codename" '
        function flush(   i, n, t, s, v, field, keep, types, suites) {
          if (nlines == 0) return
          keep = 0; types = ""; suites = ""
          field = ""
          for (i = 1; i <= nlines; i++) {
            # a line that starts with white space continues the field above
            if (lines[i] !~ /^[ \t]/) { field = tolower(lines[i]); sub(/:.*/, "", field) }
            v = lines[i]
            if (lines[i] !~ /^[ \t]/) sub(/^[^:]*:/, "", v)
            if (field == "types") types = types " " v
            if (field == "suites") suites = suites " " v
            if (field == "enabled" && v ~ /^[ \t]*no/) { nlines = 0; return }
          }
          n = split(types, t, /[ \t]+/)
          for (i = 1; i <= n; i++) if (t[i] == "deb") keep = 1
          for (i = 1; i <= n; i++) if (t[i] == "deb-src") keep = 0  # has its own already
          if (keep) {
            keep = 0; n = split(suites, s, /[ \t]+/)
            for (i = 1; i <= n; i++) if (s[i] == codename || index(s[i], codename "-") == 1) keep = 1
          }
          if (keep) {
            if (printed++) print ""
            field = ""
            for (i = 1; i <= nlines; i++) {
              if (lines[i] !~ /^[ \t]/) { field = tolower(lines[i]); sub(/:.*/, "", field) }
              if (field != "types") print lines[i]
              else if (lines[i] !~ /^[ \t]/) print "Types: deb-src"
            }
          }
          nlines = 0
        }
        /^[ \t]*$/ { flush(); next }
        /^#/ { next }
        { lines[++nlines] = $0 }
        END { flush() }
      ' "$f"
    done
  else
    for f in "$apt_dir"/sources.list "$apt_dir"/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      case "$(basename "$f")" in qorfx-deb-src.*) continue ;; esac
      awk -v codename="$codename" '
        $1 != "deb" { next }
        {
          i = 2
          if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
          suite = $(i + 1)
          if (suite != codename && index(suite, codename "-") != 1) next
          sub(/^deb/, "deb-src"); print
        }
      ' "$f"
    done
  fi
}

add_deb_src_entries() {
  local apt_dir="${QOR_APT_DIR:-/etc/apt}" codename entries kind
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  if [ -z "$codename" ]; then
    echo "setup: cannot tell this system's release (no VERSION_CODENAME in /etc/os-release)" >&2
    exit 1
  fi
  # Twins of one format only: a machine that names the same archive in both
  # formats (with a Signed-By in one and none in the other) would otherwise
  # get two deb-src entries that apt refuses as conflicting.
  local wrote=0
  for kind in sources list; do
    entries="$(derive_deb_src "$apt_dir" "$codename" "$kind")"
    [ -n "$entries" ] || continue
    printf '%s\n' "$entries" | $SUDO tee "$apt_dir/sources.list.d/qorfx-deb-src.$kind" >/dev/null
    wrote=1
    break
  done
  if [ $wrote -eq 0 ]; then
    echo "setup: no apt source for '$codename' to derive a deb-src entry from; add one, then re-run" >&2
    exit 1
  fi
}

# `setup.sh --print-deb-src APT_DIR CODENAME` prints the entries that would be
# derived (both formats), without installing anything.
if [ "${1:-}" = "--print-deb-src" ]; then
  derive_deb_src "$2" "$3" sources
  echo "--"
  derive_deb_src "$2" "$3" list
  exit 0
fi

SET="${1:-all}"
RENDER_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libegl-dev libgl-dev libgl1-mesa-dri libglew-dev
  libpng-dev zlib1g-dev nlohmann-json3-dev
  ffmpeg fonts-dejavu-core
)
PREVIEW_PACKAGES=(libglfw3-dev libimgui-dev)
ALL_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev glslang-tools
  libz-mingw-w64-dev g++-mingw-w64-x86-64 wine64 wine xvfb xauth
  xdotool x11-apps
  clang-14 libclang-rt-14-dev llvm-14
  xz-utils zip unzip python3
)
case "$SET" in
  render) PACKAGES=("${RENDER_PACKAGES[@]}") ;;
  preview) PACKAGES=("${RENDER_PACKAGES[@]}" "${PREVIEW_PACKAGES[@]}") ;;
  all) PACKAGES=("${RENDER_PACKAGES[@]}" "${PREVIEW_PACKAGES[@]}" "${ALL_PACKAGES[@]}") ;;
  *)
    echo "setup: unknown set '$SET' (render, preview or all)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  quiet $SUDO apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]} (log: $LOG)"
  quiet $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Only the Windows build compiles GLEW from source (Linux links Debian's).
GLEW_DIR="$ROOT/third_party/glew"
if [ "$SET" = all ] && [ ! -f "$GLEW_DIR/src/glew.c" ]; then
  tmp="$(mktemp -d)"
  if ! ( cd "$tmp" && apt-get source --download-only glew ) >>"$LOG" 2>&1; then
    # No source entry reaches it yet: add deb-src twins of the machine's own
    # distribution entries, then try again.
    add_deb_src_entries
    quiet $SUDO apt-get update
    ( cd "$tmp" && quiet apt-get source --download-only glew )
  fi
  tarball="$(ls "$tmp"/glew_*.orig.tar.* | head -1)"
  mkdir -p "$GLEW_DIR"
  tar -xf "$tarball" -C "$GLEW_DIR" --strip-components=1
  rm -rf "$tmp"
  echo "setup: GLEW source in $GLEW_DIR"
fi
echo "setup: ok ($SET)"
