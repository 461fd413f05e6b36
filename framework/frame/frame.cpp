// The frame: Render runs the rows of one frame in their fixed order. The
// analysis passes (capture, mask field, motion, physics) work on a grid 480
// texels wide, or half the output's width for outputs below 960 pixels; the
// main pass draws the effect into the host's output, into a pooled
// reduced-size target that is then blitted up, or, while debris is active,
// into the debris offscreen target that the debris composite reads as the
// frame's last drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FrameShaders.h"
#include "ffglex/FFGLLog.h"
#include "ffglex/FFGLScopedBindings.h"
#include "framework/diagnostics/pass_clock.h"
#include "framework/frame/FXBase.h"

using qor::FrameContext;
using qor::FrameworkParam;

// ------------------------------------------------------------------ the rows

std::vector<FXBase::PassRow> FXBase::FrameworkRows() {
  using qor::PassId;
  using Slot = qor::PassSlot;
  const auto row = [this](const char* name, Slot slot, PassId bench, RowRuns runs, void (FXBase::*step)(Frame&)) {
    return PassRow{name, slot, bench, runs, [this, step](Frame& f) { (this->*step)(f); }};
  };
  constexpr RowRuns kEvery = RowRuns::Always;
  constexpr RowRuns kDebris = RowRuns::WithDebris;
  return {
      // name                     timing slot   benchmark id              runs     what runs
      row("frame values",         Slot::Stab,   PassId::Capture,          kEvery,  &FXBase::ReadFrameValues),
      row("capture and reveal",   Slot::Stab,   PassId::Capture,          kEvery,  &FXBase::CaptureAndReveal),
      row("mask field",           Slot::Fields, PassId::MaskField,        kEvery,  &FXBase::DrawMaskField),
      row("motion field",         Slot::Fields, PassId::MotionField,      kEvery,  &FXBase::DrawMotionField),
      row("physics",              Slot::Fields, PassId::Physics,          kEvery,  &FXBase::DrawPhysics),
      row("inertia low-pass",     Slot::Fields, PassId::LowPass,          kEvery,  &FXBase::DrawLowPass),
      row("echo capture",         Slot::Hist,   PassId::Echo,             kEvery,  &FXBase::CaptureEcho),
      row("pre",                  Slot::Pre,    PassId::Pre,              kEvery,  &FXBase::DrawPre),
      row("state",                Slot::State,  PassId::State,            kEvery,  &FXBase::DrawState),
      row("main target",          Slot::Main,   PassId::Main,             kEvery,  &FXBase::BindMainTarget),
      row("main",                 Slot::Main,   PassId::Main,             kEvery,  &FXBase::DrawMain),
      row("blit",                 Slot::Blit,   PassId::Blit,             kEvery,  &FXBase::BlitScaled),
      row("debris simulation",    Slot::Debris, PassId::DebrisSim,        kDebris, &FXBase::SimulateDebris),
      row("debris atlas",         Slot::Debris, PassId::DebrisAtlas,      kDebris, &FXBase::CaptureDebrisAtlas),
      row("debris tiles",         Slot::Debris, PassId::DebrisTiles,      kDebris, &FXBase::ListDebrisTiles),
      row("debris composite",     Slot::Debris, PassId::DebrisComposite,  kDebris, &FXBase::CompositeDebris),
  };
}

void FXBase::InsertRow(const char* before, PassRow row) {
  auto at = std::find_if(rows.begin(), rows.end(), [&](const PassRow& r) { return std::strcmp(r.name, before) == 0; });
  rows.insert(at, std::move(row));
}

namespace {

#if defined(NDEBUG)
constexpr bool kCheckRows = false;
#else
constexpr bool kCheckRows = true;
#endif

// Raises `error` again by a call that has no effect but the error (GL
// ignores a call that raises one), for the codes such a call exists for.
void RaiseAgain(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM:
      glActiveTexture(0);
      break;
    case GL_INVALID_VALUE:
      glLineWidth(-1.f);
      break;
    case GL_INVALID_OPERATION:
      if (!glIsVertexArray(~0u)) glBindVertexArray(~0u);
      break;
    default:
      break;
  }
}

}  // namespace

