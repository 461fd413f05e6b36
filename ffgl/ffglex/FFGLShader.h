// A GL program built from one vertex and one fragment text. Compile errors
// are logged with the prefixes "Vertex Shader error:" and
// "Fragment Shader error:". Uniform setters look locations up by name (and
// cache them; a cached name is found again without allocating); a uniform
// the program does not have is ignored, as GL does. Per-frame code keeps the
// locations it needs from FindUniform after each compile instead.
//
// Owns its program, made by Compile and deleted by FreeGLResources with the
// context current (the destructor makes no GL calls). Move-only: a move
// hands the program and its cache over and leaves the source empty; a move
// assignment frees what the target held first.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "ffglex/FFGLGL.h"

namespace ffglex {

// The prelude the layer puts in front of every effect fragment text.
extern const char kFragmentPrelude[];
// The effect vertex stage: passes the quad through and hands the fragment
// stage i_uv = vUV * maxUV.
extern const char kEffectVertexShader[];
// The plain vertex stage: passes the quad through and hands the fragment
// stage uv = vUV (0..1 over the target).
extern const char kFieldVertexShader[];

class FFGLShader {
 public:
  FFGLShader() = default;
  FFGLShader(const FFGLShader&) = delete;
  FFGLShader& operator=(const FFGLShader&) = delete;
  FFGLShader(FFGLShader&& other) noexcept;
  FFGLShader& operator=(FFGLShader&& other) noexcept;

  // Rewrites a fragment-stage or link log before it is reported (for
  // example to name the lines of the text a fragment was composed from).
  using LogMapper = std::function<std::string(const std::string&)>;

  // Compiles and links; releases what it had before. False on failure, with
  // the info log written to the diagnostics (and to *errorLog when given)
  // and nothing left allocated. mapLog, when given, rewrites the fragment
  // stage's and the link's log first.
  bool Compile(const std::string& vertexText, const std::string& fragmentText, std::string* errorLog = nullptr,
               const LogMapper& mapLog = nullptr);
  void FreeGLResources();
  // Exchanges the programs (and their uniform caches) of two objects.
  void Swap(FFGLShader& other);
  bool IsReady() const { return program != 0; }
  GLuint GetGLID() const { return program; }

  GLint FindUniform(const char* name) const;
  // The setters act on the current program, which must be this one.
  void Set(const char* name, float value) const;
  void Set(const char* name, float x, float y) const;
  void Set(const char* name, float x, float y, float z) const;
  void Set(const char* name, float x, float y, float z, float w) const;
  void Set(const char* name, int value) const;

 private:
  GLuint program = 0;
  // Ordered by name with a transparent comparison: a lookup by C string
  // builds no std::string.
  mutable std::map<std::string, GLint, std::less<>> locations;
};

}  // namespace ffglex
