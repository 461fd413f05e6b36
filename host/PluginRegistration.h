// What the native and the ISF registrations share (each is compiled into
// every effect library of its kind): the version and about text the library
// gives hosts, the hand-over of a new effect object to the host, and the
// registration itself.
//
// The version is the effect's own ("VSN") when its header has one, else the
// project's; the about text names that version, the QorFX version and the
// commit the library was built from, then the header's credit.
#pragma once

#include <optional>
#include <string>

#include "QorCommit.h"
#include "QorVersion.h"
#include "ffgl/FFGLPlugin.h"
#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/ffglex/FFGLLog.h"
#include "framework/header/effect_header.h"

namespace qor {

struct PluginVersion {
  unsigned major = 0, minor = 0;
  std::string about;
};

inline PluginVersion VersionFor(const EffectManifest& manifest) {
  PluginVersion v;
  const bool own = !manifest.version.empty();
  v.major = own ? static_cast<unsigned>(manifest.versionMajor) : QOR_VERSION_MAJOR;
  v.minor = own ? static_cast<unsigned>(manifest.versionMinor) : QOR_VERSION_MINOR;
  v.about = manifest.name + " " + (own ? manifest.version : std::string(QOR_VERSION_TEXT)) +
            " (QorFX " QOR_VERSION_TEXT ", commit " QOR_COMMIT ")";
  if (!manifest.credit.empty()) v.about += ". " + manifest.credit;
  return v;
}

// The end of a library's factory: a new effect goes to the host when it is
// valid; otherwise its error is logged and the effect deleted.
inline FFResult HandOverEffect(CFFGLPlugin* effect, bool valid, const std::string& error, CFFGLPlugin** instance) {
  if (!valid) {
    ffglex::LogDiagnostic(error);
    delete effect;
    return FF_FAIL;
  }
  *instance = effect;
  return FF_SUCCESS;
}

// The library's plugin, registered under the manifest's ID and name with its
// version and about text once Register is called with a parsed manifest.
// The type is FF_EFFECT for filters, FF_SOURCE for generators (no input)
// and FF_MIXER for transitions (two inputs).
struct PluginRegistration {
  EffectManifest manifest;
  PluginVersion version;
  std::optional<CFFGLPluginInfo> info;

  void Register(FPCREATEINSTANCEGL factory, FFUInt32 type = FF_EFFECT) {
    version = VersionFor(manifest);
    info.emplace(factory, manifest.id.c_str(), manifest.name.c_str(),
                 2, 1,  // FFGL API 2.1
                 version.major, version.minor,  // the effect's own version, else the project's
                 type, manifest.description.c_str(), version.about.c_str());
  }
};

}  // namespace qor
