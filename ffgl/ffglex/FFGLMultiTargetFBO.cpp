/*
 * Attaches textures made elsewhere to one framebuffer, so that a single pass can write to all of
 * them. Initialise binds the new framebuffer only inside an inner scope, and a failure goes
 * through Release.
 */
#include "ffglex/FFGLMultiTargetFBO.h"

#include "ffglex/FFGLScopedBindings.h"

namespace ffglex {

FFGLMultiTargetFBO::FFGLMultiTargetFBO(FFGLMultiTargetFBO&& other) noexcept : fboId(other.fboId) {
  other.fboId = 0;
}

FFGLMultiTargetFBO& FFGLMultiTargetFBO::operator=(FFGLMultiTargetFBO&& other) noexcept {
  if (this != &other) {
    Release();
    fboId = other.fboId;
    other.fboId = 0;
  }
  return *this;
}

bool FFGLMultiTargetFBO::Initialise(const GLuint* colours, int count) {
  Release();
  if (colours == nullptr || count < 1 || count > kMaxColours) return false;
  glGenFramebuffers(1, &fboId);
  if (fboId == 0) return false;
  bool complete = false;
  {
    // Ends with the block, so the caller's bindings are back before a failed framebuffer is
    // deleted.
    ScopedFBOBinding bind(fboId);
    GLenum buffers[kMaxColours];
    for (int i = 0; i < count; ++i) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, colours[i], 0);
      buffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
    // The draw buffer list is stored in the framebuffer; without it only attachment 0 would be
    // written.
    glDrawBuffers(count, buffers);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (!complete) {
    Release();
    return false;
  }
  return true;
}

void FFGLMultiTargetFBO::Release() {
  if (fboId != 0) glDeleteFramebuffers(1, &fboId);
  fboId = 0;
}

}  // namespace ffglex
