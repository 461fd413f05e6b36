// The one way a framework pass draws: bind the target's framebuffer (the
// caller's draw/read bindings come back at the end), set the viewport to the
// whole target (left for the caller to restore), make the program current,
// bind the inputs on units 0, 1, 2, ... under their sampler names, set the
// pass's uniforms, draw the full-target quad, then unbind every texture it
// bound, select unit 0 and leave no program current.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLMultiTargetFBO.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"

namespace qor {

struct PassInput {
  const char* sampler;  // null: the program's sampler already reads this unit
  GLuint texture;
};

// The uniform setter of a pass: a non-owning reference to any callable
// taking the (current) program, usually a lambda written at the call site.
// It allocates nothing and lives only as long as the call it is passed to.
class PassUniforms {
 public:
  PassUniforms() = default;
  PassUniforms(std::nullptr_t) {}
  template <typename F, typename = std::enable_if_t<!std::is_same<std::decay_t<F>, PassUniforms>::value &&
                                                    !std::is_same<std::decay_t<F>, std::nullptr_t>::value>>
  PassUniforms(F&& f)  // NOLINT: implicit, so that call sites pass a lambda
      : callable(const_cast<void*>(static_cast<const void*>(&f))),
        invoke([](void* c, const ffglex::FFGLShader& p) { (*static_cast<std::remove_reference_t<F>*>(c))(p); }) {}

  explicit operator bool() const { return invoke != nullptr; }
  void operator()(const ffglex::FFGLShader& program) const { invoke(callable, program); }

 private:
  void* callable = nullptr;
  void (*invoke)(void*, const ffglex::FFGLShader&) = nullptr;
};

void RunPass(const ffglex::FFGLFBO& target, const ffglex::FFGLShader& program,
             std::initializer_list<PassInput> inputs, const PassUniforms& uniforms,
             const ffglex::FFGLScreenQuad& quad);
// The same into any framebuffer of width x height (one with several colour
// targets, an FFGLMultiTargetFBO, for instance).
void RunPass(GLuint framebuffer, GLsizei width, GLsizei height, const ffglex::FFGLShader& program,
             std::initializer_list<PassInput> inputs, const PassUniforms& uniforms,
             const ffglex::FFGLScreenQuad& quad);

// The same with a list of inputs built at run time (count entries), and the
// viewport at (originX, originY) (a host viewport need not start at 0, 0).
void RunPass(GLuint framebuffer, GLsizei width, GLsizei height, const ffglex::FFGLShader& program,
             const PassInput* inputs, size_t count, const PassUniforms& uniforms, const ffglex::FFGLScreenQuad& quad,
             GLint originX = 0, GLint originY = 0);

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
