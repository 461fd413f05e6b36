// The development entry (see DevEntry.h). Linked only into development
// builds of the plugin module; it reaches instances through the same
// live-instance check as plugMain.
#include "host/DevEntry.h"

#include <cstring>
#include <string>

#include "ffgl/FFGLPlugin.h"
#include "framework/frame/FXBase.h"

// Defined next to plugMain: the plugin behind a live instance id, or null.
CFFGLPlugin* LiveInstanceOrNull(FFInstanceID instance);

namespace {

FXBase* Framework(FFInstanceID instance) {
  return dynamic_cast<FXBase*>(LiveInstanceOrNull(instance));
}

}  // namespace

FFGL_EXPORT uint32_t QorDevSetEffectText(FFInstanceID instance, const char* text, const char* sourceName) {
  try {
    FXBase* fx = Framework(instance);
    if (fx == nullptr || text == nullptr) return FF_FAIL;
    fx->ReplaceEffectText(text, sourceName != nullptr ? sourceName : "");
    return FF_SUCCESS;
  } catch (...) {
    return FF_FAIL;
  }
}

FFGL_EXPORT uint32_t QorDevEffectStatus(FFInstanceID instance, char* log, uint32_t logSize) {
  FXBase* fx = Framework(instance);
  if (fx == nullptr) return FF_FAIL;
  if (log != nullptr && logSize > 0) {
    const std::string& text = fx->GetReloadLog();
    const size_t n = text.size() < logSize - 1 ? text.size() : logSize - 1;
    std::memcpy(log, text.data(), n);
    log[n] = '\0';
  }
  switch (fx->GetReloadState()) {
    case FXBase::ReloadState::Pending:
      return kQorDevPending;
    case FXBase::ReloadState::Compiled:
      return kQorDevCompiled;
    case FXBase::ReloadState::Failed:
      return kQorDevFailed;
    case FXBase::ReloadState::NeedsRebuild:
      return kQorDevNeedsRebuild;
    default:
      return kQorDevNone;
  }
}
