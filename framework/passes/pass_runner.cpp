/*
 * Both shorter RunPass forms end in the pointer-and-count one, so the order of GL state changes
 * for a framework draw is kept in a single body. ClearTarget draws nothing and, unlike RunPass,
 * reads the viewport and clear colour first and puts them back. The compile helpers join a pass's
 * fragment text with its optional shared piece and pair it with the field vertex stage.
 */
#include "framework/passes/PassRunner.h"

#include "ffglex/FFGLScopedBindings.h"

namespace qor {

void RunPass(const ffglex::FFGLFBO& target, const ffglex::FFGLShader& program,
             std::initializer_list<PassInput> inputs, const PassUniforms& uniforms,
             const ffglex::FFGLScreenQuad& quad) {
  RunPass(target.GetGLID(), target.GetWidth(), target.GetHeight(), program, inputs, uniforms, quad);
}

void RunPass(GLuint framebuffer, GLsizei width, GLsizei height, const ffglex::FFGLShader& program,
             std::initializer_list<PassInput> inputs, const PassUniforms& uniforms,
             const ffglex::FFGLScreenQuad& quad) {
  RunPass(framebuffer, width, height, program, inputs.begin(), inputs.size(), uniforms, quad);
}

void RunPass(GLuint framebuffer, GLsizei width, GLsizei height, const ffglex::FFGLShader& program,
             const PassInput* inputs, size_t count, const PassUniforms& uniforms, const ffglex::FFGLScreenQuad& quad,
             GLint originX, GLint originY) {
  ffglex::ScopedFBOBinding bindTarget(framebuffer);
  glViewport(originX, originY, width, height);
  ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
  // Input i goes to unit i. An entry with a null sampler still takes its unit, so the entries
  // after it keep their numbers.
  GLuint unit = 0;
  for (size_t i = 0; i < count; ++i) {
    const PassInput& in = inputs[i];
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, in.texture);
    if (in.sampler != nullptr) program.Set(in.sampler, static_cast<int>(unit));
    ++unit;
  }
  // The setter runs after the program is made current, because glUniform calls write into the
  // current program.
  if (uniforms) uniforms(program);
  quad.Draw();
  // unit equals count here, so this walks back from the last bound unit to 0.
  while (unit > 0) {
    --unit;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

void ClearTarget(const ffglex::FFGLFBO& target) {
  if (!target.Exists()) return;
  GLint viewport[4];
  GLfloat clearColor[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
  {
    ffglex::ScopedFBOBinding bindTarget(target.GetGLID());
    glViewport(0, 0, target.GetWidth(), target.GetHeight());
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

std::string FieldProgramText(const char* fragmentText, const char* shared) {
  // A std::string must not be built from a null pointer, so null text becomes an empty string.
  std::string text = fragmentText != nullptr ? fragmentText : "";
  if (shared != nullptr) text += shared;
  return text;
}

bool CompileFieldProgram(ffglex::FFGLShader& program, const char* fragmentText, const char* shared) {
  return program.Compile(ffglex::kFieldVertexShader, FieldProgramText(fragmentText, shared));
}

}  // namespace qor
