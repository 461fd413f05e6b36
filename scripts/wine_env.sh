# Sourced by the Wine scripts: one throw-away Wine environment (Xvfb display,
# HOME, prefix and a persistent wineserver) that every Windows program of a
# run shares.
#
#   . scripts/wine_env.sh
#   wine_env_start || exit 1     # exports DISPLAY, HOME, WINEPREFIX, ...
#   ... wine programs (use wine_exec.sh: output to files, one retry) ...
#   wine_env_stop                # server first, then the display
#
# A caller that finds QOR_WINE_READY=1 already in its environment runs in the
# environment its parent started and must not start or stop another one.
# KEEP_WINE_SCRATCH=1 keeps the scratch folder (logs, prefix) for inspection.

WINE_ENV_SCRATCH=""
WINE_ENV_XVFB_PID=""
WINE_ENV_SERVER_UP=0

_wine_env_fail() {
  echo "wine_env: $1" >&2
  local f
  for f in "$WINE_ENV_SCRATCH"/logs/*.log; do
    [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -20 "$f" >&2; }
  done
  return 1
}

wine_env_start() {
  local tool t0=$SECONDS
  for tool in wine wineserver wineboot Xvfb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "wine_env: $tool not found (run scripts/setup.sh)" >&2; return 2; }
  done
  WINE_ENV_SCRATCH="$(mktemp -d /tmp/qor-wine.XXXXXX)"
  mkdir -p "$WINE_ENV_SCRATCH/home" "$WINE_ENV_SCRATCH/prefix" "$WINE_ENV_SCRATCH/logs"
  local logs="$WINE_ENV_SCRATCH/logs"

  # Wine links Documents and the other user folders into $HOME: keep both the
  # home and the prefix in the scratch folder.
  export HOME="$WINE_ENV_SCRATCH/home"
  export WINEPREFIX="$WINE_ENV_SCRATCH/prefix"
  export XDG_CACHE_HOME="$WINE_ENV_SCRATCH/home/.cache"
  export WINEDEBUG="-all,err+all"
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Mesa reads these from the Unix environment wine starts with.
  export MESA_GL_VERSION_OVERRIDE=4.1
  unset WINEARCH

  # Xvfb on a free display: it writes the display number it took to fd 3.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$WINE_ENV_SCRATCH/display" >"$logs/xvfb.log" 2>&1 &
  WINE_ENV_XVFB_PID=$!
  local _
  for _ in $(seq 100); do
    [ -s "$WINE_ENV_SCRATCH/display" ] && break
    kill -0 "$WINE_ENV_XVFB_PID" 2>/dev/null || { _wine_env_fail "Xvfb did not start"; return 1; }
    sleep 0.1
  done
  [ -s "$WINE_ENV_SCRATCH/display" ] || { _wine_env_fail "Xvfb did not report a display"; return 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$WINE_ENV_SCRATCH/display")"

  # Persistent server first, then the prefix, then the helper processes
  # (started now, so that no later program's output pipe is held by them).
  wineserver -p >>"$logs/wineserver.log" 2>&1 || { _wine_env_fail "wineserver -p failed (exit $?)"; return 1; }
  WINE_ENV_SERVER_UP=1
  timeout 120 wineboot --init >"$logs/wineboot.log" 2>&1 || { _wine_env_fail "wineboot --init failed (exit $?)"; return 1; }
  timeout 60 wine cmd /c exit 0 >"$logs/helpers.log" 2>&1 || { _wine_env_fail "wine cmd /c exit 0 failed (exit $?)"; return 1; }
  [ -e "$WINEPREFIX/dosdevices/z:" ] || { _wine_env_fail "the prefix has no Z: drive"; return 1; }

  export QOR_WINE_READY=1
  # wine_exec.sh appends a line here for every program it had to run twice.
  export QOR_WINE_RETRY_LOG="$logs/retries.txt"
  : >"$QOR_WINE_RETRY_LOG"
  echo "wine_env: prefix ready on display $DISPLAY in $((SECONDS - t0)) s ($WINE_ENV_SCRATCH)"
}

# Programs that had to be run twice since wine_env_start, one line each.
wine_env_retries() {
  [ -n "${QOR_WINE_RETRY_LOG:-}" ] && [ -s "$QOR_WINE_RETRY_LOG" ] && cat "$QOR_WINE_RETRY_LOG"
  return 0
}

wine_env_stop() {
  local logs="$WINE_ENV_SCRATCH/logs"
  # The server goes first: it must never outlive its X display.
  if [ $WINE_ENV_SERVER_UP -eq 1 ]; then
    wineserver -k >>"$logs/wineserver.log" 2>&1
    timeout 20 wineserver -w >>"$logs/wineserver.log" 2>&1
    WINE_ENV_SERVER_UP=0
  fi
  if [ -n "$WINE_ENV_XVFB_PID" ]; then
    kill "$WINE_ENV_XVFB_PID" 2>/dev/null
    wait "$WINE_ENV_XVFB_PID" 2>/dev/null
    WINE_ENV_XVFB_PID=""
  fi
  if [ -n "$WINE_ENV_SCRATCH" ]; then
    if [ "${KEEP_WINE_SCRATCH:-0}" = 1 ]; then
      echo "wine_env: scratch kept in $WINE_ENV_SCRATCH"
    else
      rm -rf "$WINE_ENV_SCRATCH"
    fi
    WINE_ENV_SCRATCH=""
  fi
  unset QOR_WINE_READY
}

# Windows path of a Unix file through the prefix's Z: drive (mapped to /).
winpath() { local p; p="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; echo "Z:${p//\//\\}"; }
