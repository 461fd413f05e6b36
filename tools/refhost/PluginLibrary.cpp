// Loading a plugin file and the global (null-instance) calls: the plugin's
// description, capabilities and parameter table, asked in the order real
// hosts use.
#include <cstring>
#include <string>

#include "refhost/RefHost.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace refhost {
namespace {

// Reads a NUL-terminated string the plugin owns, at most max bytes.
std::string BoundedString(const void* p, size_t max) {
  // A null answer reads as an empty string, so results of ResultPointer can be passed in
  // unchecked. The bound is tested before s[n] is read, so a field filled to its last byte is
  // never read past: a 16-byte name without a NUL gives 16 characters.
  if (!p) return {};
  const char* s = static_cast<const char*>(p);
  size_t n = 0;
  while (n < max && s[n] != '\0') ++n;
  return std::string(s, n);
}

// Parameter defaults and element values come back as float bits in the integer field. Copying the
// bytes keeps the bits, where a cast would convert the number: 0x3F800000 becomes 1.0f, not
// 1065353216.0f.
float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Longest string read from a plugin's pointer answers (names, element names,
// descriptions); guards against a missing terminator.
constexpr size_t kMaxPluginString = 4096;
// An element count above this is treated as no elements at all, not cut down to the limit.
constexpr uint32_t kMaxElements = 1024;

#if defined(_WIN32)
std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  // The first call only measures. With an explicit length the count has no terminator in it, so n
  // is exactly the size of the result.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

std::string Narrow(const wchar_t* w) {
  // Length -1 makes the count include the terminator, so "abc" gives 4. A count of 1 is an empty
  // string and 0 a failure; both return empty.
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<size_t>(n - 1), '\0');
  // All n bytes are written, and the last one, the NUL, lands on the string's own terminator.
  WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
  return s;
}

std::string LastErrorText(DWORD code) {
  wchar_t* buf = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buf, which is why
  // the address of buf is passed as the buffer. The text must be released with LocalFree, after it
  // has been copied.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = buf ? Narrow(buf) : std::string();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text + " (error " + std::to_string(code) + ")";
}
#endif

}  // namespace

const void* ResultPointer(FFMixed result) {
  // A failing plugin may set only the 32-bit field of the union, which can leave the pointer
  // looking non-null, so both views are tested.
  if (result.PointerValue == nullptr || result.UIntValue == FF_FAIL) return nullptr;
  return result.PointerValue;
}

// Failures return null and write the reason to error when one is given. The path is checked before
// loading so that a missing file and a folder get messages of their own instead of the loader's.
std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<PluginLibrary>();
  };
  if (path.empty()) return fail("no plugin path given");

#if defined(_WIN32)
  std::wstring wpath = Widen(path);
  // (msvcrt's stat fails on folder paths that end in a backslash.)
  const DWORD attributes = GetFileAttributesW(wpath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail("cannot load plugin '" + path + "': no such file");
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail("cannot load plugin '" + path + "': it is a folder");
  // No message boxes for missing dependencies: the caller gets the error.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryW(wpath.c_str());
  // The code is read before SetErrorMode restores the old mode, since a later system call may
  // overwrite it.
  DWORD code = module ? 0 : GetLastError();
  SetErrorMode(oldMode);
  if (!module) {
    std::string why = "cannot load plugin '" + path + "': " + LastErrorText(code);
    if (code == ERROR_MOD_NOT_FOUND) why += "; a DLL it depends on is missing";
    if (code == ERROR_BAD_EXE_FORMAT) why += "; not a 64-bit Windows DLL";
    return fail(why);
  }
  auto mainFn = reinterpret_cast<FF_Main_FuncPtr>(reinterpret_cast<void*>(GetProcAddress(module, "plugMain")));
  auto logFn = reinterpret_cast<FF_SetLogCallback_FuncPtr>(
      reinterpret_cast<void*>(GetProcAddress(module, "SetLogCallback")));
  // plugMain is required, and a library without it is unloaded again. SetLogCallback is optional
  // and may stay null.
  if (!mainFn) {
    FreeLibrary(module);
    return fail("'" + path + "' is not an FFGL plugin: it does not export plugMain");
  }
  void* handle = module;
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return fail("cannot load plugin '" + path + "': no such file");
  if (S_ISDIR(st.st_mode)) return fail("cannot load plugin '" + path + "': it is a folder");
  // dlopen searches the library path for names without a slash.
  std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
  // Clears any earlier error, so that the text read after a failed dlopen belongs to this call.
  dlerror();
  // RTLD_NOW resolves functions at load time, so an unresolved one fails here rather than in the
  // middle of a later call. RTLD_LOCAL keeps the plugin's symbols from satisfying those of
  // libraries loaded later.
  void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return fail("cannot load plugin '" + path + "': " + (why ? why : "unknown dlopen error"));
  }
  auto mainFn = reinterpret_cast<FF_Main_FuncPtr>(dlsym(handle, "plugMain"));
  auto logFn = reinterpret_cast<FF_SetLogCallback_FuncPtr>(dlsym(handle, "SetLogCallback"));
  if (!mainFn) {
    dlclose(handle);
    return fail("'" + path + "' is not an FFGL plugin: it does not export plugMain");
  }
