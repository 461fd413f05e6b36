#!/usr/bin/env bash
# Installs every Debian package the project needs and fetches the GLEW source
# used by the Windows build. Safe to run any number of times.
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

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libegl-dev libgl-dev libgl1-mesa-dri libglew-dev glslang-tools
  libpng-dev zlib1g-dev
  ffmpeg
  g++-mingw-w64-x86-64 wine64 wine xvfb xauth
  libglfw3-dev libimgui-dev fonts-dejavu-core xdotool x11-apps
  clang-14 libclang-rt-14-dev llvm-14
  xz-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# GLEW for Windows is built from Debian's own source package; add a deb-src
# entry of our own (copied from the existing Debian entry) to reach it.
SRC_SOURCES=/etc/apt/sources.list.d/qorfx-deb-src.sources
SRC_LIST=/etc/apt/sources.list.d/qorfx-deb-src.list
need_update=0
if [ ! -f "$SRC_SOURCES" ] && [ ! -f "$SRC_LIST" ]; then
  base=/etc/apt/sources.list.d/debian.sources
  if [ -f "$base" ]; then
    sed 's/^Types: deb$/Types: deb-src/' "$base" | $SUDO tee "$SRC_SOURCES" >/dev/null
  else
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    echo "deb-src http://deb.debian.org/debian $codename main" | $SUDO tee "$SRC_LIST" >/dev/null
  fi
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  quiet $SUDO apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]} (log: $LOG)"
  quiet $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

GLEW_DIR="$ROOT/third_party/glew"
if [ ! -f "$GLEW_DIR/src/glew.c" ]; then
  tmp="$(mktemp -d)"
  if ! ( cd "$tmp" && apt-get source --download-only glew ) >>"$LOG" 2>&1; then
    quiet $SUDO apt-get update
    ( cd "$tmp" && quiet apt-get source --download-only glew )
  fi
  tarball="$(ls "$tmp"/glew_*.orig.tar.* | head -1)"
  mkdir -p "$GLEW_DIR"
  tar -xf "$tarball" -C "$GLEW_DIR" --strip-components=1
  rm -rf "$tmp"
  echo "setup: GLEW source in $GLEW_DIR"
fi
echo "setup: ok"
