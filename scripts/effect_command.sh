# Sourced by the commands that work on one effect: render.sh and preview.sh
# share their start and their build through it, and release.sh its names.
# Sourcing it only defines the functions below. Names come from the effect
# checker (qor-effect-check), which holds the naming rules; so an effect is
# resolved once a checker is built.
#
#   effect_start TOOL [ARGUMENTS...]
# moves to the repository root and sets ROOT, BUILD (QOR_BUILD_DIR, default
# build) and JOBS (QOR_JOBS, default 2); takes the effect's name into EFFECT
# from the first argument unless that is an option (default scrambloid); the
# arguments left are in EFFECT_ARGS.
#
#   effect_resolve TOOL NAME
# asks the checker CHECK about NAME (it becomes a path and a build target,
# so a plain word only) and sets EFFECT, SHADER (effects/NAME/NAME.glsl, or
# NAME.fs for an ISF folder, then ISF=1; QOR_EFFECTS_DIR, relative to the
# repository, names another folder than effects/) and TARGET, the plugin
# library (scrambloid -> QorScrambloid, my_look -> QorMyLook). A bad or
# unknown name exits with 2.
#
#   effect_build SET TARGET...
# installs the package set SET (scripts/setup.sh), configures BUILD, builds
# the checker there (CHECK) and resolves EFFECT with it (effect_resolve),
# then builds its plugin TARGET and the TARGETs given, timing the packages
# and the build in PACKAGE_SECONDS and BUILD_SECONDS. Non-zero when either
# fails.
#
#   effect_built FILE
# prints the path of FILE built in BUILD, wherever CMake placed it, or names
# it on stderr and fails.
effect_resolve() {
  local tool="$1"
  EFFECT="$2"
  if ! TARGET="$("$CHECK" --library-of "$EFFECT" 2>&1)"; then
    echo "$tool: $TARGET" >&2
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
}

effect_start() {
  EFFECT_TOOL="$1"
  shift
  ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  cd "$ROOT"
  BUILD="${QOR_BUILD_DIR:-build}"
  JOBS="${QOR_JOBS:-2}"
  EFFECT=scrambloid
  if [ $# -gt 0 ] && [[ $1 != -* ]]; then
    EFFECT="$1"
    shift
  fi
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
  cmake --build "$BUILD" -j "$JOBS" --target qor-effect-check || return 1
  CHECK="$BUILD/qor-effect-check"
  effect_resolve "$EFFECT_TOOL" "$EFFECT"
  cmake --build "$BUILD" -j "$JOBS" --target "$TARGET" "$@" || return 1
  BUILD_SECONDS=$((SECONDS - t0))
}

effect_built() {
  local path
  path="$(find "$BUILD" -name "$1" -type f -print -quit)"
  [ -n "$path" ] || { echo "$EFFECT_TOOL: $1 not found in $BUILD" >&2; return 1; }
  echo "$path"
}
