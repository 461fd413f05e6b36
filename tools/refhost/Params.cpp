// Parameter names and values as a host user types them.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "refhost/RefHost.h"

namespace refhost {
namespace {

// An all-blank string ends with b equal to e and gives an empty result. The cast matters because
// isspace is undefined for negative char values.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Underscores and spaces are the same character for lookups: hosts list
// "Render_Scale" as "Render Scale".
std::string Normalise(const std::string& s, bool fold) {
  // Trimming comes before the replacement, so a leading underscore survives as a space. With fold
  // set, " Render_Scale " becomes "render scale".
  std::string out = Trim(s);
  for (char& c : out) {
    if (c == '_') c = ' ';
    if (fold) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Accepts the text only if all of it is one finite number: "0.5x", "nan" and an empty string fail
// and leave value untouched.
bool ParseNumber(const std::string& text, float* value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  // strtod sets errno on a range error but never clears it, so an older ERANGE would otherwise
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  *value = static_cast<float>(v);
  return true;
}

}  // namespace

// Two passes let a match in exact case win over an earlier one that differs in case: with "gain"
// and "Gain" listed, "Gain" finds the second. The pointer refers into d.params and lasts only as
// long as that list is unchanged.
const ParamInfo* FindParam(const PluginDescription& d, const std::string& name) {
  const std::string exact = Normalise(name, false);
  for (const ParamInfo& p : d.params) {
    if (Normalise(p.name, false) == exact) return &p;
  }
  const std::string folded = Normalise(name, true);
  for (const ParamInfo& p : d.params) {
    if (Normalise(p.name, true) == folded) return &p;
  }
  return nullptr;
}

// Names are tried before numbers, and the number is not checked against any range. error is
// written only on failure.
bool ParseParamValue(const ParamInfo& p, const std::string& text, float* value, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE || p.type == FF_TYPE_BUFFER) {
    return fail("parameter '" + p.name + "' is of type " + ParamTypeName(p.type) + ", which takes no number");
  }
  if (p.type == FF_TYPE_OPTION) {
    // Because names go first, an option element called "2" with the value 0 yields 0 and not 2. An
    // element without a matching value is skipped.
    const std::string wanted = Normalise(text, true);
    for (size_t e = 0; e < p.elementNames.size() && e < p.elementValues.size(); ++e) {
      if (Normalise(p.elementNames[e], true) == wanted) {
        *value = p.elementValues[e];
        return true;
      }
    }
  }
  // Other text falls through to the number parser, so "1" and "0" work as well.
  if (p.type == FF_TYPE_BOOLEAN || p.type == FF_TYPE_EVENT) {
    const std::string t = Normalise(text, true);
    if (t == "on" || t == "true" || t == "yes") {
      *value = 1.f;
      return true;
    }
    if (t == "off" || t == "false" || t == "no") {
      *value = 0.f;
      return true;
    }
  }
  if (ParseNumber(text, value)) return true;
  // For options the message lists the element names, so the user can see what would have been
  // accepted.
  if (p.type == FF_TYPE_OPTION && !p.elementNames.empty()) {
    std::string known;
    for (size_t e = 0; e < p.elementNames.size(); ++e) known += (e ? ", " : "") + p.elementNames[e];
    return fail("'" + text + "' is neither a number nor an element of '" + p.name + "' (" + known + ")");
  }
  return fail("'" + text + "' is not a number (parameter '" + p.name + "')");
}

// An unlisted type keeps its number, as in "type 9999", so messages stay useful for plugins that
// report unfamiliar types.
std::string ParamTypeName(uint32_t type) {
  switch (type) {
    case FF_TYPE_BOOLEAN: return "boolean";
    case FF_TYPE_EVENT: return "event";
    case FF_TYPE_RED: return "red";
    case FF_TYPE_GREEN: return "green";
    case FF_TYPE_BLUE: return "blue";
    case FF_TYPE_XPOS: return "xpos";
    case FF_TYPE_YPOS: return "ypos";
    case FF_TYPE_STANDARD: return "standard";
    case FF_TYPE_OPTION: return "option";
    case FF_TYPE_BUFFER: return "buffer";
    case FF_TYPE_INTEGER: return "integer";
    case FF_TYPE_FILE: return "file";
    case FF_TYPE_TEXT: return "text";
    case FF_TYPE_HUE: return "hue";
    case FF_TYPE_SATURATION: return "saturation";
    case FF_TYPE_BRIGHTNESS: return "brightness";
    case FF_TYPE_ALPHA: return "alpha";
    default: return "type " + std::to_string(type);
  }
}

}  // namespace refhost
