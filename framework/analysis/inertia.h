// The inertia field: the frame step, a physics pass on the field grid that
// estimates the body's velocity by a regularised optical-flow solve and
// drives a damped spring per texel with the body's acceleration, and, for
// big outputs, a once-per-frame low-pass of the spring displacement. After
// the physics, a two-texel target holds the subject's overall velocity (the
// movement of its centre in the mask field), held for a moment after it
// stops (subjectPair).
//
// The physics runs as two draws: a small pass writes the tracking signal's
// gradient and temporal derivative once per field texel (flowDeriv, 32-bit
// float, with a margin for the window's clamped border) and, packed, the
// weighted previous body velocity and its weight that the neighbour reads
// need (neighbours, same size; both bound together in derivFbo), then one
// draw with two colour targets (physVPair and physPair of the same index,
// bound together in physFbo) runs the flow window on those derivatives and
// writes all eight results.
#pragma once

#include <limits>

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLMultiTargetFBO.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"
#include "framework/passes/FrameContext.h"
#include "framework/passes/PassRunner.h"

namespace qor {

class Inertia {
 public:
  bool CompilePhysicsProgram();
  bool CompileLowPassProgram();
  void ReleasePrograms();

  // For index 0 then 1: physPair[i] and physVPair[i] and the framebuffer
  // that writes both, and with withLowPass inertiaLowPass after
  // physPair[0]/physVPair[0]; then flowDeriv and neighbours. The pairs are
  // cleared to zero (the caller's viewport kept). physWarm = 2, no previous
  // step time.
  bool Allocate(int w, int h, bool withLowPass);
  bool Allocated() const;
  void ReleaseTargets();

  // Measures the clamped time since the previous frame from the frame's
  // service time (FrameContext) and makes it the frame step.
  void StepFrame(double now);
  float FrameStep() const { return frameStep; }
  // The services' clock changed its unit or source: the time kept from an
  // earlier frame becomes time x factor + shift.
  void RebaseTimes(double factor, double shift);
  // The time since the previous frame when the host times cannot tell it
  // yet (their unit is not known), for the next StepFrame; NaN: from the
  // host times.
  void GivenStepNext(double seconds) { givenStep = seconds; }

  // The signal derivatives, then the physics draw (both read the frame's
  // mask field), then the flip. The viewport is left for the caller to
  // restore.
  void DrawPhysics(const FrameContext& frame, GLuint maskField, const ffglex::FFGLScreenQuad& quad);
  // The low-pass of the newest displacement into inertiaLowPass.
  void DrawLowPass(const FrameContext& frame, const ffglex::FFGLScreenQuad& quad);
  bool HasLowPass() const { return inertiaLowPass.Exists(); }

  GLuint PhysField() const { return physPair.Latest().GetTextureID(); }
  GLuint InertiaField() const { return inertiaLowPass.GetTextureID(); }
  // Texel 0: rg the subject's overall velocity, held after it stops; b
  // seconds since it last moved; a its share of the picture. Texel 1: its
  // centre, for the next frame.
  GLuint SubjectMotion() const { return subjectPair.Latest().GetTextureID(); }

  // Texels the derivative target adds on every side of the field grid: the
  // flow window reaches 2 x 1.5 texels beyond its centre.
  static constexpr int kDerivMargin = 3;

 private:
  void ReleasePhysFramebuffers();
  void LocateUniforms();

  ffglex::FFGLShader derivProgram;
  ffglex::FFGLShader physicsProgram;
  ffglex::FFGLShader inertiaProgram;
  ffglex::FFGLShader subjectProgram;
  PingPong<ffglex::FFGLFBO> subjectPair;  // 2 x 1, 32-bit float
  PingPong<ffglex::FFGLFBO> physPair;   // index is physIndex (shared by both pairs)
  PingPong<ffglex::FFGLFBO> physVPair;
  // physFbo[i] draws into physVPair[i] (colour 0) and physPair[i] (colour 1).
  ffglex::FFGLMultiTargetFBO physFbo[2];
  ffglex::FFGLFBO flowDeriv;
  ffglex::FFGLFBO neighbours;
  ffglex::FFGLMultiTargetFBO derivFbo;  // draws into flowDeriv (colour 0) and neighbours (colour 1)
  ffglex::FFGLFBO inertiaLowPass;
  // Uniform locations, looked up once after each compile.
  struct {
    GLint fieldTexel = -1, dt = -1;
  } derivUniforms;
  struct {
    GLint derivTexel = -1, dt = -1, warm = -1, inertia = -1;
  } physicsUniforms;
  GLint aspYXUniform = -1;
  struct {
    GLint dt = -1, warm = -1;
  } subjectUniforms;
  bool lowPassWanted = false;  // the last Allocate asked for inertiaLowPass
  int physWarm = 0;
  double lastPhysTime = std::numeric_limits<double>::quiet_NaN();  // NaN: none
  double givenStep = std::numeric_limits<double>::quiet_NaN();
  float frameStep = 1.f / 60.f;
};

}  // namespace qor
