// A framebuffer object that draws into up to four colour textures at once,
// colour attachment i to colours[i]. It owns only the framebuffer name: the
// textures belong to their own owners (FFGLFBO, usually) and must outlive
// the framebuffer's use. The name is created and deleted only by Initialise
// and Release, with the GL context current (the destructor makes no GL
// calls). Move-only: a move hands the name over and leaves the source
// empty; a move assignment releases what the target held first.
#pragma once

#include "ffglex/FFGLGL.h"

namespace ffglex {

class FFGLMultiTargetFBO {
 public:
  static constexpr int kMaxColours = 4;

  FFGLMultiTargetFBO() = default;
  FFGLMultiTargetFBO(const FFGLMultiTargetFBO&) = delete;
  FFGLMultiTargetFBO& operator=(const FFGLMultiTargetFBO&) = delete;
  FFGLMultiTargetFBO(FFGLMultiTargetFBO&& other) noexcept;
  FFGLMultiTargetFBO& operator=(FFGLMultiTargetFBO&& other) noexcept;

  // Creates the framebuffer with count (1 to kMaxColours) colour textures
  // attached and drawn. Releases what it had before. False, with nothing
  // allocated, when the arguments are out of range or the framebuffer is
  // not complete. The caller's framebuffer bindings are kept.
  bool Initialise(const GLuint* colours, int count);
  void Release();

  bool Exists() const { return fboId != 0; }
  GLuint GetGLID() const { return fboId; }

 private:
  GLuint fboId = 0;
};

}  // namespace ffglex
