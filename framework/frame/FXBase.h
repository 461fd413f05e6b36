// FXBase: the base class of every QorFX effect. An effect derives from it,
// declares its own parameters in its constructor and, as the constructor's
// last step, hands its one fragment-shader text to FinishSetup. FXBase adds
// the framework parameters, has the main program composed (MainProgram),
// compiles the analysis programs when the host provides a GL context
// (Init), runs the whole multi-pass frame (Render) and releases every GL
// object when the host takes the context away (Clean). Destructors make no
// GL calls.
//
// The frame is a list of pass rows, made once with the object: each row
// names what runs, its slot in the pass times, its pass in the benchmark's
// clock and the tag a GL error is reported under. Render runs the rows in
// order. An effect adds rows of its own (InsertRow): an imported ISF file
// adds its passes and, when it draws the main pass itself, that pass.
//
// Extension points for effects (all empty here): BeforeMainDraw and
// AfterMainDraw around the framework's main draw, OnAnalysisDone after the
// analysis passes, BindBrand/UnbindBrand around the main draw when the
// brand switch is on.
#pragma once

#include <cstdint>
#include <functional>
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
#include "framework/analysis/mask_field.h"
#include "framework/analysis/motion.h"
#include "framework/diagnostics/perf_log.h"
#include "framework/frame/main_program.h"
#include "framework/frame/parameters.h"
#include "framework/frame/pipeline.h"

class FXBase : public ffglqs::Effect, public qor::ServiceTargetMaker {
 public:
  FXBase();
  ~FXBase() override;

  FFResult Init() override;
  FFResult Render(ProcessOpenGLStruct* pGL) override;
  void Clean() override;
  // The frame's entry: a live edit waiting is compiled first
  // (CompilePendingEdit), then the host time is read and the frame runs.
  FFResult ProcessOpenGL(ProcessOpenGLStruct* pGL) override;
  // Re-reads the host times kept from earlier frames when the host time
  // unit changed, and hands the physics the frame's step while the host
  // times cannot tell it (their unit is not known yet).
  void HostTimeRead(const qor::HostTimeReading& reading) override;

  virtual void BeforeMainDraw() {}
  virtual void AfterMainDraw() {}
  virtual void OnAnalysisDone() {}
  // The main program the current main draw uses, bound while BeforeMainDraw
  // and AfterMainDraw run: the general program or one of its variants, so a
  // hook sets its own uniforms at locations found in this program.
  const ffglex::FFGLShader& DrawingMainProgram() const { return drawingMain != nullptr ? *drawingMain : shader; }
  virtual void BindBrand(GLuint program) {}
  virtual void UnbindBrand() {}

  // Configuration, as FinishSetup fixed it.
  int GetAutoMaterial() const { return autoMaterial; }
  bool HasMotionAnalysis() const { return motionAnalysis; }
  bool HasGenericInertia() const { return genericInertia; }
  const qor::ServiceConfig& GetServices() const { return services; }
  const std::string& GetPreText() const { return mainProgram.PreText(); }
  const std::string& GetStateText() const { return mainProgram.StateText(); }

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
  using ReloadState = qor::MainProgram::ReloadState;
  virtual void ReplaceEffectText(const std::string& effectText, const std::string& sourceName);
  ReloadState GetReloadState() const { return mainProgram.GetReloadState(); }
  const std::string& GetReloadLog() const { return mainProgram.GetReloadLog(); }

 protected:
  // For effects that reload texts of their own (imported ISF files): the
  // state and log the development entry reports.
  void SetReloadResult(ReloadState state, std::string log) { mainProgram.SetReloadResult(state, std::move(log)); }
  // Compiles a live edit that waits for this frame, at its start with the
  // host's context current: here the replaced effect text; an effect that
  // edits texts of its own compiles those instead.
  virtual void CompilePendingEdit();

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
    int motion = -1;         // -1: motion analysis unless the effect owns the motion sensitivity; 0 off; 1 on
    int inertia = -1;        // -1: generic inertia unless the text mentions bodyVel or inertia; 0 off; 1 on
    float inertiaDefault = 1.f;  // the inertia parameter's default (0..2)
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
  bool MainAddsLightOrReveal() const { return mainProgram.AddsLightOrReveal(); }
  // The low-passed inertia field this frame's main program reads (0 when it
  // reads none: generic inertia off, the inertia gain at 0, or the per-pixel
  // disc).
  GLuint MainInertiaField(const qor::FrameContext& frame) const {
    return genericInertia && frame.inertia > 0.f && frame.inertiaFromGrid ? inertia.InertiaField() : 0;
  }
  // A parameter's value by name, or the fallback when it does not exist.
  float ParamOr(const char* name, float fallback) const;
  bool HasParam(const char* name) const;
  // A framework parameter's value, or its default when the effect lacks it.
  float FrameworkValue(qor::FrameworkParam id) const { return frameworkValues[id]; }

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
  // by default (-1) it runs at every size; a fixture sets a threshold to
  // compare it with the disc.
  double inertiaLowPassAbove = -1.0;
  // Narrowest analysis grid: outputs below twice this width get a grid of
  // half their width but no narrower (qor::FieldWidth). kFieldWidth keeps
  // the 480-texel grid at every output size, as effects with a state pass
  // always do.
  int minFieldWidth = qor::kMinFieldWidth;

