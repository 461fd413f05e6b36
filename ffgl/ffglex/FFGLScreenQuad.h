// The full-target quad: two triangles (six vertices) with a vec4 position at
// attribute location 0 and a vec2 texture coordinate (0..1) at location 1,
// in one vertex array. Draw leaves no VAO or buffer bound. DrawInstanced draws
// the quad `instances` times (the vertex stage tells them apart by
// gl_InstanceID), for passes that place one quad per instance themselves.
#pragma once

#include "ffglex/FFGLGL.h"

namespace ffglex {

class FFGLScreenQuad {
 public:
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
