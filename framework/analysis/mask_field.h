// The mask field: every frame the source picture is reduced to a small
// analysis image of the subject on the field grid: r coverage mask,
// g small blur, b wide blur, a luma, smoothed over time. Four draws: mask,
// horizontal blur, vertical blur, then the smoothing into the finished
// field. The first three work on targets packed by rows (a texel holds
// four rows of a column), so that each fetch of the blurs serves four rows;
// the mask pass's targets have a margin of edge rows above and below.
#pragma once

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLMultiTargetFBO.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"
#include "framework/passes/FrameContext.h"
#include "framework/passes/PassRunner.h"

namespace qor {

class MaskField {
 public:
  bool CompileMaskProgram();
  bool CompileBlurProgram();
  bool CompileSmoothProgram();
  void ReleasePrograms();

  // Releases and allocates the packed targets and both smoothing targets
  // (RGBA16F, w x h); sets the warm-up to 2. False at the first failed
  // allocation.
  bool Allocate(int w, int h);
  bool Allocated() const;
  void ReleaseTargets();

  // The draws of one frame, on the field grid (the viewport is left for the
  // caller to restore).
  void Draw(const FrameContext& frame, const ffglex::FFGLScreenQuad& quad);

  // The frame's maskField: the smoothing target written last.
  GLuint Field() const { return maskSmooth.Latest().GetTextureID(); }
  // The luma of the premultiplied source this frame, which the motion field
  // reads: packed by rows, texel (x, k) holds rows 4 (k - kPackedMargin) +
  // 0..3 of column x.
  GLuint MotionLuma() const { return packedMotionLuma.GetTextureID(); }

  // Packed texels above and below the grid in the mask pass's targets: 24
  // rows, as far as the wide blur reaches (21). The shaders name it kMargin.
  static constexpr int kPackedMargin = 6;

 private:
  ffglex::FFGLShader maskProgram;
  ffglex::FFGLShader blurProgram;
  ffglex::FFGLShader blurVProgram;
  ffglex::FFGLShader maskSmoothProgram;
  // Uniform locations, looked up once after each compile.
  struct {
    GLint maxUV = -1, fieldTexel = -1, maskMode = -1, lumaKey = -1, fieldRows = -1;
  } maskUniforms;
  struct {
    GLint amin = -1, warm = -1;
  } smoothUniforms;
  void ReleaseFramebuffers();

  // The mask pass's targets (w x (ceil(h / 4) + 2 kPackedMargin)): coverage,
  // luma and the motion field's luma, drawn by maskFbo.
  ffglex::FFGLFBO packedMask, packedLuma, packedMotionLuma;
  // The horizontal blur's targets (the same size): small and wide blur.
  ffglex::FFGLFBO packedSmallH, packedWideH;
  // The vertical blur's targets (w x ceil(h / 4)).
  ffglex::FFGLFBO packedSmall, packedWide;
  ffglex::FFGLMultiTargetFBO maskFbo, blurHFbo, blurVFbo;
  int fieldRows = 0;
  PingPong<ffglex::FFGLFBO> maskSmooth;  // index is maskIndex
  int maskWarm = 2;
};

}  // namespace qor
