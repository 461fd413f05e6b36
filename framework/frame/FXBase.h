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

#include <cstdint>
#include <string>
#include <vector>

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLShader.h"
#include "ffglqs/Effect.h"
#include "framework/passes/FrameContext.h"
#include "framework/composition/composition.h"
#include "framework/debris/debris.h"
#include "framework/services/history_pre_state.h"
#include "framework/analysis/inertia.h"
#include "framework/frame/main_variants.h"
#include "framework/analysis/mask_field.h"
#include "framework/analysis/motion.h"
#include "framework/diagnostics/perf_log.h"
#include "framework/frame/pipeline.h"

class FXBase : public ffglqs::Effect, public qor::ServiceTargetMaker {
 public:
  FXBase();
  ~FXBase() override;

  FFResult Init() override;
  FFResult Render(ProcessOpenGLStruct* pGL) override;
  void Clean() override;
  // Compiles a replaced effect text first when one is waiting (see
  // ReplaceEffectText), then runs the frame.
  FFResult ProcessOpenGL(ProcessOpenGLStruct* pGL) override;
  // Re-reads the host times kept from earlier frames when the host time
  // unit changed, and hands the physics the frame's step while the host
  // times cannot tell it (their unit is not known yet).
  void HostTimeRead(const qor::HostTimeReading& reading) override;

  virtual void BeforeMainDraw() {}
  virtual void AfterMainDraw() {}
  // The main program the current main draw uses, bound while BeforeMainDraw
  // and AfterMainDraw run: the general program or one of its variants, so a
  // hook sets its own uniforms at locations found in this program.
  const ffglex::FFGLShader& DrawingMainProgram() const { return drawingMain != nullptr ? *drawingMain : shader; }
  virtual void OnAnalysisDone() {}
  // Passes an effect runs itself right before the main pass (after the
  // analysis and the framework's services), with the frame's source
  // texture and render size; they count as main-pass time.
  virtual void DrawEffectPasses(const qor::FrameContext& frame) {}
  // Where the main pass draws this frame: a framebuffer and the viewport in it.
  struct MainTarget {
    GLuint framebuffer = 0;
    GLint x = 0, y = 0;
    GLsizei width = 0, height = 0;
  };
  // An effect may draw the main pass itself, with a program of its own,
  // into the target the framework chose (cleared when offscreen). True when
  // it drew: the framework's main program is not drawn in this frame.
  virtual bool DrawOwnMain(const qor::FrameContext& frame, const MainTarget& target) { return false; }
  virtual void BindBrand(GLuint mainProgram) {}
  virtual void UnbindBrand() {}

  // Configuration, as FinishSetup fixed it.
  int GetAutoMaterial() const { return autoMaterial; }
  bool HasMotionAnalysis() const { return motionAnalysis; }
  bool HasGenericInertia() const { return genericInertia; }
  const qor::ServiceConfig& GetServices() const { return services; }
  const std::string& GetPreText() const { return preText; }
  const std::string& GetStateText() const { return stateText; }

  // Live editing of the effect's shader (reached only through the
  // development entry of Linux development builds). The main text, and the
  // pre and state texts of an effect that uses those passes, are recomposed
  // from the new effect text at once, with the switches that FinishSetup
  // decided, and compiled at the start of the next frame; when all of them
  // compile they replace the running programs together, otherwise the last
  // good programs keep drawing and the compiler log, with lines of the
  // effect text named as sourceName:line, is kept for ReloadLog. A text
  // that would change what FinishSetup decided (the parameter list, the
  // services, the switches) cannot be applied to a running instance: it is
  // not compiled, the state is NeedsRebuild and the log says what changed.
  enum class ReloadState { None, Pending, Compiled, Failed, NeedsRebuild };
  virtual void ReplaceEffectText(const std::string& effectText, const std::string& sourceName);
  ReloadState GetReloadState() const { return reloadState; }
  const std::string& GetReloadLog() const { return reloadLog; }

 protected:
  // For effects that reload texts of their own (imported ISF files): the
  // state and log the development entry reports.
  void SetReloadResult(ReloadState state, std::string log) {
    reloadState = state;
    reloadLog = std::move(log);
  }

  // The last call of an effect's constructor: clamps autoMaterial to 0..9,
  // adds the framework parameters, decides motion analysis and generic
  // inertia, and composes the main text (and the pre and state texts when
  // those passes are enabled). No GL calls. sourceName names the effect's
  // file in compiler messages ("effects/name/name.glsl:42: ...").
  void FinishSetup(const std::string& fragmentText, bool make3D, int autoMaterial, int subjectDefault,
                   const std::string& sourceName = std::string());

