// The main program (see main_program.h): composition, variants, locations,
// live editing, and the host values written into every program that reads
// them.
//
// Live editing is a development path: a replaced effect text is recomposed
// at once and compiled at the start of the next frame, inside the host's
// context. The new programs (main, and pre and state when the effect uses
// them) replace the running ones together and only when all of them
// compile, so a broken edit never stops the picture. It allocates and
// compiles, but only when a new text arrives.
#include "framework/frame/main_program.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/frame/setup_change.h"
#include "framework/header/effect_header.h"
#include "framework/passes/TextureUnits.h"

namespace qor {

namespace {

// The main program's samplers, each on its own unit (in this order in
// MainLocations::samplers).
struct MainSampler {
  GLuint unit;
  const char* name;
};
constexpr MainSampler kMainSamplers[] = {
    {kUnitInput, "inputTexture"}, {kUnitMask, "maskField"},     {kUnitMotion, "motionField"},
    {kUnitPhys, "physField"},     {kUnitReveal, "revealField"}, {kUnitInertia, "inertiaField"},
    {kUnitSubject, "subjectTex"},
};
static_assert(sizeof kMainSamplers / sizeof kMainSamplers[0] == MainLocations::kSamplerCount,
              "one location per sampler");

}  // namespace

MainProgram::MainProgram(const ffglqs::Plugin& plugin, ffglex::FFGLShader& general, const FrameworkValues& values)
    : plugin(plugin), general(general), values(values), variantsOff(std::getenv("FX_NO_VARIANTS") != nullptr) {}

// ------------------------------------------------------------------ set-up

void MainProgram::Compose(const std::string& text, const std::string& sourceName,
                          const CompositionSwitches& composition, bool pre, bool state) {
  switches = composition;
  fileText = text;
  if (!sourceName.empty()) source = sourceName;
  fileLines = CountLines(text);
  const std::string code = StripEffectHeader(text);
  mainText = ComposeMainText(code, switches);
  SetEffectCode(code);
  if (pre) preText = ComposePreText(code);
  if (state) stateText = ComposeStateText(code);
  // Every parameter the completed text declares as a uniform of its name.
  for (const auto& param : plugin.GetParams()) {
    if (param->GetType() == FF_TYPE_BUFFER || !param->IsShaderUniform()) continue;
    hostValues.push_back({param->GetName(), HostUniformSet::Effect, FileInputShape::Float, param.get(), nullptr});
  }
}

void MainProgram::AddFileInput(std::string uniform, FileInputShape shape, const float* components) {
  hostValues.push_back({std::move(uniform), HostUniformSet::IsfFile, shape, nullptr, components});
}

void MainProgram::AddSampler(const char* uniform, GLuint unit, const GLuint* texture) {
  if (samplerCount < MainLocations::kMaxEffectSamplers) samplers[samplerCount++] = {uniform, unit, texture};
}

void MainProgram::SetEffectCode(const std::string& code) {
  effectCode = code;
  effectSwitches = EffectOffSwitches(code);
  effectSwitchParams.clear();
  const auto& params = plugin.GetParams();
  for (const std::string& name : effectSwitches) {
    int index = -1;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (params[i]->GetName() == name) index = static_cast<int>(i);
    }
    effectSwitchParams.push_back(index);
  }
}

std::string MainProgram::MapEffectLog(const std::string& log, Composed which, int lines,
                                      const std::string& name) const {
  const std::string prefix = plugin.CompleteFragmentText(std::string());
  int before = static_cast<int>(std::count(prefix.begin(), prefix.end(), '\n'));
  switch (which) {
    case Composed::Main:
      before += MainTextLinesBeforeEffect(switches);
      break;
    case Composed::Pre:
      before += PreTextLinesBeforeEffect();
      break;
    case Composed::State:
      before += StateTextLinesBeforeEffect();
      break;
  }
  return MapCompilerLog(log, before, lines, name);
}

std::string MainProgram::MapLog(const std::string& log, Composed which) const {
  return MapEffectLog(log, which, fileLines, source);
}

ffglex::FFGLShader::LogMapper MainProgram::LogMapper(Composed which) const {
  return [this, which](const std::string& log) { return MapLog(log, which); };
}

// ------------------------------------------------------------------ programs

void MainProgram::LocateMain(const ffglex::FFGLShader& program, MainLocations& at) const {
  at.maxUV = program.FindUniform("maxUV");
  at.fieldTexel = program.FindUniform("fieldTexel");
  at.resolution = program.FindUniform("resolution");
  at.beatClock = program.FindUniform("beatClock");
  at.fxInertiaPre = program.FindUniform("fxInertiaPre");
  for (int i = 0; i < MainLocations::kSamplerCount; ++i) at.samplers[i] = program.FindUniform(kMainSamplers[i].name);
  for (int i = 0; i < MainLocations::kMaxEffectSamplers; ++i) {
    at.effectSamplers[i] = i < samplerCount ? program.FindUniform(samplers[i].uniform) : -1;
  }
  at.services = LocateServiceUniforms(program);
  Locate(program, HostUniformSet::Effect, at.host);
}

