// The panel's controls, built from what the plugin reports through the
// host calls: a slider per range parameter with its range, a combo box per
// option parameter with its labels, a check box per boolean, the display
// names as the host lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "refhost/RefHost.h"

namespace qorpreview {

enum class ControlKind { Slider, Combo, Toggle, Trigger, Unsupported };

struct Control {
  uint32_t index = 0;
  ControlKind kind = ControlKind::Unsupported;
  std::string label;            // the name the plugin lists
  float min = 0.f, max = 1.f;   // sliders
  float defaultValue = 0.f;
  std::vector<std::string> options;  // combo boxes: labels ...
  std::vector<float> optionValues;   // ... and the value each one sets
  std::string typeName;         // unsupported kinds: "text", "file", ...
};

std::vector<Control> BuildControls(const refhost::PluginDescription& description);

// The option a value selects: the one with the nearest value (-1 when the
// control has no options).
int OptionIndex(const Control& control, float value);

const char* KindName(ControlKind kind);

// One line describing a control, as --print-controls lists it:
//   control 1 slider "Blocks" range 0 1 default 0.5
//   control 0 combo "Palette" options "Purple|Red|Blue|Mono" default 0
std::string DescribeControl(const Control& control);

// Resolves a --set NAME=VALUE against the plugin's list. False with *error
// (naming what is valid) for an unknown name, label or a value outside the
// range.
bool ResolveSetting(const refhost::PluginDescription& description, const std::string& name,
                    const std::string& valueText, uint32_t* index, float* value, std::string* error);

}  // namespace qorpreview
