// The framework parameters every effect shows after its own ones: motion
// reveal, studio light, debris, edge smoothing, inertia, subject selection
// and render scale.
#include <algorithm>

#include "framework/FXBase.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

void FXBase::AddFrameworkParams(bool make3D, int subjectDefault) {
  if (motionAnalysis) {
    AddParam(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
    AddParam(ParamRange::Create("Motion", 1.0f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.f, 0.99f}));
  }
  if (make3D) AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Debris", 0.35f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Collide", 1.0f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Ground", 1.0f, {0.f, 1.f}));
  AddParam(ParamOption::Create("Material",
                               {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
                                "Light", "Sparks", "Sand Dust", "Digital"},
                               0));
  AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Inertia", 1.0f, {0.f, 2.f}));
  // subjectDefault: 0 person keyed by alpha, 1 person keyed by luma,
  // 2 the full frame (alpha as the mask source).
  AddParam(ParamOption::Create("Scope", {"Full Frame", "Person"}, subjectDefault == 2 ? 0 : 1));
  AddParam(ParamOption::Create("Mask_Source", {"Alpha (QorAlpha)", "Luma Key"}, subjectDefault == 1 ? 1 : 0));
  AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.f, 1.f}));
  AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

  // Hosts list the display name; the name itself stays the uniform name.
  for (const auto& param : GetParams()) {
    std::string display = param->GetName();
    std::replace(display.begin(), display.end(), '_', ' ');
    param->SetDisplayName(display);
  }
}
