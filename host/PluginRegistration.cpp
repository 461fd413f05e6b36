// What the library tells the host about itself, registered by a static
// initialiser when the library is loaded, and the factory that makes one
// effect object per host instance.
#include <new>

#include "effects/IMAG_Scrambloid.h"
#include "ffgl/FFGLPluginInfo.h"

namespace {

FFResult CreateScrambloid(CFFGLPlugin** instance) {
  if (instance == nullptr) return FF_FAIL;
  *instance = new (std::nothrow) IMAG_Scrambloid();
  return *instance != nullptr ? FF_SUCCESS : FF_FAIL;
}

const CFFGLPluginInfo kPluginInfo(CreateScrambloid,
                                  "Q7N2",            // unique ID, 4 characters, no terminator
                                  "Qor Scrambloid",  // fits the 16-byte name field
                                  2, 1,              // FFGL API 2.1
                                  1, 0,              // plugin version 1.0
                                  FF_EFFECT, "", "");

}  // namespace
