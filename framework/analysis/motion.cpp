#include "framework/analysis/motion.h"

#include <algorithm>
#include <cmath>

#include "AnalysisShaders.h"

namespace qor {

namespace {

// Per-frame fade of the motion and reveal trails: the motion decay (at most
// 0.999) raised to 60 x frame step, so the trail lasts the same time at any
// frame rate. The power is taken in double precision from the
// single-precision operands.
float TrailDecay(float motionDecay, float frameStep) {
  const float base = std::min(std::max(motionDecay, 0.f), 0.999f);
  const float exponent = 60.f * frameStep;
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

int ClampedSize(FFUInt32 size) {
  return static_cast<int>(std::min<FFUInt32>(std::max<FFUInt32>(size, 1u), 1u << 30));
}

}  // namespace

bool Motion::CompileCaptureProgram() {
  const bool ok = CompileFieldProgram(captureProgram, glsl::kCaptureFS);
  captureUniforms.amin = captureProgram.FindUniform("amin");
  captureUniforms.warm = captureProgram.FindUniform("warm");
  return ok;
}

bool Motion::CompileMotionProgram() {
  const bool ok = CompileFieldProgram(motionProgram, glsl::kMotionFS);
  motionUniforms.sens = motionProgram.FindUniform("sens");
  motionUniforms.decay = motionProgram.FindUniform("decay");
  motionUniforms.warm = motionProgram.FindUniform("warm");
  return ok;
}

void Motion::ReleasePrograms() {
  captureProgram.FreeGLResources();
  revealProgram.FreeGLResources();
  motionProgram.FreeGLResources();
  revealCompileFailed = false;
}

bool Motion::AllocateField(int w, int h) {
  motionPair[0].Release();
  motionPair[1].Release();
  if (!motionPair[0].Initialise(w, h, GL_RGBA16F)) return false;
  if (!motionPair[1].Initialise(w, h, GL_RGBA16F)) return false;
  // The trail starts from zero; the warm-up keeps the first two frames from
  // reporting the whole picture as changed against the cleared luma.
  ClearTarget(motionPair[0]);
  ClearTarget(motionPair[1]);
  motionWarm = 2;
  return true;
}

bool Motion::FieldAllocated() const { return motionPair[0].Exists() && motionPair[1].Exists(); }

void Motion::ReleaseTargets() {
  capturePair[0].Release();
  capturePair[1].Release();
  revealHistory[0].Release();
  revealHistory[1].Release();
  motionPair[0].Release();
  motionPair[1].Release();
  captureSize[0] = 0;
  captureSize[1] = 0;
  captureWasActive = false;
  revealWasActive = false;
}

bool Motion::EnsureCapturePair(int w, int h) {
  if (w == captureSize[0] && h == captureSize[1] && capturePair[0].Exists() && capturePair[1].Exists()) {
    return true;
  }
  // A new size drops the reveal trail (it belongs to the old pixel grid)
  // and restarts both warm-ups.
  revealHistory[0].Release();
  revealHistory[1].Release();
  captureWarm = 2;
  revealWarm = 2;
  if (!capturePair[0].Initialise(w, h, GL_RGBA8) || !capturePair[1].Initialise(w, h, GL_RGBA8)) {
    capturePair[0].Release();
    capturePair[1].Release();
    captureSize[0] = 0;
    captureSize[1] = 0;
    return false;
  }
  // The warm-up ignores the previous capture's alpha, but its colour is
  // still read under transparent pixels: start from a defined black.
  ClearTarget(capturePair[0]);
  ClearTarget(capturePair[1]);
  captureSize[0] = w;
  captureSize[1] = h;
  return true;
}

bool Motion::EnsureReveal() {
  if (!revealProgram.IsReady() && !revealCompileFailed) {
    if (!CompileFieldProgram(revealProgram, glsl::kRevealFS)) revealCompileFailed = true;
    revealUniforms.thr = revealProgram.FindUniform("thr");
    revealUniforms.decay = revealProgram.FindUniform("decay");
    revealUniforms.warm = revealProgram.FindUniform("warm");
  }
  if (!revealProgram.IsReady()) return false;
  if (revealHistory[0].Exists() && revealHistory[1].Exists()) return true;
  if (!revealHistory[0].Initialise(captureSize[0], captureSize[1], GL_RGBA8) ||
      !revealHistory[1].Initialise(captureSize[0], captureSize[1], GL_RGBA8)) {
    revealHistory[0].Release();
    revealHistory[1].Release();
    return false;
  }
  ClearTarget(revealHistory[0]);
  ClearTarget(revealHistory[1]);
  revealWarm = 2;
  return true;
}

void Motion::RunCaptureAndReveal(FrameContext& frame, const ffglex::FFGLScreenQuad& quad) {
  const bool revealActive = frame.revealActive;
  const bool captureNeeded = (frame.personScope && frame.edgeSmooth > 0.001f) || revealActive;
  if (!captureNeeded) {
    captureWasActive = false;
    revealWasActive = false;
    return;
  }
  if (!captureWasActive) {
    captureWarm = 2;
    revealWarm = 2;
  }
  if (revealActive && !revealWasActive) revealWarm = 2;
  captureWasActive = true;
  revealWasActive = revealActive;

  if (!frame.input.Exists() || !captureProgram.IsReady()) return;

  // The capture keeps the input texture's own size, bounded by the reduced
  // render size when the main pass runs below full resolution.
  int w = ClampedSize(frame.input.HardwareWidth());
  int h = ClampedSize(frame.input.HardwareHeight());
  if (frame.renderScale < 0.999f) {
    w = std::min(w, frame.renderW);
    h = std::min(h, frame.renderH);
  }
  if (!EnsureCapturePair(w, h)) return;
  const bool revealRuns = revealActive && EnsureReveal();

  // Capture: small alpha changes are taken over at the share amin per
  // frame, larger ones faster; here without the edge-smoothing threshold.
  const GLuint hostInput = frame.source;
  const float captureAmin = static_cast<float>(1.0 - frame.cc);
  const float captureWarmUniform = captureWarm < 1 ? 1.f : 0.f;
  RunPass(capturePair.Other(), captureProgram,
          {{"inputTexture", hostInput}, {"prevTex", capturePair.Latest().GetTextureID()}},
          [&](const ffglex::FFGLShader&) {
            glUniform1f(captureUniforms.amin, captureAmin);
            glUniform1f(captureUniforms.warm, captureWarmUniform);
          },
          quad);
  capturePair.Flip();
  if (captureWarm > 0) --captureWarm;
  frame.source = capturePair.Latest().GetTextureID();

  if (!revealRuns) return;
  // The reveal reports changes only once both its own history and the
  // capture it compares have warmed up.
  const float thr = 0.14f - 0.11f * frame.motionSens;
  const float decay = TrailDecay(frame.motionDecay, frame.prevFrameStep);
  const float revealWarmUniform = (revealWarm < 1 && captureWarm < 1) ? 1.f : 0.f;
  RunPass(revealHistory.Other(), revealProgram,
          {{"curTex", capturePair.Latest().GetTextureID()},
           {"prevTex", capturePair.Other().GetTextureID()},
           {"histTex", revealHistory.Latest().GetTextureID()}},
          [&](const ffglex::FFGLShader&) {
            glUniform1f(revealUniforms.thr, thr);
            glUniform1f(revealUniforms.decay, decay);
            glUniform1f(revealUniforms.warm, revealWarmUniform);
          },
          quad);
  revealHistory.Flip();
  if (revealWarm > 0) --revealWarm;
}

void Motion::DrawMotionField(const FrameContext& frame, GLuint sourceLuma, const ffglex::FFGLScreenQuad& quad) {
  // Without targets a pass would draw into the caller's framebuffer.
  if (!FieldAllocated() || !motionProgram.IsReady()) return;
  const float decay = TrailDecay(frame.motionDecay, frame.prevFrameStep);
  const float warm = motionWarm < 1 ? 1.f : 0.f;
  RunPass(motionPair.Other(), motionProgram,
          {{"lumaTex", sourceLuma}, {"prevTex", motionPair.Latest().GetTextureID()}},
          [&](const ffglex::FFGLShader&) {
            glUniform1f(motionUniforms.sens, frame.motionSens);
            glUniform1f(motionUniforms.decay, decay);
            glUniform1f(motionUniforms.warm, warm);
          },
          quad);
  motionPair.Flip();
  if (motionWarm > 0) --motionWarm;
}

}  // namespace qor
