// The host's values in the framework's programs: the standard uniforms
// (time, deltaTime, frame, resolution, bpm, phase) and the host parameters.
// One writer turns them into uniforms for every program that reads them
// (the main program and its variants, the pre and state programs, an ISF
// file's programs), at locations looked up once after each compile, so a
// frame makes no lookup and writes no uniform a program does not declare.
#pragma once

#include <vector>

#include "ffglex/FFGLShader.h"

namespace qor {

// Which host values a program reads.
enum class HostUniformSet {
  // The standard uniforms and every parameter the completed text declares
  // (the main, pre and state programs).
  Effect,
  // An imported ISF file's inputs, each as the file declares it (an int, a
  // float, a vec2 or a vec4), and nothing else.
  IsfFile,
};

// Where one program reads the host's values. A value the program does not
// declare has no entry.
struct HostLocations {
  GLint time = -1, deltaTime = -1, frame = -1, resolution = -1, bpm = -1, phase = -1;
  struct Value {
    GLint location;
    int index;  // the writer's value
  };
  std::vector<Value> values;
};

class HostUniformWriter {
 public:
  virtual void Locate(const ffglex::FFGLShader& program, HostUniformSet set, HostLocations& out) const = 0;
  // Writes this frame's values into the current program.
  virtual void Write(const HostLocations& at) const = 0;

 protected:
  ~HostUniformWriter() = default;
};

}  // namespace qor
