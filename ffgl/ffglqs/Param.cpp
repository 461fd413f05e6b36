/*
 * Holds the values a host can set and decides what each kind accepts. The base class and the range
 * and switch kinds refuse non-finite input and keep the old value, while the option kind turns bad
 * input into index 0. Whatever the kind, the result is one float, which the plugin later uploads
 * as a uniform.
 */
#include "ffglqs/Param.h"

#include <cmath>
#include <cstdio>

namespace ffglqs {

// displayName copies the member name, not n, because n has already been moved from; this relies on
// name being declared first in the class.
Param::Param(std::string n, FFUInt32 t, float d)
    : name(std::move(n)), displayName(name), type(t), defaultValue(d), value(d) {}

bool Param::SetValue(float newValue) {
  if (!std::isfinite(newValue)) return false;
  value = newValue;
  return true;
}

const char* Param::GetElementName(unsigned) const { return nullptr; }

float Param::GetElementValue(unsigned) const { return value; }

std::string Param::GetDisplayText() const {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.3f", static_cast<double>(value));
  return buffer;
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float value, RangeStruct range) {
  return std::make_shared<ParamRange>(std::move(name), value, range);
}

ParamRange::ParamRange(std::string n, float v, RangeStruct r, FFUInt32 t) : Param(std::move(n), t, v), range(r) {}

bool ParamRange::SetValue(float newValue) {
  if (!std::isfinite(newValue)) return false;
  // With a range of 0 to 2, an input of 3 passes fmax as 3 and fmin brings it to 2.
  value = std::fmin(std::fmax(newValue, range.min), range.max);
  return true;
}

std::shared_ptr<ParamBool> ParamBool::Create(std::string name, bool value, bool event) {
  return std::make_shared<ParamBool>(std::move(name), value, event);
}

ParamBool::ParamBool(std::string n, bool v, bool event)
    : Param(std::move(n), event ? FF_TYPE_EVENT : FF_TYPE_BOOLEAN, v ? 1.f : 0.f) {}

bool ParamBool::SetValue(float newValue) {
  if (!std::isfinite(newValue)) return false;
  // The threshold is 0.5, so 0.4 stores 0 and 0.5 stores 1.
  value = newValue >= 0.5f ? 1.f : 0.f;
  return true;
}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, std::vector<std::string> labels,
                                                 unsigned defaultIndex) {
  return std::make_shared<ParamOption>(std::move(name), std::move(labels), defaultIndex);
}

ParamOption::ParamOption(std::string n, std::vector<std::string> l, unsigned defaultIndex)
    : Param(std::move(n), FF_TYPE_OPTION, 0.f), labels(std::move(l)) {
  // Also catches an empty label list, where even index 0 is not below the size.
  if (defaultIndex >= labels.size()) defaultIndex = 0;
  defaultValue = static_cast<float>(defaultIndex);
  value = defaultValue;
}

bool ParamOption::SetValue(float newValue) {
  // Hosts send the element value they were given (the index as a float);
  // anything that is not one of them selects the first option.
  const float rounded = std::nearbyint(newValue);
  // Comparing with the rounded value rejects fractions: 1.5 rounds to 2, differs, and selects
  // index 0.
  const bool valid = std::isfinite(newValue) && rounded == newValue && rounded >= 0.f &&
                     rounded < static_cast<float>(labels.size());
  value = valid ? rounded : 0.f;
  return true;
}

RangeStruct ParamOption::GetRange() const {
  // Without the empty check, the unsigned size() - 1 would wrap to a huge number.
  const float last = labels.empty() ? 0.f : static_cast<float>(labels.size() - 1);
  return {0.f, last};
}

const char* ParamOption::GetElementName(unsigned index) const {
  // The pointer refers to the stored label, so it must not outlive this parameter.
  return index < labels.size() ? labels[index].c_str() : nullptr;
}

float ParamOption::GetElementValue(unsigned index) const { return static_cast<float>(index); }

std::string ParamOption::GetDisplayText() const {
  const unsigned index = GetSelectedIndex();
  return index < labels.size() ? labels[index] : std::string();
}

}  // namespace ffglqs