#endif

  // The constructor is private, so make_unique cannot be used here.
  std::unique_ptr<PluginLibrary> lib(new PluginLibrary());
  lib->handle_ = handle;
  lib->main_ = mainFn;
  lib->setLog_ = logFn;
  lib->path_ = path;
  return lib;
}

PluginLibrary::~PluginLibrary() {
  if (initialised_) Deinitialise();
  // The library stays loaded, as in real hosts: the plugin may keep
  // process-wide state that static destructors would tear down.
}

FFMixed PluginLibrary::Call(uint32_t code, FFMixed input, FFInstanceID instance) const {
  return main_(code, input, instance);
}

FFMixed PluginLibrary::CallU(uint32_t code, uint32_t input, FFInstanceID instance) const {
  FFMixed arg = FFUInt(input);
  // Only a 64-bit build has an upper half to fill. Input 5 is then sent as 0xDEADBEEF00000005, and
  // a plugin that reads the whole union instead of UIntValue gets a wrong number.
  if (garbageHighBits_ && sizeof(void*) == 8) {
    const uint64_t bits = (uint64_t{0xDEADBEEF} << 32) | input;
    std::memcpy(&arg, &bits, sizeof bits);  // little-endian: UIntValue stays the low half
  }
  return main_(code, arg, instance);
}

FFMixed PluginLibrary::CallP(uint32_t code, const void* input, FFInstanceID instance) const {
  return main_(code, FFPointer(input), instance);
}

bool PluginLibrary::HasSetLogCallback() const { return setLog_ != nullptr; }

void PluginLibrary::SetLogCallback(FFGLLogCallback cb) const {
  if (setLog_) setLog_(cb);
}

void* PluginLibrary::FindExport(const std::string& name) const {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
#else
  return dlsym(handle_, name.c_str());
#endif
}

bool PluginLibrary::Initialise() {
  // The flag is set only on success, so after a failed initialise the destructor sends no
  // DEINITIALISE.
  FFMixed r = CallU(FF_INITIALISE_V2, 0);
  if (r.UIntValue != FF_SUCCESS) return false;
  initialised_ = true;
  return true;
}

uint32_t PluginLibrary::Deinitialise() {
  // Cleared whatever the plugin answers, so the destructor does not send the call a second time.
  initialised_ = false;
  return CallU(FF_DEINITIALISE, 0).UIntValue;
}