  // The same, with the switches an effect's header may set.
  struct FrameworkSetup {
    bool make3D = false;
    int autoMaterial = 0;    // 0..9, the debris material "Auto" gives
    int subjectDefault = 0;  // 0 person keyed by alpha, 1 person keyed by luma, 2 full frame
    int motion = -1;         // -1: motion analysis unless the effect owns "Motion_Sens"; 0 off; 1 on
    int inertia = -1;        // -1: generic inertia unless the text mentions bodyVel or inertia; 0 off; 1 on
    float inertiaDefault = 1.f;  // the "Inertia" parameter's default (0..2)
    // The framework parameters the host sees; the others still exist with
    // their defaults (uniforms and framework code read them as usual).
    bool showAll = true;
    std::vector<std::string> shown;
    // The effect's file as compiler messages name it ("effects/name/name.glsl").
    std::string sourceName;
  };
  void FinishSetup(const std::string& fragmentText, const FrameworkSetup& setup);

  // Optional services, switched on before FinishSetup (see
  // history_pre_state.h). The pre and state passes call the effect text's
  // fxPre and fxState, which the effect must then define.
  //   EnableHistory: `frames` past input frames (clamped to 1..4) at `scale`
  //     of the host viewport within `maxPixels` each, one captured every
  //     `interval` seconds (a "Delay" parameter of the effect overrides the
  //     interval).
  //   EnablePre: a float target at `scale` of the render size within
  //     `maxPixels`; a fixed width and height above 0 give exactly that size
  //     in 32-bit float.
  //   EnableState: a ping-pong float target at `scale` of the host viewport
  //     within `maxPixels`, drawn `iterations` times per frame.
  // A pixel budget keeps a service's size and memory bounded on large
  // outputs (1920 x 1080 at most).
  void EnableHistory(int frames, float scale = 0.5f, float interval = 0.1f, double maxPixels = 1920.0 * 1080.0) {
    services.echoCount = frames < 1 ? 1 : (frames > 4 ? 4 : frames);
    services.echoScale = scale;
    services.echoInterval = interval;
    services.echoMaxPixels = maxPixels;
  }
  void EnablePre(float scale = 0.5f, double maxPixels = 1036800.0, int fixedW = 0, int fixedH = 0) {
    services.pre = true;
    services.preScale = scale;
    services.preMaxPixels = maxPixels;
    services.preFixedSize[0] = fixedW > 0 && fixedH > 0 ? fixedW : 0;
    services.preFixedSize[1] = fixedW > 0 && fixedH > 0 ? fixedH : 0;
  }
  void EnableState(float scale = 1.0f, int iterations = 1, double maxPixels = 1920.0 * 1080.0) {
    services.state = true;
    services.stateScale = scale;
    services.stateIterations = iterations < 1 ? 1 : iterations;
    services.stateMaxPixels = maxPixels;
  }

  // Whether this frame's main program adds more to the effect's colour than
  // the inertia displacement: the studio light, the motion reveal or a brand.
  bool MainAddsLightOrReveal() const;
  // The low-passed inertia field this frame's main program reads (0 when it
  // reads none: generic inertia off, "Inertia" at 0, or the per-pixel disc).
  GLuint MainInertiaField(const qor::FrameContext& frame) const {
    return genericInertia && frame.inertia > 0.f && frame.inertiaFromGrid ? inertia.InertiaField() : 0;
  }
  // A parameter's value by name, or the fallback when it does not exist.
  float ParamOr(const char* name, float fallback) const;
  bool HasParam(const char* name) const;

  // The main program's compiler log with the effect file's own lines.
  std::string MapMainCompilerLog(const std::string& log) const override;

  // Configuration members.
  int autoMaterial = 0;
  bool motionAnalysis = false;
  bool genericInertia = false;
  bool brandEnabled = false;
  qor::ServiceConfig services;
  // Render pixels above which the generic inertia disc is low-passed once
  // per frame on the field grid (one read per output pixel) instead of
  // taking nine reads per output pixel. The grid pass costs about as much as
  // a 130,000-pixel draw, so it is the cheaper path at every output size:
  // by default it always runs (a fixture compares it with the disc).
  double inertiaLowPassAbove = -1.0;
  // Narrowest analysis grid: outputs below twice this width get a grid of
  // half their width but no narrower (qor::FieldWidth). kFieldWidth keeps
  // the 480-texel grid at every output size, as effects with a state pass
  // always do.
  int minFieldWidth = qor::kMinFieldWidth;

  std::string preText;
  std::string stateText;

  // The debris pass group. Test fixtures reach its state textures and
  // switch its tile lists.
  qor::Debris& DebrisGroup() { return debris; }
  // The fragment text of a debris program and the creation of a debris
  // target. Test fixtures override them to exercise a program that does not
  // compile and an allocation failure.
  virtual const char* DebrisProgramText(qor::DebrisProgram program) const { return qor::DebrisProgramText(program); }
  virtual bool CreateDebrisTarget(ffglex::FFGLFBO& target, int width, int height, GLenum format) const {
    return target.Initialise(width, height, format);
  }
  // Creates one echo, pre or state target; test fixtures override it to
  // exercise an allocation failure.
  bool CreateServiceTarget(qor::ServiceTarget which, ffglex::FFGLFBO& target, int width, int height,
                           GLenum format) override;

