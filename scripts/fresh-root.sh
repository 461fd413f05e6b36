#!/usr/bin/env bash
# Runs the CI command the way CI meets the project on a new machine: in a
# brand-new Debian 12 root (debootstrap minbase, plus git and ca-certificates),
# on a fresh clone of a commit, with the shared folder laid read-only beside
# the clone, limited to two cores. Whatever this machine has installed by hand
# is out of reach there, so a missing install step fails here as it would in
# CI. Needs root and debootstrap (apt-get install debootstrap).
#
#   scripts/fresh-root.sh [--commit REV] [--shared DIR] [--cores N] [--keep] WORKDIR
#
#   WORKDIR     a folder for the root (WORKDIR/root) and the log (WORKDIR/ci.log);
#               a minbase root made once is kept as WORKDIR/base.tar and reused
#   --commit    the commit to clone (default: HEAD)
#   --shared    the shared folder to lay beside the clone (default: ../shared)
#   --cores     CPUs the run may use (default: 2, as CI)
#   --keep      leave the root in place afterwards (default: removed)
#
# The archive is the one this machine's own apt sources name for its release.
# Prints each step's time; exits with the CI command's status.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
COMMIT=HEAD
SHARED="$ROOT/../shared"
CORES=2
KEEP=0
while [ $# -gt 1 ]; do
  case "$1" in
    --commit) COMMIT="$2"; shift 2 ;;
    --shared) SHARED="$2"; shift 2 ;;
    --cores) CORES="$2"; shift 2 ;;
    --keep) KEEP=1; shift ;;
    *) echo "fresh-root: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
[ $# -eq 1 ] || { echo "fresh-root: name one WORKDIR (see --help)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "fresh-root: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "fresh-root: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }
[ -d "$SHARED" ] || { echo "fresh-root: no shared folder at $SHARED" >&2; exit 2; }
case "$CORES" in '' | *[!0-9]* | 0) echo "fresh-root: --cores takes a positive number" >&2; exit 2 ;; esac

WORK="$(mkdir -p "$1" && cd "$1" && pwd)"
SHARED="$(cd "$SHARED" && pwd)"
REV="$(git -C "$ROOT" rev-parse --verify "$COMMIT^{commit}")"
CODENAME="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
[ -n "$CODENAME" ] || { echo "fresh-root: cannot tell this system's release" >&2; exit 2; }

# The first archive URI of a "deb" entry for the release itself, read from the
# machine's apt sources (deb822 files first, then one-line lists).
mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v c="$CODENAME" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " c " ") && uris != "" && enabled != "no") {
          split(uris, u, " "); print u[1]; found = 1; exit
        }
        types = ""; suites = ""; uris = ""; enabled = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
        if (key == "types") types = $0; else if (key == "suites") suites = $0
        else if (key == "uris") uris = $0; else if (key == "enabled") enabled = tolower($0) }
      END { if (!found) flush() }
    ' "$f" | head -1
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v c="$CODENAME" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                                        if ($(i + 1) == c) { print $i; exit } }' "$f"
  done
}
MIRROR="$(mirror | head -1)"
[ -n "$MIRROR" ] || { echo "fresh-root: no apt source for '$CODENAME' on this machine" >&2; exit 2; }

T0=$SECONDS
stamp() { printf 'fresh-root: %-34s %5d s\n' "$1" $((SECONDS - T0)); }

NEWROOT="$WORK/root"
cleanup() {
  for m in "$NEWROOT/work/shared" "$NEWROOT/dev/pts" "$NEWROOT/dev" "$NEWROOT/sys" "$NEWROOT/proc"; do
    mountpoint -q "$m" 2>/dev/null && umount -l "$m" || true
  done
  [ $KEEP -eq 1 ] || rm -rf "$NEWROOT"
}
trap cleanup EXIT

if [ ! -f "$WORK/base.tar" ]; then
  rm -rf "$WORK/base"
  debootstrap --variant=minbase --include=git,ca-certificates "$CODENAME" "$WORK/base" "$MIRROR" \
    >"$WORK/debootstrap.log" 2>&1 || { tail -20 "$WORK/debootstrap.log" >&2; exit 1; }
  # The root keeps the one apt source debootstrap wrote (the release from
  # that archive), as a new minimal install has it.
  tar -C "$WORK/base" -cf "$WORK/base.tar" .
  rm -rf "$WORK/base"
  stamp "debootstrap (minbase)"
fi
rm -rf "$NEWROOT"
mkdir -p "$NEWROOT"
tar -C "$NEWROOT" -xf "$WORK/base.tar"
cp /etc/resolv.conf "$NEWROOT/etc/resolv.conf" 2>/dev/null || true
stamp "root unpacked"

mount -t proc proc "$NEWROOT/proc"
mount --rbind /sys "$NEWROOT/sys"
mount --rbind /dev "$NEWROOT/dev"
mkdir -p "$NEWROOT/work/shared" "$NEWROOT/work/main"
mount --bind "$SHARED" "$NEWROOT/work/shared"
mount -o remount,bind,ro "$NEWROOT/work/shared"

# A clone of the commit, as CI checks it out: nothing untracked comes along.
git clone -q --no-local "$ROOT" "$NEWROOT/work/main"
git -C "$NEWROOT/work/main" checkout -q "$REV"
stamp "clone of ${REV:0:12}"

CPUS="0-$((CORES - 1))"
set +e
taskset -c "$CPUS" chroot "$NEWROOT" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 TERM=dumb bash -c 'cd /work/main && bash .ci/run' >"$WORK/ci.log" 2>&1
rc=$?
set -e
sed -n '/^==> summary/,$p' "$WORK/ci.log"
stamp "bash .ci/run (exit $rc, log $WORK/ci.log)"
exit $rc
