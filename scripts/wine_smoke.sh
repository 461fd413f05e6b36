#!/usr/bin/env bash
# Runs the Windows build of the reference host under Wine (64-bit) and Xvfb:
# `ffglhost.exe smoke PLUGIN.dll` loads each plugin, describes it,
# instantiates it at a small size, renders a few frames and de-instantiates it;
# `ffglhost.exe render` then writes one frame of each to DIR/wine-render/*.png.
#
# Usage: scripts/wine_smoke.sh [--build DIR] [--host FFGLHOST.exe] [PLUGIN.dll ...]
#   Defaults: DIR=build-win, the ffglhost.exe found under DIR, and every DLL
#   at the top of DIR (the plugins the build ships).
#   KEEP_WINE_SCRATCH=1 keeps the scratch HOME/prefix/logs for inspection.
#
# Wine runs in a throw-away HOME and prefix (scripts/wine_env.sh), or in the
# caller's; every program runs through scripts/wine_exec.sh (output to files,
# a failed run retried once and reported).
set -uo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build-win"
HOST=""
DLLS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD="$(cd "$2" && pwd)" || exit 2; shift 2 ;;
    --host) HOST="$2"; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) DLLS+=("$1"); shift ;;
  esac
done
if [ -z "$HOST" ]; then
  HOST="$(find "$BUILD" -name ffglhost.exe -type f 2>/dev/null | head -1)"
fi
if [ ${#DLLS[@]} -eq 0 ]; then
  # Every plugin the build ships: the DLLs at the top of the build tree.
  mapfile -t DLLS < <(find "$BUILD" -maxdepth 1 -name '*.dll' -type f | sort)
  [ ${#DLLS[@]} -gt 0 ] || { echo "wine_smoke: no DLL at the top of $BUILD" >&2; exit 2; }
fi
if [ -z "$HOST" ] || [ ! -f "$HOST" ]; then
  echo "wine_smoke: ffglhost.exe not found (looked under $BUILD; build the Windows tree first)" >&2
  exit 2
fi
for d in "${DLLS[@]}"; do
  [ -f "$d" ] || { echo "wine_smoke: plugin not found: $d" >&2; exit 2; }
done

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wine_env.sh
. "$HERE/wine_env.sh"
# Runs in the caller's Wine environment when there is one (scripts/test.sh
# shares one prefix between all Windows programs), else in its own.
if [ "${QOR_WINE_READY:-0}" != 1 ]; then
  trap 'wine_env_stop' EXIT
  trap 'exit 130' INT TERM
  wine_env_start || exit 1
fi

t0=$SECONDS
HOST_WIN="$(winpath "$HOST")"
status=0
for dll in "${DLLS[@]}"; do
  name="$(basename "$dll")"
  ts=$SECONDS
  QOR_WINE_TIMEOUT=180 bash "$HERE/wine_exec.sh" "$HOST_WIN" smoke "$(winpath "$dll")"
  rc=$?
  echo "== $name: exit $rc in $((SECONDS - ts)) s"
  if [ $rc -ne 0 ]; then
    echo "wine_smoke: FAIL $name (exit $rc, after a retry)"
    status=1
  fi
done

# The Windows host also renders to PNG: one frame of each plugin over the
# built-in test picture, on the host clock, kept in DIR/wine-render/.
mkdir -p "$BUILD/wine-render"
for dll in "${DLLS[@]}"; do
  name="$(basename "$dll" .dll)"
  png="$BUILD/wine-render/$name.png"
  rm -f "$png"
  QOR_WINE_TIMEOUT=180 bash "$HERE/wine_exec.sh" "$HOST_WIN" render "$(winpath "$dll")" \
    --out "$(winpath "$png")" --size 160x90 --frames 10 --env FX_DEMO_CLOCK=1
  rc=$?
  if [ $rc -ne 0 ] || [ "$(head -c 8 "$png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    echo "wine_smoke: FAIL $name: no PNG written to $png (exit $rc)"
    status=1
  fi
done

if [ $status -eq 0 ]; then
  echo "wine_smoke: OK (${#DLLS[@]} plugin(s), $((SECONDS - t0)) s)"
else
  echo "wine_smoke: FAILED"
fi
exit $status
