// What the host lends a plugin for one frame call: the framebuffer the frame
// draws into and the textures it passes as inputs. Unlike the owners of this
// layer (FFGLFBO, FFGLShader, FFGLScreenQuad) these only name the host's GL
// objects: they can be bound, read from and drawn into, have no Release and
// delete nothing. They copy freely; none is kept past the frame call.
#pragma once

#include "ffgl/FFGLAbi.h"
#include "ffglex/FFGLGL.h"

namespace ffglex {

// A framebuffer of the host's (0: GL's default framebuffer).
class HostFramebuffer {
 public:
  HostFramebuffer() = default;
  explicit HostFramebuffer(GLuint name) : name(name) {}
  // The framebuffer bound for drawing now: in a frame call, before the
  // plugin binds one of its own, the host's output.
  static HostFramebuffer BoundForDrawing() {
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    return HostFramebuffer(static_cast<GLuint>(bound));
  }
  GLuint GetGLID() const { return name; }

 private:
  GLuint name = 0;
};

// An input texture of the host's, as its frame record describes it: the
// used part (Width x Height) of a texture of HardwareWidth x HardwareHeight.
class HostTexture {
 public:
  HostTexture() = default;  // no texture
  explicit HostTexture(const FFGLTextureStruct& record) : record(record), present(true) {}
  bool Exists() const { return present; }
  GLuint GetGLID() const { return record.Handle; }
  FFUInt32 Width() const { return record.Width; }
  FFUInt32 Height() const { return record.Height; }
  FFUInt32 HardwareWidth() const { return record.HardwareWidth; }
  FFUInt32 HardwareHeight() const { return record.HardwareHeight; }
  const FFGLTextureStruct& Record() const { return record; }

 private:
  FFGLTextureStruct record{0, 0, 0, 0, 0};
  bool present = false;
};

}  // namespace ffglex
