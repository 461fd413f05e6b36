// Main-program variants: choosing a frame's variant, compiling it on first
// use and drawing with it (see main_variants.h).
#include "framework/frame/main_variants.h"

#include <algorithm>

#include "framework/frame/FXBase.h"
#include "framework/passes/TextureUnits.h"
#include "framework/text/identifier.h"

namespace qor {

std::vector<std::string> EffectOffSwitches(const std::string& effectText) {
  static const std::string kPrefix = "FX_OFF_";
  std::vector<std::string> names;
  std::size_t p = effectText.find(kPrefix);
  while (p != std::string::npos && names.size() < static_cast<std::size_t>(kMaxEffectSwitches)) {
    const std::size_t end = IdentifierEnd(effectText, p + kPrefix.size());
    const bool standalone = p == 0 || !IsIdentifierChar(effectText[p - 1]);
    std::string name = effectText.substr(p + kPrefix.size(), end - p - kPrefix.size());
    if (standalone && !name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
    p = effectText.find(kPrefix, end);
  }
  return names;
}

std::string VariantDefines(uint32_t key, const std::vector<std::string>& effectSwitches) {
  std::string text;
  if (key & kVariantNoStudio) text += "#define FX_NO_STUDIO\n";
  if (key & kVariantNoReveal) text += "#define FX_NO_REVEAL\n";
  if (key & kVariantNoInertia) text += "#define FX_NO_INERTIA\n";
  if (key & kVariantInertiaDisc) text += "#define FX_INERTIA_DISC\n";
  if (key & kVariantInertiaField) text += "#define FX_INERTIA_FIELD\n";
  for (std::size_t i = 0; i < effectSwitches.size() && i < static_cast<std::size_t>(kMaxEffectSwitches); ++i) {
    if (key & (1u << (kVariantEffectShift + static_cast<int>(i)))) text += "#define FX_OFF_" + effectSwitches[i] + "\n";
  }
  return text;
}

}  // namespace qor

using qor::MainLocations;
using qor::MainVariant;

namespace {
// The main program's samplers, each on its own unit (in this order in
// MainLocations::samplers).
struct MainSampler {
  GLuint unit;
  const char* name;
};
constexpr MainSampler kMainSamplerUnits[] = {
    {qor::kUnitInput, "inputTexture"}, {qor::kUnitMask, "maskField"},     {qor::kUnitMotion, "motionField"},
    {qor::kUnitPhys, "physField"},     {qor::kUnitReveal, "revealField"}, {qor::kUnitInertia, "inertiaField"},
    {qor::kUnitSubject, "subjectTex"},
};
static_assert(sizeof kMainSamplerUnits / sizeof kMainSamplerUnits[0] == MainLocations::kSamplerCount,
              "one location per sampler");
}  // namespace

GLuint FXBase::MainSamplerUnit(int i) { return kMainSamplerUnits[i].unit; }

void FXBase::LocateMainUniforms(const ffglex::FFGLShader& program, MainLocations& loc, bool withHostUniforms) {
  loc.maxUV = program.FindUniform("maxUV");
  loc.fieldTexel = program.FindUniform("fieldTexel");
  loc.resolution = program.FindUniform("resolution");
  loc.beatClock = program.FindUniform("beatClock");
  loc.fxInertiaPre = program.FindUniform("fxInertiaPre");
  for (int i = 0; i < MainLocations::kSamplerCount; ++i) {
    loc.samplers[i] = program.FindUniform(kMainSamplerUnits[i].name);
  }
  loc.services = qor::LocateServiceUniforms(program);
  loc.host = ffglqs::UniformLocations{};
  if (withHostUniforms) LocateUniforms(program, loc.host);
}

void FXBase::SetEffectText(const std::string& text) {
  effectText = text;
  effectSwitches = qor::EffectOffSwitches(text);
  effectSwitchParams.clear();
  const auto& params = GetParams();
  for (const std::string& name : effectSwitches) {
    int index = -1;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (params[i]->GetName() == name) index = static_cast<int>(i);
    }
    effectSwitchParams.push_back(index);
  }
}

bool FXBase::MainAddsLightOrReveal() const {
  return brandEnabled || (switches.make3D && ParamOr("Studio_3D", 0.f) > 0.001f) ||
         (switches.motionReveal && ParamOr("Motion_Mode", 0.f) > 0.5f && ParamOr("Motion", 1.f) > 0.001f);
}

uint32_t FXBase::MainVariantKey(const qor::FrameContext& frame) const {
  if (variantsOff) return 0;
  uint32_t key = 0;
  // Each condition is the one the general program tests per pixel, on the
  // same float values.
  if (switches.make3D && !(ParamOr("Studio_3D", 0.f) > 0.001f)) key |= qor::kVariantNoStudio;
  if (switches.motionReveal && !(ParamOr("Motion_Mode", 0.f) > 0.5f && ParamOr("Motion", 1.f) > 0.001f)) {
    key |= qor::kVariantNoReveal;
  }
  if (switches.genericInertia) {
    if (!(frame.inertia > 0.f)) {
      key |= qor::kVariantNoInertia;
    } else {
      key |= frame.inertiaFromGrid ? qor::kVariantInertiaField : qor::kVariantInertiaDisc;
    }
  }
  const auto& params = GetParams();
  for (std::size_t i = 0; i < effectSwitchParams.size(); ++i) {
    const int index = effectSwitchParams[i];
    if (index >= 0 && !(params[static_cast<std::size_t>(index)]->GetValue() > 0.f)) {
      key |= 1u << (qor::kVariantEffectShift + static_cast<int>(i));
    }
  }
  return key;
}

const MainVariant* FXBase::MainVariantFor(uint32_t key) {
  if (key == 0) return nullptr;
  MainVariant* free = nullptr;
  for (MainVariant& v : mainVariants) {
    if (v.used && v.key == key) return v.failed ? nullptr : &v;
    if (!v.used && free == nullptr) free = &v;
  }
  // Every slot taken: the general program draws this combination.
  if (free == nullptr) return nullptr;
  free->used = true;
  free->key = key;
  const std::string text =
      qor::ComposeMainText(effectText, switches, qor::VariantDefines(key, effectSwitches));
  free->failed = !free->program.Compile(ffglex::kEffectVertexShader, CompleteFragmentText(text));
  if (free->failed) {
    free->program.FreeGLResources();
    return nullptr;
  }
  LocateMainUniforms(free->program, free->locations, true);
  return free;
}

void FXBase::ReleaseMainVariants() {
  for (MainVariant& v : mainVariants) {
    v.program.FreeGLResources();
    v.used = false;
    v.failed = false;
    v.key = 0;
  }
}
