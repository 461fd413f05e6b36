#include "ffglqs/Effect.h"

#include "ffglex/FFGLScopedBindings.h"

namespace ffglqs {

Effect::Effect(bool topLeftTextureOrientation) {
  SetMinInputs(1);
  SetMaxInputs(1);
  SetTopLeftTextureOrientationSupported(topLeftTextureOrientation);
}

const FFGLTextureStruct* Effect::FirstInput(const ProcessOpenGLStruct* pGL) {
  if (pGL == nullptr || pGL->numInputTextures < 1 || pGL->inputTextures == nullptr) return nullptr;
  return pGL->inputTextures[0];
}

void Effect::GetMaxUV(const FFGLTextureStruct& texture, float& maxU, float& maxV) {
  maxU = texture.HardwareWidth > 0 ? static_cast<float>(texture.Width) / static_cast<float>(texture.HardwareWidth) : 1.f;
  maxV = texture.HardwareHeight > 0 ? static_cast<float>(texture.Height) / static_cast<float>(texture.HardwareHeight) : 1.f;
}

FFResult Effect::Render(ProcessOpenGLStruct* pGL) {
  const FFGLTextureStruct* input = FirstInput(pGL);
  if (input == nullptr) return FF_FAIL;
  float maxU = 1.f, maxV = 1.f;
  GetMaxUV(*input, maxU, maxV);
  ffglex::ScopedSamplerActivation unit0(0);
  ffglex::Scoped2DTextureBinding inputBinding(input->Handle);
  shader.Set("inputTexture", 0);
  shader.Set("maxUV", maxU, maxV);
  quad.Draw();
  return FF_SUCCESS;
}

}  // namespace ffglqs
