/*
 * Keeps an owning list plus raw pointers whose positions are the host's indices.
 */
#include "ffgl/FFGLPluginManager.h"

ffglqs::Param* CFFGLPluginManager::GetParamAt(unsigned index) const {
  return index < hostParams.size() ? hostParams[index] : nullptr;
}

void CFFGLPluginManager::AddParameter(std::shared_ptr<ffglqs::Param> param, bool hostVisible) {
  if (!param) return;
  // Runs before the move, which empties param.
  if (hostVisible) hostParams.push_back(param.get());
  params.push_back(std::move(param));
}
