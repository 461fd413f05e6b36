/*
 * Takes an effect from its loaded text to compiled programs and back to nothing. FinishSetup
 * settles the motion and inertia choices from the parameters and the text, then composes the main,
 * pre and state shader texts. Init compiles the programs those choices call for, so it needs
 * FinishSetup to have run first. Clean releases the programs and targets and resets the remembered
 * sizes.
 */
#include "framework/FXBase.h"

#include <algorithm>

// The quick-start effect already asks for exactly one input.
FXBase::FXBase() : ffglqs::Effect(false) {}

FXBase::~FXBase() = default;

bool FXBase::HasParam(const char* name) const { return GetParam(name) != nullptr; }

float FXBase::ParamOr(const char* name, float fallback) const {
  auto param = GetParam(name);
  return param ? param->GetValue() : fallback;
}

void FXBase::FinishSetup(const std::string& fragmentText, bool make3D, int autoMat, int subjectDefault,
                         const std::string& sourceName) {
  // The range covers the ten entries of DebrisMaterialLabels: 12 becomes 9 and -1 becomes 0.
  autoMaterial = std::clamp(autoMat, 0, 9);
  // An effect that owns "Motion_Sens" runs its own motion logic: the
  // framework then adds neither the motion parameters nor the motion passes.
  motionAnalysis = !HasParam("Motion_Sens");
  genericInertia = qor::WantsGenericInertia(fragmentText);
  // Must follow the HasParam test above: once the framework has added its own Motion_Sens, that
  // test could no longer tell whose it is.
  AddFrameworkParams(make3D, subjectDefault);

  switches.genericInertia = genericInertia;
  switches.make3D = make3D;
  switches.motionReveal = motionAnalysis;
  switches.brand = brandEnabled;
  effectText = fragmentText;
  if (!sourceName.empty()) effectSource = sourceName;
  effectLines = qor::CountLines(fragmentText);
  SetFragmentShader(qor::ComposeMainText(fragmentText, switches));
  // Init tests the same service flags, so the pre and state texts it compiles have been composed
  // here.
  if (services.pre) preText = qor::ComposePreText(fragmentText);
  if (services.state) stateText = qor::ComposeStateText(fragmentText);
}

// The chain stops at the first failure and leaves the later programs uncompiled. A part that is
// switched off counts as success: with echoCount 0 the copy program is skipped.
FFResult FXBase::Init() {
  LocateMainUniforms();
  // The order matters only for which failure is reported first.
  const bool ok = mask.CompileMaskProgram() && mask.CompileBlurProgram() &&
                  (!motionAnalysis || motion.CompileMotionProgram()) &&
                  (!services.state || historyPreState.CompileStateProgram(
                                          CompleteFragmentText(stateText),
                                          [this](const std::string& log) {
                                            return MapEffectLog(log, ComposedProgram::State, effectLines,
                                                                effectSource);
                                          })) &&
                  (!services.pre || historyPreState.CompilePreProgram(
                                        CompleteFragmentText(preText),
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
  blitProgram.FreeGLResources();
  // Cleared along with the program, so a failure seen before the release is not carried over to
  // the next start.
  blitCompileFailed = false;
  qor::ReleasePooledTarget(scaledTarget);
  ReleaseDebris();
  scaledSize[0] = scaledSize[1] = 0;
  fieldSize[0] = fieldSize[1] = 0;
}
