#include "ffglqs/Effect.h"

#include "ffglex/FFGLScopedBindings.h"

namespace ffglqs {

Effect::Effect(bool topLeftTextureOrientation) {
  SetMinInputs(1);
  SetMaxInputs(1);
  SetTopLeftTextureOrientationSupported(topLeftTextureOrientation);
}

namespace {

// Whether name is a 2D texture with an image that a frame can sample. A name
// that is no texture, or a texture of another target, would make every bind
// of it fail with GL_INVALID_OPERATION and leave that error to the host.
bool IsUsable2DTexture(GLuint name) {
  if (name == 0 || glIsTexture(name) != GL_TRUE) return false;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (static_cast<GLuint>(bound) != name) {
    // The bind was refused (a texture of another target): take back the
    // error it queued. The previous binding is still in place.
    glGetError();
    return false;
  }
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return width > 0 && height > 0;
}

float UsedShare(FFUInt32 used, FFUInt32 allocated) {
  // A record whose used part exceeds its allocation (or gives no allocation)
  // is read as the whole texture.
  if (allocated == 0 || used >= allocated) return 1.f;
  return static_cast<float>(used) / static_cast<float>(allocated);
}

}  // namespace

const FFGLTextureStruct* Effect::Input(const ProcessOpenGLStruct* pGL, unsigned index) {
  if (pGL == nullptr || pGL->numInputTextures <= index || pGL->inputTextures == nullptr) return nullptr;
  const FFGLTextureStruct* input = pGL->inputTextures[index];
  if (input == nullptr || input->Width == 0 || input->Height == 0) return nullptr;
  return IsUsable2DTexture(input->Handle) ? input : nullptr;
}

void Effect::GetMaxUV(const FFGLTextureStruct& texture, float& maxU, float& maxV) {
  maxU = UsedShare(texture.Width, texture.HardwareWidth);
  maxV = UsedShare(texture.Height, texture.HardwareHeight);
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
