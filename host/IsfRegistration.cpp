// What an ISF effect library tells the host about itself, read from its
// embedded .fs header and sidecar on the first call that needs it, and the
// factory that makes one IsfEffect per host instance. Compiled into every
// ISF effect library with that folder's own texts (IsfText.h) and images
// (IsfImages.h).
#include <new>
#include <string>

#include "IsfImages.h"
#include "IsfText.h"
#include "framework/isf/IsfEffect.h"
#include "host/PluginRegistration.h"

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
  return qor::HandOverEffect(effect, effect->IsValid(), effect->GetError(), instance);
}

// The build checks the folder, so the parse fails here only for a library
// built without that check; it then registers nothing.
struct Registration : qor::PluginRegistration {
  Registration() {
    std::string error;
    if (!qor::ReadIsfSources(Sources(), isf, manifest, &error)) {
      ffglex::LogDiagnostic(error);
      return;
    }
    Register(CreateEffect, qor::IsfPluginType(isf.kind));
  }
  qor::IsfManifest isf;
};

// Read on the first call that needs the plugin rather than while the
// library loads: a header is the work of a stranger, and the loading
// thread's stack (1 MB on Windows) and the loader's lock are the host's.
void RegisterPlugin() {
  static Registration registration;
}
const CFFGLPluginRegistrar kRegistrar(RegisterPlugin);

}  // namespace
