#!/usr/bin/env bash
# Runs the Windows build of the reference host under Wine (64-bit) and Xvfb:
# `ffglhost.exe smoke PLUGIN.dll` loads each plugin, describes it,
# instantiates it at a small size, renders a few frames and de-instantiates it.
# Then QorScrambloid.dll (when it is among the plugins) renders for 6 s with
# FX_PASS_TIMES and FX_PERF set: its stderr must carry the pass-times line and
# the prefix's Documents\QorFX\perf.log well-formed log lines.
#
# Usage: scripts/wine_smoke.sh [--build DIR] [--host FFGLHOST.exe] [PLUGIN.dll ...]
#   Defaults: DIR=build-win, the ffglhost.exe found under DIR, and
#   DIR/QorPassThrough.dll DIR/QorScrambloid.dll DIR/QorEchotrail.dll.
#   KEEP_WINE_SCRATCH=1 keeps the scratch HOME/prefix/logs for inspection.
#
# Wine runs in a throw-away HOME and prefix; every Wine process writes to
# files, never to a pipe (Wine's helper processes inherit stdout and would
# keep a pipe open); a run that fails is retried once, and the retry is
# reported.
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
  DLLS=("$BUILD/QorPassThrough.dll" "$BUILD/QorScrambloid.dll" "$BUILD/QorEchotrail.dll")
fi
if [ -z "$HOST" ] || [ ! -f "$HOST" ]; then
  echo "wine_smoke: ffglhost.exe not found (looked under $BUILD; build the Windows tree first)" >&2
  exit 2
fi
for d in "${DLLS[@]}"; do
  [ -f "$d" ] || { echo "wine_smoke: plugin not found: $d" >&2; exit 2; }
done
for tool in wine wineserver wineboot Xvfb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "wine_smoke: $tool not found (run scripts/setup.sh)" >&2; exit 2; }
done

# Windows path of a Unix file through the prefix's Z: drive (mapped to /).
winpath() { local p; p="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; echo "Z:${p//\//\\}"; }

SCRATCH="$(mktemp -d /tmp/qor-wine.XXXXXX)"
LOGS="$SCRATCH/logs"
mkdir -p "$SCRATCH/home" "$SCRATCH/prefix" "$LOGS"

# Wine links Documents and the other user folders into $HOME: keep both the
# home and the prefix in the scratch folder.
export HOME="$SCRATCH/home"
export WINEPREFIX="$SCRATCH/prefix"
export XDG_CACHE_HOME="$SCRATCH/home/.cache"
export WINEDEBUG="-all,err+all"
export WINEDLLOVERRIDES="mscoree,mshtml="
# Mesa reads these from the Unix environment wine starts with.
export MESA_GL_VERSION_OVERRIDE=4.1
unset WINEARCH

XVFB_PID=""
SERVER_UP=0
cleanup() {
  # The server goes first: it must never outlive its X display.
  if [ $SERVER_UP -eq 1 ]; then
    wineserver -k >>"$LOGS/wineserver.log" 2>&1
    # wait for the server to exit before taking the display away
    timeout 20 wineserver -w >>"$LOGS/wineserver.log" 2>&1
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
  if [ "${KEEP_WINE_SCRATCH:-0}" = 1 ]; then
    echo "wine_smoke: scratch kept in $SCRATCH"
  else
    rm -rf "$SCRATCH"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail_setup() {
  echo "wine_smoke: $1" >&2
  for f in "$LOGS"/*.log; do
    [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -20 "$f" >&2; }
  done
  exit 1
}

t0=$SECONDS
# Xvfb on a free display: it writes the display number it took to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
  3>"$SCRATCH/display" >"$LOGS/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
  [ -s "$SCRATCH/display" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || fail_setup "Xvfb did not start"
  sleep 0.1
done
[ -s "$SCRATCH/display" ] || fail_setup "Xvfb did not report a display"
export DISPLAY=":$(tr -d '[:space:]' <"$SCRATCH/display")"

# Persistent server first, then the prefix, then the helper processes.
wineserver -p >>"$LOGS/wineserver.log" 2>&1 || fail_setup "wineserver -p failed (exit $?)"
SERVER_UP=1
timeout 120 wineboot --init >"$LOGS/wineboot.log" 2>&1 || fail_setup "wineboot --init failed (exit $?)"
timeout 60 wine cmd /c exit 0 >"$LOGS/helpers.log" 2>&1 || fail_setup "wine cmd /c exit 0 failed (exit $?)"
[ -e "$WINEPREFIX/dosdevices/z:" ] || fail_setup "the prefix has no Z: drive"
echo "wine_smoke: prefix ready on display $DISPLAY in $((SECONDS - t0)) s"

HOST_WIN="$(winpath "$HOST")"
status=0
retried=()
n=0
for dll in "${DLLS[@]}"; do
  n=$((n + 1))
  name="$(basename "$dll")"
  dll_win="$(winpath "$dll")"
  rc=1
  for attempt in 1 2; do
    out="$LOGS/smoke$n.$attempt.out"
    err="$LOGS/smoke$n.$attempt.err"
    ts=$SECONDS
    timeout 180 wine "$HOST_WIN" smoke "$dll_win" >"$out" 2>"$err" </dev/null
    rc=$?
    echo "== $name (attempt $attempt): exit $rc in $((SECONDS - ts)) s"
    echo "-- stdout"; tr -d '\r' <"$out"
    if [ -s "$err" ]; then echo "-- stderr"; tr -d '\r' <"$err"; fi
    [ $rc -eq 0 ] && break
    if [ $attempt -eq 1 ]; then
      echo "wine_smoke: $name failed (exit $rc); retrying once"
      retried+=("$name")
    fi
  done
  if [ $rc -ne 0 ]; then
    echo "wine_smoke: FAIL $name (exit $rc, after a retry)"
    status=1
  fi
done

# Diagnostics of the real DLL: the pass-times line on stderr and the log in
# the documents folder of the prefix.
diagnostics() {
  local dll="$1" out="$LOGS/diag.out" err="$LOGS/diag.err" profile docs log rc ok=1
  timeout 60 wine cmd /c echo %USERPROFILE% >"$LOGS/profile.out" 2>>"$LOGS/helpers.log"
  profile="$(tr -d '\r\n' <"$LOGS/profile.out")"
  timeout 60 wine winepath -u "$profile\\Documents" >"$LOGS/docs.out" 2>>"$LOGS/helpers.log"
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
  local passes="^passes ms: stab $num fields $num hist $num pre $num state $num main $num blit $num debris $num\$"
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
  elif echo "wine_smoke: diagnostics failed; retrying once" && retried+=("diagnostics") && diagnostics "$dll"; then
    echo "wine_smoke: diagnostics OK"
  else
    echo "wine_smoke: FAIL diagnostics of $(basename "$dll")"
    status=1
  fi
done

if [ ${#retried[@]} -gt 0 ]; then
  echo "wine_smoke: NOTE: retried after a failed run: ${retried[*]}"
fi
if [ $status -eq 0 ]; then
  echo "wine_smoke: OK (${#DLLS[@]} plugin(s), $((SECONDS - t0)) s)"
else
  echo "wine_smoke: FAILED"
fi
exit $status
