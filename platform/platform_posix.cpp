// Linux substitutes for the Windows calls of the plugin.
#if !defined(_WIN32)
#include <dlfcn.h>
#include <sys/stat.h>

#include <ctime>

#include "platform/Platform.h"

namespace platform {

std::wstring DocumentsFolder() {
  std::string documents = GetEnv("XDG_DOCUMENTS_DIR");
  // An empty variable is treated like an unset one and falls through to $HOME.
  if (!documents.empty()) return FromUtf8(documents);
  std::string home = GetEnv("HOME");
  if (home.empty()) return std::wstring();
  return FromUtf8(home + "/Documents");
}

std::wstring UserProfileFolder() { return EnvFolder("HOME"); }

std::wstring EnvFolder(const char* name) { return FromUtf8(GetEnv(name)); }

NativePath ToNativePath(const std::wstring& path) { return ToUtf8(path); }

bool NativePathExists(const NativePath& path) {
  struct stat st;
  // stat follows symbolic links, so a link whose target is gone counts as missing.
  return ::stat(path.c_str(), &st) == 0;
}

std::FILE* AppendToFile(const NativePath& path) { return std::fopen(path.c_str(), "ab"); }

void FormatLocalTime(char* out, std::size_t size) {
  if (out == nullptr || size == 0) return;
  // Emptied first, so that an early return still leaves a terminated string.
  out[0] = '\0';
  const std::time_t now = std::time(nullptr);
  std::tm local;
  if (::localtime_r(&now, &local) == nullptr) return;
  // strftime returns 0 when the text and its terminator do not fit, and the buffer's contents are
  // then unspecified. The full text takes 19 characters plus the terminator.
  if (std::strftime(out, size, "%Y-%m-%d %H:%M:%S", &local) == 0) out[0] = '\0';
}

std::FILE* OpenFile(const std::wstring& path, const wchar_t* mode) {
  if (mode == nullptr) return nullptr;
  return std::fopen(ToUtf8(path).c_str(), ToUtf8(mode).c_str());
}

bool PathExists(const std::wstring& path) {
  struct stat st;
  return ::stat(ToUtf8(path).c_str(), &st) == 0;
}

void DebugOutput(const char*) {}

void* CurrentGLContext() {
  // Looked up at run time so that the plugin links no windowing library:
  // the host decides whether the context came from EGL or GLX.
  using GetCurrent = void* (*)();
  // RTLD_DEFAULT searches the libraries already loaded into the process. Both lookups run once, on
  // the first call, and their results, null included, are kept.
  static GetCurrent egl = reinterpret_cast<GetCurrent>(dlsym(RTLD_DEFAULT, "eglGetCurrentContext"));
  static GetCurrent glx = reinterpret_cast<GetCurrent>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
  if (egl != nullptr) {
    // A process can have both libraries loaded, so a null answer from EGL does not settle it and
    // GLX is asked next.
    if (void* ctx = egl()) return ctx;
  }
  if (glx != nullptr) {
    if (void* ctx = glx()) return ctx;
  }
  return nullptr;
}

}  // namespace platform
#endif
