// The mask field: every frame the source picture is reduced to a small
// analysis image of the subject on the 480-texel grid: r coverage mask,
// g small blur, b wide blur, a luma, smoothed over time. Three draws: mask,
// horizontal blur, then vertical blur and smoothing together.
#pragma once

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"
#include "framework/FrameContext.h"
#include "framework/PassRunner.h"

namespace qor {

class MaskField {
 public:
  bool CompileMaskProgram();
  bool CompileBlurProgram();
  bool CompileSmoothProgram();
  void ReleasePrograms();

  // Releases and allocates maskRaw, maskBlurTemp and both smoothing targets
  // (RGBA16F, w x h) in that order; sets the warm-up to 2. False at the
  // first failed allocation.
  bool Allocate(int w, int h);
  bool Allocated() const;
  void ReleaseTargets();

  // The draws of one frame, on the field grid (the viewport is left for the
  // caller to restore).
  void Draw(const FrameContext& frame, const ffglex::FFGLScreenQuad& quad);

  // The frame's maskField: the smoothing target written last.
  GLuint Field() const { return maskSmooth.Latest().GetTextureID(); }
  // The mask pass output of this frame (maskRaw): r coverage, b the luma of
  // the premultiplied source that the motion field reads, a luma.
  GLuint Reduction() const { return maskRaw.GetTextureID(); }

 private:
  ffglex::FFGLShader maskProgram;
  ffglex::FFGLShader blurProgram;
  ffglex::FFGLShader maskSmoothProgram;
  // Uniform locations, looked up once after each compile.
  struct {
    GLint maxUV = -1, fieldTexel = -1, maskMode = -1, lumaKey = -1;
  } maskUniforms;
  struct {
    GLint amin = -1, warm = -1;
  } smoothUniforms;
  ffglex::FFGLFBO maskRaw;
  ffglex::FFGLFBO maskBlurTemp;
  PingPong<ffglex::FFGLFBO> maskSmooth;  // index is maskIndex
  int maskWarm = 2;
};

}  // namespace qor
