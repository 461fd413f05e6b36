#include "ffglex/FFGLLoader.h"

#include "ffglex/FFGLGL.h"
#include "platform/Platform.h"

namespace ffglex {

namespace {
bool EntryPointsPresent() {
  return glGenFramebuffers != nullptr && glCreateShader != nullptr && glGenVertexArrays != nullptr &&
         glUniform1f != nullptr && glActiveTexture != nullptr && glBlitFramebuffer != nullptr;
}
}  // namespace

bool EnsureGLEntryPoints() {
  static void* loadedFor = nullptr;
  static bool loaded = false;
  void* context = platform::CurrentGLContext();
  if (loaded && context == loadedFor && EntryPointsPresent()) return true;
  glewExperimental = GL_TRUE;
  const GLenum result = glewInit();
  // GLEW_ERROR_NO_GLX_DISPLAY is 4; it is not defined by every GLEW build.
  const bool ok = (result == GLEW_OK || result == 4) && EntryPointsPresent();
  // glewInit may queue an error of its own (core profiles reject its probe).
  while (glGetError() != GL_NO_ERROR) {
  }
  loaded = ok;
  loadedFor = ok ? context : nullptr;
  return ok;
}

}  // namespace ffglex
