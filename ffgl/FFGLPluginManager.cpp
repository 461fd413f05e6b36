#include "ffgl/FFGLPluginManager.h"

ffglqs::Param* CFFGLPluginManager::GetParamAt(unsigned index) const {
  return index < params.size() ? params[index].get() : nullptr;
}

void CFFGLPluginManager::AddParameter(std::shared_ptr<ffglqs::Param> param) {
  if (param) params.push_back(std::move(param));
}
