// What an effect library tells the host about itself, read from its
// shader's header when the library is loaded, and the factory that makes
// one effect object per host instance. Compiled into every effect library
// with that library's own shader text (EffectText.h) and file name
// (QOR_EFFECT_SOURCE).
#include <optional>
#include <string>

#include "EffectText.h"
#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/ffglex/FFGLLog.h"
#include "host/PluginVersion.h"
#include "framework/HeaderEffect.h"

namespace {

FFResult CreateEffect(CFFGLPlugin** instance) {
  if (instance == nullptr) return FF_FAIL;
  *instance = nullptr;
  qor::HeaderEffect* effect = qor::NewEffect(qor::glsl::kEffectText, QOR_EFFECT_SOURCE);
  if (effect == nullptr) return FF_FAIL;
  if (!effect->IsValid()) {
    ffglex::LogDiagnostic(effect->GetHeaderError());
    delete effect;
    return FF_FAIL;
  }
  *instance = effect;
  return FF_SUCCESS;
}

// The build checks every header, so the parse fails here only for a
// library built without that check; it then registers nothing and the
// host finds no plugin in it.
struct Registration {
  Registration() {
    std::string error;
    if (!qor::ParseEffectHeader(qor::glsl::kEffectText, QOR_EFFECT_SOURCE, manifest, &error)) {
      ffglex::LogDiagnostic(error);
      return;
    }
    version = qor::VersionFor(manifest);
    info.emplace(CreateEffect, manifest.id.c_str(), manifest.name.c_str(),
                 2, 1,  // FFGL API 2.1
                 version.major, version.minor,  // the effect's own version, else the project's
                 FF_EFFECT, manifest.description.c_str(), version.about.c_str());
  }
  qor::EffectManifest manifest;
  qor::PluginVersion version;
  std::optional<CFFGLPluginInfo> info;
};

const Registration kRegistration;

}  // namespace
