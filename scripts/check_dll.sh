#!/usr/bin/env bash
# Checks a Windows plugin DLL the way a host will see it:
#   - a 64-bit PE DLL,
#   - exporting exactly plugMain and SetLogCallback (by name, nothing else),
#   - importing only DLLs that every Windows machine has (no MinGW runtime,
#     no GLEW DLL: a missing DLL is the usual reason a plugin fails to load).
# Usage: scripts/check_dll.sh PLUGIN.dll [...]    Exit 0 when every DLL passes.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -uo pipefail

OBJDUMP="${OBJDUMP:-x86_64-w64-mingw32-objdump}"
EXPECTED_EXPORTS="SetLogCallback plugMain"   # sorted
# System DLLs a plugin may import (matched case-insensitively).
ALLOWED_RE='^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+|api-ms-win-core-[a-z0-9-]+|opengl32|gdi32|user32|shell32|advapi32|ole32)\.dll$'

if [ $# -eq 0 ]; then
  echo "usage: $0 PLUGIN.dll [...]" >&2
  exit 2
fi
if ! command -v "$OBJDUMP" >/dev/null 2>&1; then
  echo "check_dll: $OBJDUMP not found (run scripts/setup.sh)" >&2
  exit 2
fi

check_one() {
  local dll="$1" dump fail=0
  echo "== $dll"
  if [ ! -f "$dll" ]; then
    echo "   FAIL: file not found"
    return 1
  fi
  if ! dump="$("$OBJDUMP" -p "$dll" 2>&1)"; then
    echo "   FAIL: objdump could not read it:"
    printf '%s\n' "$dump" | sed 's/^/     /' | head -5
    return 1
  fi

  # Format and kind.
  if ! grep -q 'file format pei-x86-64' <<<"$dump"; then
    echo "   FAIL: not a 64-bit PE file ($(grep -o 'file format [^ ]*' <<<"$dump" | head -1))"
    fail=1
  fi
  if ! awk '/^Characteristics/{c=1;next} c&&/^$/{exit} c&&/DLL/{f=1} END{exit !f}' <<<"$dump"; then
    echo "   FAIL: PE header does not mark it as a DLL"
    fail=1
  fi

  # Exports: the named entries, and the size of the address table (catches
  # exports by ordinal only).
  local names count
  names="$(awk '/^\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[[:space:]]*\[/{print $NF;next} t{exit}' <<<"$dump" | sort | tr '\n' ' ' | sed 's/ $//')"
  count="$(awk '/Export Address Table[[:space:]]+[0-9a-fA-F]+$/ && !/Table Addresses/{print $NF; exit}' <<<"$dump")"
  if [ "$names" != "$EXPECTED_EXPORTS" ]; then
    local n shown
    n=$(wc -w <<<"$names")
    shown="$(tr ' ' '\n' <<<"$names" | head -8 | tr '\n' ' ' | sed 's/ $//')"
    [ "$n" -gt 8 ] && shown="$shown ... ($n in all)"
    echo "   FAIL: exports [${shown:-none}], expected exactly [$EXPECTED_EXPORTS]"
    fail=1
  elif [ -n "$count" ] && [ $((16#$count)) -ne 2 ]; then
    echo "   FAIL: export address table has $((16#$count)) entries, expected 2"
    fail=1
  else
    echo "   exports: $names"
  fi

  # Imports.
  local imports bad=() dll_name
  imports="$(awk '/DLL Name:/{print $NF}' <<<"$dump")"
  for dll_name in $imports; do
    if ! grep -qiE "$ALLOWED_RE" <<<"$dll_name"; then bad+=("$dll_name"); fi
  done
  if grep -q 'There is a delay import table' <<<"$dump"; then
    echo "   FAIL: has a delay-load import table"
    fail=1
  fi
  if [ ${#bad[@]} -gt 0 ]; then
    echo "   FAIL: imports non-system DLLs: ${bad[*]}"
    echo "         (libstdc++/libgcc/libwinpthread mean the -static link flags are missing)"
    fail=1
  fi
  echo "   imports: $(tr '\n' ' ' <<<"$imports" | sed 's/ $//')"

  if [ $fail -eq 0 ]; then echo "   OK"; else echo "   FAILED"; fi
  return $fail
}

status=0
for f in "$@"; do
  check_one "$f" || status=1
done
exit $status
