#!/usr/bin/env bash
# Runs the Windows build of the reference host under Wine (64-bit) and Xvfb:
# `ffglhost.exe smoke PLUGIN.dll` loads each plugin, describes it,
# instantiates it at a small size, renders a few frames and de-instantiates it;
# `ffglhost.exe render` then writes one frame of each to DIR/wine-render/*.png.
# Then QorScrambloid.dll (when it is among the plugins) renders for 6 s with
# FX_PASS_TIMES and FX_PERF set: its stderr must carry the pass-times line and
# the prefix's Documents\QorFX\perf.log well-formed log lines.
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
    -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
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

# Diagnostics of the real DLL: the pass-times line on stderr and the log in
# the documents folder of the prefix.
LOGS="$(mktemp -d "${TMPDIR:-/tmp}/qor-wine-diag.XXXXXX")"
diagnostics() {
  local dll="$1" out="$LOGS/diag.out" err="$LOGS/diag.err" profile docs log rc ok=1
  timeout 60 wine cmd /c echo %USERPROFILE% >"$LOGS/profile.out" 2>>"$LOGS/helpers.log" </dev/null
  profile="$(tr -d '\r\n' <"$LOGS/profile.out")"
  timeout 60 wine winepath -u "$profile\\Documents" >"$LOGS/docs.out" 2>>"$LOGS/helpers.log" </dev/null
  docs="$(tr -d '\r\n' <"$LOGS/docs.out")"
  if [ -z "$profile" ] || [ -z "$docs" ]; then
    echo "wine_smoke: cannot find the prefix's Documents folder"
    return 1
  fi
  # The log never creates its folder: the user (here the script) does.
  mkdir -p "$docs/QorFX" && rm -f "$docs/QorFX/perf.log"
  log="$docs/QorFX/perf.log"
  timeout 180 wine "$HOST_WIN" render "$(winpath "$dll")" --size 64x36 --frames 30 --seconds 6 \
    --env FX_PASS_TIMES=1 --env FX_PERF=1 >"$out" 2>"$err" </dev/null
  rc=$?
  echo "== $(basename "$dll") with FX_PASS_TIMES and FX_PERF: exit $rc"
  tr -d '\r' <"$out"
  [ $rc -eq 0 ] || ok=0
  local num='[0-9]+\.[0-9]{3}'
  local slot="$num(/[0-9]+)?"
  local passes="^passes ms: stab $slot fields $slot hist $slot pre $slot state $slot main $slot blit $slot debris $slot frames [0-9]+\$"
  echo "-- stderr (pass-times lines: $(tr -d '\r' <"$err" | grep -cE "$passes"))"
  tr -d '\r' <"$err" | head -3
  if ! tr -d '\r' <"$err" | grep -qE "$passes"; then
    echo "wine_smoke: no pass-times line on stderr"
    ok=0
  fi
  local line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  Qor Scrambloid {7}64x36 {4}scale 100%  +[0-9]+\.[0-9] fps  gpu +-?[0-9]+\.[0-9]{2} ms \(max +[0-9]+\.[0-9]{2}\)  cpu +[0-9]+\.[0-9]{2} ms \(max +[0-9]+\.[0-9]{2}\)$'
  echo "-- $profile\\Documents\\QorFX\\perf.log"
  if [ ! -s "$log" ]; then
    echo "wine_smoke: no perf.log in the prefix's Documents\\QorFX"
    ok=0
  else
    cat "$log"
    local total good
    total="$(wc -l <"$log")"
    good="$(grep -cE "$line" "$log")"
    if [ "$good" -lt 1 ] || [ "$good" -ne "$total" ]; then
      echo "wine_smoke: perf.log has $good well-formed of $total lines"
      ok=0
    fi
  fi
  [ $ok -eq 1 ]
}
for dll in "${DLLS[@]}"; do
  [ "$(basename "$dll")" = QorScrambloid.dll ] || continue
  if diagnostics "$dll"; then
    echo "wine_smoke: diagnostics OK"
  else
    echo "wine_smoke: diagnostics failed; retrying once"
    if [ -n "${QOR_WINE_RETRY_LOG:-}" ]; then echo "wine_smoke diagnostics of $(basename "$dll")" >>"$QOR_WINE_RETRY_LOG"; fi
    if diagnostics "$dll"; then
      echo "wine_smoke: diagnostics OK (after a retry)"
    else
      echo "wine_smoke: FAIL diagnostics of $(basename "$dll")"
      status=1
    fi
  fi
done
[ "${KEEP_WINE_SCRATCH:-0}" = 1 ] || rm -rf "$LOGS"

if [ $status -eq 0 ]; then
  echo "wine_smoke: OK (${#DLLS[@]} plugin(s), $((SECONDS - t0)) s)"
else
  echo "wine_smoke: FAILED"
fi
exit $status
