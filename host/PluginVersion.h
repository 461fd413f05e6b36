// The version and about text an effect library gives hosts: the effect's
// own version ("VSN") when its header has one, else the project's, and an
// about text naming that version, the QorFX version and the commit the
// library was built from, then the header's credit. Shared by the native
// and the ISF registrations (each compiled into every effect library).
#pragma once

#include <string>

#include "QorCommit.h"
#include "QorVersion.h"
#include "framework/effect_header.h"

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

}  // namespace qor