FFResult FXBase::Render(ProcessOpenGLStruct* pGL) {
  const FFGLTextureStruct* input = FirstInput(pGL);
  if (input == nullptr) return FF_FAIL;

  // Effects with a state pass keep the full grid: their state moves the
  // picture by the body velocity every frame, and on the coarser grid of a
  // small output that velocity comes out too small to move it at all.
  const int fieldW = qor::FieldWidth(currentViewport.width, services.state ? qor::kFieldWidth : minFieldWidth);
  const int fieldH = qor::FieldHeight(currentViewport.width, currentViewport.height, fieldW);
  if (!AllocateFieldTargets(fieldW, fieldH)) return FF_FAIL;

  timer.FrameBegin();
  frameState = Frame{};
  frameState.context.input = ffglex::HostTexture(*input);
  frameState.context.fieldW = fieldW;
  frameState.context.fieldH = fieldH;
  // Debug builds check the GL error flag after every row and report an
  // error under the row's name. GL can neither show the flag without
  // clearing it nor set it back as it was, so the frame reads it once as it
  // starts: clear, every error a row's check finds is that row's own, and
  // once reported the host finds the flag clear, as it left it. Set, the
  // error is the host's: the frame raises it again (for the codes a call
  // without effect can raise) and checks no row, so that it neither takes
  // the host's errors nor blames a row for them.
  checkRows = false;
  if (kCheckRows) {
    const GLenum before = glGetError();
    checkRows = before == GL_NO_ERROR;
    if (!checkRows) RaiseAgain(before);
  }
  for (const PassRow& row : rows) {
    if (row.runs == RowRuns::WithDebris && !frameState.debrisActive) continue;
    timer.Mark(row.slot, row.bench);
    row.run(frameState);
    if (checkRows) CheckRow(row);
  }
  qor::PassClockStop();
  // Outside every pass's time: the benchmark build counts the live pieces.
  if (frameState.debrisActive) qor::PassClockCountPieces(debris.State(debris.CurrentSet(), 1).GetTextureID());

  // Leave unit 0 active, the default hosts expect.
  glActiveTexture(GL_TEXTURE0);
  const FrameContext& frame = frameState.context;
  timer.FrameEnd(frame.hostViewport[2], frame.hostViewport[3], frame.renderScale);
  return FF_SUCCESS;
}

void FXBase::CheckRow(const PassRow& row) {
  // A context may hold several flags; each read clears one.
  for (int i = 0; i < 8; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    char line[160];
    std::snprintf(line, sizeof line, "frame row \"%s\": GL error 0x%04X", row.name, static_cast<unsigned>(error));
    ffglex::LogDiagnostic(line);
  }
}

// ------------------------------------------------------------------ the steps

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

void FXBase::ReadFrameValues(Frame& f) {
  FrameContext& frame = f.context;
  const FFGLTextureStruct& input = frame.input.Record();
  frame.source = input.Handle;
  GetMaxUV(input, frame.maxUV[0], frame.maxUV[1]);
  frame.fieldTexel[0] = 1.f / static_cast<float>(frame.fieldW);
  frame.fieldTexel[1] = 1.f / static_cast<float>(frame.fieldH);
  frame.serviceTime = serviceTime;

  // "Full Frame" overrides the mask source: the whole picture is the subject.
  const float scope = FrameworkValue(FrameworkParam::Scope);
  frame.maskMode = scope < 0.5f ? 2.f : FrameworkValue(FrameworkParam::MaskSource);
  frame.lumaKey = FrameworkValue(FrameworkParam::LumaKey);

  glGetIntegerv(GL_VIEWPORT, frame.hostViewport);
  const int vpW = frame.hostViewport[2];
  const int vpH = frame.hostViewport[3];
  frame.renderScale = qor::ChooseRenderScale(std::lroundf(FrameworkValue(FrameworkParam::RenderScale)), vpW, vpH);
  frame.renderW = qor::ScaledSize(vpW, frame.renderScale);
  frame.renderH = qor::ScaledSize(vpH, frame.renderScale);
  frame.inertiaFromGrid = genericInertia &&
                          static_cast<double>(frame.renderW) * static_cast<double>(frame.renderH) > inertiaLowPassAbove;

  frame.prevFrameStep = inertia.FrameStep();
  frame.edgeSmooth = FrameworkValue(FrameworkParam::EdgeSmooth);
  frame.cc = std::pow(static_cast<double>(0.9f * frame.edgeSmooth), static_cast<double>(60.f * frame.prevFrameStep));
  frame.revealActive = motionAnalysis && FrameworkValue(FrameworkParam::MotionMode) > 0.5f &&
                       FrameworkValue(FrameworkParam::Motion) > 0.001f;
  frame.personScope = scope >= 0.5f;
  frame.motionSens = FrameworkValue(FrameworkParam::MotionSens);
  frame.motionDecay = FrameworkValue(FrameworkParam::MotionDecay);
  frame.inertia = FrameworkValue(FrameworkParam::Inertia);

  // The bar clock: a wrap of the host's bar phase from near 1 to near 0
  // counts one bar; a small backward step does not. It is counted here, as
  // the frame starts, so that every pass of the frame reads the same
  // beatClock: the pre and state passes, which run before the main pass,
  // would otherwise see the last bar's count with the new bar's phase at
  // each wrap, a clock one bar behind for one frame (0.95 then 0.02, then
  // 1.05), and a counter of beats (the datamosh keyframes) would step back.
  if (barPhase < lastBarPhase - 0.5f) barCount += 1.f;
  lastBarPhase = barPhase;
}

