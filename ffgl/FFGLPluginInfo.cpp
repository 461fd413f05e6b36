/*
 * Holds the library's plugin description and hands it to plugMain. It arrives either directly,
 * when a static description object is constructed, or lazily, when the registrar has stored a
 * function that the first lookup runs. Both paths end in the constructor, which publishes its own
 * address, so the object must outlive every lookup.
 */
#include "ffgl/FFGLPluginInfo.h"

#include <cstring>
#include <mutex>

namespace {
// Constant-initialised, so static initialisers in other files can set these in any order.
const CFFGLPluginInfo* g_registered = nullptr;
FPREGISTERPLUGIN g_registration = nullptr;

void CopyField(char* field, std::size_t size, const char* text) {
  std::memset(field, 0, size);
  if (text == nullptr) return;
  std::size_t n = std::strlen(text);
  std::memcpy(field, text, n < size ? n : size);
}
}  // namespace

CFFGLPluginInfo::CFFGLPluginInfo(FPCREATEINSTANCEGL f, const char* id, const char* name, unsigned apiMajor,
                                 unsigned apiMinor, unsigned pluginMajor, unsigned pluginMinor, unsigned type,
                                 const char* desc, const char* ab, unsigned extendedDataSize,
                                 const void* extendedDataBlock)
    : factory(f), description(desc != nullptr ? desc : ""), about(ab != nullptr ? ab : "") {
  info.APIMajorVersion = apiMajor;
  info.APIMinorVersion = apiMinor;
  CopyField(info.PluginUniqueID, sizeof(info.PluginUniqueID), id);
  CopyField(info.PluginName, sizeof(info.PluginName), name);
  info.PluginType = type;
  shortName.assign(info.PluginName, strnlen(info.PluginName, sizeof(info.PluginName)));
  extendedInfo.PluginMajorVersion = pluginMajor;
  extendedInfo.PluginMinorVersion = pluginMinor;
  // Points into this object's own string, so a copied object would still refer to the original.
  extendedInfo.Description = description.c_str();
  extendedInfo.About = about.c_str();
  extendedInfo.FreeFrameExtendedDataSize = extendedDataSize;
  extendedInfo.FreeFrameExtendedDataBlock = const_cast<void*>(extendedDataBlock);
  g_registered = this;
}

const CFFGLPluginInfo* CFFGLPluginInfo::Registered() {
  // Set by a static initialiser, so before any host call.
  if (g_registration == nullptr) return g_registered;
  static std::once_flag once;
  // The exception is caught inside, so call_once counts a failed run as done and never retries.
  std::call_once(once, [] {
    try {
      g_registration();
    } catch (...) {
      // Registers nothing: the host finds no plugin in the library.
    }
  });
  return g_registered;
}

CFFGLPluginRegistrar::CFFGLPluginRegistrar(FPREGISTERPLUGIN registration) { g_registration = registration; }
