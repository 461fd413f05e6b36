/*
 * Turns a plugin's parameter descriptions into preview controls, and checks name and value
 * settings against the same descriptions. BuildControls makes one control per parameter, in the
 * same order and with the plugin's own index, and OptionIndex and DescribeControl then read those
 * controls. ResolveSetting works from the description instead and yields an index and a value. No
 * state is kept between calls.
 */
#include "preview/Controls.h"

#include <cmath>
#include <cstdio>

namespace qorpreview {
namespace {

// Six significant digits hide the float's rounding: 0.1f prints as 0.1 and 1.0f as 1.
std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

std::vector<Control> BuildControls(const refhost::PluginDescription& d) {
  std::vector<Control> controls;
  for (const refhost::ParamInfo& p : d.params) {
    Control c;
    c.index = p.index;
    c.label = p.name.empty() ? "parameter " + std::to_string(p.index) : p.name;
    c.defaultValue = p.defaultValue;
    c.min = p.hasRange ? p.min : 0.f;
    c.max = p.hasRange ? p.max : 1.f;
    switch (p.type) {
      case FF_TYPE_OPTION:
        // Names and values pair up by position, so a combo needs equally many of both; an index
        // from OptionIndex then fits either list.
        if (!p.elementNames.empty() && p.elementNames.size() == p.elementValues.size()) {
          c.kind = ControlKind::Combo;
          c.options = p.elementNames;
          c.optionValues = p.elementValues;
        } else {
          c.kind = ControlKind::Unsupported;
          c.typeName = "option without labels";
        }
        break;
      case FF_TYPE_BOOLEAN:
        c.kind = ControlKind::Toggle;
        break;
      case FF_TYPE_EVENT:
        c.kind = ControlKind::Trigger;
        break;
      case FF_TYPE_TEXT:
      case FF_TYPE_FILE:
      case FF_TYPE_BUFFER:
        c.kind = ControlKind::Unsupported;
        c.typeName = refhost::ParamTypeName(p.type);
        break;
      default:  // standard, integer, colour and position parameters
        c.kind = ControlKind::Slider;
        // A slider needs a range above zero: 2..2 and 2..1 both become 2..3.
        if (!(c.max > c.min)) c.max = c.min + 1.f;
        break;
    }
    controls.push_back(std::move(c));
  }
  return controls;
}

int OptionIndex(const Control& c, float value) {
  int best = -1;
  float bestDistance = 0.f;
  for (size_t i = 0; i < c.optionValues.size(); ++i) {
    const float distance = std::fabs(c.optionValues[i] - value);
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best;
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Slider: return "slider";
    case ControlKind::Combo: return "combo";
    case ControlKind::Toggle: return "toggle";
    case ControlKind::Trigger: return "trigger";
    default: return "unsupported";
  }
}

// A slider reads: control 3 slider "Speed" range 0 1 default 0.5. Toggles and triggers go straight
// from label to default.
std::string DescribeControl(const Control& c) {
  std::string line = "control " + std::to_string(c.index) + " " + KindName(c.kind) + " \"" + c.label + "\"";
  switch (c.kind) {
    case ControlKind::Slider:
      line += " range " + Number(c.min) + " " + Number(c.max);
      break;
    case ControlKind::Combo: {
      line += " options \"";
      for (size_t i = 0; i < c.options.size(); ++i) line += (i ? "|" : "") + c.options[i];
      line += "\"";
      break;
    }
    case ControlKind::Unsupported:
      line += " type " + c.typeName;
      break;
    default:
      break;
  }
  return line + " default " + Number(c.defaultValue);
}

// *index is written only on success, but *value is handed to the parser first, so callers must not
// use it after a failure.
bool ResolveSetting(const refhost::PluginDescription& d, const std::string& name, const std::string& valueText,
                    uint32_t* index, float* value, std::string* error) {
  const refhost::ParamInfo* p = refhost::FindParam(d, name);
  if (!p) {
    std::string names;
    for (const refhost::ParamInfo& q : d.params) names += (names.empty() ? "" : ", ") + q.name;
    *error = "--set: no parameter named '" + name + "'. Parameters: " + names;
    return false;
  }
  std::string why;
  if (!refhost::ParseParamValue(*p, valueText, value, &why)) {
    *error = "--set " + name + "=" + valueText + ": " + why;
    return false;
  }
  // Options must match a listed value exactly, unlike in OptionIndex, and skip the range test.
  // Other parameters may equal either bound, and without a declared range whatever parses is
  // accepted, even outside the 0..1 their slider shows.
  if (p->type == FF_TYPE_OPTION) {
    bool known = false;
    for (float v : p->elementValues) known = known || v == *value;
    if (!known) {
      std::string labels;
      for (const std::string& e : p->elementNames) labels += (labels.empty() ? "" : ", ") + e;
      *error = "--set " + name + "=" + valueText + ": not an option of '" + p->name + "' (options: " + labels + ")";
      return false;
    }
  } else if (p->hasRange && (*value < p->min || *value > p->max)) {
    *error = "--set " + name + "=" + valueText + ": outside the range of '" + p->name + "' (" + Number(p->min) +
             " .. " + Number(p->max) + ")";
    return false;
  }
  *index = p->index;
  return true;
}

}  // namespace qorpreview
