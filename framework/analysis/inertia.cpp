#include "framework/analysis/inertia.h"

#include <algorithm>
#include <cmath>

#include "AnalysisShaders.h"
#include "ffglex/FFGLScopedBindings.h"

namespace qor {

namespace {

// Makes fbo draw into two textures at once (colour 0 and 1).
bool CreatePairFramebuffer(ffglex::FFGLMultiTargetFBO& fbo, GLuint colour0, GLuint colour1) {
  const GLuint colours[2] = {colour0, colour1};
  return fbo.Initialise(colours, 2);
}

}  // namespace

bool Inertia::CompilePhysicsProgram() {
  const bool ok = CompileFieldProgram(derivProgram, glsl::kFlowDerivFS) &&
                  CompileFieldProgram(physicsProgram, glsl::kPhysicsFS) &&
                  CompileFieldProgram(subjectProgram, glsl::kSubjectFS);
  LocateUniforms();
  return ok;
}

bool Inertia::CompileLowPassProgram() {
  const bool ok = CompileFieldProgram(inertiaProgram, glsl::kInertiaFS);
  LocateUniforms();
  return ok;
}

void Inertia::LocateUniforms() {
  derivUniforms.fieldTexel = derivProgram.FindUniform("fieldTexel");
  derivUniforms.dt = derivProgram.FindUniform("dt");
  physicsUniforms.derivTexel = physicsProgram.FindUniform("derivTexel");
  physicsUniforms.dt = physicsProgram.FindUniform("dt");
  physicsUniforms.warm = physicsProgram.FindUniform("warm");
  physicsUniforms.inertia = physicsProgram.FindUniform("inertia");
  aspYXUniform = inertiaProgram.FindUniform("aspYX");
  subjectUniforms.dt = subjectProgram.FindUniform("dt");
  subjectUniforms.warm = subjectProgram.FindUniform("warm");
}

void Inertia::ReleasePrograms() {
  derivProgram.FreeGLResources();
  physicsProgram.FreeGLResources();
  inertiaProgram.FreeGLResources();
  subjectProgram.FreeGLResources();
  LocateUniforms();
}

void Inertia::ReleasePhysFramebuffers() {
  for (ffglex::FFGLMultiTargetFBO& fbo : physFbo) fbo.Release();
  derivFbo.Release();
}

bool Inertia::Allocate(int w, int h, bool withLowPass) {
  lowPassWanted = withLowPass;
  if (!withLowPass) inertiaLowPass.Release();
  ReleasePhysFramebuffers();
  for (int i = 0; i < 2; ++i) {
    if (!physPair[i].Initialise(w, h, GL_RGBA16F)) return false;
    if (!physVPair[i].Initialise(w, h, GL_RGBA16F)) return false;
    if (!CreatePairFramebuffer(physFbo[i], physVPair[i].GetTextureID(), physPair[i].GetTextureID())) return false;
    // The low-pass target is written before it is read: no clear.
    if (i == 0 && withLowPass && !inertiaLowPass.Initialise(w, h, GL_RGBA16F)) return false;
    ClearTarget(physPair[i]);
    ClearTarget(physVPair[i]);
    if (!subjectPair[i].Initialise(2, 1, GL_RGBA32F)) return false;
    ClearTarget(subjectPair[i]);
  }
  // Written every frame before the physics reads them: no clear.
  if (!flowDeriv.Initialise(w + 2 * kDerivMargin, h + 2 * kDerivMargin, GL_RGBA32F)) return false;
  if (!neighbours.Initialise(w + 2 * kDerivMargin, h + 2 * kDerivMargin, GL_RGBA16F)) return false;
  if (!CreatePairFramebuffer(derivFbo, flowDeriv.GetTextureID(), neighbours.GetTextureID())) return false;
  physWarm = 2;
  // The next step is 1/60: the time since the last step before a
  // reallocation says nothing about this one.
  lastPhysTime = std::nan("");
  return true;
}

bool Inertia::Allocated() const {
  return physPair[0].Exists() && physPair[1].Exists() && physVPair[0].Exists() && physVPair[1].Exists() &&
         physFbo[0].Exists() && physFbo[1].Exists() && flowDeriv.Exists() && neighbours.Exists() && derivFbo.Exists() &&
         subjectPair[0].Exists() && subjectPair[1].Exists() && (!lowPassWanted || inertiaLowPass.Exists());
}

void Inertia::ReleaseTargets() {
  ReleasePhysFramebuffers();
  for (int i = 0; i < 2; ++i) {
    physPair[i].Release();
    physVPair[i].Release();
    subjectPair[i].Release();
  }
  flowDeriv.Release();
  neighbours.Release();
  inertiaLowPass.Release();
}

void Inertia::StepFrame(double now) {
  // A clock that stands still or runs backwards gives the nominal step
  // rather than zero or a negative one; the clamps bound every rate that is
  // scaled by the step.
  double dt = 1.0 / 60.0;
  double d = givenStep;
  // The clock may run below 0: no previous step is NaN, not a sign.
  if (std::isnan(d)) d = lastPhysTime < now ? now - lastPhysTime : -1.0;
  if (d > 0.0) dt = d < 1.0 / 240.0 ? 1.0 / 240.0 : (d > 1.0 / 15.0 ? 1.0 / 15.0 : d);
  lastPhysTime = now;
  givenStep = std::nan("");
  frameStep = static_cast<float>(dt);
}

void Inertia::RebaseTimes(double factor, double shift) {
  lastPhysTime = lastPhysTime * factor + shift;  // NaN stays NaN
}

void Inertia::DrawPhysics(const FrameContext& frame, GLuint maskField, const ffglex::FFGLScreenQuad& quad) {
  // Without targets a pass would draw into the caller's framebuffer.
  if (!Allocated() || !derivProgram.IsReady() || !physicsProgram.IsReady()) return;
  const float warm = physWarm < 1 ? 1.f : 0.f;

  // Gradient and temporal derivative of the tracking signal per field texel
  // (and the margin), against the previous frame's signal; and the packed
  // neighbour values.
  RunPass(derivFbo.GetGLID(), flowDeriv.GetWidth(), flowDeriv.GetHeight(), derivProgram,
          {{"fieldTex", maskField},
           {"physVTex", physVPair.Latest().GetTextureID()},
           {"physTex", physPair.Latest().GetTextureID()}},
          [&](const ffglex::FFGLShader&) {
            glUniform2f(derivUniforms.fieldTexel, frame.fieldTexel[0], frame.fieldTexel[1]);
            glUniform1f(derivUniforms.dt, frameStep);
          },
          quad);

  // One draw writes the spring velocity and signal (physVPair) and the body
  // velocity and displacement (physPair) of the same index.
  const int next = physPair.index ^ 1;
  RunPass(physFbo[next].GetGLID(), physPair[next].GetWidth(), physPair[next].GetHeight(), physicsProgram,
          {{"fieldTex", maskField},
           {"physTex", physPair.Latest().GetTextureID()},
           {"physVTex", physVPair.Latest().GetTextureID()},
           {"derivTex", flowDeriv.GetTextureID()},
           {"nbrTex", neighbours.GetTextureID()}},
          [&](const ffglex::FFGLShader&) {
            glUniform2f(physicsUniforms.derivTexel, 1.f / static_cast<float>(flowDeriv.GetWidth()),
                        1.f / static_cast<float>(flowDeriv.GetHeight()));
            glUniform1f(physicsUniforms.dt, frameStep);
            glUniform1f(physicsUniforms.warm, warm);
            glUniform1f(physicsUniforms.inertia, frame.inertia);
          },
          quad);
  physPair.Flip();
  physVPair.Flip();

  // The subject's overall velocity: how its centre in the mask field moved
  // since the previous frame.
  if (subjectProgram.IsReady()) {
    RunPass(subjectPair[subjectPair.index ^ 1], subjectProgram,
            {{"fieldTex", maskField},
             {"prevTex", subjectPair.Latest().GetTextureID()}},
            [&](const ffglex::FFGLShader&) {
              glUniform1f(subjectUniforms.dt, frameStep);
              glUniform1f(subjectUniforms.warm, warm);
            },
            quad);
    subjectPair.Flip();
  }
  if (physWarm > 0) --physWarm;
}

void Inertia::DrawLowPass(const FrameContext& frame, const ffglex::FFGLScreenQuad& quad) {
  if (!inertiaLowPass.Exists() || !inertiaProgram.IsReady()) return;
  const float aspYX =
      static_cast<float>(frame.hostViewport[3]) / static_cast<float>(std::max(1, frame.hostViewport[2]));
  RunPass(inertiaLowPass, inertiaProgram, {{"physTex", physPair.Latest().GetTextureID()}},
          [&](const ffglex::FFGLShader&) { glUniform1f(aspYXUniform, aspYX); }, quad);
}

}  // namespace qor