bool MainProgram::AddsLightOrReveal() const {
  return switches.brand || (switches.make3D && values[FrameworkParam::Studio3D] > 0.001f) ||
         (switches.motionReveal && values[FrameworkParam::MotionMode] > 0.5f && values[FrameworkParam::Motion] > 0.001f);
}

uint32_t MainProgram::VariantKey(const FrameContext& frame) const {
  if (variantsOff) return 0;
  uint32_t key = 0;
  // Each condition is the one the general program tests per pixel, on the
  // same float values.
  if (switches.make3D && !(values[FrameworkParam::Studio3D] > 0.001f)) key |= kVariantNoStudio;
  if (switches.motionReveal &&
      !(values[FrameworkParam::MotionMode] > 0.5f && values[FrameworkParam::Motion] > 0.001f)) {
    key |= kVariantNoReveal;
  }
  if (switches.genericInertia) {
    if (!(frame.inertia > 0.f)) {
      key |= kVariantNoInertia;
    } else {
      key |= frame.inertiaFromGrid ? kVariantInertiaField : kVariantInertiaDisc;
    }
  }
  const auto& params = plugin.GetParams();
  for (std::size_t i = 0; i < effectSwitchParams.size(); ++i) {
    const int index = effectSwitchParams[i];
    if (index >= 0 && !(params[static_cast<std::size_t>(index)]->GetValue() > 0.f)) {
      key |= 1u << (kVariantEffectShift + static_cast<int>(i));
    }
  }
  return key;
}

const MainVariant* MainProgram::VariantFor(uint32_t key) {
  if (key == 0) return nullptr;
  MainVariant* free = nullptr;
  for (MainVariant& v : variants) {
    if (v.used && v.key == key) return v.failed ? nullptr : &v;
    if (!v.used && free == nullptr) free = &v;
  }
  // Every slot taken: the general program draws this combination.
  if (free == nullptr) return nullptr;
  free->used = true;
  free->key = key;
  const std::string text = ComposeMainText(effectCode, switches, VariantDefines(key, effectSwitches));
  free->failed = !free->program.Compile(ffglex::kEffectVertexShader, plugin.CompleteFragmentText(text));
  if (free->failed) {
    free->program.FreeGLResources();
    return nullptr;
  }
  LocateMain(free->program, free->locations);
  return free;
}

MainProgram::Drawing MainProgram::ForFrame(const FrameContext& frame) {
  const MainVariant* variant = VariantFor(VariantKey(frame));
  if (variant != nullptr) return {&variant->program, &variant->locations};
  return {&general, &generalAt};
}

void MainProgram::BindSamplers(const MainLocations& at, const GLuint textures[MainLocations::kSamplerCount]) const {
  // Every sampler of the main program is pointed at its own unit, and every
  // unit gets a texture of ours (0 when the pass has none), so that no
  // texture the host left bound is ever sampled.
  for (int i = 0; i < MainLocations::kSamplerCount; ++i) {
    glActiveTexture(GL_TEXTURE0 + kMainSamplers[i].unit);
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glUniform1i(at.samplers[i], static_cast<GLint>(kMainSamplers[i].unit));
  }
  for (int i = 0; i < samplerCount; ++i) {
    glActiveTexture(GL_TEXTURE0 + samplers[i].unit);
    glBindTexture(GL_TEXTURE_2D, *samplers[i].texture);
    glUniform1i(at.effectSamplers[i], static_cast<GLint>(samplers[i].unit));
  }
  glActiveTexture(GL_TEXTURE0);
}

