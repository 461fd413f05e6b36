// What an ISF effect library tells the host about itself, read from its
// embedded .fs header and sidecar when the library is loaded, and the
// factory that makes one IsfEffect per host instance. Compiled into every
// ISF effect library with that folder's own texts (IsfText.h) and images
// (IsfImages.h).
#include <optional>
#include <string>

#include "IsfImages.h"
#include "IsfText.h"
#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/ffglex/FFGLLog.h"
#include "host/PluginVersion.h"
#include "framework/IsfEffect.h"

namespace {

qor::IsfSources Sources() {
  qor::IsfSources s;
  s.fragment = qor::glsl::kIsfFragmentText;
  s.vertex = qor::glsl::kIsfVertexText;
  s.sidecar = qor::glsl::kIsfSidecarText;
  s.fsName = QOR_ISF_FS;
  s.sidecarName = QOR_ISF_SIDECAR;
  s.folderName = QOR_ISF_FOLDER;
  s.images = qor::kIsfImages;
  s.imageCount = qor::kIsfImageCount;
  return s;
}

FFResult CreateEffect(CFFGLPlugin** instance) {
  if (instance == nullptr) return FF_FAIL;
  *instance = nullptr;
  auto* effect = new (std::nothrow) qor::IsfEffect(Sources());
  if (effect == nullptr) return FF_FAIL;
  if (!effect->IsValid()) {
    ffglex::LogDiagnostic(effect->GetError());
    delete effect;
    return FF_FAIL;
  }
  *instance = effect;
  return FF_SUCCESS;
}

// The build checks the folder, so the parse fails here only for a library
// built without that check; it then registers nothing.
struct Registration {
  Registration() {
    std::string error;
    if (!qor::ReadIsfSources(Sources(), isf, manifest, &error)) {
      ffglex::LogDiagnostic(error);
      return;
    }
    version = qor::VersionFor(manifest);
    info.emplace(CreateEffect, manifest.id.c_str(), manifest.name.c_str(),
                 2, 1,  // FFGL API 2.1
                 version.major, version.minor,  // the effect's own version, else the project's
                 FF_EFFECT, manifest.description.c_str(), version.about.c_str());
  }
  qor::IsfManifest isf;
  qor::EffectManifest manifest;
  qor::PluginVersion version;
  std::optional<CFFGLPluginInfo> info;
};

const Registration kRegistration;

}  // namespace
