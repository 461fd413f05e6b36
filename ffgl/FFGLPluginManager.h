// The parameter list and input counts of a plugin: what the host reads
// through the parameter queries. Parameters are numbered in the order they
// are added and never removed or reordered. A parameter added as not
// host-visible still exists (its uniform is declared and set, the framework
// reads it by name) but keeps its default: the host neither lists nor
// numbers it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLAbi.h"
#include "ffglqs/Param.h"

class CFFGLPluginManager {
 public:
  CFFGLPluginManager() = default;
  virtual ~CFFGLPluginManager() = default;
  CFFGLPluginManager(const CFFGLPluginManager&) = delete;
  CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

  // The host's numbering: host-visible parameters only.
  unsigned GetNumParams() const { return static_cast<unsigned>(hostParams.size()); }
  // Null for an index out of range.
  ffglqs::Param* GetParamAt(unsigned index) const;
  // Every parameter, host-visible or not, in the order added.
  const std::vector<std::shared_ptr<ffglqs::Param>>& GetParams() const { return params; }

  unsigned GetMinInputs() const { return minInputs; }
  unsigned GetMaxInputs() const { return maxInputs; }
  bool GetTimeSupported() const { return timeSupported; }
  bool GetTopLeftTextureOrientationSupported() const { return topLeftTextureOrientation; }

 protected:
  void AddParameter(std::shared_ptr<ffglqs::Param> param, bool hostVisible = true);
  void SetMinInputs(unsigned n) { minInputs = n; }
  void SetMaxInputs(unsigned n) { maxInputs = n; }
  void SetTimeSupported(bool supported) { timeSupported = supported; }
  void SetTopLeftTextureOrientationSupported(bool supported) { topLeftTextureOrientation = supported; }

 private:
  std::vector<std::shared_ptr<ffglqs::Param>> params;
  std::vector<ffglqs::Param*> hostParams;
  unsigned minInputs = 0;
  unsigned maxInputs = 0;
  bool timeSupported = true;
  bool topLeftTextureOrientation = false;
};
