// The framework parameters every effect gets after its own ones, as one
// table: the name (also the uniform name), the label hosts list, the kind,
// the range, the default and when the framework adds the parameter. The
// parameter setup, the header check, the frame's reads (with the default
// for an effect that lacks the parameter) and the main-program variants
// all read it; no other source file spells a framework parameter's name.
// Data only, no GL and no FFGL: the header checker compiles it too.
#pragma once

namespace qor {

enum class FrameworkParam {
  MotionMode,
  Motion,
  MotionSens,
  MotionDecay,
  Studio3D,
  Debris,
  Collide,
  Ground,
  Material,
  EdgeSmooth,
  Inertia,
  Scope,
  MaskSource,
  LumaKey,
  RenderScale,
  Count
};
constexpr int kFrameworkParamCount = static_cast<int>(FrameworkParam::Count);

enum class FrameworkParamKind { Range, Option };

// When the framework adds the parameter: always, only with motion analysis
// (an effect that owns the motion logic keeps the name for its own), or
// only with the studio light.
enum class FrameworkParamAdded { Always, WithMotion, WithStudio3D };

struct FrameworkParamSpec {
  FrameworkParam id;
  const char* name;
  const char* label;
  FrameworkParamKind kind;
  float min, max;      // Range
  float defaultValue;  // Range: the value; Option: the index
  const char* const* options;  // Option: the labels
  int optionCount;
  FrameworkParamAdded added;
};

// "Material": no debris, the effect's own material, then the ten materials
// in the debris table's order.
inline constexpr const char* kMaterialOptions[] = {"None",     "Auto",  "Fragment", "Solid",  "Leaf Paper", "Water",
                                                   "Viscous",  "Gas Fire", "Light", "Sparks", "Sand Dust",  "Digital"};
constexpr int kMaterialFirstDebris = 2;  // the option of the first material
// "Render_Scale": the main pass's scale per option; 0 for "Auto", which
// chooses by the output's size.
inline constexpr const char* kRenderScaleOptions[] = {"Auto", "Full", "75%", "50%"};
inline constexpr float kRenderScaleFactors[] = {0.f, 1.f, 0.75f, 0.5f};
// "Scope" and "Mask_Source".
inline constexpr const char* kScopeOptions[] = {"Full Frame", "Person"};
inline constexpr const char* kMaskSourceOptions[] = {"Alpha (QorAlpha)", "Luma Key"};
inline constexpr const char* kMotionModeOptions[] = {"No Motion", "Motion"};

#define QOR_OPTIONS(list) list, static_cast<int>(sizeof list / sizeof list[0])
// In the order hosts list them (after the effect's own parameters).
inline constexpr FrameworkParamSpec kFrameworkParams[] = {
    // id                           name            label           kind                      min  max    default
    {FrameworkParam::MotionMode, "Motion_Mode", "Motion Mode", FrameworkParamKind::Option, 0.f, 0.f, 0.f,
     QOR_OPTIONS(kMotionModeOptions), FrameworkParamAdded::WithMotion},
    {FrameworkParam::Motion, "Motion", "Motion", FrameworkParamKind::Range, 0.f, 1.f, 1.f, nullptr, 0,
     FrameworkParamAdded::WithMotion},
    {FrameworkParam::MotionSens, "Motion_Sens", "Motion Sens", FrameworkParamKind::Range, 0.f, 1.f, 0.6f, nullptr, 0,
     FrameworkParamAdded::WithMotion},
    {FrameworkParam::MotionDecay, "Motion_Decay", "Motion Decay", FrameworkParamKind::Range, 0.f, 0.99f, 0.92f,
     nullptr, 0, FrameworkParamAdded::WithMotion},
    {FrameworkParam::Studio3D, "Studio_3D", "Studio 3D", FrameworkParamKind::Range, 0.f, 1.f, 0.f, nullptr, 0,
     FrameworkParamAdded::WithStudio3D},
    {FrameworkParam::Debris, "Debris", "Debris", FrameworkParamKind::Range, 0.f, 1.f, 0.35f, nullptr, 0,
     FrameworkParamAdded::Always},
    {FrameworkParam::Collide, "Collide", "Collide", FrameworkParamKind::Range, 0.f, 1.f, 1.f, nullptr, 0,
     FrameworkParamAdded::Always},
    {FrameworkParam::Ground, "Ground", "Ground", FrameworkParamKind::Range, 0.f, 1.f, 1.f, nullptr, 0,
     FrameworkParamAdded::Always},
    {FrameworkParam::Material, "Material", "Material", FrameworkParamKind::Option, 0.f, 0.f, 0.f,
     QOR_OPTIONS(kMaterialOptions), FrameworkParamAdded::Always},
    {FrameworkParam::EdgeSmooth, "Edge_Smooth", "Edge Smooth", FrameworkParamKind::Range, 0.f, 1.f, 0.8f, nullptr, 0,
     FrameworkParamAdded::Always},
    // The effect may choose another default (0..2).
    {FrameworkParam::Inertia, "Inertia", "Inertia", FrameworkParamKind::Range, 0.f, 2.f, 1.f, nullptr, 0,
     FrameworkParamAdded::Always},
    // Scope and Mask_Source: "Person" keyed by alpha unless the effect's
    // subject default says otherwise.
    {FrameworkParam::Scope, "Scope", "Scope", FrameworkParamKind::Option, 0.f, 0.f, 1.f, QOR_OPTIONS(kScopeOptions),
     FrameworkParamAdded::Always},
    {FrameworkParam::MaskSource, "Mask_Source", "Mask Source", FrameworkParamKind::Option, 0.f, 0.f, 0.f,
     QOR_OPTIONS(kMaskSourceOptions), FrameworkParamAdded::Always},
    {FrameworkParam::LumaKey, "Luma_Key", "Luma Key", FrameworkParamKind::Range, 0.f, 1.f, 0.12f, nullptr, 0,
     FrameworkParamAdded::Always},
    {FrameworkParam::RenderScale, "Render_Scale", "Render Scale", FrameworkParamKind::Option, 0.f, 0.f, 0.f,
     QOR_OPTIONS(kRenderScaleOptions), FrameworkParamAdded::Always},
};
#undef QOR_OPTIONS

constexpr const FrameworkParamSpec& FrameworkParamOf(FrameworkParam id) {
  return kFrameworkParams[static_cast<int>(id)];
}

constexpr bool FrameworkTableInOrder() {
  for (int i = 0; i < kFrameworkParamCount; ++i) {
    if (static_cast<int>(kFrameworkParams[i].id) != i) return false;
  }
  return sizeof kFrameworkParams / sizeof kFrameworkParams[0] == kFrameworkParamCount;
}
static_assert(FrameworkTableInOrder(), "one row per FrameworkParam, in its order");
static_assert(sizeof kRenderScaleFactors / sizeof kRenderScaleFactors[0] ==
                  sizeof kRenderScaleOptions / sizeof kRenderScaleOptions[0],
              "one scale per render-scale option");

}  // namespace qor
