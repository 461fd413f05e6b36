# Sourced by render.sh and preview.sh: the effect a command works on.
#
#   effect_resolve TOOL NAME
#
# checks NAME (it becomes a path and a build target, so a plain word only)
# and sets EFFECT, SHADER (effects/NAME/NAME.glsl, or NAME.fs for an ISF
# folder, then ISF=1) and TARGET, the plugin
# library: Qor followed by the name's words capitalised (scrambloid ->
# QorScrambloid, my_look -> QorMyLook). A bad or unknown name exits with 2.
effect_resolve() {
  local tool="$1" w words
  EFFECT="$2"
  if ! [[ $EFFECT =~ ^[a-z0-9_]+$ ]]; then
    echo "$tool: '$EFFECT' is not an effect name (lower-case letters, digits and _ only)" >&2
    exit 2
  fi
  SHADER="effects/$EFFECT/$EFFECT.glsl"
  ISF=0
  if [ ! -f "$SHADER" ] && [ -f "effects/$EFFECT/$EFFECT.fs" ]; then
    SHADER="effects/$EFFECT/$EFFECT.fs"
    ISF=1
  fi
  if [ ! -f "$SHADER" ]; then
    echo "$tool: no effect '$EFFECT' in effects/ ($SHADER was not found)" >&2
    exit 2
  fi
  TARGET="Qor"
  IFS=_ read -ra words <<<"$EFFECT"
  for w in "${words[@]}"; do TARGET+="${w^}"; done
}
