#include "ffgl/FFGLHostLog.h"

namespace ffglhost {

namespace {
// Set and read on the host's threads; FFGL hosts call SetLogCallback once,
// before the first instance.
FFGLLogCallback gCallback = nullptr;
}  // namespace

void SetLogCallback(FFGLLogCallback callback) { gCallback = callback; }

void LogToHost(const char* message) {
  if (gCallback != nullptr && message != nullptr) gCallback(message);
}

}  // namespace ffglhost
