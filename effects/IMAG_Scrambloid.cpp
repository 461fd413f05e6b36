#include "effects/IMAG_Scrambloid.h"

#include "EffectShaders.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {
// Set-up arguments: the framework adds "Studio_3D"; "Auto" debris is the
// "Digital" material; the effect covers the full frame by default.
constexpr bool kMake3D = true;
constexpr int kAutoMaterial = 9;
constexpr int kSubjectFullFrame = 2;
}  // namespace

IMAG_Scrambloid::IMAG_Scrambloid() {
  AddParam(ParamOption::Create("Palette", {"Purple", "Red", "Blue", "Mono"}, 0));
  AddParam(ParamRange::Create("Blocks", 0.5f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Code", 0.0f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Rate", 2.0f, {0.f, 10.f}));
  AddParam(ParamRange::Create("Shift", 0.4f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Desat", 0.8f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Mix", 1.0f, {0.f, 1.f}));
  FinishSetup(qor::glsl::kScrambloidFS, kMake3D, kAutoMaterial, kSubjectFullFrame, "effects/scrambloid.glsl");
}

IMAG_Scrambloid::~IMAG_Scrambloid() = default;
