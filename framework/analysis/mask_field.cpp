/*
 * Draws the mask field in four chained passes, each sampling textures that earlier ones wrote. The
 * programs must be compiled and Allocate must have succeeded before Draw does its work; Allocate
 * also sets the row count and warm-up counter that Draw uses. The last pass blends the new result
 * with the previous frame's field, so maskSmooth carries state from frame to frame while the
 * packed targets are rewritten on every Draw.
 */
#include "framework/analysis/mask_field.h"

#include "AnalysisShaders.h"
#include "CompositionShaders.h"

namespace qor {

bool MaskField::CompileMaskProgram() {
  const bool ok = CompileFieldProgram(maskProgram, glsl::kMaskFS, glsl::kInputCoord);
  maskUniforms.maxUV = maskProgram.FindUniform("maxUV");
  maskUniforms.fieldTexel = maskProgram.FindUniform("fieldTexel");
  maskUniforms.maskMode = maskProgram.FindUniform("maskMode");
  maskUniforms.lumaKey = maskProgram.FindUniform("lumaKey");
  maskUniforms.fieldRows = maskProgram.FindUniform("fieldRows");
  return ok;
}

bool MaskField::CompileBlurProgram() {
  // The && stops at the first failure, so the vertical program is not compiled when the horizontal
  // one fails.
  return CompileFieldProgram(blurProgram, glsl::kBlurFS, glsl::kBlurSums) &&
         CompileFieldProgram(blurVProgram, glsl::kBlurVFS, glsl::kBlurSums);
}

bool MaskField::CompileSmoothProgram() {
  const bool ok = CompileFieldProgram(maskSmoothProgram, glsl::kMaskSmoothFS);
  smoothUniforms.amin = maskSmoothProgram.FindUniform("amin");
  smoothUniforms.warm = maskSmoothProgram.FindUniform("warm");
  return ok;
}

void MaskField::ReleasePrograms() {
  maskProgram.FreeGLResources();
  blurProgram.FreeGLResources();
  blurVProgram.FreeGLResources();
  maskSmoothProgram.FreeGLResources();
}

void MaskField::ReleaseFramebuffers() {
  for (ffglex::FFGLMultiTargetFBO* fbo : {&maskFbo, &blurHFbo, &blurVFbo}) fbo->Release();
}

bool MaskField::Allocate(int w, int h) {
  // The framebuffers go first because they refer to textures that are about to be replaced.
  ReleaseFramebuffers();
  fieldRows = h;
  // Rounds up so that a partly filled last texel is kept: h = 90 gives 23 packed rows, the last
  // holding only rows 88 and 89, and 35 rows with the margins.
  const int packedRows = (h + 3) / 4;
  const int marginRows = packedRows + 2 * kPackedMargin;
  for (ffglex::FFGLFBO* target : {&packedMask, &packedLuma, &packedMotionLuma, &packedSmallH, &packedWideH}) {
    if (!target->Initialise(w, marginRows, GL_RGBA16F)) return false;
  }
  if (!packedSmall.Initialise(w, packedRows, GL_RGBA16F)) return false;
  if (!packedWide.Initialise(w, packedRows, GL_RGBA16F)) return false;
  // Array order is colour attachment order, so it has to match the outputs of the shader that
  // draws into each set.
  const GLuint mask[3] = {packedMask.GetTextureID(), packedLuma.GetTextureID(), packedMotionLuma.GetTextureID()};
  const GLuint blurH[2] = {packedSmallH.GetTextureID(), packedWideH.GetTextureID()};
  const GLuint blurV[2] = {packedSmall.GetTextureID(), packedWide.GetTextureID()};
  maskFbo.Initialise(mask, 3);
  blurHFbo.Initialise(blurH, 2);
  blurVFbo.Initialise(blurV, 2);
  if (!maskFbo.Exists() || !blurHFbo.Exists() || !blurVFbo.Exists()) return false;
  if (!maskSmooth[0].Initialise(w, h, GL_RGBA16F)) return false;
  if (!maskSmooth[1].Initialise(w, h, GL_RGBA16F)) return false;
  // The smoothing targets hold undefined contents: the warm-up keeps them
  // out of the first two results.
  maskWarm = 2;
  return true;
}

bool MaskField::Allocated() const {
  // The framebuffers stand for the seven packed textures, since Allocate creates them only after
  // all of those succeeded.
  return maskFbo.Exists() && blurHFbo.Exists() && blurVFbo.Exists() && maskSmooth[0].Exists() && maskSmooth[1].Exists();
}

void MaskField::ReleaseTargets() {
  ReleaseFramebuffers();
  for (ffglex::FFGLFBO* target :
       {&packedMask, &packedLuma, &packedMotionLuma, &packedSmallH, &packedWideH, &packedSmall, &packedWide}) {
    target->Release();
  }
  maskSmooth[0].Release();
  maskSmooth[1].Release();
}

void MaskField::Draw(const FrameContext& frame, const ffglex::FFGLScreenQuad& quad) {
  // Without targets a pass would draw into the caller's framebuffer.
  if (!Allocated()) return;
  RunPass(maskFbo.GetGLID(), packedMask.GetWidth(), packedMask.GetHeight(), maskProgram,
          {{"inputTexture", frame.source}},
          [&](const ffglex::FFGLShader&) {
            glUniform2f(maskUniforms.maxUV, frame.maxUV[0], frame.maxUV[1]);
            glUniform2f(maskUniforms.fieldTexel, frame.fieldTexel[0], frame.fieldTexel[1]);
            glUniform1f(maskUniforms.maskMode, frame.maskMode);
            glUniform1f(maskUniforms.lumaKey, frame.lumaKey);
            // The packed height cannot tell the real one: 89 to 92 rows all pack into 23.
            glUniform1i(maskUniforms.fieldRows, fieldRows);
          },
          quad);

  // The two halves of the blur, on the packed rows.
  RunPass(blurHFbo.GetGLID(), packedSmallH.GetWidth(), packedSmallH.GetHeight(), blurProgram,
          {{"src", packedMask.GetTextureID()}}, nullptr, quad);
  // The input still has the margin rows and the output has none, so this pass can read past the
  // grid's top and bottom edges.
  RunPass(blurVFbo.GetGLID(), packedSmall.GetWidth(), packedSmall.GetHeight(), blurVProgram,
          {{"smallTex", packedSmallH.GetTextureID()}, {"wideTex", packedWideH.GetTextureID()}}, nullptr, quad);

  // Share of a small change taken over per frame; the rate is raised to
  // 60 x frame step so that settling takes the same time at any frame rate.
  const float amin = frame.edgeSmooth > 0.001f ? static_cast<float>(1.0 - frame.cc) : 1.f;
  // After an allocation the counter runs 2, 1, 0, so the third draw is the first to pass 1.
  const float warm = maskWarm < 1 ? 1.f : 0.f;
  RunPass(maskSmooth.Other(), maskSmoothProgram,
          {{"maskTex", packedMask.GetTextureID()},
           {"lumaTex", packedLuma.GetTextureID()},
           {"smallTex", packedSmall.GetTextureID()},
           {"wideTex", packedWide.GetTextureID()},
           {"prevTex", maskSmooth.Latest().GetTextureID()}},
          [&](const ffglex::FFGLShader&) {
            // With edgeSmooth at 0.001 or less the share is 1, a full takeover; otherwise a cc of
            // 0.8 gives 0.2.
            glUniform1f(smoothUniforms.amin, amin);
            glUniform1f(smoothUniforms.warm, warm);
          },
          quad);
  // Flipping after the draw makes Field() return the new result, which is also the next frame's
  // prevTex.
  maskSmooth.Flip();
  if (maskWarm > 0) --maskWarm;
}

}  // namespace qor
