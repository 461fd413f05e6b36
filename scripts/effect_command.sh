# Sourced by the commands that work on one effect: render.sh and preview.sh
# share their start and their build through it, and release.sh its names.
# Sourcing it only defines the functions below.
#
#   effect_resolve TOOL NAME
# checks NAME (it becomes a path and a build target, so a plain word only)
# and sets EFFECT, SHADER (effects/NAME/NAME.glsl, or NAME.fs for an ISF
# folder, then ISF=1; QOR_EFFECTS_DIR, relative to the repository, names
# another folder than effects/) and TARGET, the plugin
# library: Qor followed by the name's words capitalised (scrambloid ->
# QorScrambloid, my_look -> QorMyLook). A bad or unknown name exits with 2.
#
#   effect_start TOOL [ARGUMENTS...]
# moves to the repository root and sets ROOT, BUILD (QOR_BUILD_DIR, default
# build) and JOBS (QOR_JOBS, default 2); takes the effect from the first
# argument unless that is an option (default scrambloid) and resolves it as
# effect_resolve does; the arguments left are in EFFECT_ARGS.
#
#   effect_build SET TARGET...
# installs the package set SET (scripts/setup.sh) and builds the targets in
# BUILD, timing both in PACKAGE_SECONDS and BUILD_SECONDS. Non-zero when
# either fails.
#
#   effect_built FILE
# prints the path of FILE built in BUILD, wherever CMake placed it, or names
# it on stderr and fails.
effect_resolve() {
  local tool="$1" w words
  EFFECT="$2"
  if ! [[ $EFFECT =~ ^[a-z0-9_]+$ ]]; then
    echo "$tool: '$EFFECT' is not an effect name (lower-case letters, digits and _ only)" >&2
    exit 2
  fi
  local dir="${QOR_EFFECTS_DIR:-effects}"
  SHADER="$dir/$EFFECT/$EFFECT.glsl"
  ISF=0
  if [ ! -f "$SHADER" ] && [ -f "$dir/$EFFECT/$EFFECT.fs" ]; then
    SHADER="$dir/$EFFECT/$EFFECT.fs"
    ISF=1
  fi
  if [ ! -f "$SHADER" ]; then
    echo "$tool: no effect '$EFFECT' in $dir/ ($SHADER was not found)" >&2
    exit 2
  fi
  TARGET="Qor"
  IFS=_ read -ra words <<<"$EFFECT"
  for w in "${words[@]}"; do TARGET+="${w^}"; done
}

effect_start() {
  EFFECT_TOOL="$1"
  shift
  ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  cd "$ROOT"
  BUILD="${QOR_BUILD_DIR:-build}"
  JOBS="${QOR_JOBS:-2}"
  local name=scrambloid
  if [ $# -gt 0 ] && [[ $1 != -* ]]; then
    name="$1"
    shift
  fi
  effect_resolve "$EFFECT_TOOL" "$name"
  EFFECT_ARGS=("$@")
}

effect_build() {
  local set="$1" t0=$SECONDS
  shift
  bash scripts/setup.sh "$set" || return 1
  PACKAGE_SECONDS=$((SECONDS - t0))
  t0=$SECONDS
  # The effects folder is set each time: a tree a pack used built another.
  cmake -S . -B "$BUILD" -G Ninja "-DQOR_EFFECTS_DIR=$(realpath -m "${QOR_EFFECTS_DIR:-effects}")" >/dev/null || return 1
  cmake --build "$BUILD" -j "$JOBS" --target "$@" || return 1
  BUILD_SECONDS=$((SECONDS - t0))
}

effect_built() {
  local path
  path="$(find "$BUILD" -name "$1" -type f -print -quit)"
  [ -n "$path" ] || { echo "$EFFECT_TOOL: $1 not found in $BUILD" >&2; return 1; }
  echo "$path"
}
