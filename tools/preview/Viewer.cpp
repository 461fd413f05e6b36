/*
 * Shows a texture as one four-corner strip with no vertex buffer, the corners coming from
 * gl_VertexID. Create compiles and links the program, and without a program Draw does nothing.
 * FitRect works with y down, while Draw takes framebuffer pixels, turns y round for GL and leaves
 * blending, scissor and depth test off. Create, Draw and Release need the GL context current.
 */
#include "preview/Viewer.h"

#include <GL/glew.h>

#include <cstdio>

namespace qorpreview {
namespace {

// Vertices 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), which a triangle strip joins
// into a full quad. Scaling by maxUV keeps sampling within the used part of a padded texture.
const char kVertex[] =
    "#version 410 core\n"
    "uniform vec2 maxUV;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  vec2 corner = vec2( float( gl_VertexID & 1 ), float( ( gl_VertexID >> 1 ) & 1 ) );\n"
    "  uv = corner * maxUV;\n"
    "  gl_Position = vec4( corner * 2.0 - 1.0, 0.0, 1.0 );\n"
    "}\n";

// Premultiplied colour over the background: rgb + bg * (1 - a).
const char kFragment[] =
    "#version 410 core\n"
    "uniform sampler2D tex;\n"
    "uniform int checker;\n"
    "uniform vec2 origin;\n"
    "in vec2 uv;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec4 c = clamp( texture( tex, uv ), 0.0, 1.0 );\n"
    "  vec2 cell = floor( ( gl_FragCoord.xy - origin ) / 12.0 );\n"
    "  float odd = mod( cell.x + cell.y, 2.0 );\n"
    "  vec3 bg = checker != 0 ? mix( vec3( 0.16 ), vec3( 0.22 ), odd ) : vec3( 0.063, 0.063, 0.078 );\n"
    "  fragColor = vec4( c.rgb + bg * ( 1.0 - c.a ), 1.0 );\n"
    "}\n";

// Returns 0 on a compile error, after printing the log and deleting the shader, so the caller has
// just the good stages to clean up.
GLuint Stage(GLenum kind, const char* text) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = GL_FALSE;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[2048] = {0};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "qor-preview: viewer shader: %s\n", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

Rect FitRect(const Rect& area, uint32_t pw, uint32_t ph) {
  Rect r = area;
  if (pw == 0 || ph == 0 || area.w <= 0 || area.h <= 0) return r;
  const float aspect = static_cast<float>(pw) / static_cast<float>(ph);
  // A square picture in an 800x400 area has aspect 1 against 2, so its width becomes 400 and x
  // moves in by 200.
  if (area.w / area.h > aspect) {
    r.w = area.h * aspect;
    r.x = area.x + (area.w - r.w) * 0.5f;
  } else {
    r.h = area.w / aspect;
    r.y = area.y + (area.h - r.h) * 0.5f;
  }
  return r;
}

bool Viewer::Create() {
  GLuint vs = Stage(GL_VERTEX_SHADER, kVertex);
  GLuint fs = Stage(GL_FRAGMENT_SHADER, kFragment);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return false;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  // Deleting an attached shader only marks it; GL frees it together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    Release();
    return false;
  }
  locTex_ = glGetUniformLocation(program_, "tex");
  locMaxUV_ = glGetUniformLocation(program_, "maxUV");
  locChecker_ = glGetUniformLocation(program_, "checker");
  locOrigin_ = glGetUniformLocation(program_, "origin");
  glGenVertexArrays(1, &vao_);
  return vao_ != 0;
}

void Viewer::Release() {
  if (program_) glDeleteProgram(program_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  program_ = vao_ = 0;
}

void Viewer::Draw(uint32_t texture, float maxU, float maxV, const Rect& where, int fbWidth, int fbHeight,
                  bool checker) {
  if (!program_) return;
  // GL's window origin is the lower left corner.
  const GLint x = static_cast<GLint>(where.x + 0.5f);
  // With fbHeight 760, y 100 and height 500, the lower edge lies 160 pixels above the bottom, and
  // that is the y GL wants.
  const GLint y = static_cast<GLint>(static_cast<float>(fbHeight) - (where.y + where.h) + 0.5f);
  const GLsizei w = static_cast<GLsizei>(where.w + 0.5f), h = static_cast<GLsizei>(where.h + 0.5f);
  if (w <= 0 || h <= 0 || fbWidth <= 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(x, y, w, h);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glUseProgram(program_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(locTex_, 0);
  glUniform2f(locMaxUV_, maxU, maxV);
  glUniform1i(locChecker_, checker ? 1 : 0);
  glUniform2f(locOrigin_, static_cast<float>(x), static_cast<float>(y));
  // A core profile draws nothing without a bound vertex array, even one with no attributes.
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

}  // namespace qorpreview