PluginDescription PluginLibrary::Describe() const {
  PluginDescription d;
  if (const void* p = ResultPointer(CallU(FF_GET_INFO, 0))) {
    PluginInfoStruct info;
    // The record belongs to the plugin, so it is copied and only the copy is read.
    std::memcpy(&info, p, sizeof info);
    d.hasInfo = true;
    d.apiMajor = info.APIMajorVersion;
    d.apiMinor = info.APIMinorVersion;
    // The ID field has no terminator, so its length is given explicitly and NUL bytes inside it
    // are kept.
    d.uniqueId.assign(info.PluginUniqueID, sizeof info.PluginUniqueID);
    d.name = BoundedString(info.PluginName, sizeof info.PluginName);
    d.type = info.PluginType;
  }
  if (const void* p = ResultPointer(CallU(FF_GET_EXTENDED_INFO, 0))) {
    PluginExtendedInfoStruct ext;
    std::memcpy(&ext, p, sizeof ext);
    d.hasExtendedInfo = true;
    d.pluginMajor = ext.PluginMajorVersion;
    d.pluginMinor = ext.PluginMinorVersion;
    d.description = BoundedString(ext.Description, kMaxPluginString);
    d.about = BoundedString(ext.About, kMaxPluginString);
    d.extendedDataSize = ext.FreeFrameExtendedDataSize;
  }
  d.capSetTime = CallU(FF_GET_PLUGIN_CAPS, FF_CAP_SET_TIME).UIntValue;
  d.capTopLeft = CallU(FF_GET_PLUGIN_CAPS, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION).UIntValue;
  d.capMinInputs = CallU(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES).UIntValue;
  d.capMaxInputs = CallU(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES).UIntValue;

  uint32_t count = CallU(FF_GET_NUM_PARAMETERS, 0).UIntValue;
  // A failed or implausibly large count gives an empty table, which keeps the loop below bounded.
  if (count == FF_FAIL || count > 100000) count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    ParamInfo p;
    p.index = i;
    p.name = BoundedString(ResultPointer(CallU(FF_GET_PARAMETER_NAME, i)), kMaxPluginString);
    p.type = CallU(FF_GET_PARAMETER_TYPE, i).UIntValue;
    FFMixed def = CallU(FF_GET_PARAMETER_DEFAULT, i);
    // The type decides how the default is read: text and file parameters answer a pointer, the
    // others float bits in the integer field.
    const bool textual = p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE;
    if (textual) {
      p.defaultText = BoundedString(ResultPointer(def), kMaxPluginString);
    } else {
      p.defaultValue = FloatFromBits(def.UIntValue);
    }
    if (!textual && p.type != FF_TYPE_BUFFER) {
      // The record is filled with 0..1 before the call, so a plugin that reports success without
      // writing a limit still leaves a usable range. When the call fails, p keeps its own 0..1 and
      // hasRange stays false.
      GetRangeStruct range{};
      range.parameterNumber = i;
      range.range.min = 0.f;
      range.range.max = 1.f;
      if (CallP(FF_GET_RANGE, &range).UIntValue == FF_SUCCESS) {
        p.hasRange = true;
        p.min = range.range.min;
        p.max = range.range.max;
      }
    }
    if (p.type == FF_TYPE_OPTION) {
      uint32_t n = CallU(FF_GET_NUM_PARAMETER_ELEMENTS, i).UIntValue;
      if (n == FF_FAIL || n > kMaxElements) n = 0;
      for (uint32_t e = 0; e < n; ++e) {
        // Both element calls take the same record, parameter index first and element index second.
        // Names and values are pushed together, so the two lists stay parallel.
        GetParameterElementNameStruct q{i, e};
        p.elementNames.push_back(BoundedString(ResultPointer(CallP(FF_GET_PARAMETER_ELEMENT_NAME, &q)),
                                               kMaxPluginString));
        p.elementValues.push_back(FloatFromBits(CallP(FF_GET_PARAMETER_ELEMENT_VALUE, &q).UIntValue));
      }
    }
    d.params.push_back(std::move(p));
  }
  return d;
}

const PluginDescription& PluginLibrary::Description() const {
  // The first call asks the plugin and later ones return the same object, so changes the plugin
  // makes afterwards do not show. The reference is valid as long as this library object.
  if (!description_) description_.reset(new PluginDescription(Describe()));
  return *description_;
}

}  // namespace refhost
