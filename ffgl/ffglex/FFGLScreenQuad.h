// The full-target quad: two triangles (six vertices) with a vec4 position at
// attribute location 0 and a vec2 texture coordinate (0..1) at location 1,
// in one vertex array. Draw leaves no VAO or buffer bound. DrawInstanced draws
// the quad `instances` times (the vertex stage tells them apart by
// gl_InstanceID), for passes that place one quad per instance themselves.
// Owns both GL objects, made by Initialise and deleted by Release with the
// context current (the destructor makes no GL calls). Move-only: a move
// hands them over and leaves the source empty; a move assignment releases
// what the target held first.
#pragma once

#include "ffglex/FFGLGL.h"

namespace ffglex {

class FFGLScreenQuad {
 public:
  FFGLScreenQuad() = default;
  FFGLScreenQuad(const FFGLScreenQuad&) = delete;
  FFGLScreenQuad& operator=(const FFGLScreenQuad&) = delete;
  FFGLScreenQuad(FFGLScreenQuad&& other) noexcept;
  FFGLScreenQuad& operator=(FFGLScreenQuad&& other) noexcept;

  bool Initialise();
  void Release();
  void Draw() const;
  void DrawInstanced(GLsizei instances) const;
  bool Exists() const { return vao != 0; }

 private:
  GLuint vao = 0;
  GLuint vbo = 0;
};

}  // namespace ffglex
