// Motion detection and reveal: the input capture (edge-smoothed copy of the
// input, which becomes the frame's source texture), the reveal history
// (fading trail of changed pixels at input resolution) and the motion field
// (raw change, trail and luma on the field grid).
#pragma once

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"
#include "framework/passes/FrameContext.h"
#include "framework/passes/PassRunner.h"

namespace qor {

class Motion {
 public:
  bool CompileCaptureProgram();
  bool CompileMotionProgram();
  // Releases every program, and clears the reveal's compile-failed flag so
  // that the next GL initialisation may try it again.
  void ReleasePrograms();

  // The motion pair on the field grid (RGBA16F), cleared to zero with the
  // caller's viewport kept; warm-up 2. False when an allocation fails.
  bool AllocateField(int w, int h);
  bool FieldAllocated() const;
  // Releases every target (capture, reveal, motion) and forgets the capture
  // size and the was-active flags.
  void ReleaseTargets();

  // Activation, capture and reveal history for this frame. When the capture
  // ran, frame.source becomes the newest capture.
  void RunCaptureAndReveal(FrameContext& frame, const ffglex::FFGLScreenQuad& quad);
  // The motion field pass (only with motion analysis). sourceLuma is the
  // mask pass's luma of the source this frame, packed by rows
  // (MaskField::MotionLuma).
  void DrawMotionField(const FrameContext& frame, GLuint sourceLuma, const ffglex::FFGLScreenQuad& quad);

  GLuint MotionField() const { return motionPair.Latest().GetTextureID(); }
  // The latest reveal history texture, or 0 when none exists.
  GLuint RevealField() const { return revealHistory.Latest().GetTextureID(); }

 private:
  // (Re)allocates the capture pair when the size changed or a target is
  // missing; drops the reveal history and restarts the warm-ups then.
  bool EnsureCapturePair(int w, int h);
  // Compiles the reveal program on first need (once) and allocates its
  // history at the capture size. False when the reveal cannot run.
  bool EnsureReveal();

  ffglex::FFGLShader captureProgram;
  ffglex::FFGLShader revealProgram;
  ffglex::FFGLShader motionProgram;
  // Uniform locations, looked up once after each compile.
  struct {
    GLint amin = -1, warm = -1;
  } captureUniforms;
  struct {
    GLint thr = -1, decay = -1, warm = -1;
  } revealUniforms;
  struct {
    GLint sens = -1, decay = -1, warm = -1;
  } motionUniforms;
  bool revealCompileFailed = false;

  PingPong<ffglex::FFGLFBO> capturePair;    // index is captureIndex
  PingPong<ffglex::FFGLFBO> revealHistory;  // index is revealIndex
  PingPong<ffglex::FFGLFBO> motionPair;     // index is motionIndex
  int captureSize[2] = {0, 0};
  int captureWarm = 2;
  bool captureWasActive = false;
  int revealWarm = 2;
  bool revealWasActive = false;
  int motionWarm = 0;
};

}  // namespace qor
