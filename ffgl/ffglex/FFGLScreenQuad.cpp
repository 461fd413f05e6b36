/*
 * Uploads a constant quad once and records its layout in a vertex array, so that drawing needs
 * only that array bound. Initialise must succeed before a draw has any effect.
 */
#include "ffglex/FFGLScreenQuad.h"

#include "ffglex/FFGLScopedBindings.h"

namespace ffglex {

namespace {
// x, y, z, w, u, v per vertex.
const GLfloat kQuad[] = {
    -1.f, -1.f, 0.f, 1.f, 0.f, 0.f,  //
    1.f,  -1.f, 0.f, 1.f, 1.f, 0.f,  //
    1.f,  1.f,  0.f, 1.f, 1.f, 1.f,  //
    -1.f, -1.f, 0.f, 1.f, 0.f, 0.f,  //
    1.f,  1.f,  0.f, 1.f, 1.f, 1.f,  //
    -1.f, 1.f,  0.f, 1.f, 0.f, 1.f,  //
};
}  // namespace

FFGLScreenQuad::FFGLScreenQuad(FFGLScreenQuad&& other) noexcept : vao(other.vao), vbo(other.vbo) {
  other.vao = 0;
  other.vbo = 0;
}

FFGLScreenQuad& FFGLScreenQuad::operator=(FFGLScreenQuad&& other) noexcept {
  if (this != &other) {
    Release();
    vao = other.vao;
    vbo = other.vbo;
    other.vao = 0;
    other.vbo = 0;
  }
  return *this;
}

bool FFGLScreenQuad::Initialise() {
  Release();
  // Drops errors queued earlier, so that the check at the end judges only the calls made here.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint prevBuffer = 0;
  // The array buffer binding is not part of the vertex array, so the scoped binding below does not
  // restore it.
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &prevBuffer);
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  {
    ScopedVAOBinding vaoBinding(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Each vertex is 6 floats, a stride of 24 bytes: the position starts at byte 0 and the texture
    // coordinate at byte 16, after 4 floats. glVertexAttribPointer captures the buffer bound at
    // that moment, so vbo must be bound first.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(GLfloat), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(GLfloat),
                          reinterpret_cast<const void*>(4 * sizeof(GLfloat)));
  }
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(prevBuffer));
  if (glGetError() != GL_NO_ERROR) {
    Release();
    return false;
  }
  return true;
}

void FFGLScreenQuad::Release() {
  if (vbo != 0) glDeleteBuffers(1, &vbo);
  if (vao != 0) glDeleteVertexArrays(1, &vao);
  vbo = 0;
  vao = 0;
}

void FFGLScreenQuad::Draw() const {
  if (vao == 0) return;
  ScopedVAOBinding vaoBinding(vao);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void FFGLScreenQuad::DrawInstanced(GLsizei instances) const {
  // An empty quad or a count of zero or less draws nothing and raises no GL error.
  if (vao == 0 || instances <= 0) return;
  ScopedVAOBinding vaoBinding(vao);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, instances);
}

}  // namespace ffglex
