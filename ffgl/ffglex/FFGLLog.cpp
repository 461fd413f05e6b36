/*
 * Sends each diagnostic to two sinks, flushing stderr so the text appears at once.
 */
#include "ffglex/FFGLLog.h"

#include <cstdio>

#include "platform/Platform.h"

namespace ffglex {

void LogDiagnostic(const std::string& text) {
  platform::DebugOutput(text.c_str());
  platform::DebugOutput("\n");
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace ffglex
