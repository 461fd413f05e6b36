// What an effect library tells the host about itself, read from its
// shader's header on the first call that needs it, and the factory that makes
// one effect object per host instance. Compiled into every effect library
// with that library's own shader text (EffectText.h) and file name
// (QOR_EFFECT_SOURCE).
#include <string>

#include "EffectText.h"
#include "framework/native/HeaderEffect.h"
#include "host/PluginRegistration.h"

namespace {

FFResult CreateEffect(CFFGLPlugin** instance) {
  if (instance == nullptr) return FF_FAIL;
  *instance = nullptr;
  qor::HeaderEffect* effect = qor::NewEffect(qor::glsl::kEffectText, QOR_EFFECT_SOURCE);
  if (effect == nullptr) return FF_FAIL;
  return qor::HandOverEffect(effect, effect->IsValid(), effect->GetHeaderError(), instance);
}

// The build checks every header, so the parse fails here only for a
// library built without that check; it then registers nothing and the
// host finds no plugin in it.
struct Registration : qor::PluginRegistration {
  Registration() {
    std::string error;
    if (!qor::ParseEffectHeader(qor::glsl::kEffectText, QOR_EFFECT_SOURCE, manifest, &error)) {
      ffglex::LogDiagnostic(error);
      return;
    }
    Register(CreateEffect);
  }
};

// Read on the first call that needs the plugin rather than while the
// library loads: the loading thread's stack (1 MB on Windows) and the
// loader's lock are the host's.
void RegisterPlugin() {
  static Registration registration;
}
const CFFGLPluginRegistrar kRegistrar(RegisterPlugin);

}  // namespace
