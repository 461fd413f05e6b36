/*
 * Sets an effect up in two stages: FinishSetup fixes the switches and composes the shader texts
 * without touching GL, then Init compiles the analysis and service programs those switches call
 * for. The switches are stored because a later text replacement composes with the same ones. Clean
 * undoes Init and drops the targets made while drawing, leaving the composed texts in place, so a
 * new context can start from them.
 */
#include "framework/frame/FXBase.h"

#include <algorithm>
#include <cstdlib>

#include "framework/header/effect_header.h"

// The quick-start effect already asks for exactly one input.
FXBase::FXBase() : ffglqs::Effect(false), variantsOff(std::getenv("FX_NO_VARIANTS") != nullptr) {
  // Service targets are then created through the virtual CreateServiceTarget, so an override in a
  // derived class takes effect.
  historyPreState.SetTargetMaker(this);
}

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
  // Out-of-range values are pulled to the nearest end: 12 becomes 9 and -3 becomes 0.
  autoMaterial = std::clamp(setup.autoMaterial, 0, 9);
  // Unless told otherwise, an effect that owns "Motion_Sens" runs its own
  // motion logic: the framework then adds neither the motion parameters nor
  // the motion passes.
  motionAnalysis = setup.motion < 0 ? !HasParam("Motion_Sens") : setup.motion > 0;
  genericInertia = setup.inertia < 0 ? qor::WantsGenericInertia(fragmentText) : setup.inertia > 0;
  // Runs after the HasParam test above, so that test sees only parameters declared before the
  // framework adds its own.
  AddFrameworkParams(setup);

  switches.genericInertia = genericInertia;
  switches.make3D = setup.make3D;
  switches.motionReveal = motionAnalysis;
  switches.brand = brandEnabled;
  // Kept with its header, unlike the stripped code below, because ReplaceEffectText compares a new
  // text against the whole file.
  effectFileText = fragmentText;
  if (!setup.sourceName.empty()) effectSource = setup.sourceName;
  effectLines = qor::CountLines(fragmentText);
  // A header comment becomes blank lines: the line numbers stay the file's.
  const std::string code = qor::StripEffectHeader(fragmentText);
  SetFragmentShader(qor::ComposeMainText(code, switches));
  SetEffectText(code);
  // The services are read here, so an EnablePre or EnableState call made after this point would
  // leave its text empty.
  if (services.pre) preText = qor::ComposePreText(code);
  if (services.state) stateText = qor::ComposeStateText(code);
}

FFResult FXBase::Init() {
  // Needs the general program already compiled, since locations are looked up in it. In the chain
  // below a switched-off feature counts as success without compiling, and the first failure skips
  // everything after it.
  LocateMainUniforms(shader, mainUniforms, false);
  // The order matters only for which failure is reported first.
  const bool ok = mask.CompileMaskProgram() && mask.CompileBlurProgram() &&
                  (!motionAnalysis || motion.CompileMotionProgram()) &&
                  (!services.state || historyPreState.CompileStateProgram(
                                          CompleteFragmentText(stateText), hostUniforms,
                                          [this](const std::string& log) {
                                            return MapEffectLog(log, ComposedProgram::State, effectLines,
                                                                effectSource);
                                          })) &&
                  (!services.pre || historyPreState.CompilePreProgram(
                                        CompleteFragmentText(preText), hostUniforms,
                                        [this](const std::string& log) {
                                          return MapEffectLog(log, ComposedProgram::Pre, effectLines, effectSource);
                                        })) &&
                  (services.echoCount <= 0 || historyPreState.CompileCopyProgram()) &&
                  inertia.CompilePhysicsProgram() &&
                  motion.CompileCaptureProgram() && mask.CompileSmoothProgram() &&
                  (!genericInertia || inertia.CompileLowPassProgram());
  // The pass-time queries exist only while the diagnostics are on.
  if (ok) timer.Create();
  return ok ? FF_SUCCESS : FF_FAIL;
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
  ReleaseMainVariants();
  blitProgram.FreeGLResources();
  // A failed compile belongs to the old context and must not carry over to the next one.
  blitCompileFailed = false;
  qor::ReleasePooledTarget(scaledTarget);
  debris.Release();
  // The remembered sizes return to zero along with the targets they described, so they cannot
  // match a real size while no target exists.
  scaledSize[0] = scaledSize[1] = 0;
  fieldSize[0] = fieldSize[1] = 0;
}
