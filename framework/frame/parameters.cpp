// The framework parameters every effect shows after its own ones: motion
// reveal, studio light, debris, edge smoothing, inertia, subject selection
// and render scale.
#include <algorithm>

#include "framework/frame/FXBase.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

void FXBase::AddFrameworkParams(const FrameworkSetup& setup) {
  // A parameter the effect leaves out still exists with its default value,
  // but the host neither lists nor sets it.
  auto add = [&](std::shared_ptr<ffglqs::Param> param) {
    const bool shown = setup.showAll ||
                       std::find(setup.shown.begin(), setup.shown.end(), param->GetName()) != setup.shown.end();
    AddParam(std::move(param), shown);
  };
  if (motionAnalysis) {
    add(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
    add(ParamRange::Create("Motion", 1.0f, {0.f, 1.f}));
    add(ParamRange::Create("Motion_Sens", 0.6f, {0.f, 1.f}));
    add(ParamRange::Create("Motion_Decay", 0.92f, {0.f, 0.99f}));
  }
  if (setup.make3D) add(ParamRange::Create("Studio_3D", 0.0f, {0.f, 1.f}));
  add(ParamRange::Create("Debris", 0.35f, {0.f, 1.f}));
  add(ParamRange::Create("Collide", 1.0f, {0.f, 1.f}));
  add(ParamRange::Create("Ground", 1.0f, {0.f, 1.f}));
  add(ParamOption::Create("Material",
                          {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
                           "Sparks", "Sand Dust", "Digital"},
                          0));
  add(ParamRange::Create("Edge_Smooth", 0.8f, {0.f, 1.f}));
  add(ParamRange::Create("Inertia", std::clamp(setup.inertiaDefault, 0.f, 2.f), {0.f, 2.f}));
  // subjectDefault: 0 person keyed by alpha, 1 person keyed by luma,
  // 2 the full frame (alpha as the mask source).
  add(ParamOption::Create("Scope", {"Full Frame", "Person"}, setup.subjectDefault == 2 ? 0 : 1));
  add(ParamOption::Create("Mask_Source", {"Alpha (QorAlpha)", "Luma Key"}, setup.subjectDefault == 1 ? 1 : 0));
  add(ParamRange::Create("Luma_Key", 0.12f, {0.f, 1.f}));
  add(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

  // Hosts list the display name; the name itself stays the uniform name.
  for (const auto& param : GetParams()) {
    std::string display = param->GetName();
    std::replace(display.begin(), display.end(), '_', ' ');
    param->SetDisplayName(display);
  }
}
