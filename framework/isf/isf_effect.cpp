/*
 * Turns an ISF file into a plugin object: the constructor reads the sources, creates the host
 * parameters, composes the program and adds two rows to the framework's frame. Render then picks
 * the input pictures, copies the parameters into inputValues and either runs the file's passes
 * straight into the host's framebuffer or hands the frame to the base class, whose frame runs
 * RunFilePasses and DrawFusedLastPass. fusedFrame and passesOutput carry the outcome of the first
 * row onwards. An edited text waits in the pending members until CompilePendingEdit tries it.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "IsfShaders.h"
#include "ffglex/FFGLLog.h"
#include "framework/isf/IsfEffect.h"
#include "framework/isf/isf_compose.h"
#include "framework/passes/TextureUnits.h"
#include "platform/Platform.h"

using ffglqs::ParamBool;
using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace qor {

// A filter leaves the switch and takes the return below it. The type has to agree with
// IsfInputCount: a source takes no input, a mixer two, an effect one.
FFUInt32 IsfPluginType(IsfKind kind) {
  switch (kind) {
    case IsfKind::Generator: return FF_SOURCE;
    case IsfKind::Transition: return FF_MIXER;
    case IsfKind::Filter: break;
  }
  return FF_EFFECT;
}

unsigned IsfInputCount(IsfKind kind) {
  switch (kind) {
    case IsfKind::Generator: return 0;
    case IsfKind::Transition: return 2;
    case IsfKind::Filter: break;
  }
  return 1;
}

bool ReadIsfSources(const IsfSources& s, IsfManifest& isf, EffectManifest& plugin, std::string* error) {
  const std::string fsName = s.fsName != nullptr ? s.fsName : "effect.fs";
  if (!ParseIsfHeader(s.fragment != nullptr ? s.fragment : "", fsName, isf, error)) return false;
  if (!IsfPluginManifest(s.folderName != nullptr ? s.folderName : "effect", s.sidecar != nullptr ? s.sidecar : "",
                         s.sidecarName != nullptr ? s.sidecarName : "effect.json", isf, fsName, plugin, error))
    return false;
  // The file's parameters live beside the framework's: a name both use
  // would make one of them unreachable.
  for (size_t i = 0; i < isf.inputs.size(); ++i) {
    const std::vector<std::string>& framework = FrameworkInputNames();
    if (std::find(framework.begin(), framework.end(), isf.inputs[i].name) != framework.end()) {
      if (error != nullptr)
        *error = fsName + ":1: \"INPUTS[" + std::to_string(i) + "].NAME\": \"" + isf.inputs[i].name +
                 "\" is a framework parameter's name";
      return false;
    }
  }
  return true;
}

IsfEffect::IsfEffect(const IsfSources& s) {
  valid = ReadIsfSources(s, isf, plugin, &error);
  // An invalid effect stops here with no parameters and no rows; InitGL then logs the kept error
  // and refuses to start.
  if (!valid) return;
  SetMinInputs(IsfInputCount(isf.kind));
  SetMaxInputs(IsfInputCount(isf.kind));
  const bool filter = isf.kind == IsfKind::Filter;

  inputParams.assign(isf.inputs.size(), {nullptr, nullptr, nullptr, nullptr});
  // Sized before any address is taken: Main() is given pointers into this vector further down, and
  // a later resize would leave them dangling.
  inputValues.assign(isf.inputs.size(), {0.f, 0.f, 0.f, 0.f});
  const std::string code = StripIsfHeader(s.fragment);
  // One input can give several host parameters: a colour can come as components 0 to 3, each with
  // its own type from kType. Image and audio inputs would reach the default branch, and their
  // entries in inputParams stay null.
  for (const IsfParam& ip : IsfFileParameters(isf, s.fragment, s.vertex != nullptr ? s.vertex : "")) {
    const IsfInput& in = isf.inputs[ip.input];
    const int c = ip.component;
    std::shared_ptr<ffglqs::Param> p;
    switch (in.type) {
      case IsfInputType::Float:
      case IsfInputType::Point2D:
        p = ParamRange::Create(ip.name, in.defaultValue[c], {in.min[c], in.max[c]});
        break;
      case IsfInputType::Bool:
      case IsfInputType::Event:
        p = ParamBool::Create(ip.name, in.defaultValue[0] != 0.f, in.type == IsfInputType::Event);
        break;
      case IsfInputType::Long:
        p = ParamOption::Create(ip.name, in.labels, static_cast<unsigned>(in.defaultValue[0]));
        break;
      case IsfInputType::Color: {
        static const FFUInt32 kType[4] = {FF_TYPE_RED, FF_TYPE_GREEN, FF_TYPE_BLUE, FF_TYPE_ALPHA};
        p = std::make_shared<ParamRange>(ip.name, in.defaultValue[c], RangeStruct{0.f, 1.f}, kType[c]);
        break;
      }
      default:
        continue;
    }
    // The value reaches the shaders through inputValues, in the shape the file declares, so the
    // parameter sets no uniform of its own.
    p->SetShaderUniform(false);
    inputParams[ip.input][static_cast<size_t>(c)] = p.get();
    AddParam(p);
    pendingLabels.emplace_back(p.get(), ip.label);
  }

  fsText = s.fragment;
  vsText = s.vertex != nullptr ? s.vertex : "";
  const std::string& vertex = vsText;
  passes.Setup(isf, ComposeIsfFragment(isf, code), ComposeIsfVertex(isf, vertex), !vertex.empty(), s.images,
               s.imageCount, s.fsName != nullptr ? s.fsName : "effect.fs", &Main());

  FrameworkSetup setup;
  setup.make3D = plugin.studio3D;
  setup.autoMaterial = plugin.autoMaterial;
  setup.subjectDefault = plugin.subjectDefault;
  setup.motion = plugin.motion;
  setup.inertia = plugin.inertia;
  // The filter looks as its author made it until the user asks for more.
  setup.inertiaDefault = 0.f;
  setup.showAll = plugin.allFrameworkInputs;
  setup.shown = plugin.frameworkInputs;
  if (!filter) {
    // A generator or a transition has no subject: no analysis, no inertia,
    // no debris; the host sees Render Scale only.
    setup.make3D = false;
    setup.subjectDefault = 2;
    setup.motion = 0;
    setup.inertia = 0;
    setup.showAll = false;
    setup.shown = {FrameworkParamOf(FrameworkParam::RenderScale).name};
  }
  setup.sourceName = "isf_main.glsl";
  FinishSetup(glsl::kIsfMain, setup);

  // The file's inputs reach its programs as it declares them, with this
  // frame's values (ReadInputValues).
  for (size_t i = 0; i < isf.inputs.size(); ++i) {
    using Shape = MainProgram::FileInputShape;
    Shape shape;
    switch (isf.inputs[i].type) {
      case IsfInputType::Event:
      case IsfInputType::Bool:
      case IsfInputType::Long: shape = Shape::Int; break;
      case IsfInputType::Float: shape = Shape::Float; break;
      case IsfInputType::Point2D: shape = Shape::Vec2; break;
      case IsfInputType::Color: shape = Shape::Vec4; break;
      default: continue;
    }
    // The address is passed, not a value: ReadInputValues rewrites the same four floats before a
    // frame is drawn. Bool, Event and Long share the Int shape, since OpenGL can set a bool
    // uniform from an integer.
    Main().AddFileInput(isf.inputs[i].name, shape, inputValues[i].data());
  }
  // The framework's frame runs the file's passes before the main pass and,
  // when they fuse, their last pass as the main pass; the main program
  // reads their picture.
  Main().AddSampler("fxIsfOutput", kUnitEffectOutput, &passesOutput);
  InsertRow("main target", {"isf passes", PassSlot::Main, PassId::Main, RowRuns::Always,
                            [this](Frame& f) { RunFilePasses(f); }});
  // This draw needs f.main, the target the main pass would use, and sets mainDrawn when it has
  // taken that pass's place.
  InsertRow("main", {"isf last pass as the main pass", PassSlot::Main, PassId::Main, RowRuns::Always,
                     [this](Frame& f) { DrawFusedLastPass(f); }});

  // By pointer, not by a search for each name: a large header stays linear.
  for (const auto& [param, display] : pendingLabels) param->SetDisplayName(display);
  pendingLabels.clear();
}

IsfEffect::~IsfEffect() = default;

FFResult IsfEffect::InitGL(const FFGLViewportStruct* viewport) {
  if (!valid) {
    ffglex::LogDiagnostic(error);
    return FF_FAIL;
  }
  return FXBase::InitGL(viewport);
}

FFResult IsfEffect::Init() {
  if (FXBase::Init() != FF_SUCCESS) return FF_FAIL;
  if (isf.kind == IsfKind::Generator) {
    // A generator has no host picture to read, so it alone gets the 1x1 texture. ChooseInputs
    // takes a zero Handle to mean that this step has not run.
    if (!standIn.Initialise(1, 1, GL_RGBA8)) return FF_FAIL;
    // Uploaded, not cleared: a draw into it would leave the software
    // renderer holding memory for its framebuffer after the instance is gone.
    static const unsigned char kTransparent[4] = {0, 0, 0, 0};
    UploadRgba(standIn, kTransparent);
    standInRecord.Handle = standIn.GetTextureID();
  }
  std::string log;
  if (!passes.Compile(&log)) {
    error = log;
    ffglex::LogDiagnostic(log);
    return FF_FAIL;
  }
  frameIndex = 0;
  return FF_SUCCESS;
}

void IsfEffect::Clean() {
  passes.Release();
  standIn.Release();
  // The record would otherwise still name a released texture; with 0, ChooseInputs gives a
  // generator no frame until Init has run again.
  standInRecord.Handle = 0;
  FXBase::Clean();
}

void IsfEffect::ReadInputValues() {
  for (size_t i = 0; i < isf.inputs.size(); ++i) {
    const IsfInput& in = isf.inputs[i];
    std::array<float, 4>& v = inputValues[i];
    // A component without a parameter (a colour's unread alpha) keeps its default.
    for (size_t c = 0; c < 4; ++c)
      v[c] = inputParams[i][c] != nullptr ? inputParams[i][c]->GetValue() : isf.inputs[i].defaultValue[c];
    // A Long's parameter holds a position in its list, and the shader gets the value found there:
    // with values 0, 2 and 5, position 1 gives 2. An empty list is left out because the clamp's
    // upper bound would be -1, below its lower one.
    if (in.type == IsfInputType::Long && !in.values.empty()) {
      const long index = std::clamp(std::lround(v[0]), 0L, static_cast<long>(in.values.size()) - 1);
      v[0] = static_cast<float>(in.values[static_cast<size_t>(index)]);
    }
  }
  frameValues.inputs = inputValues.data();
  frameValues.time = clock.time;
  frameValues.timeDelta = frameIndex == 0 ? 0.f : clock.deltaTime;
  frameValues.frameIndex = frameIndex;
  // DATE: year, month, day, seconds since midnight (local time).
  char text[32] = {0};
  platform::FormatLocalTime(text, sizeof text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  // Unless all six numbers are read, the date keeps what it had. A time of 01:02:03 gives 3600 +
  // 120 + 3 = 3723 seconds.
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se) == 6) {
    frameValues.date[0] = static_cast<float>(y);
    frameValues.date[1] = static_cast<float>(mo);
    frameValues.date[2] = static_cast<float>(d);
    frameValues.date[3] = static_cast<float>(h * 3600 + mi * 60 + se);
  }
}

// The short way needs each framework addition tested here to be off; a single one sends the frame
// through FXBase::Render. Debris counts only with a material other than 0, so a raised Debris
// alone does not prevent it.
bool IsfEffect::DirectFrameWanted(int viewportW, int viewportH) const {
  if (FrameworkValue(FrameworkParam::Scope) >= 0.5f) return false;
  if (FrameworkValue(FrameworkParam::Inertia) > 0.f) return false;
  if (std::lround(FrameworkValue(FrameworkParam::Material)) != 0 && FrameworkValue(FrameworkParam::Debris) > 0.001f)
    return false;
  if (FrameworkValue(FrameworkParam::Studio3D) > 0.001f) return false;
  const long scaleIndex = std::lround(FrameworkValue(FrameworkParam::RenderScale));
  return ChooseRenderScale(scaleIndex, viewportW, viewportH) >= 0.999f;
}

// Fills sourceImages and the record the framework reads together, so both ways through Render
// start from the same pictures. The result points at a member that the next frame overwrites; the
// host's own struct is not changed.
ProcessOpenGLStruct* IsfEffect::ChooseInputs(const ProcessOpenGLStruct* pGL) {
  if (pGL == nullptr) return nullptr;
  const FFGLTextureStruct* first = nullptr;
  const FFGLTextureStruct* second = nullptr;
  switch (isf.kind) {
    case IsfKind::Filter:
      first = FirstInput(pGL);
      if (first == nullptr) return nullptr;
      break;
    case IsfKind::Generator:
      break;
    case IsfKind::Transition:
      first = Input(pGL, 0);
      second = Input(pGL, 1);
      // After the swap the usable picture, if there is one, is in `first` and `second` is null, so
      // the fallback further down gives it to both. With only input 1 usable, both pictures show
      // input 1.
      if (first == nullptr) std::swap(first, second);
      break;
  }
  if (first == nullptr) {
    // A transition without a usable input fails like a filter without one;
    // a generator draws on its stand-in.
    if (isf.kind != IsfKind::Generator || standInRecord.Handle == 0) return nullptr;
    first = &standInRecord;
  }
  if (second == nullptr) second = first;
  sourceImages[0].texture = first->Handle;
  GetMaxUV(*first, sourceImages[0].maxUV[0], sourceImages[0].maxUV[1]);
  sourceImages[1].texture = second->Handle;
  GetMaxUV(*second, sourceImages[1].maxUV[0], sourceImages[1].maxUV[1]);
  frameInputList[0] = const_cast<FFGLTextureStruct*>(first);
  frameRecord.HostFBO = pGL->HostFBO;
  return &frameRecord;
}

FFResult IsfEffect::Render(ProcessOpenGLStruct* pGL) {
  ProcessOpenGLStruct* frameGL = ChooseInputs(pGL);
  if (frameGL == nullptr) return FF_FAIL;
  ReadInputValues();
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  FFResult result;
  lastDirect = DirectFrameWanted(viewport[2], viewport[3]);
  if (lastDirect) {
    // Asked for before Run, since passes that draw into targets of their own change the bound
    // framebuffer.
    const ffglex::HostFramebuffer output = ffglex::HostFramebuffer::BoundForDrawing();
    const bool ok = passes.Run(sourceImages, viewport[2], viewport[3], output.GetGLID(), viewport[0], viewport[1],
                               frameValues, quad);
    // Passes may draw at sizes other than the host's, so its viewport is put back even when the
    // run failed.
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    result = ok ? FF_SUCCESS : FF_FAIL;
  } else {
    result = FXBase::Render(frameGL);
  }
  // A failed draw counts as a frame too; one that ChooseInputs refused does not.
  ++frameIndex;
  return result;
}

void IsfEffect::ReplaceEffectText(const std::string& text, const std::string& sourceName) {
  const bool vertex = sourceName.size() > 3 && sourceName.compare(sourceName.size() - 3, 3, ".vs") == 0;
  const std::string fs = vertex ? fsText : text;
  const std::string vs = vertex ? text : vsText;
  const std::string source = vertex ? std::string(passes.SourceName()) : (sourceName.empty() ? passes.SourceName() : sourceName);
  if (!vertex) {
    IsfManifest edited;
    std::string problem;
    if (!ParseIsfHeader(fs, source, edited, &problem)) {
      SetReloadResult(ReloadState::Failed, problem);
      return;
    }
    // The host has the parameter list and the passes shape every frame.
    if (fs.substr(0, fs.find("*/")) != fsText.substr(0, fsText.find("*/"))) {
      SetReloadResult(ReloadState::NeedsRebuild,
                      source + ": the ISF header changed; rebuild the plugin and restart to apply it (the running "
                               "program is unchanged)");
      return;
    }
  }
  pendingFs = fs;
  pendingVs = vs;
  pendingFragment = ComposeIsfFragment(isf, StripIsfHeader(fs));
  pendingVertex = ComposeIsfVertex(isf, vs);
  pendingSource = source;
  reloadPending = true;
  SetReloadResult(ReloadState::Pending, "");
}

