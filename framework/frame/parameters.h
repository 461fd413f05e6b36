// The framework parameters of one effect object, made from the table in
// framework/header/framework_params.h, and read back by their table entry.
#pragma once

#include <memory>
#include <vector>

#include "ffglqs/Param.h"
#include "framework/header/framework_params.h"

namespace qor {

// The defaults an effect chooses for some framework parameters.
struct FrameworkDefaults {
  float inertia = 1.f;  // the inertia gain (clamped to its range)
  int subject = 0;      // 0 person keyed by alpha, 1 person keyed by luma, 2 the full frame
};

// The host parameter of a table row, with its label as the display name.
std::shared_ptr<ffglqs::Param> MakeFrameworkParam(const FrameworkParamSpec& spec, const FrameworkDefaults& defaults);

// The framework parameters an effect object has, found by name once its
// parameter list is complete (a steady frame makes no search). A read gives
// the parameter's value, or the table's default when the object has no
// such parameter (the motion ones without motion analysis, the studio
// light without it, the motion sensitivity an effect owns itself).
class FrameworkValues {
 public:
  void Find(const std::vector<std::shared_ptr<ffglqs::Param>>& params);
  float operator[](FrameworkParam id) const {
    const ffglqs::Param* param = found[static_cast<int>(id)];
    return param != nullptr ? param->GetValue() : FrameworkParamOf(id).defaultValue;
  }

 private:
  const ffglqs::Param* found[kFrameworkParamCount] = {};
};

}  // namespace qor