 private:
  void AddFrameworkParams(const FrameworkSetup& setup);
  void CompileReplacedText();
  // A compiler log of one of the composed programs, its locations turned
  // into source:line of an effect text of effectLines lines.
  enum class ComposedProgram { Main, Pre, State };
  std::string MapEffectLog(const std::string& log, ComposedProgram program, int effectLines,
                           const std::string& source) const;

  // Frame steps (pipeline.cpp).
  bool AllocateFieldTargets(int w, int h);
  qor::FrameContext BeginFrame(const FFGLTextureStruct& input, int fieldW, int fieldH);
  void DrawMainPass(qor::FrameContext& frame, bool intoDebris);
  void BindMainTextures(const qor::FrameContext& frame, const ffglex::FFGLShader& program,
                        const qor::MainLocations& locations);
  void UnbindMainTextures(const qor::FrameContext& frame);
  void BlitScaled(const qor::FrameContext& frame);
  void RestoreHostViewport(const qor::FrameContext& frame);

  // Locations in a main program of what the main pass sets, looked up once
  // after its compile; withHostUniforms also finds the standard uniforms
  // and the parameters (which the layer writes only into the general
  // program).
  void LocateMainUniforms(const ffglex::FFGLShader& program, qor::MainLocations& locations, bool withHostUniforms);
  qor::MainLocations mainUniforms;  // of the general program (shader)
  static GLuint MainSamplerUnit(int i);

  // Main-program variants (main_variants.cpp). The effect text is kept so
  // that every variant is composed from the same text as the general
  // program; SetEffectText also finds the effect's FX_OFF_ switches.
  void SetEffectText(const std::string& text);
  // The variant key of this frame; 0 (the general program) when variants
  // are off.
  uint32_t MainVariantKey(const qor::FrameContext& frame) const;
  // The variant for a key, compiled on its first use and kept until Clean;
  // null when the general program draws (key 0, a failed compile, or every
  // slot taken).
  const qor::MainVariant* MainVariantFor(uint32_t key);
  void ReleaseMainVariants();
  std::string effectText;
  std::vector<std::string> effectSwitches;
  std::vector<int> effectSwitchParams;  // parameter index per switch, -1 when absent
  qor::MainVariant mainVariants[qor::kMaxMainVariants];
  // FX_NO_VARIANTS set when the instance is made: every frame draws with the
  // general program (to compare the two).
  bool variantsOff = false;

  // Writes the layer's standard uniforms and the parameter values into the
  // pre and state programs, as the layer does for the main program.
  struct HostUniforms final : qor::ProgramUniformWriter {
    explicit HostUniforms(const FXBase& owner) : owner(owner) {}
    void Locate(const ffglex::FFGLShader& program, ffglqs::UniformLocations& out) const override {
      owner.LocateUniforms(program, out);
    }
    void Write(const ffglqs::UniformLocations& at) const override { owner.SendUniforms(at); }
    const FXBase& owner;
  };

  // Hands the debris pass group the effect's program texts and target
  // creation.
  struct DebrisHooks final : qor::DebrisSupply {
    explicit DebrisHooks(const FXBase& owner) : owner(owner) {}
    const char* ProgramText(qor::DebrisProgram program) const override { return owner.DebrisProgramText(program); }
    bool CreateTarget(ffglex::FFGLFBO& target, int width, int height, GLenum format) const override {
      return owner.CreateDebrisTarget(target, width, height, format);
    }
    const FXBase& owner;
  };

  // Pass groups.
  qor::MaskField mask;
  qor::Motion motion;
  qor::Inertia inertia;
  qor::HistoryPreState historyPreState;
  qor::Debris debris;
  HostUniforms hostUniforms{*this};

  // Frame pipeline state.
  qor::PassTimer timer;
  int fieldSize[2] = {0, 0};
  float barCount = 0.f;
  float lastBarPhase = 0.f;
  qor::PoolSlot scaledTarget = nullptr;
  int scaledSize[2] = {0, 0};
  ffglex::FFGLShader blitProgram;
  bool blitCompileFailed = false;

  // The whole effect file (header included) the programs are composed
  // from, its name in compiler messages and its number of lines.
  std::string effectFileText;
  std::string effectSource = "effect";
  int effectLines = 0;

  const ffglex::FFGLShader* drawingMain = nullptr;

  // Live editing (live_reload.cpp).
  qor::CompositionSwitches switches;
  std::string replacedEffectText;
  std::string replacedMainText;
  std::string replacedPreText;
  std::string replacedStateText;
  int replacedEffectLines = 0;
  std::string replacedSource;
  ReloadState reloadState = ReloadState::None;
  std::string reloadLog;
};