void FXBase::RestoreHostViewport(const FrameContext& frame) {
  glViewport(frame.hostViewport[0], frame.hostViewport[1], frame.hostViewport[2], frame.hostViewport[3]);
}

// Input capture and reveal history; the capture may replace the frame's source.
void FXBase::CaptureAndReveal(Frame& f) { motion.RunCaptureAndReveal(f.context, quad); }

// Analysis on the field grid.
void FXBase::DrawMaskField(Frame& f) { mask.Draw(f.context, quad); }

void FXBase::DrawMotionField(Frame& f) {
  if (motionAnalysis) motion.DrawMotionField(f.context, mask.MotionLuma(), quad);
}

void FXBase::DrawPhysics(Frame& f) {
  inertia.StepFrame(serviceTime);
  f.context.frameStep = inertia.FrameStep();
  inertia.DrawPhysics(f.context, mask.Field(), quad);
}

void FXBase::DrawLowPass(Frame& f) {
  const FrameContext& frame = f.context;
  if (frame.inertiaFromGrid && frame.inertia > 0.f && inertia.HasLowPass()) inertia.DrawLowPass(frame, quad);
  RestoreHostViewport(frame);
  OnAnalysisDone();
}

// Echo capture, pre pass and state pass, each only when the effect enabled it.
void FXBase::CaptureEcho(Frame& f) {
  if (services.echoCount <= 0) return;
  float interval = services.echoInterval;
  if (auto delay = GetParam("Delay")) interval = std::max(0.02f, delay->GetValue());
  historyPreState.CaptureEcho(services, f.context, interval, quad);
}

qor::ServiceInputs FXBase::ServiceInputsOf(const Frame&) const {
  qor::ServiceInputs in;
  in.maskField = mask.Field();
  in.motionField = motionAnalysis ? motion.MotionField() : 0;
  in.physField = inertia.PhysField();
  in.subjectMotion = inertia.SubjectMotion();
  in.beatClock = barCount + barPhase;
  in.uniforms = &mainProgram;
  return in;
}

void FXBase::DrawPre(Frame& f) {
  if (services.pre) historyPreState.DrawPre(services, f.context, ServiceInputsOf(f), quad);
}

void FXBase::DrawState(Frame& f) {
  if (services.state) historyPreState.DrawState(services, f.context, ServiceInputsOf(f), quad);
}

// The main pass's target: the debris target while debris runs (a material
// chosen, the debris amount above 0.001 and its resources ready), a pooled
// reduced-size target at a render scale below 1, else the host's output.
// An offscreen target is bound and cleared here; the main row binds the
// host's framebuffers again.
void FXBase::BindMainTarget(Frame& f) {
  FrameContext& frame = f.context;
  RestoreHostViewport(frame);
  const float debrisAmount = FrameworkValue(FrameworkParam::Debris);
  const long materialIndex = std::lround(FrameworkValue(FrameworkParam::Material));
  f.debris.materialRow = qor::DebrisMaterialRow(materialIndex, autoMaterial);
  f.debris.amount = debrisAmount;
  f.debrisActive = materialIndex != 0 && debrisAmount > 0.001f &&
                   debris.Prepare(frame.renderW, frame.renderH, f.debris.materialRow, DebrisHooks(*this));

  scaledSize[0] = scaledSize[1] = 0;
  MainTarget& where = f.main;
  if (f.debrisActive) {
    f.mainOffscreen = true;
    where.framebuffer = debris.TargetFramebuffer();
    where.width = debris.Width();
    where.height = debris.Height();
  } else if (frame.renderScale < 0.999f) {
    if (!blitProgram.IsReady() && !blitCompileFailed) {
      blitCompileFailed = !qor::CompileFieldProgram(blitProgram, qor::glsl::kBlitFS);
    }
    if (blitProgram.IsReady() && qor::AcquirePooledTarget(scaledTarget, frame.renderW, frame.renderH)) {
      scaledSize[0] = frame.renderW;
      scaledSize[1] = frame.renderH;
      f.mainOffscreen = true;
      where.framebuffer = scaledTarget->fbo.GetGLID();
      where.width = frame.renderW;
      where.height = frame.renderH;
    }
  }
  if (!f.mainOffscreen) {
    where.framebuffer = ffglex::HostFramebuffer::BoundForDrawing().GetGLID();
    where.x = frame.hostViewport[0];
    where.y = frame.hostViewport[1];
    where.width = frame.hostViewport[2];
    where.height = frame.hostViewport[3];
    return;
  }
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &f.hostDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &f.hostRead);
  glBindFramebuffer(GL_FRAMEBUFFER, where.framebuffer);
  glViewport(0, 0, where.width, where.height);
  GLfloat clearColor[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
}

