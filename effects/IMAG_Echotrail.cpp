#include "effects/IMAG_Echotrail.h"

#include "EffectShaders.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {
// Set-up arguments: no studio light; "Auto" debris is the "Light" material;
// the subject is the person keyed by alpha.
constexpr bool kMake3D = false;
constexpr int kAutoMaterial = 6;
constexpr int kSubjectPersonAlpha = 0;
}  // namespace

IMAG_Echotrail::IMAG_Echotrail() {
  AddParam(ParamOption::Create("Palette", {"Neon", "Ember", "Ice", "Source"}, 0));
  AddParam(ParamRange::Create("Echoes", 0.7f, {0.f, 1.f}));
  // Seconds between two echoes; the framework's echo ring reads it by name.
  AddParam(ParamRange::Create("Delay", 0.12f, {0.02f, 0.5f}));
  AddParam(ParamRange::Create("Trail", 0.5f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Drift", 0.35f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Glow", 0.6f, {0.f, 1.f}));
  // Its own motion sensitivity: the framework then runs no motion analysis.
  AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Mix", 1.0f, {0.f, 1.f}));

  EnableHistory(4);
  EnablePre();
  EnableState(1.0f, kStateSteps);
  FinishSetup(qor::glsl::kEchotrailFS, kMake3D, kAutoMaterial, kSubjectPersonAlpha, "effects/echotrail.glsl");
}

IMAG_Echotrail::~IMAG_Echotrail() = default;