  // ----- the frame's rows
  // Where the main pass draws this frame: a framebuffer and the viewport in it.
  struct MainTarget {
    GLuint framebuffer = 0;
    GLint x = 0, y = 0;
    GLsizei width = 0, height = 0;
  };
  // What the rows of one frame share; made anew at the frame's start.
  struct Frame {
    qor::FrameContext context;
    bool debrisActive = false;
    qor::DebrisSettings debris;
    // The main pass's target (cleared when offscreen) and the framebuffers
    // bound before it, bound again when the main pass ends.
    MainTarget main;
    bool mainOffscreen = false;
    GLint hostDraw = 0, hostRead = 0;
    // A row drew the main pass: the framework's main program is not drawn.
    bool mainDrawn = false;
  };
  enum class RowRuns { Always, WithDebris };
  struct PassRow {
    const char* name;    // what a GL error after the row is reported under
    qor::PassSlot slot;  // its slot in the pass times
    qor::PassId bench;   // its pass in the benchmark's clock
    RowRuns runs;
    std::function<void(Frame&)> run;
  };
  // Adds an effect's row right before the framework's row named `before`
  // ("main target", "main", ...), or last when there is none. Called while
  // the effect is made: no frame changes the list.
  void InsertRow(const char* before, PassRow row);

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

  // The main program: its texts, variants, locations and live editing, and
  // the writer of the host values into every program.
  qor::MainProgram& Main() { return mainProgram; }

 private:
  void AddFrameworkParams(const FrameworkSetup& setup);

  // The framework's rows (frame.cpp), in the order the list runs them.
  std::vector<PassRow> FrameworkRows();
  bool AllocateFieldTargets(int w, int h);
  void ReadFrameValues(Frame& f);
  void CaptureAndReveal(Frame& f);
  void DrawMaskField(Frame& f);
  void DrawMotionField(Frame& f);
  void DrawPhysics(Frame& f);
  void DrawLowPass(Frame& f);
  void CaptureEcho(Frame& f);
  void DrawPre(Frame& f);
  void DrawState(Frame& f);
  void BindMainTarget(Frame& f);
  void DrawMain(Frame& f);
  void BlitScaled(Frame& f);
  void SimulateDebris(Frame& f);
  void CaptureDebrisAtlas(Frame& f);
  void ListDebrisTiles(Frame& f);
  void CompositeDebris(Frame& f);
  qor::ServiceInputs ServiceInputsOf(const Frame& f) const;
  void RestoreHostViewport(const qor::FrameContext& frame);
  // Debug builds: the GL error check after a row (frame.cpp).
  void CheckRow(const PassRow& row);
  bool checkRows = false;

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

  qor::FrameworkValues frameworkValues;
  qor::MainProgram mainProgram{*this, shader, frameworkValues};

  // Pass groups.
  qor::MaskField mask;
  qor::Motion motion;
  qor::Inertia inertia;
  qor::HistoryPreState historyPreState;
  qor::Debris debris;

  // The frame: its rows, made once, and what they share.
  std::vector<PassRow> rows;
  Frame frameState;
  qor::PassTimer timer;
  int fieldSize[2] = {0, 0};
  // The bar clock: the host's bars, counted as each frame starts.
  float barCount = 0.f;
  float lastBarPhase = 0.f;
  qor::PoolSlot scaledTarget = nullptr;
  int scaledSize[2] = {0, 0};
  ffglex::FFGLShader blitProgram;
  bool blitCompileFailed = false;

  const ffglex::FFGLShader* drawingMain = nullptr;
};
