// The framework parameters every effect shows after its own ones, made from
// their table: motion reveal, studio light, debris, edge smoothing,
// inertia, subject selection and render scale.
#include "framework/frame/parameters.h"

#include <algorithm>
#include <string>

namespace qor {

std::shared_ptr<ffglqs::Param> MakeFrameworkParam(const FrameworkParamSpec& spec, const FrameworkDefaults& defaults) {
  std::shared_ptr<ffglqs::Param> param;
  if (spec.kind == FrameworkParamKind::Range) {
    float value = spec.defaultValue;
    if (spec.id == FrameworkParam::Inertia) value = std::clamp(defaults.inertia, spec.min, spec.max);
    param = ffglqs::ParamRange::Create(spec.name, value, {spec.min, spec.max});
  } else {
    unsigned index = static_cast<unsigned>(spec.defaultValue);
    // The subject default: 2 the full frame (alpha as the mask source),
    // 1 a person keyed by luma, 0 a person keyed by alpha.
    if (spec.id == FrameworkParam::Scope) index = defaults.subject == 2 ? 0 : 1;
    if (spec.id == FrameworkParam::MaskSource) index = defaults.subject == 1 ? 1 : 0;
    param = ffglqs::ParamOption::Create(spec.name, std::vector<std::string>(spec.options, spec.options + spec.optionCount),
                                        index);
  }
  // Hosts list the label; the name stays the uniform name.
  param->SetDisplayName(spec.label);
  return param;
}

void FrameworkValues::Find(const std::vector<std::shared_ptr<ffglqs::Param>>& params) {
  for (const FrameworkParamSpec& spec : kFrameworkParams) {
    const ffglqs::Param*& slot = found[static_cast<int>(spec.id)];
    slot = nullptr;
    for (const auto& param : params) {
      if (slot == nullptr && param->GetName() == spec.name) slot = param.get();
    }
  }
}

}  // namespace qor
