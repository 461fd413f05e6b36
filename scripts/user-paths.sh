#!/usr/bin/env bash
# Runs the commands a user runs, as README.md and docs/isf.md write them, in
# a scratch clone of the repository's committed state and at small sizes,
# so that a change that breaks a documented command fails here:
#
#   scripts/user-paths.sh
#
#   - every script's --help exits 0 and builds nothing, and every script the
#     docs name is stored executable and run as they write it;
#   - release.sh for a native and an ISF effect (echotrail, tear): the
#     archives unpack, SHA256SUMS verifies, the DLLs and INSTALL.txt name
#     the effects;
#   - new-effect.sh, then render.sh on the new effect (also with --out DIR,
#     and the material sheet);
#   - import-isf.sh on an ISF file without images, on one with an image and
#     on a folder of both (a second run skips them), isf-check.sh on that
#     folder, refusals of images outside the file's folder;
#   - release.sh for the new native effect and the imported one;
#   - pack-isf.sh on the small folder.
#
# The clone builds in two trees of its own (the release's Linux and Windows
# trees; the other commands reuse the Linux one), so each effect compiles
# once. Prints each step's result and time; exit 1 when one failed.
#
# Environment (optional): QOR_JOBS (default 2), QOR_USER_PATHS_DIR (the
# scratch folder, default a new temporary one, removed afterwards unless a
# step failed).
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
T_ALL=$SECONDS
SCRATCH="${QOR_USER_PATHS_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/qor-user-paths.XXXXXX")}"
mkdir -p "$SCRATCH"
SCRATCH="$(cd "$SCRATCH" && pwd)"
REPO="$SCRATCH/repo"
export QOR_JOBS="${QOR_JOBS:-2}"
export QOR_RELEASE_LINUX_DIR="$SCRATCH/linux" QOR_RELEASE_WIN_DIR="$SCRATCH/win"
export QOR_BUILD_DIR="$SCRATCH/linux" QOR_DIST_DIR="$SCRATCH/dist"
export MESA_GL_VERSION_OVERRIDE=4.1
FAILED=()
LOG="$SCRATCH/log"
mkdir -p "$LOG"

# step NAME COMMAND...: runs one step with its output in $LOG/NAME.txt.
step() {
  local name="$1" t0=$SECONDS file
  shift
  file="$LOG/${name//[ \/]/_}.txt"
  if "$@" >"$file" 2>&1; then
    printf 'user-paths: ok    %-34s %4d s\n' "$name" $((SECONDS - t0))
  else
    printf 'user-paths: FAIL  %-34s %4d s  (%s)\n' "$name" $((SECONDS - t0)) "$file"
    tail -n 15 "$file" | sed 's/^/    /'
    FAILED+=("$name")
    return 1
  fi
}
# has FILE TEXT...: FILE holds every TEXT.
has() {
  local file="$1" t
  shift
  for t in "$@"; do grep -qF -- "$t" "$file" || { echo "'$t' is not in $file"; return 1; }; done
}

rm -rf "$REPO"
git clone -q "$ROOT" "$REPO" || { echo "user-paths: git clone of $ROOT failed" >&2; exit 1; }
cd "$REPO"
echo "user-paths: scratch clone of $(git log -1 --format=%h) in $REPO"

