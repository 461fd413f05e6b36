#include "ffgl/FFGLHostLog.h"

#include <atomic>

namespace ffglhost {

namespace {
// Set and read on the host's threads (a host may render on several); FFGL
// hosts call SetLogCallback once, before the first instance.
std::atomic<FFGLLogCallback> gCallback{nullptr};
}  // namespace

void SetLogCallback(FFGLLogCallback callback) { gCallback.store(callback); }

void LogToHost(const char* message) {
  const FFGLLogCallback callback = gCallback.load();
  if (callback != nullptr && message != nullptr) callback(message);
}

}  // namespace ffglhost
