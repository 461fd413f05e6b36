// The inertia field: the frame step, a physics pass on the field grid that
// estimates the body's velocity by a regularised optical-flow solve and
// drives a damped spring per texel with the body's acceleration, and, for
// big outputs, a once-per-frame low-pass of the spring displacement.
#pragma once

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"
#include "framework/FrameContext.h"
#include "framework/PassRunner.h"

namespace qor {

class Inertia {
 public:
  bool CompilePhysicsProgram();
  bool CompileLowPassProgram();
  void ReleasePrograms();

  // For index 0 then 1: physPair[i] and physVPair[i], and with withLowPass
  // inertiaLowPass after physPair[0]/physVPair[0]; the pairs are cleared to
  // zero (the caller's viewport kept). physWarm = 2, lastPhysTime = -1.
  bool Allocate(int w, int h, bool withLowPass);
  bool Allocated() const;
  void ReleaseTargets();

  // Measures the clamped time since the previous frame from the host time
  // and makes it the frame step.
  void StepFrame(double hostTime);
  float FrameStep() const { return frameStep; }

  // Physics stage 0 then stage 1 (reads the frame's mask field), then the
  // flip. The viewport is left for the caller to restore.
  void DrawPhysics(const FrameContext& frame, GLuint maskField, const ffglex::FFGLScreenQuad& quad);
  // The low-pass of the newest displacement into inertiaLowPass.
  void DrawLowPass(const FrameContext& frame, const ffglex::FFGLScreenQuad& quad);
  bool HasLowPass() const { return inertiaLowPass.Exists(); }

  GLuint PhysField() const { return physPair.Latest().GetTextureID(); }
  GLuint InertiaField() const { return inertiaLowPass.GetTextureID(); }

 private:
  ffglex::FFGLShader physicsProgram;
  ffglex::FFGLShader inertiaProgram;
  PingPong<ffglex::FFGLFBO> physPair;   // index is physIndex (shared by both pairs)
  PingPong<ffglex::FFGLFBO> physVPair;
  ffglex::FFGLFBO inertiaLowPass;
  bool lowPassWanted = false;  // the last Allocate asked for inertiaLowPass
  int physWarm = 0;
  double lastPhysTime = -1.0;
  float frameStep = 1.f / 60.f;
};

}  // namespace qor
