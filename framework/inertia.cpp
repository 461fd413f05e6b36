#include "framework/inertia.h"

#include <algorithm>

#include "PassShaders.h"

namespace qor {

bool Inertia::CompilePhysicsProgram() { return CompileFieldProgram(physicsProgram, glsl::kPhysicsFS); }

bool Inertia::CompileLowPassProgram() { return CompileFieldProgram(inertiaProgram, glsl::kInertiaFS); }

void Inertia::ReleasePrograms() {
  physicsProgram.FreeGLResources();
  inertiaProgram.FreeGLResources();
}

bool Inertia::Allocate(int w, int h, bool withLowPass) {
  lowPassWanted = withLowPass;
  if (!withLowPass) inertiaLowPass.Release();
  for (int i = 0; i < 2; ++i) {
    if (!physPair[i].Initialise(w, h, GL_RGBA16F)) return false;
    if (!physVPair[i].Initialise(w, h, GL_RGBA16F)) return false;
    // The low-pass target is written before it is read: no clear.
    if (i == 0 && withLowPass && !inertiaLowPass.Initialise(w, h, GL_RGBA16F)) return false;
    ClearTarget(physPair[i]);
    ClearTarget(physVPair[i]);
  }
  physWarm = 2;
  // The next step is 1/60: the time since the last step before a
  // reallocation says nothing about this one.
  lastPhysTime = -1.0;
  return true;
}

bool Inertia::Allocated() const {
  return physPair[0].Exists() && physPair[1].Exists() && physVPair[0].Exists() && physVPair[1].Exists() &&
         (!lowPassWanted || inertiaLowPass.Exists());
}

void Inertia::ReleaseTargets() {
  for (int i = 0; i < 2; ++i) {
    physPair[i].Release();
    physVPair[i].Release();
  }
  inertiaLowPass.Release();
}

void Inertia::StepFrame(double hostTime) {
  // A clock that stands still or runs backwards gives the nominal step
  // rather than zero or a negative one; the clamps bound every rate that is
  // scaled by the step.
  double dt = 1.0 / 60.0;
  if (lastPhysTime >= 0.0 && lastPhysTime < hostTime) {
    const double d = hostTime - lastPhysTime;
    dt = d < 1.0 / 240.0 ? 1.0 / 240.0 : (d > 1.0 / 15.0 ? 1.0 / 15.0 : d);
  }
  lastPhysTime = hostTime;
  frameStep = static_cast<float>(dt);
}

void Inertia::DrawPhysics(const FrameContext& frame, GLuint maskField, const ffglex::FFGLScreenQuad& quad) {
  // Without targets a pass would draw into the caller's framebuffer.
  if (!Allocated() || !physicsProgram.IsReady()) return;
  const float warm = physWarm < 1 ? 1.f : 0.f;
  // Both stages read the same previous textures and compute the same
  // values; each writes its half of the results.
  for (int stage = 0; stage < 2; ++stage) {
    ffglex::FFGLFBO& target = stage == 0 ? physVPair.Other() : physPair.Other();
    RunPass(target, physicsProgram,
            {{"fieldTex", maskField},
             {"physTex", physPair.Latest().GetTextureID()},
             {"physVTex", physVPair.Latest().GetTextureID()}},
            [&](const ffglex::FFGLShader& p) {
              p.Set("fieldTexel", frame.fieldTexel[0], frame.fieldTexel[1]);
              p.Set("dt", frameStep);
              p.Set("warm", warm);
              p.Set("inertia", frame.inertia);
              p.Set("stage", static_cast<float>(stage));
            },
            quad);
  }
  physPair.Flip();
  physVPair.Flip();
  if (physWarm > 0) --physWarm;
}

void Inertia::DrawLowPass(const FrameContext& frame, const ffglex::FFGLScreenQuad& quad) {
  if (!inertiaLowPass.Exists() || !inertiaProgram.IsReady()) return;
  const float aspYX =
      static_cast<float>(frame.hostViewport[3]) / static_cast<float>(std::max(1, frame.hostViewport[2]));
  RunPass(inertiaLowPass, inertiaProgram, {{"physTex", physPair.Latest().GetTextureID()}},
          [&](const ffglex::FFGLShader& p) { p.Set("aspYX", aspYX); }, quad);
}

}  // namespace qor
