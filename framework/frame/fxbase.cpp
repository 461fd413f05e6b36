// FXBase's lifecycle: set-up while the effect is made, GL initialisation,
// the frame's entry and the release of every GL object. The frame itself
// is the row list of frame.cpp.
#include "framework/frame/FXBase.h"

#include <algorithm>

#include "framework/header/effect_header.h"

// The quick-start effect already asks for exactly one input.
FXBase::FXBase() : ffglqs::Effect(false), rows(FrameworkRows()) { historyPreState.SetTargetMaker(this); }

FXBase::~FXBase() = default;

bool FXBase::HasParam(const char* name) const { return GetParam(name) != nullptr; }

float FXBase::ParamOr(const char* name, float fallback) const {
  auto param = GetParam(name);
  return param ? param->GetValue() : fallback;
}

void FXBase::FinishSetup(const std::string& fragmentText, bool make3D, int autoMat, int subjectDefault,
                         const std::string& sourceName) {
  FrameworkSetup setup;
  setup.make3D = make3D;
  setup.autoMaterial = autoMat;
  setup.subjectDefault = subjectDefault;
  setup.sourceName = sourceName;
  // The fields not set here keep their defaults: motion and inertia stay at -1, which lets the
  // full overload decide them from the parameters and the text.
  FinishSetup(fragmentText, setup);
}

void FXBase::FinishSetup(const std::string& fragmentText, const FrameworkSetup& setup) {
  autoMaterial = std::clamp(setup.autoMaterial, 0, 9);
  // Unless told otherwise, an effect that owns the motion sensitivity runs
  // its own motion logic: the framework then adds neither the motion
  // parameters nor the motion passes.
  motionAnalysis =
      setup.motion < 0 ? !HasParam(qor::FrameworkParamOf(qor::FrameworkParam::MotionSens).name) : setup.motion > 0;
  genericInertia = setup.inertia < 0 ? qor::WantsGenericInertia(fragmentText) : setup.inertia > 0;
  AddFrameworkParams(setup);
  frameworkValues.Find(GetParams());

  qor::CompositionSwitches switches;
  switches.genericInertia = genericInertia;
  switches.make3D = setup.make3D;
  switches.motionReveal = motionAnalysis;
  switches.brand = brandEnabled;
  mainProgram.Compose(fragmentText, setup.sourceName, switches, services.pre, services.state);
  SetFragmentShader(mainProgram.MainText());
}

void FXBase::AddFrameworkParams(const FrameworkSetup& setup) {
  // Hosts list the display name; the name itself stays the uniform name.
  // The effect's own parameters show theirs with '_' as ' ' (an effect may
  // set labels of its own afterwards); the framework's come with theirs.
  for (const auto& param : GetParams()) {
    std::string display = param->GetName();
    std::replace(display.begin(), display.end(), '_', ' ');
    param->SetDisplayName(display);
  }
  qor::FrameworkDefaults defaults;
  defaults.inertia = setup.inertiaDefault;
  defaults.subject = setup.subjectDefault;
  for (const qor::FrameworkParamSpec& spec : qor::kFrameworkParams) {
    if (spec.added == qor::FrameworkParamAdded::WithMotion && !motionAnalysis) continue;
    if (spec.added == qor::FrameworkParamAdded::WithStudio3D && !setup.make3D) continue;
    // A parameter the effect leaves out still exists with its default value,
    // but the host neither lists nor sets it.
    const bool shown =
        setup.showAll || std::find(setup.shown.begin(), setup.shown.end(), spec.name) != setup.shown.end();
    AddParam(qor::MakeFrameworkParam(spec, defaults), shown);
  }
}

FFResult FXBase::Init() {
  mainProgram.LocateGeneral();
  // The order matters only for which failure is reported first.
  using Composed = qor::MainProgram::Composed;
  const bool ok = mask.CompileMaskProgram() && mask.CompileBlurProgram() &&
                  (!motionAnalysis || motion.CompileMotionProgram()) &&
                  (!services.state ||
                   historyPreState.CompileStateProgram(CompleteFragmentText(mainProgram.StateText()), mainProgram,
                                                       mainProgram.LogMapper(Composed::State))) &&
                  (!services.pre ||
                   historyPreState.CompilePreProgram(CompleteFragmentText(mainProgram.PreText()), mainProgram,
                                                     mainProgram.LogMapper(Composed::Pre))) &&
                  (services.echoCount <= 0 || historyPreState.CompileCopyProgram()) &&
                  inertia.CompilePhysicsProgram() &&
                  motion.CompileCaptureProgram() && mask.CompileSmoothProgram() &&
                  (!genericInertia || inertia.CompileLowPassProgram());
  // The pass-time queries exist only while the diagnostics are on.
  if (ok) timer.Create();
  return ok ? FF_SUCCESS : FF_FAIL;
}

FFResult FXBase::ProcessOpenGL(ProcessOpenGLStruct* pGL) {
  if (shader.IsReady()) CompilePendingEdit();
  ReadHostClock();
  if (pGL == nullptr || !shader.IsReady()) return FF_FAIL;
  Update();
  const FFResult result = Render(pGL);
  EndEvents();
  return result;
}

void FXBase::ReplaceEffectText(const std::string& text, const std::string& sourceName) {
  mainProgram.Replace(text, sourceName, services.pre, services.state);
}

void FXBase::CompilePendingEdit() {
  // A later GL initialisation (a new context) starts from the new text too.
  if (mainProgram.CompileReplacement(historyPreState, services.pre, services.state)) {
    SetFragmentShader(mainProgram.MainText());
  }
}

std::string FXBase::MapMainCompilerLog(const std::string& log) const {
  return mainProgram.MapLog(log, qor::MainProgram::Composed::Main);
}

bool FXBase::CreateServiceTarget(qor::ServiceTarget, ffglex::FFGLFBO& target, int width, int height,
                                 GLenum format) {
  return target.Initialise(width, height, format);
}

void FXBase::HostTimeRead(const qor::HostTimeReading& reading) {
  // A rescale of 1 with a shift of 0 leaves times unchanged. Otherwise both holders of past times
  // are converted together, before the new step is handed on, so they stay on one time scale.
  if (reading.rescale != 1.0 || reading.shift != 0.0) {
    inertia.RebaseTimes(reading.rescale, reading.shift);
    historyPreState.RebaseTimes(reading.rescale, reading.shift);
  }
  inertia.GivenStepNext(reading.step);
}

void FXBase::Clean() {
  timer.Release();
  mask.ReleasePrograms();
  mask.ReleaseTargets();
  motion.ReleasePrograms();
  motion.ReleaseTargets();
  inertia.ReleasePrograms();
  inertia.ReleaseTargets();
  historyPreState.ReleasePrograms();
  historyPreState.ReleaseTargets();
  mainProgram.Release();
  blitProgram.FreeGLResources();
  blitCompileFailed = false;
  qor::ReleasePooledTarget(scaledTarget);
  debris.Release();
  scaledSize[0] = scaledSize[1] = 0;
  fieldSize[0] = fieldSize[1] = 0;
}
