// The plugin description a library registers once: identity, versions,
// type, extended info and the factory that makes one instance. A library
// either constructs it from a static initialiser, or (when making it takes
// real work, such as reading a header) names a registration function
// through CFFGLPluginRegistrar, run once on the first call that needs the
// plugin: then nothing heavy runs while the host's loader holds its lock,
// on whatever stack the loading thread has.
#pragma once

#include <string>

#include "ffgl/FFGLAbi.h"

class CFFGLPlugin;

using FFResult = FFUInt32;
// Creates one plugin object, stores it in *instance and returns FF_SUCCESS.
using FPCREATEINSTANCEGL = FFResult (*)(CFFGLPlugin** instance);

class CFFGLPluginInfo {
 public:
  // Registers itself as the library's plugin. id must have 4 characters; a
  // longer name is cut to the 16-byte field.
  CFFGLPluginInfo(FPCREATEINSTANCEGL factory, const char* id, const char* name, unsigned apiMajor,
                  unsigned apiMinor, unsigned pluginMajor, unsigned pluginMinor, unsigned type,
                  const char* description, const char* about, unsigned extendedDataSize = 0,
                  const void* extendedDataBlock = nullptr);

  // The registered plugin, or null when the library registered none. The
  // first call runs the library's registration function, if it named one
  // (once, whichever thread calls first; the others wait for it).
  static const CFFGLPluginInfo* Registered();

  const PluginInfoStruct* GetPluginInfo() const { return &info; }
  const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extendedInfo; }
  FPCREATEINSTANCEGL GetFactory() const { return factory; }
  const char* GetShortName() const { return shortName.c_str(); }

 private:
  PluginInfoStruct info;
  PluginExtendedInfoStruct extendedInfo;
  FPCREATEINSTANCEGL factory;
  std::string description;
  std::string about;
  std::string shortName;
};

// Names the library's registration function (from a static initialiser,
// which does nothing else). The function constructs the library's
// CFFGLPluginInfo, or leaves it unregistered when it cannot.
using FPREGISTERPLUGIN = void (*)();
struct CFFGLPluginRegistrar {
  explicit CFFGLPluginRegistrar(FPREGISTERPLUGIN registration);
};
