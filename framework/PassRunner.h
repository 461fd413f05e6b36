// The one way a framework pass draws: bind the target's framebuffer (the
// caller's draw/read bindings come back at the end), set the viewport to the
// whole target (left for the caller to restore), make the program current,
// bind the inputs on units 0, 1, 2, ... under their sampler names, set the
// pass's uniforms, draw the full-target quad, then unbind every texture it
// bound, select unit 0 and leave no program current.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"

namespace qor {

struct PassInput {
  const char* sampler;
  GLuint texture;
};

using PassUniforms = std::function<void(const ffglex::FFGLShader&)>;

void RunPass(const ffglex::FFGLFBO& target, const ffglex::FFGLShader& program,
             std::initializer_list<PassInput> inputs, const PassUniforms& uniforms,
             const ffglex::FFGLScreenQuad& quad);

// Clears a target to transparent black. Keeps the caller's framebuffer
// bindings and viewport.
void ClearTarget(const ffglex::FFGLFBO& target);

// The fragment text of a framework pass: its own text, followed by a shared
// piece of GLSL when the pass uses one (declared there by a prototype).
std::string FieldProgramText(const char* fragmentText, const char* shared = nullptr);

// Compiles a framework program from the plain (uv) vertex stage and
// FieldProgramText. False on failure (logged by the shader class).
bool CompileFieldProgram(ffglex::FFGLShader& program, const char* fragmentText, const char* shared = nullptr);

// A ping-pong pair: a pass reads Latest(), writes Other(), then Flip().
template <typename T>
struct PingPong {
  T items[2];
  int index = 0;  // the latest one
  T& Latest() { return items[index]; }
  const T& Latest() const { return items[index]; }
  T& Other() { return items[index ^ 1]; }
  void Flip() { index ^= 1; }
  T& operator[](int i) { return items[i]; }
  const T& operator[](int i) const { return items[i]; }
};

}  // namespace qor