void MainProgram::UnbindSamplers() const {
  for (int i = 0; i < samplerCount; ++i) {
    glActiveTexture(GL_TEXTURE0 + samplers[i].unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  for (int i = MainLocations::kSamplerCount - 1; i >= 0; --i) {
    glActiveTexture(GL_TEXTURE0 + kMainSamplers[i].unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

void MainProgram::Release() {
  for (MainVariant& v : variants) {
    v.program.FreeGLResources();
    v.used = false;
    v.failed = false;
    v.key = 0;
  }
}

// ------------------------------------------------------------------ live editing

void MainProgram::Replace(const std::string& text, const std::string& sourceName, bool pre, bool state) {
  replacedSource = sourceName.empty() ? source : sourceName;
  replacedMain.clear();
  replacedPre.clear();
  replacedState.clear();
  // What FinishSetup decided from the text cannot change in a running
  // instance: the host has the parameter list, and the passes and switches
  // shape every frame. Such an edit needs the plugin rebuilt.
  const SetupChange change = DescribeSetupChange(fileText, text, switches.genericInertia, replacedSource);
  if (change.kind == SetupChange::kBadHeader) {
    SetReloadResult(ReloadState::Failed, change.what);
    return;
  }
  if (change.kind == SetupChange::kNeedsRebuild) {
    SetReloadResult(ReloadState::NeedsRebuild,
                    replacedSource + ": " + change.what +
                        "; rebuild the plugin and restart to apply it (the running programs are unchanged)");
    return;
  }
  replacedFile = text;
  // A header comment becomes blank lines: the line numbers stay the file's.
  const std::string code = StripEffectHeader(text);
  replacedMain = ComposeMainText(code, switches);
  if (pre) replacedPre = ComposePreText(code);
  if (state) replacedState = ComposeStateText(code);
  replacedLines = CountLines(text);
  SetReloadResult(ReloadState::Pending, std::string());
}

bool MainProgram::CompileReplacement(HistoryPreState& services, bool pre, bool state) {
  if (reloadState != ReloadState::Pending || !general.IsReady()) return false;
  auto mapper = [this](Composed which) {
    return [this, which](const std::string& log) { return MapEffectLog(log, which, replacedLines, replacedSource); };
  };
  ffglex::FFGLShader mainCandidate, preCandidate, stateCandidate;
  std::string log;
  bool ok = mainCandidate.Compile(ffglex::kEffectVertexShader, plugin.CompleteFragmentText(replacedMain), &log,
                                  mapper(Composed::Main));
  if (ok && pre) {
    ok = preCandidate.Compile(ffglex::kEffectVertexShader, plugin.CompleteFragmentText(replacedPre), &log,
                              mapper(Composed::Pre));
    if (!ok) log = "pre program: " + log;
  }
  if (ok && state) {
    ok = stateCandidate.Compile(ffglex::kEffectVertexShader, plugin.CompleteFragmentText(replacedState), &log,
                                mapper(Composed::State));
    if (!ok) log = "state program: " + log;
  }
  if (ok) {
    general.Swap(mainCandidate);
    // The per-frame writes keep locations of the old programs.
    LocateGeneral();
    if (pre) services.SwapPreProgram(preCandidate, *this);
    if (state) services.SwapStateProgram(stateCandidate, *this);
    mainText = std::move(replacedMain);
    preText = std::move(replacedPre);
    stateText = std::move(replacedState);
    fileText = std::move(replacedFile);
    source = replacedSource;
    fileLines = replacedLines;
    // Every variant is composed again from the new text on its next use.
    SetEffectCode(StripEffectHeader(fileText));
    Release();
    SetReloadResult(ReloadState::Compiled, std::string());
  } else {
    SetReloadResult(ReloadState::Failed, log);
  }
  mainCandidate.FreeGLResources();
  preCandidate.FreeGLResources();
  stateCandidate.FreeGLResources();
  replacedMain.clear();
  replacedPre.clear();
  replacedState.clear();
  replacedFile.clear();
  return ok;
}

// ------------------------------------------------------------------ host values

void MainProgram::Locate(const ffglex::FFGLShader& program, HostUniformSet set, HostLocations& out) const {
  out.time = out.deltaTime = out.frame = out.resolution = out.bpm = out.phase = -1;
  out.values.clear();
  if (!program.IsReady()) return;
  if (set == HostUniformSet::Effect) {
    out.time = program.FindUniform("time");
    out.deltaTime = program.FindUniform("deltaTime");
    out.frame = program.FindUniform("frame");
    out.resolution = program.FindUniform("resolution");
    out.bpm = program.FindUniform("bpm");
    out.phase = program.FindUniform("phase");
  }
  for (std::size_t i = 0; i < hostValues.size(); ++i) {
    if (hostValues[i].set != set) continue;
    const GLint location = program.FindUniform(hostValues[i].uniform.c_str());
    if (location >= 0) out.values.push_back({location, static_cast<int>(i)});
  }
}

void MainProgram::Write(const HostLocations& at) const {
  const ClockState& clock = plugin.GetClock();
  const FFGLViewportStruct& viewport = plugin.GetViewport();
  if (at.time >= 0) glUniform1f(at.time, clock.time);
  if (at.deltaTime >= 0) glUniform1f(at.deltaTime, clock.deltaTime);
  if (at.frame >= 0) glUniform1i(at.frame, static_cast<GLint>(clock.frame));
  if (at.resolution >= 0) {
    glUniform2f(at.resolution, static_cast<float>(viewport.width), static_cast<float>(viewport.height));
  }
  if (at.bpm >= 0) glUniform1f(at.bpm, plugin.GetBpm());
  if (at.phase >= 0) glUniform1f(at.phase, plugin.GetBarPhase());
  for (const HostLocations::Value& v : at.values) {
    const HostValue& value = hostValues[static_cast<std::size_t>(v.index)];
    if (value.param != nullptr) {
      glUniform1f(v.location, value.param->UniformValue());
      continue;
    }
    const float* x = value.components;
    switch (value.shape) {
      case FileInputShape::Int: glUniform1i(v.location, static_cast<GLint>(std::lround(x[0]))); break;
      case FileInputShape::Float: glUniform1f(v.location, x[0]); break;
      case FileInputShape::Vec2: glUniform2f(v.location, x[0], x[1]); break;
      case FileInputShape::Vec4: glUniform4f(v.location, x[0], x[1], x[2], x[3]); break;
    }
  }
}

}  // namespace qor