// The framework's main program over the target, unless a row of the effect
// drew the main pass; then the host's framebuffers are bound again.
void FXBase::DrawMain(Frame& f) {
  const FrameContext& frame = f.context;
  if (!f.mainDrawn) {
    // The variant of the main program for this frame's switches (compiled
    // on its first use), or the general program.
    const qor::MainProgram::Drawing drawing = mainProgram.ForFrame(frame);
    const ffglex::FFGLShader& program = *drawing.program;
    const qor::MainLocations& loc = *drawing.at;
    ffglex::ScopedShaderBinding bindMain(program.GetGLID());
    mainProgram.Write(loc.host);
    glUniform2f(loc.maxUV, frame.maxUV[0], frame.maxUV[1]);
    glUniform2f(loc.fieldTexel, frame.fieldTexel[0], frame.fieldTexel[1]);
    if (f.mainOffscreen) {
      glUniform2f(loc.resolution, static_cast<float>(f.main.width), static_cast<float>(f.main.height));
    }
    const GLuint textures[qor::MainLocations::kSamplerCount] = {
        frame.source,
        mask.Field(),
        motionAnalysis ? motion.MotionField() : 0,
        inertia.PhysField(),
        motionAnalysis ? motion.RevealField() : 0,
        frame.inertiaFromGrid ? inertia.InertiaField() : 0,
        inertia.SubjectMotion(),
    };
    mainProgram.BindSamplers(loc, textures);
    // Echo frames, state and pre results of the services the effect enabled.
    historyPreState.BindForMain(services, loc.services, serviceTime);
    glActiveTexture(GL_TEXTURE0);
    glUniform1f(loc.beatClock, barCount + barPhase);
    if (genericInertia) glUniform1f(loc.fxInertiaPre, frame.inertiaFromGrid ? 1.f : 0.f);

    drawingMain = &program;
    if (brandEnabled) BindBrand(program.GetGLID());
    BeforeMainDraw();
    quad.Draw();
    AfterMainDraw();
    if (brandEnabled) UnbindBrand();
    drawingMain = nullptr;

    historyPreState.UnbindForMain(services);
    mainProgram.UnbindSamplers();
    bindMain.EndScope();
  }
  if (f.mainOffscreen) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(f.hostDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(f.hostRead));
  }
}

void FXBase::BlitScaled(Frame& f) {
  if (scaledSize[0] <= 0) return;
  RestoreHostViewport(f.context);
  const GLuint texture = scaledTarget != nullptr ? scaledTarget->fbo.GetTextureID() : 0;
  ffglex::ScopedShaderBinding bindBlit(blitProgram.GetGLID());
  ffglex::ScopedSamplerActivation unit0(0);
  ffglex::Scoped2DTextureBinding bindSource(texture);
  blitProgram.Set("src", 0);
  quad.Draw();
}

// Simulation, atlas, flip, then the composite into the output: the last
// drawing of the frame, which also upscales a reduced-size main pass.
void FXBase::SimulateDebris(Frame& f) {
  f.debris.collide = FrameworkValue(FrameworkParam::Collide);
  f.debris.ground = FrameworkValue(FrameworkParam::Ground);
  qor::DebrisInputs inputs;
  inputs.maskField = mask.Field();
  inputs.motionField = motionAnalysis ? motion.MotionField() : 0;
  inputs.physField = inertia.PhysField();
  debris.Simulate(f.context, f.debris, inputs, quad);
}

void FXBase::CaptureDebrisAtlas(Frame&) {
  debris.CaptureAtlas(quad);
  debris.Flip();
}

void FXBase::ListDebrisTiles(Frame& f) {
  debris.ListTiles(f.context, f.debris.materialRow, quad);
  RestoreHostViewport(f.context);
}

void FXBase::CompositeDebris(Frame& f) { debris.Composite(f.context, f.debris.materialRow, quad); }
