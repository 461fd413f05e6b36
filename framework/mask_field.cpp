#include "framework/mask_field.h"

#include "PassShaders.h"
#include "Shaders.h"

namespace qor {

bool MaskField::CompileMaskProgram() {
  const bool ok = CompileFieldProgram(maskProgram, glsl::kMaskFS, glsl::kInputCoord);
  maskUniforms.maxUV = maskProgram.FindUniform("maxUV");
  maskUniforms.fieldTexel = maskProgram.FindUniform("fieldTexel");
  maskUniforms.maskMode = maskProgram.FindUniform("maskMode");
  maskUniforms.lumaKey = maskProgram.FindUniform("lumaKey");
  return ok;
}

bool MaskField::CompileBlurProgram() {
  return CompileFieldProgram(blurProgram, glsl::kBlurFS);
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
  maskSmoothProgram.FreeGLResources();
}

bool MaskField::Allocate(int w, int h) {
  if (!maskRaw.Initialise(w, h, GL_RGBA16F)) return false;
  if (!maskBlurTemp.Initialise(w, h, GL_RGBA16F)) return false;
  if (!maskSmooth[0].Initialise(w, h, GL_RGBA16F)) return false;
  if (!maskSmooth[1].Initialise(w, h, GL_RGBA16F)) return false;
  // The smoothing targets hold undefined contents: the warm-up keeps them
  // out of the first two results.
  maskWarm = 2;
  return true;
}

bool MaskField::Allocated() const {
  return maskRaw.Exists() && maskBlurTemp.Exists() && maskSmooth[0].Exists() && maskSmooth[1].Exists();
}

void MaskField::ReleaseTargets() {
  maskRaw.Release();
  maskBlurTemp.Release();
  maskSmooth[0].Release();
  maskSmooth[1].Release();
}

void MaskField::Draw(const FrameContext& frame, const ffglex::FFGLScreenQuad& quad) {
  // Without targets a pass would draw into the caller's framebuffer.
  if (!Allocated()) return;
  RunPass(maskRaw, maskProgram, {{"inputTexture", frame.source}},
          [&](const ffglex::FFGLShader&) {
            glUniform2f(maskUniforms.maxUV, frame.maxUV[0], frame.maxUV[1]);
            glUniform2f(maskUniforms.fieldTexel, frame.fieldTexel[0], frame.fieldTexel[1]);
            glUniform1f(maskUniforms.maskMode, frame.maskMode);
            glUniform1f(maskUniforms.lumaKey, frame.lumaKey);
          },
          quad);

  // Horizontal blur into the temporary target; the vertical blur and the
  // temporal smoothing then write the finished field in one draw. maskRaw
  // keeps the mask pass output for the motion field.
  RunPass(maskBlurTemp, blurProgram, {{"src", maskRaw.GetTextureID()}}, nullptr, quad);

  // Share of a small change taken over per frame; the rate is raised to
  // 60 x frame step so that settling takes the same time at any frame rate.
  const float amin = frame.edgeSmooth > 0.001f ? static_cast<float>(1.0 - frame.cc) : 1.f;
  const float warm = maskWarm < 1 ? 1.f : 0.f;
  RunPass(maskSmooth.Other(), maskSmoothProgram,
          {{"src", maskBlurTemp.GetTextureID()}, {"prevTex", maskSmooth.Latest().GetTextureID()}},
          [&](const ffglex::FFGLShader&) {
            glUniform1f(smoothUniforms.amin, amin);
            glUniform1f(smoothUniforms.warm, warm);
          },
          quad);
  maskSmooth.Flip();
  if (maskWarm > 0) --maskWarm;
}

}  // namespace qor
