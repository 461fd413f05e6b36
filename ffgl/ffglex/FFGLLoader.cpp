#include "ffglex/FFGLLoader.h"

#include <mutex>

#include "ffglex/FFGLGL.h"

namespace ffglex {

namespace {
bool EntryPointsPresent() {
  return glGenFramebuffers != nullptr && glCreateShader != nullptr && glGenVertexArrays != nullptr &&
         glUniform1f != nullptr && glActiveTexture != nullptr && glBlitFramebuffer != nullptr;
}
}  // namespace

bool EnsureGLEntryPoints() {
  // GLEW keeps one table of entry points for the process. It is filled
  // once, by the first initialisation that has a context; instances on other
  // threads and contexts (of the same driver) use the same table, so it is
  // never written again while another thread may be calling through it.
  static std::mutex mutex;
  static bool loaded = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (loaded && EntryPointsPresent()) return true;
  glewExperimental = GL_TRUE;
  const GLenum result = glewInit();
  // GLEW_ERROR_NO_GLX_DISPLAY is 4; it is not defined by every GLEW build.
  const bool ok = (result == GLEW_OK || result == 4) && EntryPointsPresent();
  // glewInit may queue an error of its own (core profiles reject its probe).
  while (glGetError() != GL_NO_ERROR) {
  }
  loaded = ok;
  return ok;
}

}  // namespace ffglex
