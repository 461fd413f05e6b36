// The Windows calls of the plugin.
#if defined(_WIN32)
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/Platform.h"

#include <windows.h>
#include <sys/stat.h>
#undef near
#undef far

namespace platform {

std::wstring DocumentsFolder() {
  // SHGetFolderPathW is loaded at run time, so the DLL does not depend on
  // shell32 being loadable when the host loads it.
  using Fn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  // Every failure on the way ends in an empty string, which callers read as "folder unknown".
  if (shell == nullptr) return std::wstring();
  // The step through void* keeps compilers from warning about a cast between unrelated function
  // types.
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
  std::wstring result;
  if (fn != nullptr) {
    // SHGetFolderPathW takes no buffer length; it expects room for MAX_PATH characters.
    wchar_t path[MAX_PATH] = {0};
    const int kCsidlPersonal = 0x0005;
    if (SUCCEEDED(fn(nullptr, kCsidlPersonal, nullptr, 0, path))) result = path;
  }
  // fn points into shell32, so it must not be called after this. The path has already been copied
  // into result.
  FreeLibrary(shell);
  return result;
}

std::wstring UserProfileFolder() { return EnvFolder("USERPROFILE"); }

std::wstring EnvFolder(const char* name) {
  if (name == nullptr) return std::wstring();
  const std::wstring wide = FromUtf8(name);  // variable names are ASCII
  const wchar_t* value = _wgetenv(wide.c_str());
  return value != nullptr ? std::wstring(value) : std::wstring();
}

// Windows paths are UTF-16 already, so nothing needs converting.
NativePath ToNativePath(const std::wstring& path) { return path; }

bool NativePathExists(const NativePath& path) {
  struct _stat64 st;
  return _wstat64(path.c_str(), &st) == 0;
}

std::FILE* AppendToFile(const NativePath& path) { return _wfopen(path.c_str(), L"ab"); }

void FormatLocalTime(char* out, std::size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  const std::time_t now = std::time(nullptr);
  std::tm local;
  // Microsoft's localtime_s takes the destination first and returns an error number, 0 for
  // success.
  if (localtime_s(&local, &now) != 0) return;
  if (std::strftime(out, size, "%Y-%m-%d %H:%M:%S", &local) == 0) out[0] = '\0';
}

std::FILE* OpenFile(const std::wstring& path, const wchar_t* mode) {
  // _wfopen treats a null mode as an invalid parameter, which can end the process, so it is turned
  // away here.
  if (mode == nullptr) return nullptr;
  return _wfopen(path.c_str(), mode);
}

bool PathExists(const std::wstring& path) {
  struct _stat64 st;
  return _wstat64(path.c_str(), &st) == 0;
}

void DebugOutput(const char* text) {
  if (text != nullptr) OutputDebugStringA(text);
}

// The handle serves as a key to compare, not as something to dereference.
void* CurrentGLContext() { return reinterpret_cast<void*>(wglGetCurrentContext()); }

}  // namespace platform
#endif
