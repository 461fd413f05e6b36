// The frame: Render runs the passes of one frame in a fixed order. The
// analysis passes (capture, mask field, motion, physics) work on a grid 480
// texels wide, or half the output's width for outputs below 960 pixels; the
// main pass draws the effect into the host's output,
// into a pooled reduced-size target that is then blitted up, or, while
// debris is active, into the debris offscreen target that the debris
// composite reads as the frame's last drawing.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "FrameShaders.h"
#include "ffglex/FFGLScopedBindings.h"
#include "framework/frame/FXBase.h"
#include "framework/passes/TextureUnits.h"
#include "framework/diagnostics/pass_clock.h"
#include "platform/Platform.h"

namespace qor {

namespace {

long RoundHalfAway(double v) { return static_cast<long>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

float ChooseRenderScale(long index, double w, double h) {
  switch (index) {
    case 1:
      return 1.0f;
    case 2:
      return 0.75f;
    case 3:
      return 0.5f;
    default:
      break;
  }
  const double pixels = w * h;
  if (!(pixels > 1.0)) return 1.0f;
  const double s = std::sqrt(8294400.0 / pixels);
  return s < 0.92 ? static_cast<float>(s) : 1.0f;
}

int FieldWidth(double viewportW, int minWidth) {
  const long lo = std::min(std::max(minWidth, kMinFieldWidth), kFieldWidth);
  const long half = RoundHalfAway(std::max(1.0, viewportW) * 0.5);
  return static_cast<int>(std::min(static_cast<long>(kFieldWidth), std::max(lo, half)));
}

int FieldHeight(double viewportW, double viewportH, int fieldW) {
  const double w = std::max(1.0, viewportW);
  const double h = std::max(1.0, viewportH);
  const long rows = std::max(16L, RoundHalfAway(h * static_cast<double>(fieldW) / w));
  // Very tall viewports (LED strips, 1 x N mappings) would otherwise ask for
  // more rows than a texture can hold and the effect would never draw.
  return static_cast<int>(std::min(4L * fieldW, rows));
}

int ScaledSize(int size, float scale) {
  return static_cast<int>(std::max(16L, std::lround(static_cast<float>(size) * scale)));
}


}  // namespace qor

using qor::FrameContext;

bool FXBase::AllocateFieldTargets(int w, int h) {
  if (fieldSize[0] == w && fieldSize[1] == h && mask.Allocated() && (!motionAnalysis || motion.FieldAllocated()) &&
      inertia.Allocated()) {
    return true;
  }
  fieldSize[0] = fieldSize[1] = 0;
  if (!mask.Allocate(w, h)) return false;
  if (motionAnalysis && !motion.AllocateField(w, h)) return false;
  if (!inertia.Allocate(w, h, genericInertia)) return false;
  fieldSize[0] = w;
  fieldSize[1] = h;
  return true;
}

FrameContext FXBase::BeginFrame(const FFGLTextureStruct& input, int fieldW, int fieldH) {
  FrameContext frame;
  frame.input = ffglex::HostTexture(input);
  frame.source = input.Handle;
  GetMaxUV(input, frame.maxUV[0], frame.maxUV[1]);
  frame.fieldW = fieldW;
  frame.fieldH = fieldH;
  frame.fieldTexel[0] = 1.f / static_cast<float>(fieldW);
  frame.fieldTexel[1] = 1.f / static_cast<float>(fieldH);
  frame.serviceTime = serviceTime;

  // "Full Frame" overrides the mask source: the whole picture is the subject.
  frame.maskMode = ParamOr("Mask_Source", 0.f);
  if (auto scope = GetParam("Scope")) {
    if (scope->GetValue() < 0.5f) frame.maskMode = 2.f;
  }
  frame.lumaKey = ParamOr("Luma_Key", 0.12f);

  glGetIntegerv(GL_VIEWPORT, frame.hostViewport);
  const int vpW = frame.hostViewport[2];
  const int vpH = frame.hostViewport[3];
  const auto scaleParam = GetParam("Render_Scale");
  const long scaleIndex = scaleParam ? std::lroundf(scaleParam->GetValue()) : 0;
  frame.renderScale = qor::ChooseRenderScale(scaleIndex, vpW, vpH);
  frame.renderW = qor::ScaledSize(vpW, frame.renderScale);
  frame.renderH = qor::ScaledSize(vpH, frame.renderScale);
  frame.inertiaFromGrid = genericInertia &&
                    static_cast<double>(frame.renderW) * static_cast<double>(frame.renderH) > inertiaLowPassAbove;

  frame.prevFrameStep = inertia.FrameStep();
  frame.edgeSmooth = ParamOr("Edge_Smooth", 0.8f);
  frame.cc = std::pow(static_cast<double>(0.9f * frame.edgeSmooth),
                      static_cast<double>(60.f * frame.prevFrameStep));
  frame.revealActive = motionAnalysis && ParamOr("Motion_Mode", 0.f) > 0.5f && ParamOr("Motion", 1.f) > 0.001f;
  frame.personScope = ParamOr("Scope", 1.f) >= 0.5f;
  frame.motionSens = ParamOr("Motion_Sens", 0.6f);
  frame.motionDecay = ParamOr("Motion_Decay", 0.92f);
  frame.inertia = ParamOr("Inertia", 1.f);
  return frame;
}

FFResult FXBase::Render(ProcessOpenGLStruct* pGL) {
  const FFGLTextureStruct* input = FirstInput(pGL);
  if (input == nullptr) return FF_FAIL;

  // Effects with a state pass keep the full grid: their state moves the
  // picture by the body velocity every frame, and on the coarser grid of a
  // small output that velocity comes out too small to move it at all.
  const int fieldW = qor::FieldWidth(currentViewport.width, services.state ? qor::kFieldWidth : minFieldWidth);
  const int fieldH = qor::FieldHeight(currentViewport.width, currentViewport.height, fieldW);
  if (!AllocateFieldTargets(fieldW, fieldH)) return FF_FAIL;

  // The first pass also covers the parameter reads of BeginFrame.
  timer.FrameBegin();
  timer.Mark(qor::PassSlot::Stab, qor::PassId::Capture);
  FrameContext frame = BeginFrame(*input, fieldW, fieldH);

  // Input capture and reveal history; the capture may replace frame.source.
  motion.RunCaptureAndReveal(frame, quad);

  // Analysis on the field grid.
  timer.Mark(qor::PassSlot::Fields, qor::PassId::MaskField);
  mask.Draw(frame, quad);
  timer.Mark(qor::PassSlot::Fields, qor::PassId::MotionField);
  if (motionAnalysis) motion.DrawMotionField(frame, mask.MotionLuma(), quad);
  timer.Mark(qor::PassSlot::Fields, qor::PassId::Physics);
  inertia.StepFrame(serviceTime);
  frame.frameStep = inertia.FrameStep();
  inertia.DrawPhysics(frame, mask.Field(), quad);
  timer.Mark(qor::PassSlot::Fields, qor::PassId::LowPass);
  if (frame.inertiaFromGrid && frame.inertia > 0.f && inertia.HasLowPass()) inertia.DrawLowPass(frame, quad);
  RestoreHostViewport(frame);
  OnAnalysisDone();

  // Echo capture, pre pass and state pass, each only when the effect
  // enabled it. They see the bar count before this frame's main pass.
  timer.Mark(qor::PassSlot::Hist, qor::PassId::Echo);
  if (services.echoCount > 0) {
    float interval = services.echoInterval;
    if (auto delay = GetParam("Delay")) interval = std::max(0.02f, delay->GetValue());
    historyPreState.CaptureEcho(services, frame, interval, quad);
  }
  qor::ServiceInputs serviceInputs;
  serviceInputs.maskField = mask.Field();
  serviceInputs.motionField = motionAnalysis ? motion.MotionField() : 0;
  serviceInputs.physField = inertia.PhysField();
  serviceInputs.subjectMotion = inertia.SubjectMotion();
  serviceInputs.beatClock = barCount + barPhase;
  serviceInputs.uniforms = &hostUniforms;
  timer.Mark(qor::PassSlot::Pre, qor::PassId::Pre);
  if (services.pre) historyPreState.DrawPre(services, frame, serviceInputs, quad);
  timer.Mark(qor::PassSlot::State, qor::PassId::State);
  if (services.state) historyPreState.DrawState(services, frame, serviceInputs, quad);

  // Debris runs when a material is chosen, "Debris" is above 0.001 and its
  // resources exist; the main pass then draws into the debris target.
  timer.Mark(qor::PassSlot::Main, qor::PassId::Main);
  DrawEffectPasses(frame);
  RestoreHostViewport(frame);
  const float debrisAmount = ParamOr("Debris", 0.f);
  const long materialIndex = std::lround(ParamOr("Material", 0.f));
  const int materialRow = qor::DebrisMaterialRow(materialIndex, autoMaterial);
  const bool debrisActive = materialIndex != 0 && debrisAmount > 0.001f &&
                            debris.Prepare(frame.renderW, frame.renderH, materialRow, DebrisHooks(*this));
  DrawMainPass(frame, debrisActive);

  timer.Mark(qor::PassSlot::Blit, qor::PassId::Blit);
  if (scaledSize[0] > 0) BlitScaled(frame);

  // Simulation, atlas, flip, then the composite into the output: the last
  // drawing of the frame, which also upscales a reduced-size main pass.
  timer.Mark(qor::PassSlot::Debris, qor::PassId::DebrisSim);
  if (debrisActive) {
    qor::DebrisSettings settings;
    settings.materialRow = materialRow;
    settings.amount = debrisAmount;
    settings.collide = ParamOr("Collide", 1.f);
    settings.ground = ParamOr("Ground", 1.f);
    qor::DebrisInputs inputs;
    inputs.maskField = mask.Field();
    inputs.motionField = motionAnalysis ? motion.MotionField() : 0;
    inputs.physField = inertia.PhysField();
    debris.Simulate(frame, settings, inputs, quad);
    timer.Mark(qor::PassSlot::Debris, qor::PassId::DebrisAtlas);
    debris.CaptureAtlas(quad);
    debris.Flip();
    timer.Mark(qor::PassSlot::Debris, qor::PassId::DebrisTiles);
    debris.ListTiles(frame, settings.materialRow, quad);
    RestoreHostViewport(frame);
    timer.Mark(qor::PassSlot::Debris, qor::PassId::DebrisComposite);
    debris.Composite(frame, settings.materialRow, quad);
  }
  qor::PassClockStop();
  // Outside every pass's time: the benchmark build counts the live pieces.
  if (debrisActive) qor::PassClockCountPieces(debris.State(debris.CurrentSet(), 1).GetTextureID());

  // Leave unit 0 active, the default hosts expect.
  glActiveTexture(GL_TEXTURE0);
  timer.FrameEnd(frame.hostViewport[2], frame.hostViewport[3], frame.renderScale);
  return FF_SUCCESS;
}

void FXBase::RestoreHostViewport(const FrameContext& frame) {
  glViewport(frame.hostViewport[0], frame.hostViewport[1], frame.hostViewport[2], frame.hostViewport[3]);
}

void FXBase::BindMainTextures(const FrameContext& frame, const ffglex::FFGLShader& program,
                              const qor::MainLocations& locations) {
  // Every sampler of the main program is pointed at its own unit, and every
  // unit gets a texture of ours (0 when the pass has none), so that no
  // texture the host left bound is ever sampled.
  const GLuint textures[] = {
      frame.source,
      mask.Field(),
      motionAnalysis ? motion.MotionField() : 0,
      inertia.PhysField(),
      motionAnalysis ? motion.RevealField() : 0,
      frame.inertiaFromGrid ? inertia.InertiaField() : 0,
      inertia.SubjectMotion(),
  };
  for (int i = 0; i < qor::MainLocations::kSamplerCount; ++i) {
    glActiveTexture(GL_TEXTURE0 + MainSamplerUnit(i));
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glUniform1i(locations.samplers[i], static_cast<GLint>(MainSamplerUnit(i)));
  }
  // Echo frames, state and pre results of the services the effect enabled.
  historyPreState.BindForMain(services, locations.services, serviceTime);
  glActiveTexture(GL_TEXTURE0);
}

void FXBase::UnbindMainTextures(const FrameContext&) {
  historyPreState.UnbindForMain(services);
  for (GLuint unit : {qor::kUnitSubject, qor::kUnitInertia, qor::kUnitReveal, qor::kUnitPhys, qor::kUnitMotion,
                      qor::kUnitMask, qor::kUnitInput}) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

void FXBase::DrawMainPass(FrameContext& frame, bool intoDebris) {
  scaledSize[0] = scaledSize[1] = 0;
  bool ownTarget = false;
  int targetW = frame.renderW;
  int targetH = frame.renderH;
  GLuint targetFbo = 0;
  if (intoDebris) {
    ownTarget = true;
    targetW = debris.Width();
    targetH = debris.Height();
    targetFbo = debris.TargetFramebuffer();
  } else if (frame.renderScale < 0.999f) {
    if (!blitProgram.IsReady() && !blitCompileFailed) {
      blitCompileFailed = !qor::CompileFieldProgram(blitProgram, qor::glsl::kBlitFS);
    }
    if (blitProgram.IsReady() && qor::AcquirePooledTarget(scaledTarget, frame.renderW, frame.renderH)) {
      scaledSize[0] = frame.renderW;
      scaledSize[1] = frame.renderH;
      ownTarget = true;
      targetFbo = scaledTarget->fbo.GetGLID();
    }
  }

  // The offscreen binding (if any) ends with this scope, so that the
  // output framebuffer is bound again afterwards.
  std::optional<ffglex::ScopedFBOBinding> offscreen;
  if (ownTarget) {
    offscreen.emplace(targetFbo);
    glViewport(0, 0, targetW, targetH);
    GLfloat clearColor[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
  }

  // Bar clock: a wrap of the host's bar phase from near 1 to near 0 counts
  // one bar; a small backward step does not.
  if (barPhase < lastBarPhase - 0.5f) barCount += 1.f;
  lastBarPhase = barPhase;

  MainTarget where;
  if (ownTarget) {
    where.framebuffer = targetFbo;
    where.width = targetW;
    where.height = targetH;
  } else {
    where.framebuffer = ffglex::HostFramebuffer::BoundForDrawing().GetGLID();
    where.x = frame.hostViewport[0];
    where.y = frame.hostViewport[1];
    where.width = frame.hostViewport[2];
    where.height = frame.hostViewport[3];
  }
  if (DrawOwnMain(frame, where)) {
    if (offscreen) offscreen->EndScope();
    return;
  }

  // The variant of the main program for this frame's switches (compiled on
  // its first use), or the general program.
  const qor::MainVariant* variant = MainVariantFor(MainVariantKey(frame));
  const ffglex::FFGLShader& program = variant != nullptr ? variant->program : shader;
  const qor::MainLocations& loc = variant != nullptr ? variant->locations : mainUniforms;
  ffglex::ScopedShaderBinding bindMain(program.GetGLID());
  if (variant != nullptr) SendUniforms(loc.host);
  glUniform2f(loc.maxUV, frame.maxUV[0], frame.maxUV[1]);
  glUniform2f(loc.fieldTexel, frame.fieldTexel[0], frame.fieldTexel[1]);
  if (ownTarget) glUniform2f(loc.resolution, static_cast<float>(targetW), static_cast<float>(targetH));
  BindMainTextures(frame, program, loc);

  glUniform1f(loc.beatClock, barCount + barPhase);

  if (genericInertia) glUniform1f(loc.fxInertiaPre, frame.inertiaFromGrid ? 1.f : 0.f);

  drawingMain = &program;
  if (brandEnabled) BindBrand(program.GetGLID());
  BeforeMainDraw();
  quad.Draw();
  AfterMainDraw();
  if (brandEnabled) UnbindBrand();
  drawingMain = nullptr;

  UnbindMainTextures(frame);
  bindMain.EndScope();
  if (offscreen) offscreen->EndScope();
}

void FXBase::BlitScaled(const FrameContext& frame) {
  RestoreHostViewport(frame);
  const GLuint texture = scaledTarget != nullptr ? scaledTarget->fbo.GetTextureID() : 0;
  ffglex::ScopedShaderBinding bindBlit(blitProgram.GetGLID());
  ffglex::ScopedSamplerActivation unit0(0);
  ffglex::Scoped2DTextureBinding bindSource(texture);
  blitProgram.Set("src", 0);
  quad.Draw();
}
