#!/usr/bin/env bash
# Runs one Windows program under Wine the way CI needs it, and is the
# emulator CTest uses for every test program of the Windows build:
#
#   scripts/wine_exec.sh PROGRAM.exe [ARGS ...]
#
# - Output goes to files and is printed afterwards (Wine's helper processes
#   inherit stdout and would hold a pipe open), without msvcrt's CRs.
# - A run that fails is run once more; the retry is printed and appended to
#   $QOR_WINE_RETRY_LOG, so that the caller can report it.
# - Inside the environment of scripts/wine_env.sh (QOR_WINE_READY=1) it uses
#   that display and prefix; alone, it starts a throw-away one for this
#   program only (slower, but `ctest --test-dir build-win -R NAME` just works).
# Environment: QOR_WINE_TIMEOUT seconds per attempt (default 900).
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM.exe [ARGS ...]" >&2
  exit 2
fi
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wine_env.sh
. "$HERE/wine_env.sh"

OWN_ENV=0
if [ "${QOR_WINE_READY:-0}" != 1 ]; then
  trap 'wine_env_stop' EXIT
  trap 'exit 130' INT TERM
  wine_env_start >&2 || exit 1
  OWN_ENV=1
fi

prog="$1"
shift
name="$(basename "$prog")"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/qor-wine-exec.XXXXXX")"

rc=1
first_rc=""
for attempt in 1 2; do
  timeout "${QOR_WINE_TIMEOUT:-900}" wine "$prog" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  rc=$?
  tr -d '\r' <"$tmp/out"
  tr -d '\r' <"$tmp/err" >&2
  [ $rc -eq 0 ] && break
  if [ $attempt -eq 1 ]; then
    first_rc=$rc
    [ -s "$tmp/out" ] || [ -s "$tmp/err" ] || echo "wine_exec: $name printed nothing" >&2
    echo "wine_exec: $name failed (exit $rc); retrying once" >&2
  fi
done
rm -rf "$tmp"

if [ -n "$first_rc" ]; then
  line="$name $*: exit $first_rc, then exit $rc on the retry"
  echo "wine_exec: RETRIED $line" >&2
  if [ -n "${QOR_WINE_RETRY_LOG:-}" ]; then echo "$line" >>"$QOR_WINE_RETRY_LOG"; fi
fi
if [ $OWN_ENV -eq 1 ]; then
  wine_env_stop >&2
  trap - EXIT
fi
exit $rc
