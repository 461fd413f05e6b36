// A framebuffer object with one colour texture (linear filtering, clamp to
// edge). Owns both GL objects; they are created and deleted only by
// Initialise and Release, with the GL context current (the destructor makes
// no GL calls). Move-only: a move hands both objects over and leaves the
// source empty; a move assignment releases what the target held first.
// The host's own framebuffer is a HostFramebuffer (FFGLHostObjects.h).
#pragma once

#include "ffgl/FFGLAbi.h"
#include "ffglex/FFGLGL.h"

namespace ffglex {

class FFGLFBO {
 public:
  FFGLFBO() = default;
  FFGLFBO(const FFGLFBO&) = delete;
  FFGLFBO& operator=(const FFGLFBO&) = delete;
  FFGLFBO(FFGLFBO&& other) noexcept;
  FFGLFBO& operator=(FFGLFBO&& other) noexcept;

  // Creates the texture (width x height, internalFormat: GL_RGBA8,
  // GL_RGBA16F or GL_RGBA32F) and the framebuffer. Releases what it had
  // before. False, with nothing allocated, when the size is zero or beyond
  // the driver's limit, or GL reports an error or an incomplete framebuffer.
  // The caller's texture and framebuffer bindings are kept.
  bool Initialise(GLsizei width, GLsizei height, GLenum internalFormat = GL_RGBA8);
  void Release();

  bool Exists() const { return fboId != 0; }
  GLuint GetGLID() const { return fboId; }
  GLuint GetTextureID() const { return textureId; }
  GLsizei GetWidth() const { return width; }
  GLsizei GetHeight() const { return height; }
  GLenum GetInternalFormat() const { return internalFormat; }
  // The texture as an FFGL texture record (used size equals allocated size).
  FFGLTextureStruct GetTextureInfo() const;

 private:
  GLuint fboId = 0;
  GLuint textureId = 0;
  GLsizei width = 0;
  GLsizei height = 0;
  GLenum internalFormat = GL_RGBA8;
};

}  // namespace ffglex
