/*
 * Builds a colour texture and a framebuffer around it, and records the size only once GL has
 * accepted both. Initialise starts with Release and also fails through it, so a failed object ends
 * as empty as a new one. A nonzero name marks ownership: moves zero the source's names so that one
 * object alone deletes them.
 */
#include "ffglex/FFGLFBO.h"

namespace ffglex {

namespace {
// The type passed with GL_RGBA to glTexImage2D. No pixels are uploaded, but GL still checks that
// the combination is valid; GL_RGBA16F, for example, gives GL_HALF_FLOAT.
GLenum PixelTypeFor(GLenum internalFormat) {
  switch (internalFormat) {
    case GL_RGBA16F:
      return GL_HALF_FLOAT;
    case GL_RGBA32F:
      return GL_FLOAT;
    default:
      return GL_UNSIGNED_BYTE;
  }
}
}  // namespace

FFGLFBO::FFGLFBO(FFGLFBO&& other) noexcept
    : fboId(other.fboId),
      textureId(other.textureId),
      width(other.width),
      height(other.height),
      internalFormat(other.internalFormat) {
  other.fboId = 0;
  other.textureId = 0;
  other.width = 0;
  other.height = 0;
}

FFGLFBO& FFGLFBO::operator=(FFGLFBO&& other) noexcept {
  if (this != &other) {
    // Deletes the target's own objects before their names are overwritten, since afterwards
    // nothing could delete them. The context must therefore be current for a move assignment into
    // a filled object.
    Release();
    fboId = other.fboId;
    textureId = other.textureId;
    width = other.width;
    height = other.height;
    internalFormat = other.internalFormat;
    other.fboId = 0;
    other.textureId = 0;
    other.width = 0;
    other.height = 0;
  }
  return *this;
}

bool FFGLFBO::Initialise(GLsizei w, GLsizei h, GLenum format) {
  Release();
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // A maxSize still 0 means the query gave no limit, so only the lower bound is checked. With a
  // limit of 16384, a width of 16385 is refused.
  if (w <= 0 || h <= 0 || (maxSize > 0 && (w > maxSize || h > maxSize))) return false;
  if (format != GL_RGBA8 && format != GL_RGBA16F && format != GL_RGBA32F) return false;

  // Errors queued before us belong to someone else: set them aside so that
  // the check below sees only our own.
  while (glGetError() != GL_NO_ERROR) {
  }

  // Read after Release, because deleting a bound object resets its binding to 0 and an earlier
  // reading could name a deleted object. Draw and read are kept apart since binding GL_FRAMEBUFFER
  // replaces both.
  GLint prevTexture = 0, prevDraw = 0, prevRead = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTexture);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);

  glGenTextures(1, &textureId);
  glBindTexture(GL_TEXTURE_2D, textureId);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, GL_RGBA, PixelTypeFor(format),
               nullptr);
  // glGetError clears what it reports, so the texture's result is kept here for the completeness
  // test.
  const bool textureOk = glGetError() == GL_NO_ERROR;

  glGenFramebuffers(1, &fboId);
  glBindFramebuffer(GL_FRAMEBUFFER, fboId);
  if (textureOk) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureId, 0);
  const bool complete =
      textureOk && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;

  // Restored before the result is examined, so success and failure both leave the caller's
  // bindings in place.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prevTexture));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(prevDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));

  if (!complete) {
    Release();
    // Clears the errors of the failed attempt, which the caller would otherwise read as its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    return false;
  }
  width = w;
  height = h;
  internalFormat = format;
  return true;
}

void FFGLFBO::Release() {
  if (fboId != 0) glDeleteFramebuffers(1, &fboId);
  if (textureId != 0) glDeleteTextures(1, &textureId);
  fboId = 0;
  textureId = 0;
  width = 0;
  height = 0;
}

FFGLTextureStruct FFGLFBO::GetTextureInfo() const {
  FFGLTextureStruct t;
  t.Width = static_cast<FFUInt32>(width);
  t.Height = static_cast<FFUInt32>(height);
  t.HardwareWidth = static_cast<FFUInt32>(width);
  t.HardwareHeight = static_cast<FFUInt32>(height);
  t.Handle = textureId;
  return t;
}

}  // namespace ffglex
