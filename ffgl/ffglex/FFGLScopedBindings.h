// Scoped GL bindings: each binds on construction and undoes its binding when
// it ends (EndScope or destruction), restoring what the plugin contract
// expects: framebuffers back to the bindings seen on entry, programs, VAOs
// and textures back to 0, the active texture unit back to unit 0.
#pragma once

#include "ffglex/FFGLGL.h"

namespace ffglex {

// Binds a framebuffer for drawing and reading; restores the draw and read
// framebuffer bindings that were current before.
class ScopedFBOBinding {
 public:
  explicit ScopedFBOBinding(GLuint fbo) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  }
  ~ScopedFBOBinding() { EndScope(); }
  void EndScope() {
    if (ended) return;
    ended = true;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(prevDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));
  }
  ScopedFBOBinding(const ScopedFBOBinding&) = delete;
  ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

 private:
  GLint prevDraw = 0;
  GLint prevRead = 0;
  bool ended = false;
};

// Makes a program current; no program is current at its end.
class ScopedShaderBinding {
 public:
  explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
  ~ScopedShaderBinding() { EndScope(); }
  void EndScope() {
    if (ended) return;
    ended = true;
    glUseProgram(0);
  }
  ScopedShaderBinding(const ScopedShaderBinding&) = delete;
  ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;

 private:
  bool ended = false;
};

// Selects a texture unit; unit 0 is selected again at its end.
class ScopedSamplerActivation {
 public:
  explicit ScopedSamplerActivation(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
  ~ScopedSamplerActivation() { EndScope(); }
  void EndScope() {
    if (ended) return;
    ended = true;
    glActiveTexture(GL_TEXTURE0);
  }
  ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
  ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;

 private:
  bool ended = false;
};

// Binds a 2D texture on the active unit; texture 0 is bound there at its end.
class Scoped2DTextureBinding {
 public:
  explicit Scoped2DTextureBinding(GLuint texture) { glBindTexture(GL_TEXTURE_2D, texture); }
  ~Scoped2DTextureBinding() { EndScope(); }
  void EndScope() {
    if (ended) return;
    ended = true;
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  Scoped2DTextureBinding(const Scoped2DTextureBinding&) = delete;
  Scoped2DTextureBinding& operator=(const Scoped2DTextureBinding&) = delete;

 private:
  bool ended = false;
};

// Binds a vertex array; 0 is bound at its end.
class ScopedVAOBinding {
 public:
  explicit ScopedVAOBinding(GLuint vao) { glBindVertexArray(vao); }
  ~ScopedVAOBinding() { EndScope(); }
  void EndScope() {
    if (ended) return;
    ended = true;
    glBindVertexArray(0);
  }
  ScopedVAOBinding(const ScopedVAOBinding&) = delete;
  ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;

 private:
  bool ended = false;
};

}  // namespace ffglex
