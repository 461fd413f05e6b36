/*
 * Compiles two shader texts, links them into a program and sets its uniforms through a cache of
 * locations. Compile publishes the program only after a successful link; FindUniform then fills
 * the cache on demand, and the setters go through it. Program and cache travel together in moves
 * and Swap, because a location has meaning only for the program it was asked from.
 */
#include "ffglex/FFGLShader.h"

#include <utility>
#include <vector>

#include "ffglex/FFGLLog.h"

namespace ffglex {

// Opens with the #version line, which GLSL allows only white space and comments to precede, so the
// effect text must follow it and not bring a #version of its own. The i_uv input matches the
// output of kEffectVertexShader.
const char kFragmentPrelude[] =
    "\t\t#version 410 core\n"
    "\t\tout vec4 fragColor;\n"
    "\t\tuniform vec2 resolution;\n"
    "\t\tuniform float time;\n"
    "\t\tuniform float deltaTime;\n"
    "\t\tuniform int frame;\n"
    "\t\tuniform float bpm;\n"
    "\t\tuniform float phase;\n"
    "\t\tin vec2 i_uv;\n"
    "\t\tuniform sampler2D inputTexture;\n";

// maxUV scales the quad's 0..1 coordinates to the used part of the input. If 1920 of 2048 texels
// are used across, maxUV.x is 0.9375 and the right edge samples there instead of in the unused
// texels.
const char kEffectVertexShader[] =
    "#version 410 core\n"
    "uniform vec2 maxUV;\n"
    "layout( location = 0 ) in vec4 vPosition;\n"
    "layout( location = 1 ) in vec2 vUV;\n"
    "out vec2 i_uv;\n"
    "void main()\n"
    "{\n"
    "\tgl_Position = vPosition;\n"
    "\ti_uv = vUV * maxUV;\n"
    "}\n";

const char kFieldVertexShader[] =
    "#version 410 core\n"
    "layout( location = 0 ) in vec4 vPosition;\n"
    "layout( location = 1 ) in vec2 vUV;\n"
    "out vec2 uv;\n"
    "void main()\n"
    "{\n"
    "\tgl_Position = vPosition;\n"
    "\tuv = vUV;\n"
    "}\n";

namespace {

// The info log of a shader or program object (glGetShaderiv/InfoLog or
// glGetProgramiv/InfoLog).
template <typename GetIv, typename GetLog>
std::string InfoLog(GLuint object, GetIv getIv, GetLog getLog) {
  // The length GL reports includes the terminating null. With no log it is 0, and the buffer still
  // gets one zero byte, so the result is an empty string.
  GLint length = 0;
  getIv(object, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> log(static_cast<size_t>(length > 1 ? length : 1), '\0');
  getLog(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
  return log.data();
}

// Returns a shader name that the caller must delete, or 0 after logging the reason and deleting
// the failed shader. The mapper runs before both the diagnostics and errorLog, so the two carry
// the same text.
GLuint CompileStage(GLenum stage, const std::string& text, const char* errorPrefix, std::string* errorLog,
                    const FFGLShader::LogMapper& mapLog) {
  GLuint shader = glCreateShader(stage);
  if (shader == 0) {
    LogDiagnostic(std::string(errorPrefix) + " could not create a shader object");
    return 0;
  }
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string log = InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    if (mapLog) log = mapLog(log);
    LogDiagnostic(std::string(errorPrefix) + "\n" + log);
    if (errorLog != nullptr) *errorLog = log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

bool FFGLShader::Compile(const std::string& vertexText, const std::string& fragmentText, std::string* errorLog,
                         const LogMapper& mapLog) {
  // The old program goes first, so a failed compile leaves the object not ready. A caller who
  // wants to keep a working program can compile into a second object and Swap on success.
  FreeGLResources();
  // The vertex log is passed on unmapped, since the mapper deals only with fragment and link logs.
  GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexText, "Vertex Shader error:", errorLog, nullptr);
  if (vs == 0) return false;
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentText, "Fragment Shader error:", errorLog, mapLog);
  if (fs == 0) {
    glDeleteShader(vs);
    return false;
  }
  GLuint prog = glCreateProgram();
  if (prog == 0) {
    glDeleteShader(vs);
    glDeleteShader(fs);
    return false;
  }
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  // Attribute locations take effect at link time, so they are bound before it. They match the
  // layout of FFGLScreenQuad: position at 0, texture coordinate at 1.
  glBindAttribLocation(prog, 0, "vPosition");
  glBindAttribLocation(prog, 1, "vUV");
  glLinkProgram(prog);
  // The stages are no longer needed once linked (or failed).
  glDetachShader(prog, vs);
  glDetachShader(prog, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string log = InfoLog(prog, glGetProgramiv, glGetProgramInfoLog);
    if (mapLog) log = mapLog(log);
    LogDiagnostic("Shader program link error:\n" + log);
    if (errorLog != nullptr) *errorLog = log;
    glDeleteProgram(prog);
    return false;
  }
  program = prog;
  locations.clear();
  return true;
}

FFGLShader::FFGLShader(FFGLShader&& other) noexcept : program(other.program), locations(std::move(other.locations)) {
  other.program = 0;
  other.locations.clear();
}

FFGLShader& FFGLShader::operator=(FFGLShader&& other) noexcept {
  if (this != &other) {
    FreeGLResources();
    program = other.program;
    locations = std::move(other.locations);
    other.program = 0;
    // A moved-from map is valid but its contents are unspecified, so it is cleared explicitly.
    other.locations.clear();
  }
  return *this;
}

void FFGLShader::FreeGLResources() {
  if (program != 0) glDeleteProgram(program);
  program = 0;
  locations.clear();
}

void FFGLShader::Swap(FFGLShader& other) {
  std::swap(program, other.program);
  locations.swap(other.locations);
}

// Returns -1 without a program or a name. A -1 from GL is cached as well, so a uniform the program
// lacks is asked for only once. The cache is mutable and unlocked, so even this const call must
// not run on two threads at once for one object.
GLint FFGLShader::FindUniform(const char* name) const {
  if (program == 0 || name == nullptr) return -1;
  auto it = locations.find(name);
  if (it != locations.end()) return it->second;
  GLint loc = glGetUniformLocation(program, name);
  locations.emplace(name, loc);
  return loc;
}

void FFGLShader::Set(const char* name, float value) const {
  GLint loc = FindUniform(name);
  // Location 0 is valid; only negative values mean the uniform is absent.
  if (loc >= 0) glUniform1f(loc, value);
}
void FFGLShader::Set(const char* name, float x, float y) const {
  GLint loc = FindUniform(name);
  if (loc >= 0) glUniform2f(loc, x, y);
}
void FFGLShader::Set(const char* name, float x, float y, float z) const {
  GLint loc = FindUniform(name);
  if (loc >= 0) glUniform3f(loc, x, y, z);
}
void FFGLShader::Set(const char* name, float x, float y, float z, float w) const {
  GLint loc = FindUniform(name);
  if (loc >= 0) glUniform4f(loc, x, y, z, w);
}
// Also sets samplers, whose value is a texture unit index and not a texture name: Effect::Render
// passes 0 for the texture bound on unit 0.
void FFGLShader::Set(const char* name, int value) const {
  GLint loc = FindUniform(name);
  if (loc >= 0) glUniform1i(loc, value);
}

}  // namespace ffglex