void IsfEffect::CompilePendingEdit() {
  if (!reloadPending || !passes.IsCompiled()) return;
  // Cleared before the compile, so a text that fails is tried once and not again on every frame.
  reloadPending = false;
  std::string log;
  if (passes.Recompile(pendingFragment, pendingVertex, pendingSource, &log)) {
    // Kept only after a good compile: the next edit is compared with, and completed from, the
    // texts of the running program.
    fsText = std::move(pendingFs);
    vsText = std::move(pendingVs);
    SetReloadResult(ReloadState::Compiled, "");
  } else {
    SetReloadResult(ReloadState::Failed, log);
  }
}

void IsfEffect::RunFilePasses(Frame& f) {
  const FrameContext& frame = f.context;
  // The framework's frame may have replaced the first picture (its
  // capture); the second is the host's.
  const IsfSourceImage sources[2] = {{frame.source, {frame.maxUV[0], frame.maxUV[1]}}, sourceImages[1]};
  // The last pass draws as the main pass when the main program would add
  // only the subject and the low-passed inertia to it.
  const bool discInertia = HasGenericInertia() && frame.inertia > 0.f && !frame.inertiaFromGrid;
  // The order in this chain matters: the fused program has to be ready before the earlier passes
  // run without their last one. If a step fails, the next statement runs the passes into their own
  // output instead.
  fusedFrame = passes.CanFuseLastPass() && !discInertia && !MainAddsLightOrReveal() && passes.PrepareFused() &&
               passes.RunAllButLast(sources, frame.renderW, frame.renderH, frameValues, quad);
  const bool ran = fusedFrame || passes.RunIntoOwnOutput(sources, frame.renderW, frame.renderH, frameValues, quad);
  passesOutput = ran ? passes.OutputTexture() : 0;
}

void IsfEffect::DrawFusedLastPass(Frame& f) {
  // Returning without setting mainDrawn leaves the picture to the main program.
  if (!fusedFrame) return;
  const FrameContext& frame = f.context;
  IsfPasses::FrameworkInputs fw;
  fw.source = frame.source;
  fw.maxUV[0] = frame.maxUV[0];
  fw.maxUV[1] = frame.maxUV[1];
  fw.inertiaField = MainInertiaField(frame);
  fw.inertia = frame.inertia;
  // As the main program reads them: the parameters' values.
  fw.scope = FrameworkValue(FrameworkParam::Scope);
  fw.maskSource = FrameworkValue(FrameworkParam::MaskSource);
  fw.lumaKey = FrameworkValue(FrameworkParam::LumaKey);
  const MainTarget& target = f.main;
  passes.DrawFusedLast(fw, frame.renderW, frame.renderH, target.framebuffer, target.x, target.y, target.width,
                       target.height, frameValues, quad);
  f.mainDrawn = true;
}

}  // namespace qor