# Every script's --help: exit 0, nothing installed or built.
helps() {
  local s before after
  before="$(ls -a)"
  for s in scripts/*.sh; do
    case "$s" in scripts/effect_command.sh | scripts/wine_env.sh | scripts/wine_exec.sh) continue ;; esac
    timeout 20 "$s" --help >/dev/null || { echo "$s --help: exit $?"; return 1; }
  done
  after="$(ls -a)"
  [ "$before" = "$after" ] || { echo "--help made files: $(diff <(echo "$before") <(echo "$after"))"; return 1; }
}
step "--help of every script" helps

# Every script the README and the docs name runs as they write it
# (scripts/x.sh, not bash scripts/x.sh): it must be stored executable.
executables() {
  local s bad=0
  for s in $(grep -ohE 'scripts/[A-Za-z0-9_-]+\.sh' README.md docs/*.md packaging/* | sort -u); do
    [ -f "$s" ] || { echo "$s is named in the docs but does not exist"; bad=1; continue; }
    [ -x "$s" ] || { echo "$s is not stored executable (git update-index --chmod=+x $s)"; bad=1; }
  done
  return $bad
}
step "documented scripts are executable" executables

# The archives of a release: they unpack, the sums verify, the plugins and
# the install note name the effects. check_archives STEM LIBRARY:NAME...
# (STEM: the archives' names before -win64.zip, a pattern).
check_archives() {
  local prefix="$1" dir="$SCRATCH/unpacked" win linux entry lib name
  shift
  win="$(ls "$QOR_DIST_DIR"/$prefix-win64.zip)" && linux="$(ls "$QOR_DIST_DIR"/$prefix-linux-x86_64.tar.gz)" || return 1
  rm -rf "$dir" && mkdir -p "$dir"
  unzip -q "$win" -d "$dir" && tar -xzf "$linux" -C "$dir" || return 1
  for d in "$dir"/*/; do
    (cd "$d" && sha256sum -c --quiet SHA256SUMS) || { echo "SHA256SUMS of $d does not verify"; return 1; }
    for f in INSTALL.txt LICENSE.txt NOTICES.txt; do [ -s "$d/$f" ] || { echo "$d$f is missing"; return 1; }; done
  done
  for entry in "$@"; do
    lib="${entry%%:*}" name="${entry#*:}"
    ls "$dir"/*-win64/"$lib.dll" "$dir"/*-linux-x86_64/"$lib.so" "$dir"/*-win64/sheets/"$lib.png" >/dev/null || return 1
    has "$dir"/*-win64/INSTALL.txt "$name" "$lib.dll" || return 1
    has "$dir"/*-linux-x86_64/INSTALL.txt "$name" "$lib.so" || return 1
  done
  # No two plugins of one archive share a name.
  ! tr -d '\r' <"$(ls "$dir"/*-win64/INSTALL.txt)" | awk '/\.dll$/ { $NF = ""; $(NF-1) = ""; print }' | sort | uniq -d | grep . ||
    { echo "two plugins share a name"; return 1; }
}

step "release.sh echotrail tear" scripts/release.sh echotrail tear &&
  step "release archives" check_archives "QorFX-*-echotrail-tear" "QorEchotrail:Qor Echotrail" "QorTear:Qor Tear"

# A new effect, rendered small; then into another folder; then the
# material sheet command of the README.
step "new-effect.sh my_look" scripts/new-effect.sh my_look &&
  step "render.sh my_look" scripts/render.sh my_look --size 64x36 --frames 4 &&
  step "render output named after the folder" ls out/my_look.mp4 out/my_look_contact_sheet.png
step "render.sh --out DIR" scripts/render.sh my_look --out "$SCRATCH/renders" --size 64x36 --frames 2 &&
  step "render --out lists DIR" has "$LOG/render.sh_--out_DIR.txt" "$SCRATCH/renders/" "my_look.mp4"
step "material sheet (README)" scripts/render.sh scrambloid --sheet-param Material --set Scope=Person --set Debris=1 \
  --size 320x180 --frames 36 --size 48x28 --frames 2

# ISF files written here: a tint without images, a multiply by an image.
ISF="$SCRATCH/isf"
rm -rf "$ISF" && mkdir -p "$ISF/one" "$ISF/image" "$ISF/folder" "$ISF/hostile"
tint_fs() {
  cat <<'FS'
/*{
    "DESCRIPTION": "Tints the picture",
    "ISFVSN": "2",
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "amount", "LABEL": "Amount", "TYPE": "float", "DEFAULT": 0.5},
        {"NAME": "tint", "LABEL": "Tint", "TYPE": "color", "DEFAULT": [1.0, 0.5, 0.2, 1.0]}
    ]
}*/
void main() {
    vec4 c = IMG_THIS_PIXEL(inputImage);
    gl_FragColor = vec4(mix(c.rgb, c.rgb * tint.rgb, amount), c.a);
}
FS
}
image_fs() {
  cat <<'FS'
/*{
    "DESCRIPTION": "Multiplies the picture by a checker image",
    "ISFVSN": "2",
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "strength", "LABEL": "Strength", "TYPE": "float", "DEFAULT": 0.5}
    ],
    "IMPORTED": {"checker": {"PATH": "checker.png"}}
}*/
void main() {
    vec4 c = IMG_THIS_PIXEL(inputImage);
    vec4 k = IMG_NORM_PIXEL(checker, isf_FragNormCoord);
    gl_FragColor = vec4(mix(c.rgb, c.rgb * k.rgb, strength), c.a);
}
FS
}
checker_png() {
  base64 -d <<<'iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAFklEQVR4nGNgYGD4//8/lESwIAC7DABt4hfpRWPJuwAAAABJRU5ErkJggg=='
}
tint_fs >"$ISF/one/Plain Tint.fs"
image_fs >"$ISF/image/Checker Mix.fs" && checker_png >"$ISF/image/checker.png"
tint_fs >"$ISF/folder/Folder Tint.fs"
image_fs >"$ISF/folder/Folder Checker.fs" && checker_png >"$ISF/folder/checker.png"
image_fs | sed 's|"checker.png"|"../image/checker.png"|' >"$ISF/hostile/Escape.fs"
ln -s "$ISF/image/checker.png" "$ISF/hostile/checker.png"
image_fs >"$ISF/hostile/Linked.fs"

