// FXBase: the base class of every QorFX effect. An effect derives from it,
// declares its own parameters in its constructor and, as the constructor's
// last step, hands its one fragment-shader text to FinishSetup. FXBase adds
// the framework parameters, composes the main program, compiles the
// analysis programs when the host provides a GL context (Init), runs the
// whole multi-pass frame (Render) and releases every GL object when the
// host takes the context away (Clean). Destructors make no GL calls.
//
// Extension points for effects (all empty here): BeforeMainDraw and
// AfterMainDraw around the main draw, OnAnalysisDone after the analysis
// passes, BindBrand/UnbindBrand around the main draw when the brand switch
// is on.
#pragma once

#include <string>

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLShader.h"
#include "ffglqs/Effect.h"
#include "framework/FrameContext.h"
#include "framework/composition.h"
#include "framework/inertia.h"
#include "framework/mask_field.h"
#include "framework/motion.h"
#include "framework/perf_log.h"
#include "framework/pipeline.h"

class FXBase : public ffglqs::Effect {
 public:
  FXBase();
  ~FXBase() override;

  FFResult Init() override;
  FFResult Render(ProcessOpenGLStruct* pGL) override;
  void Clean() override;
  // Compiles a replaced effect text first when one is waiting (see
  // ReplaceEffectText), then runs the frame.
  FFResult ProcessOpenGL(ProcessOpenGLStruct* pGL) override;

  virtual void BeforeMainDraw() {}
  virtual void AfterMainDraw() {}
  virtual void OnAnalysisDone() {}
  virtual void BindBrand(GLuint mainProgram) {}
  virtual void UnbindBrand() {}

  // Configuration, as FinishSetup fixed it.
  int GetAutoMaterial() const { return autoMaterial; }
  bool HasMotionAnalysis() const { return motionAnalysis; }
  bool HasGenericInertia() const { return genericInertia; }
  const std::string& GetPreText() const { return preText; }
  const std::string& GetStateText() const { return stateText; }

  // Live editing of the effect's shader (reached only through the
  // development entry of Linux development builds). The main text is
  // recomposed from the new effect text at once, with the switches that
  // FinishSetup decided, and compiled at the start of the next frame; on
  // success it replaces the main program, otherwise the last good program
  // keeps drawing and the compiler log, with lines of the effect text named
  // as sourceName:line, is kept for ReloadLog.
  enum class ReloadState { None, Pending, Compiled, Failed };
  void ReplaceEffectText(const std::string& effectText, const std::string& sourceName);
  ReloadState GetReloadState() const { return reloadState; }
  const std::string& GetReloadLog() const { return reloadLog; }

 protected:
  // The last call of an effect's constructor: clamps autoMaterial to 0..9,
  // adds the framework parameters, decides motion analysis and generic
  // inertia, and composes the main text (and the pre and state texts when
  // those passes are enabled). No GL calls.
  void FinishSetup(const std::string& fragmentText, bool make3D, int autoMaterial, int subjectDefault);

  // Optional passes, switched on before FinishSetup. No effect of this
  // plugin uses them; their passes are not part of this build yet.
  void EnablePre(float scale = 0.5f) {
    preEnabled = true;
    preScale = scale;
  }
  void EnableState(float scale = 1.0f, int iterations = 1) {
    stateEnabled = true;
    stateScale = scale;
    stateIterations = iterations;
  }
  void EnableHistory(int frames, float scale = 0.5f, float interval = 0.1f) {
    echoCount = frames < 0 ? 0 : (frames > 4 ? 4 : frames);
    echoScale = scale;
    echoInterval = interval;
  }

  // A parameter's value by name, or the fallback when it does not exist.
  float ParamOr(const char* name, float fallback) const;
  bool HasParam(const char* name) const;

  // Configuration members.
  int autoMaterial = 0;
  bool motionAnalysis = false;
  bool genericInertia = false;
  bool brandEnabled = false;
  bool preEnabled = false;
  bool stateEnabled = false;
  int echoCount = 0;
  float echoScale = 0.5f;
  float echoInterval = 0.1f;
  float preScale = 0.5f;
  double preMaxPixels = 1036800.0;
  int preFixedSize[2] = {0, 0};
  float stateScale = 1.0f;
  int stateIterations = 1;

  std::string preText;
  std::string stateText;

 private:
  void AddFrameworkParams(bool make3D, int subjectDefault);
  void CompileReplacedText();

  // Frame steps (pipeline.cpp).
  bool AllocateFieldTargets(int w, int h);
  qor::FrameContext BeginFrame(const FFGLTextureStruct& input, int fieldH);
  void DrawMainPass(qor::FrameContext& frame);
  void BindMainTextures(const qor::FrameContext& frame);
  void UnbindMainTextures(const qor::FrameContext& frame);
  void BlitScaled(const qor::FrameContext& frame);
  void RestoreHostViewport(const qor::FrameContext& frame);

  // Pass groups.
  qor::MaskField mask;
  qor::Motion motion;
  qor::Inertia inertia;

  // Frame pipeline state.
  qor::PassTimer timer;
  int fieldSize[2] = {0, 0};
  float barCount = 0.f;
  float lastBarPhase = 0.f;
  qor::PoolSlot scaledTarget = nullptr;
  int scaledSize[2] = {0, 0};
  ffglex::FFGLShader blitProgram;
  bool blitCompileFailed = false;

  // Live editing (live_reload.cpp).
  qor::CompositionSwitches switches;
  std::string replacedMainText;
  int replacedEffectLines = 0;
  std::string replacedSource;
  ReloadState reloadState = ReloadState::None;
  std::string reloadLog;
};
