// The Qor Echotrail library: its description, registered by a static
// initialiser when the library is loaded, and its factory.
#include <new>

#include "effects/IMAG_Echotrail.h"
#include "ffgl/FFGLPluginInfo.h"

namespace {

FFResult CreateEchotrail(CFFGLPlugin** instance) {
  if (instance == nullptr) return FF_FAIL;
  *instance = new (std::nothrow) IMAG_Echotrail();
  return *instance != nullptr ? FF_SUCCESS : FF_FAIL;
}

const CFFGLPluginInfo kPluginInfo(CreateEchotrail,
                                  "Q7E5",           // unique ID, 4 characters, no terminator
                                  "Qor Echotrail",  // fits the 16-byte name field
                                  2, 1,             // FFGL API 2.1
                                  1, 0,             // plugin version 1.0
                                  FF_EFFECT, "", "");

}  // namespace