step "import-isf.sh FILE (no image)" scripts/import-isf.sh "$ISF/one/Plain Tint.fs" &&
  step "  made plain_tint" has "$LOG/import-isf.sh_FILE_(no_image).txt" 'made    effects/plain_tint: "Plain Tint"'
step "import-isf.sh FILE (image)" scripts/import-isf.sh "$ISF/image/Checker Mix.fs" &&
  step "  made checker_mix with its image" ls effects/checker_mix/checker_mix.fs effects/checker_mix/checker.png &&
  step "render.sh checker_mix" scripts/render.sh checker_mix --set Scope=Person --set Inertia=1.5 --size 64x36 --frames 2
step "import-isf.sh DIR" scripts/import-isf.sh "$ISF/folder" &&
  step "  made both" has "$LOG/import-isf.sh_DIR.txt" "effects/folder_tint" "effects/folder_checker" "2 made"
step "import-isf.sh DIR again skips" scripts/import-isf.sh "$ISF/folder" &&
  step "  skipped both" has "$LOG/import-isf.sh_DIR_again_skips.txt" "0 made, 2 skipped, 0 failed"
refusals() {
  ! scripts/import-isf.sh "$ISF/hostile" >"$SCRATCH/hostile.txt" 2>&1 || return 1
  cat "$SCRATCH/hostile.txt"
  has "$SCRATCH/hostile.txt" "failed  $ISF/hostile/Escape.fs" "failed  $ISF/hostile/Linked.fs" "0 made" &&
    [ ! -e effects/escape ] && [ ! -e effects/linked ]
}
step "import-isf.sh refuses images outside" refusals
step "isf-check.sh DIR" scripts/isf-check.sh --size 32x18 --frames 2 "$ISF/folder" &&
  step "  names the plugins" has "$LOG/isf-check.sh_DIR.txt" '"Folder Tint"' '"Folder Checker"'

step "release.sh my_look checker_mix" scripts/release.sh my_look checker_mix &&
  step "release archives (new, imported)" check_archives "QorFX-*-my_look-checker_mix" "QorMyLook:Qor My Look" "QorCheckerMix:Checker Mix"

step "pack-isf.sh DIR" scripts/pack-isf.sh "$ISF/folder" --name UserPack &&
  step "pack archives" check_archives "UserPack-*" "QorFolderTint:Folder Tint" "QorFolderChecker:Folder Checker"
step "pack left effects/ alone" bash -c '[ -z "$(git status --porcelain effects | grep -v "my_look\|plain_tint\|checker_mix\|folder_tint\|folder_checker")" ]'

echo "user-paths: $(( ${#FAILED[@]} )) step(s) failed, $((SECONDS - T_ALL)) s"
if [ ${#FAILED[@]} -gt 0 ]; then
  echo "user-paths: failed: ${FAILED[*]} (logs and clone kept in $SCRATCH)"
  exit 1
fi
[ -n "${QOR_USER_PATHS_DIR:-}" ] || rm -rf "$SCRATCH"
