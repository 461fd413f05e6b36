// The parameter list and input counts of a plugin: what the host reads
// through the parameter queries. Parameters are numbered in the order they
// are added and never removed or reordered.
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

  unsigned GetNumParams() const { return static_cast<unsigned>(params.size()); }
  // Null for an index out of range.
  ffglqs::Param* GetParamAt(unsigned index) const;
  const std::vector<std::shared_ptr<ffglqs::Param>>& GetParams() const { return params; }

  unsigned GetMinInputs() const { return minInputs; }
  unsigned GetMaxInputs() const { return maxInputs; }
  bool GetTimeSupported() const { return timeSupported; }
  bool GetTopLeftTextureOrientationSupported() const { return topLeftTextureOrientation; }

 protected:
  void AddParameter(std::shared_ptr<ffglqs::Param> param);
  void SetMinInputs(unsigned n) { minInputs = n; }
  void SetMaxInputs(unsigned n) { maxInputs = n; }
  void SetTimeSupported(bool supported) { timeSupported = supported; }
  void SetTopLeftTextureOrientationSupported(bool supported) { topLeftTextureOrientation = supported; }

 private:
  std::vector<std::shared_ptr<ffglqs::Param>> params;
  unsigned minInputs = 0;
  unsigned maxInputs = 0;
  bool timeSupported = true;
  bool topLeftTextureOrientation = false;
};
