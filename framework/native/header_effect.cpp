/*
 * Builds a working effect from the text of one header: the constructor parses it, adds a host
 * parameter for each declared input, switches on the optional passes the manifest asks for, passes
 * the text and setup to FinishSetup, and last sets the display names. A failed parse ends the
 * constructor before any of this, and InitGL later checks the same valid flag. Both loops over the
 * manifest inputs derive parameter names the same way, so a change to one naming rule must be made
 * in both.
 */
#include "framework/native/HeaderEffect.h"

#include "ffglex/FFGLLog.h"

using ffglqs::ParamBool;
using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace qor {

HeaderEffect::HeaderEffect(const char* effectText, const char* sourceName) {
  // A std::string must not be built from a null pointer, so both arguments get a fallback first.
  const std::string text = effectText != nullptr ? effectText : "";
  const std::string source = sourceName != nullptr ? sourceName : "effect";
  valid = ParseEffectHeader(text, source, manifest, &headerError);
  if (!valid) return;

  for (const EffectInput& in : manifest.inputs) {
    switch (in.type) {
      case InputType::Float:
        AddParam(ParamRange::Create(in.name, in.defaultValue, {in.min, in.max}));
        break;
      case InputType::Long:
        AddParam(ParamOption::Create(in.name, in.labels, static_cast<unsigned>(in.defaultValue)));
        break;
      case InputType::Bool:
      case InputType::Event:
        AddParam(ParamBool::Create(in.name, in.defaultValue != 0.f, in.type == InputType::Event));
        break;
      case InputType::Color: {
        // Four range parameters of the FFGL colour types, which hosts may
        // show as one colour control; the shader reads one vec4.
        static const char* const kSuffix[4] = {"_R", "_G", "_B", "_A"};
        static const FFUInt32 kType[4] = {FF_TYPE_RED, FF_TYPE_GREEN, FF_TYPE_BLUE, FF_TYPE_ALPHA};
        for (int c = 0; c < 4; ++c)
          AddParam(std::make_shared<ParamRange>(in.name + kSuffix[c], in.color[c], RangeStruct{0.f, 1.f}, kType[c]));
        // The host sees four floats but the shader reads one name: an input Tint expands to
        // vec4(Tint_R, Tint_G, Tint_B, Tint_A).
        AddFragmentDeclaration("#define " + in.name + " vec4(" + in.name + "_R, " + in.name + "_G, " + in.name +
                               "_B, " + in.name + "_A)");
        break;
      }
    }
  }

  if (manifest.history) EnableHistory(manifest.historyFrames, manifest.historyScale, manifest.historyInterval, manifest.historyMaxPixels);
  if (manifest.pre) EnablePre(manifest.preScale, manifest.preMaxPixels, manifest.preWidth, manifest.preHeight);
  if (manifest.state) EnableState(manifest.stateScale, manifest.stateSteps, manifest.stateMaxPixels);

  FrameworkSetup setup;
  setup.make3D = manifest.studio3D;
  setup.autoMaterial = manifest.autoMaterial;
  setup.subjectDefault = manifest.subjectDefault;
  setup.motion = manifest.motion;
  setup.inertia = manifest.inertia;
  setup.showAll = manifest.allFrameworkInputs;
  setup.shown = manifest.frameworkInputs;
  // The whole text, header included: the framework composes its code and
  // keeps the header to tell a live edit that changes the setup.
  setup.sourceName = source;
  FinishSetup(text, setup);

  // The header's labels, over the framework's underscore rule.
  for (const EffectInput& in : manifest.inputs) {
    // A colour input has no parameter under its plain name, only the four suffixed ones.
    if (in.type != InputType::Color) {
      GetParam(in.name)->SetDisplayName(in.label);
      continue;
    }
    // c + 1 skips the underscore, so label Tint and suffix _R give "Tint R".
    for (const char* c : {"_R", "_G", "_B", "_A"}) GetParam(in.name + c)->SetDisplayName(in.label + " " + (c + 1));
  }
}

HeaderEffect::~HeaderEffect() = default;

FFResult HeaderEffect::InitGL(const FFGLViewportStruct* viewport) {
  if (!valid) {
    ffglex::LogDiagnostic(headerError);
    return FF_FAIL;
  }
  return FXBase::InitGL(viewport);
}

}  // namespace qor
