/*
 * Reads the JSON comment that opens an ISF shader into a manifest, and derives the plugin's
 * parameters and effect manifest from it. ParseIsfHeader finds the comment, checks its nesting,
 * parses the JSON and hands the tree to ReadManifest, whose helpers throw a Problem that names a
 * JSON key; the catch turns that key into a line number. Inputs are read before passes and
 * imported images, since pass sizes may refer to inputs and the three share one table of claimed
 * names. IsfParameters then splits the inputs into host parameters, and IsfPluginManifest combines
 * an optional sidecar with the file's own details.
 */
#include "framework/isf/isf_header.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <climits>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "framework/header/header_text.h"
#include "framework/text/identifier.h"

namespace qor {

using nlohmann::json;

namespace {

// Thrown by the readers below and caught in ParseIsfHeader. The key is a path such as
// INPUTS[2].MIN, which is looked up in the header to find the line; an empty key stands for the
// header as a whole.
struct Problem {
  std::string key;
  std::string message;
};

[[noreturn]] void Fail(const std::string& key, const std::string& message) { throw Problem{key, message}; }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Trailing commas before '}' or ']' (outside strings) become spaces: many
// published headers have them and every ISF host reads them. Offsets stay.
std::string WithoutTrailingCommas(std::string s) {
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      // Steps over the escaped character, so that an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == ',') {
      size_t j = i + 1;
      while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      // Only the comma is overwritten: [1, 2,] becomes [1, 2 ] at the same length, and the
      // parser's byte offsets still fit the original text.
      if (j < s.size() && (s[j] == '}' || s[j] == ']')) s[i] = ' ';
    }
  }
  return s;
}

// ISF headers write numbers as strings, booleans as numbers and so on.
bool AsNumber(const json& v, double& out) {
  if (v.is_number()) {
    out = v.get<double>();
    return std::isfinite(out);
  }
  if (v.is_boolean()) {
    out = v.get<bool>() ? 1.0 : 0.0;
    return true;
  }
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    char* end = nullptr;
    // The whole string must be a number: "0.5" passes, "0.5px" stops at the p and is refused, and
    // so is an empty string. strtod also accepts inf and nan, which isfinite turns away. out may
    // have been overwritten even when the result is false.
    out = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0' && std::isfinite(out);
  }
  return false;
}

float Number(const json& v, const std::string& key) {
  double d = 0.0;
  if (!AsNumber(v, d)) Fail(key, "must be a number");
  // Checked before narrowing, because a double such as 1e300 is finite but far beyond what a float
  // can hold.
  if (std::fabs(d) > kIsfMaxMagnitude) Fail(key, "must lie within -1e30..1e30");
  return static_cast<float>(d);
}

// A number rounded to a whole one that an int uniform holds.
int Whole(const json& v, const std::string& key) {
  double d = 0.0;
  if (!AsNumber(v, d)) Fail(key, "must be a number");
  // Rounds first and checks afterwards, since converting an out-of-range double to int is
  // undefined. 2.6 becomes 3; 2147483647.6 rounds to 2147483648 and is refused.
  d = std::round(d);
  if (!(std::fabs(d) <= static_cast<double>(INT_MAX)))
    Fail(key, "must be a whole number within -2147483647..2147483647");
  return static_cast<int>(d);
}

// The words match in any case. Other values go through Number, so "0" is false, 2 is true and
// "maybe" fails as not being a number.
bool Truth(const json& v, const std::string& key) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "true" || s == "yes") return true;
    if (s == "false" || s == "no") return false;
  }
  return Number(v, key) != 0.f;
}

// A number or array of n numbers into out[0..n).
void Numbers(const json& v, int n, float* out, const std::string& key) {
  if (n == 1) {
    out[0] = Number(v.is_array() && v.size() == 1 ? v[0] : v, key);
    return;
  }
  // Longer arrays are accepted and their extra entries ignored. The element's index joins the key,
  // so a bad second entry is reported as, for example, INPUTS[0].MIN[1].
  if (!v.is_array() || static_cast<int>(v.size()) < n) Fail(key, "must be an array of " + std::to_string(n) + " numbers");
  for (int c = 0; c < n; ++c) out[c] = Number(v[static_cast<size_t>(c)], key + "[" + std::to_string(c) + "]");
}

// The pointer leads into obj and holds as long as obj is unchanged. A key whose value is null
// counts as present, so a float input with a DEFAULT of null is refused rather than given the
// usual default.
const json* Find(const json& obj, const char* name) {
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

// Names the ISF programs declare or define themselves.
const std::unordered_set<std::string>& IsfBuiltInNames() {
  static const std::unordered_set<std::string> names = {
      "TIME",     "TIMEDELTA", "FRAMEINDEX",         "DATE",          "RENDERSIZE",         "PASSINDEX",
      "vPosition", "vUV",      "IMG_SIZE",           "IMG_PIXEL",     "IMG_NORM_PIXEL",     "IMG_THIS_PIXEL",
      "IMG_THIS_NORM_PIXEL"};
  return names;
}

// The match is case-sensitive: "float" is known, "Float" is refused.
IsfInputType TypeOf(const std::string& type, const std::string& key) {
  static const std::map<std::string, IsfInputType> kTypes = {
      {"event", IsfInputType::Event},     {"bool", IsfInputType::Bool},   {"long", IsfInputType::Long},
      {"float", IsfInputType::Float},     {"point2D", IsfInputType::Point2D}, {"color", IsfInputType::Color},
      {"image", IsfInputType::Image},     {"audio", IsfInputType::Audio}, {"audioFFT", IsfInputType::AudioFFT}};
  auto it = kTypes.find(type);
  if (it == kTypes.end()) Fail(key, "unknown type " + Quoted(type));
  return it->second;
}

// The names this file's programs declare (inputs, targets, images and the
// uniforms each image brings along), by the key that declared them: one
// name, one meaning. Also the functions the file's code calls.
struct Names {
  std::unordered_map<std::string, std::string> owner;
  std::unordered_set<std::string> called;
  // Claims `name` for `key`; the earlier key that holds it otherwise.
  const std::string* Claim(const std::string& name, const std::string& key) {
    // emplace leaves an existing entry alone, so the first key to claim a name stays its owner and
    // is the one named in the message.
    auto [it, fresh] = owner.emplace(name, key);
    return fresh ? nullptr : &it->second;
  }
  // An image's sampler and the uniforms declared with it.
  void ClaimImage(const std::string& name, const std::string& key, const std::string& nameKey) {
    // For an image named tex the derived names are _tex_imgRect, _tex_imgSize and _tex_flip.
    for (const char* suffix : {"_imgRect", "_imgSize", "_flip"}) {
      const std::string derived = "_" + name + suffix;
      // The space in this owner text matters: ReadManifest looks for one to tell a derived uniform
      // from a name that was declared directly.
      if (const std::string* other = Claim(derived, key + " (a uniform of its image)"))
        Fail(nameKey, "the image's uniform " + Quoted(derived) + " is also the name of " + *other);
    }
  }
};

// Fills one input and throws at the first problem. It reads names.called but claims nothing; the
// caller claims the name once the input has been read in full.
void ReadInput(const json& in, const std::string& key, IsfInput& out, const Names& names) {
  if (!in.is_object()) Fail(key, "must be an object");
  const json* name = Find(in, "NAME");
  if (name == nullptr || !name->is_string()) Fail(key + ".NAME", "is required (a string)");
  out.name = name->get<std::string>();
  if (const std::string problem = IsfNameProblem(out.name, names.called); !problem.empty()) Fail(key + ".NAME", problem);
  const json* type = Find(in, "TYPE");
  if (type == nullptr || !type->is_string()) Fail(key + ".TYPE", "is required (a string)");
  out.type = TypeOf(type->get<std::string>(), key + ".TYPE");
  out.label = out.name;
  if (const json* label = Find(in, "LABEL"); label != nullptr && label->is_string() && !label->get<std::string>().empty())
    out.label = label->get<std::string>();
  const json* def = Find(in, "DEFAULT");
  const json* mn = Find(in, "MIN");
  const json* mx = Find(in, "MAX");
  switch (out.type) {
    case IsfInputType::Event:
      break;
    case IsfInputType::Bool:
      if (def != nullptr) out.defaultValue[0] = Truth(*def, key + ".DEFAULT") ? 1.f : 0.f;
      break;
    case IsfInputType::Float: {
      if (mn != nullptr) out.min[0] = Number(*mn, key + ".MIN");
      if (mx != nullptr) out.max[0] = Number(*mx, key + ".MAX");
      // std::clamp below needs the lower bound first, so reversed limits are swapped. Equal limits
      // are spread: MIN 5 and MAX 5 become 5..6.
      if (out.min[0] > out.max[0]) std::swap(out.min[0], out.max[0]);
      if (out.min[0] == out.max[0]) out.max[0] = out.min[0] + 1.f;
      out.defaultValue[0] = def != nullptr ? Number(*def, key + ".DEFAULT") : out.min[0];
      // Hosts clamp a default that lies outside the range; so do we.
      out.defaultValue[0] = std::clamp(out.defaultValue[0], out.min[0], out.max[0]);
      break;
    }
    case IsfInputType::Long: {
      // The choices come from VALUES if present, else from LABELS as 0, 1, 2 and so on, else from
      // MIN..MAX. At the end values and labels have the same length, and defaultValue is a
      // position in them.
      const json* values = Find(in, "VALUES");
      const json* labels = Find(in, "LABELS");
      if (values != nullptr) {
        if (!values->is_array() || values->empty()) Fail(key + ".VALUES", "must be a non-empty array of numbers");
        if (values->size() > static_cast<size_t>(kIsfMaxLongValues))
          Fail(key + ".VALUES", "has " + std::to_string(values->size()) + " entries; at most " + std::to_string(kIsfMaxLongValues));
        for (size_t i = 0; i < values->size(); ++i)
          out.values.push_back(Whole((*values)[i], key + ".VALUES[" + std::to_string(i) + "]"));
      }
      if (labels != nullptr) {
        if (!labels->is_array()) Fail(key + ".LABELS", "must be an array of strings");
        if (labels->size() > static_cast<size_t>(kIsfMaxLongValues))
          Fail(key + ".LABELS", "has " + std::to_string(labels->size()) + " entries; at most " + std::to_string(kIsfMaxLongValues));
        for (size_t i = 0; i < labels->size(); ++i) {
          const json& l = (*labels)[i];
          out.labels.push_back(l.is_string() ? l.get<std::string>() : l.dump());
        }
      }
      if (out.values.empty() && !out.labels.empty()) {
        for (size_t i = 0; i < out.labels.size(); ++i) out.values.push_back(static_cast<int>(i));
      }
      if (out.values.empty()) {
        // No list: the integers MIN..MAX (at most 256 of them).
        // The span in 64 bits: MIN and MAX may each be near the int limits.
        const long long lo = mn != nullptr ? Whole(*mn, key + ".MIN") : 0;
        // With MIN 3 and no MAX the choices are 3 and 4. The cap keeps lo + 1 within int when MIN
        // is already the largest one.
        long long hi = mx != nullptr ? Whole(*mx, key + ".MAX") : std::min<long long>(lo + 1, INT_MAX);
        if (hi < lo) hi = lo;
        // The difference is one less than the count, hence >=: 0..255 holds 256 integers and is
        // accepted, 0..256 is refused.
        if (hi - lo >= kIsfMaxLongValues) Fail(key + ".MAX", "a long without VALUES spans at most 256 integers");
        for (long long v = lo; v <= hi; ++v) out.values.push_back(static_cast<int>(v));
      }
      if (!out.labels.empty() && out.labels.size() != out.values.size())
        Fail(key + ".LABELS", "has " + std::to_string(out.labels.size()) + " entries for " +
                                  std::to_string(out.values.size()) + " VALUES");
      if (out.labels.empty())
        for (int v : out.values) out.labels.push_back(std::to_string(v));
      out.defaultValue[0] = 0.f;
      if (def != nullptr) {
        const int d = Whole(*def, key + ".DEFAULT");
        auto it = std::find(out.values.begin(), out.values.end(), d);
        if (it == out.values.end()) Fail(key + ".DEFAULT", std::to_string(d) + " is not one of VALUES");
        // Stores the position, not the value: with VALUES [10, 20, 40] and DEFAULT 20 this is 1. A
        // value listed twice resolves to its first place.
        out.defaultValue[0] = static_cast<float>(it - out.values.begin());
      }
      break;
    }
    case IsfInputType::Point2D: {
      float d[2] = {0.f, 0.f};
      if (def != nullptr) Numbers(*def, 2, d, key + ".DEFAULT");
      // The limits count only as a pair. With just one of them the range is derived from the
      // default, and the single limit is not read.
      if (mn != nullptr && mx != nullptr) {
        Numbers(*mn, 2, out.min, key + ".MIN");
        Numbers(*mx, 2, out.max, key + ".MAX");
      } else {
        // No range: 0..1, or 0..twice the default when the default is in
        // pixels.
        for (int c = 0; c < 2; ++c) {
          // A default of [640, 360] gives 0..1280 and 0..720; [-0.5, 0.5] gives -0.5..1 and 0..1.
          out.min[c] = std::min(0.f, d[c]);
          out.max[c] = std::max(1.f, 2.f * std::fabs(d[c]));
        }
      }
      for (int c = 0; c < 2; ++c) {
        if (out.min[c] > out.max[c]) std::swap(out.min[c], out.max[c]);
        if (out.min[c] == out.max[c]) out.max[c] = out.min[c] + 1.f;
        // Without a DEFAULT the point starts in the middle of its range, at 0.5 for 0..1.
        out.defaultValue[c] = def != nullptr ? std::clamp(d[c], out.min[c], out.max[c]) : 0.5f * (out.min[c] + out.max[c]);
      }
      break;
    }
    case IsfInputType::Color: {
      float d[4] = {0.f, 0.f, 0.f, 1.f};
      if (def != nullptr) {
        // Three numbers are enough: [1, 0, 0] keeps the alpha of 1 set above. Entries after the
        // fourth are ignored, and so are MIN and MAX, since the range is fixed at 0..1.
        if (!def->is_array() || def->size() < 3) Fail(key + ".DEFAULT", "must be an array of 4 numbers");
        for (size_t c = 0; c < def->size() && c < 4; ++c) d[c] = Number((*def)[c], key + ".DEFAULT[" + std::to_string(c) + "]");
      }
      for (int c = 0; c < 4; ++c) {
        out.min[c] = 0.f;
        out.max[c] = 1.f;
        out.defaultValue[c] = std::clamp(d[c], 0.f, 1.f);
      }
      break;
    }
    case IsfInputType::Image:
      break;
    case IsfInputType::Audio:
    case IsfInputType::AudioFFT:
      if (mx != nullptr) {
        const int n = Whole(*mx, key + ".MAX");
        // Sizes outside the limits are pulled in rather than refused: 0 becomes 1 and 8192 becomes
        // 4096. Without MAX the field keeps its initial value.
        out.audioSamples = std::clamp(n, 1, 4096);
      }
      break;
  }
}

// Leaves text as it is when the key is absent, so an empty string tells the caller that no size
// was given. A JSON number is turned into text, 512 into "512.000000", and then takes the same way
// through the expression parser as a string.
void ReadPassSize(const json& p, const char* which, const std::string& key, std::string& text) {
  const json* v = Find(p, which);
  if (v == nullptr) return;
  if (v->is_number()) {
    text = std::to_string(v->get<double>());
  } else if (v->is_string()) {
    text = v->get<std::string>();
  } else {
    Fail(key, "must be a number or an expression string");
  }
}

// "1.2" or "1.2.0", whole numbers up to 65535, as a plugin version.
bool PlainVersion(const std::string& text, int& major, int& minor) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t at = 0;
  for (;;) {
    const size_t end = std::min(text.find('.', at), text.size());
    // Refuses a fourth part, an empty part as in "1..2" or "1.2.", and a part of more than five
    // digits; the length limit also keeps value from overflowing before the 65535 check.
    if (count == 3 || end == at || end - at > 5) return false;
    long value = 0;
    for (size_t i = at; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    if (value > 65535) return false;
    parts[count++] = static_cast<int>(value);
    if (end == text.size()) break;
    at = end + 1;
  }
  // A lone "2" is not enough. The third part is checked but not handed back, and major and minor
  // are written only on success.
  if (count < 2) return false;
  major = parts[0];
  minor = parts[1];
  return true;
}

// Throws at the first problem, leaving m partly filled. code is the shader text after the header;
// it is scanned for called functions before any name is read, because the name checks depend on
// that set.
void ReadManifest(const json& root, IsfManifest& m, const std::string& code) {
  if (!root.is_object()) Fail("", "the header must be a JSON object");
  m.version = 1;
  if (const json* v = Find(root, "ISFVSN")) {
    double d = 1.0;
    // 2 and "2.0" are read as numbers. A string such as "2.0.1" is not one, so the next test goes
    // by its first character; strings that fail both count as version 1.
    if (AsNumber(*v, d)) m.version = d >= 2.0 ? 2 : 1;
    else if (v->is_string()) m.version = v->get<std::string>().rfind("2", 0) == 0 ? 2 : 1;
  }
  if (const json* v = Find(root, "VSN"); v != nullptr && v->is_string()) {
    const std::string text = v->get<std::string>();
    int major = 0, minor = 0;
    // A VSN that is not a plain version is dropped without an error.
    if (PlainVersion(text, major, minor)) m.vsn = text;
  }
  if (const json* d = Find(root, "DESCRIPTION"); d != nullptr && d->is_string()) m.description = d->get<std::string>();
  if (const json* c = Find(root, "CREDIT"); c != nullptr && c->is_string()) m.credit = c->get<std::string>();
  if (const json* cats = Find(root, "CATEGORIES"); cats != nullptr && cats->is_array()) {
    for (const json& c : *cats)
      if (c.is_string()) m.categories.push_back(c.get<std::string>());
  }
  Names names;
  names.called = CalledNames(code);
  if (const json* inputs = Find(root, "INPUTS")) {
    if (!inputs->is_array()) Fail("INPUTS", "must be an array");
    if (inputs->size() > static_cast<size_t>(kIsfMaxInputs))
      Fail("INPUTS", "declares " + std::to_string(inputs->size()) + " inputs; at most " + std::to_string(kIsfMaxInputs));
    for (size_t i = 0; i < inputs->size(); ++i) {
      const std::string key = "INPUTS[" + std::to_string(i) + "]";
      IsfInput in;
      ReadInput((*inputs)[i], key, in, names);
      if (const std::string* other = names.Claim(in.name, key)) {
        // An owner that starts with INPUTS and has no space is another input of the same name; one
        // with a space is a uniform that an earlier image brought along.
        if (other->compare(0, 6, "INPUTS") == 0 && other->find(' ') == std::string::npos)
          Fail(key + ".NAME", Quoted(in.name) + " is declared twice");
        Fail(key + ".NAME", Quoted(in.name) + " is also the name of " + *other);
      }
      // Audio inputs claim the same derived uniform names as images do.
      if (in.type == IsfInputType::Image || in.type == IsfInputType::Audio || in.type == IsfInputType::AudioFFT)
        names.ClaimImage(in.name, key, key + ".NAME");
      m.inputs.push_back(std::move(in));
    }
  }
  auto hasImage = [&](const char* name) {
    return std::any_of(m.inputs.begin(), m.inputs.end(),
                       [&](const IsfInput& in) { return in.type == IsfInputType::Image && in.name == name; });
  };
  const bool hasProgress = std::any_of(m.inputs.begin(), m.inputs.end(), [](const IsfInput& in) {
    return in.type == IsfInputType::Float && in.name == "progress";
  });
  // Transition is tested first, so a file that has its three inputs and an inputImage as well is
  // still a transition. The names count only with the right type: image for the pictures, float
  // for progress.
  if (hasImage("startImage") && hasImage("endImage") && hasProgress) m.kind = IsfKind::Transition;
  else if (hasImage("inputImage")) m.kind = IsfKind::Filter;
  else m.kind = IsfKind::Generator;

  // This order is the contract for the values given to Evaluate: width at 0, height at 1, input i
  // at i + 2. Images are listed too, so that the offset of 2 holds for every input.
  m.expressionVariables = {"WIDTH", "HEIGHT"};
  for (const IsfInput& in : m.inputs) m.expressionVariables.push_back(in.name);

  // Version 1's persistent buffers: names (or name -> settings).
  std::map<std::string, json> persistentBuffers;
  if (const json* pb = Find(root, "PERSISTENT_BUFFERS")) {
    // The accepted forms are reduced to one map from target name to settings, with an empty object
    // where there are none. Entries that match no pass's TARGET have no effect.
    if (pb->is_array()) {
      for (const json& n : *pb)
        if (n.is_string()) persistentBuffers[n.get<std::string>()] = json::object();
    } else if (pb->is_object()) {
      for (auto it = pb->begin(); it != pb->end(); ++it) persistentBuffers[it.key()] = it.value();
    } else if (pb->is_string()) {
      persistentBuffers[pb->get<std::string>()] = json::object();
    } else {
      Fail("PERSISTENT_BUFFERS", "must be an array of target names or an object");
    }
  }

  if (const json* passes = Find(root, "PASSES")) {
    if (!passes->is_array()) Fail("PASSES", "must be an array");
    if (passes->size() > static_cast<size_t>(kIsfMaxPasses))
      Fail("PASSES", "has " + std::to_string(passes->size()) + " passes; at most " + std::to_string(kIsfMaxPasses));
    int targets = 0;
    for (size_t i = 0; i < passes->size(); ++i) {
      const std::string key = "PASSES[" + std::to_string(i) + "]";
      const json& p = (*passes)[i];
      if (!p.is_object()) Fail(key, "must be an object");
      IsfPass pass;
      if (const json* t = Find(p, "TARGET")) {
        if (!t->is_string()) Fail(key + ".TARGET", "must be a string");
        pass.target = t->get<std::string>();
        // An empty TARGET is treated like a missing one: no name is claimed and the pass does not
        // count towards the limit.
        if (!pass.target.empty()) {
          if (const std::string problem = IsfNameProblem(pass.target, names.called); !problem.empty())
            Fail(key + ".TARGET", problem);
          if (++targets > kIsfMaxTargets)
            Fail(key + ".TARGET", "more than " + std::to_string(kIsfMaxTargets) + " passes have a TARGET");
          // The owner text tells three cases apart: a space means an image's derived uniform, a
          // leading PASSES an earlier target, and what remains is an input. Two passes therefore
          // cannot share a target.
          if (const std::string* other = names.Claim(pass.target, key + ".TARGET"))
            Fail(key + ".TARGET", Quoted(pass.target) + (other->find(' ') != std::string::npos ? " is also the name of " + *other
                                                         : other->compare(0, 6, "PASSES") == 0 ? " is the target of an earlier pass"
                                                                                               : " is also an input's name"));
          names.ClaimImage(pass.target, key + ".TARGET", key + ".TARGET");
        }
      }
      // When both spellings are present, the lower-case one is read last and wins.
      for (const char* k : {"PERSISTENT", "persistent"})
        if (const json* v = Find(p, k)) pass.persistent = Truth(*v, key + "." + k);
      if (const json* v = Find(p, "FLOAT")) pass.isFloat = Truth(*v, key + ".FLOAT");
      ReadPassSize(p, "WIDTH", key + ".WIDTH", pass.width);
      ReadPassSize(p, "HEIGHT", key + ".HEIGHT", pass.height);
      auto buffer = persistentBuffers.find(pass.target);
      if (!pass.target.empty() && buffer != persistentBuffers.end()) {
        // A listing in PERSISTENT_BUFFERS overrides a PERSISTENT of false in the pass itself.
        pass.persistent = true;
        const json& settings = buffer->second;
        if (settings.is_object()) {
          const std::string bkey = "PERSISTENT_BUFFERS." + pass.target;
          // The buffer's FLOAT can switch the format on but not off, and its sizes count only
          // where the pass gave none.
          if (const json* v = Find(settings, "FLOAT")) pass.isFloat = pass.isFloat || Truth(*v, bkey + ".FLOAT");
          if (pass.width.empty()) ReadPassSize(settings, "WIDTH", bkey + ".WIDTH", pass.width);
          if (pass.height.empty()) ReadPassSize(settings, "HEIGHT", bkey + ".HEIGHT", pass.height);
        }
      }
      std::string error;
      // An empty size is left unparsed, because an empty text would be an error to the parser;
      // IsParsed() on the expression then tells whether a size was given.
      if (!pass.width.empty() && !pass.widthExpr.Parse(pass.width, m.expressionVariables, &error))
        Fail(key + ".WIDTH", "does not parse: " + error);
      if (!pass.height.empty() && !pass.heightExpr.Parse(pass.height, m.expressionVariables, &error))
        Fail(key + ".HEIGHT", "does not parse: " + error);
      m.passes.push_back(std::move(pass));
    }
  }
  // Code that walks the passes can rely on at least one, even for a header without PASSES.
  if (m.passes.empty()) m.passes.emplace_back();

  if (const json* imported = Find(root, "IMPORTED")) {
    // key says where the entry sits in the header and can differ from the image's name when the
    // entry has its own NAME. The line is stored as 0 here and filled in by ParseIsfHeader.
    auto add = [&](const std::string& name, const json& entry, const std::string& key) {
      const json* path = entry.is_object() ? Find(entry, "PATH") : nullptr;
      if (path == nullptr || !path->is_string()) Fail(key + ".PATH", "is required (a file name)");
      if (const std::string problem = IsfNameProblem(name, names.called); !problem.empty()) Fail(key, problem);
      const std::string file = path->get<std::string>();
      if (const std::string problem = IsfPathProblem(file); !problem.empty()) Fail(key + ".PATH", problem);
      if (m.imported.size() >= static_cast<size_t>(kIsfMaxImported))
        Fail(key, "more than " + std::to_string(kIsfMaxImported) + " images are imported");
      if (const std::string* other = names.Claim(name, key)) Fail(key, Quoted(name) + " is also the name of " + *other);
      names.ClaimImage(name, key, key);
      m.imported.push_back({name, file, key, 0});
    };
    if (imported->is_object()) {
      for (auto it = imported->begin(); it != imported->end(); ++it) {
        // Version 1 lists objects with their own NAME.
        const json* n = it.value().is_object() ? Find(it.value(), "NAME") : nullptr;
        add(n != nullptr && n->is_string() ? n->get<std::string>() : it.key(), it.value(), "IMPORTED." + it.key());
      }
    } else if (imported->is_array()) {
      for (size_t i = 0; i < imported->size(); ++i) {
        const json& e = (*imported)[i];
        const json* n = e.is_object() ? Find(e, "NAME") : nullptr;
        const std::string key = "IMPORTED[" + std::to_string(i) + "]";
        if (n == nullptr || !n->is_string()) Fail(key + ".NAME", "is required");
        add(n->get<std::string>(), e, key);
      }
    } else {
      Fail("IMPORTED", "must be an object");
    }
  }
}

}  // namespace

// Returns an empty string when the path is acceptable and a message otherwise. It judges the text
// alone and does not touch the disk.
std::string IsfPathProblem(const std::string& path) {
  if (path.empty()) return "must name a file";
  if (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'))
    return Quoted(path) + " is absolute; images sit in the effect's folder";
  size_t at = 0;
  for (;;) {
    const size_t end = std::min(path.find_first_of("/\\", at), path.size());
    // Whole components are compared, so "a..b.png" passes, while "img/../a.png" is refused even
    // though it would lead back into the folder.
    if (path.compare(at, end - at, "..") == 0) return Quoted(path) + " leaves the effect's folder (\"..\")";
    if (end == path.size()) break;
    at = end + 1;
  }
  return std::string();
}

// Collects the identifiers that are followed by '(', with or without white space between. It is a
// plain text scan, so function definitions, if (...) and matches inside comments are collected
// too. In IsfNameProblem the extra entries matter only for names that are also GLSL functions.
std::unordered_set<std::string> CalledNames(const std::string& code) {
  std::unordered_set<std::string> called;
  for (size_t i = 0; i < code.size();) {
    if (!IsIdentifierChar(code[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    i = IdentifierEnd(code, i);
    size_t j = i;
    while (j < code.size() && std::isspace(static_cast<unsigned char>(code[j]))) ++j;
    // The start test drops runs that begin with a digit.
    if (j < code.size() && code[j] == '(' && IsIdentifierStart(code[start]))
      called.insert(code.substr(start, i - start));
  }
  return called;
}

// Returns an empty string when a uniform may carry the name, and the reason otherwise. called is
// the set that CalledNames makes from the shader's code.
std::string IsfNameProblem(const std::string& name, const std::unordered_set<std::string>& called) {
  const std::string q = Quoted(name);
  if (!IsIdentifier(name)) return q + " is not a GLSL name";
  if (IsfBuiltInNames().count(name) != 0) return q + " is an ISF built-in name";
  for (const char* prefix : {"isf_", "vv_", "gl_"})
    if (name.compare(0, std::char_traits<char>::length(prefix), prefix) == 0)
      return q + " starts with " + prefix + ", which the shader programs keep for their own names";
  if (name.find("__") != std::string::npos) return q + " holds \"__\", which GLSL keeps for itself";
  // The built-ins the ISF programs call themselves (the prelude's macros
  // and the epilogue), whatever the file's code does.
  static const std::unordered_set<std::string> kProgramCalls = {
      "main", "texture", "textureSize", "textureProj", "textureLod", "isnan", "isinf", "any", "clamp"};
  if (GlslNames().count(name) != 0) {
    // The name of a GLSL function may be reused as long as nothing calls that function: the
    // uniform would hide it and the call would no longer compile. Keywords, and the functions in
    // kProgramCalls, are refused whatever the shader does.
    if (GlslFunctionNames().count(name) == 0 || kProgramCalls.count(name) != 0)
      return q + " is a GLSL keyword or built-in name";
    if (called.count(name) != 0) return q + " is a GLSL built-in function the shader calls";
  }
  const auto& framework = FrameworkInputNames();
  if (std::find(framework.begin(), framework.end(), name) != framework.end())
    return q + " is a framework parameter the plugin shows itself";
  return std::string();
}

// On failure out holds whatever had been read so far, so use it only after true. Positions are
// worked out in jsonText, which is as long as the piece of the file it was cut from; adding
// jsonStart turns them into positions in the file.
bool ParseIsfHeader(const std::string& text, const std::string& file, IsfManifest& out, std::string* error) {
  out = IsfManifest();
  auto report = [&](int line, const std::string& key, const std::string& message) {
    if (error != nullptr) *error = HeaderError(file, line, key, message);
    return false;
  };
  const HeaderSpan span = FindHeaderComment(text, HeaderOpening::AnyComment);
  if (!span.Found()) return report(1, "", "no ISF header: the file must open with a /*{ ... }*/ comment");
  const size_t jsonStart = span.open + 2;
  const std::string jsonText = WithoutTrailingCommas(text.substr(jsonStart, span.close - jsonStart));
  out.headerLines = LineAt(text, span.close) - LineAt(text, span.open) + 1;
  // The parser and every walk of the tree recurse: refuse deep nesting
  // before any of them runs.
  if (const size_t deep = JsonNestedBeyond(jsonText, kMaxHeaderDepth); deep != std::string::npos)
    return report(LineAt(text, jsonStart + deep), "",
                  "nested more than " + std::to_string(kMaxHeaderDepth) + " levels deep");
  json root;
  try {
    // The arguments ask for no callback, for exceptions on errors, and for comments inside the
    // JSON to be ignored.
    root = json::parse(jsonText, nullptr, true, true);
  } catch (const json::parse_error& e) {
    // e.byte counts from 1, and the test keeps a 0 from wrapping around to a huge offset.
    return report(LineAt(text, jsonStart + (e.byte > 0 ? e.byte - 1 : 0)), "", "invalid JSON: " + JsonSyntaxMessage(e.what()));
  } catch (const json::exception& e) {
    return report(LineAt(text, jsonStart), "", std::string("invalid JSON: ") + e.what());
  }
  try {
    // The + 2 steps over the closing mark of the comment, so the names in the header itself are
    // not scanned as code.
    ReadManifest(root, out, text.substr(span.close + 2));
  } catch (const Problem& p) {
    return report(LineAt(text, jsonStart + JsonKeyOffsets(jsonText).At(p.key)), p.key, p.message);
  } catch (const json::exception& e) {
    return report(LineAt(text, jsonStart), "", e.what());
  }
  // Each pass's line, for errors found later (compile, allocation).
  const JsonKeyOffsets offsets(jsonText);
  const LineIndex lines(text);
  for (size_t i = 0; i < out.passes.size(); ++i)
    out.passes[i].line = lines.At(jsonStart + offsets.At("PASSES[" + std::to_string(i) + "]"));
  for (IsfImported& im : out.imported) im.line = lines.At(jsonStart + offsets.At(im.key));
  return true;
}

// Must look for the header with the same HeaderOpening as ParseIsfHeader, or the two would
// disagree about where the code begins.
std::string StripIsfHeader(const std::string& text) {
  return BlankHeaderComment(text, FindHeaderComment(text, HeaderOpening::AnyComment));
}

// Returns true at the first use of the name that may involve the fourth component. For tint, uses
// of tint.rgb alone give false, while tint.a or a bare tint passed to a function gives true.
// Unclear cases count as reading alpha, for instance when a line break follows the dot; a name
// that is never used gives false.
bool IsfReadsAlpha(const std::string& code, const std::string& name) {
  for (size_t at = FindWord(code, name); at != std::string::npos; at = FindWord(code, name, at + 1)) {
    size_t dot = at + name.size();
    while (dot < code.size() && (code[dot] == ' ' || code[dot] == '\t')) ++dot;
    if (dot >= code.size() || code[dot] != '.') return true;
    size_t swizzle = dot + 1, letters = 0;
    while (swizzle < code.size() && (code[swizzle] == ' ' || code[swizzle] == '\t')) ++swizzle;
    // The list holds the letters for the first three components in GLSL's three naming sets; a, w
    // and q select the fourth and so end the search.
    for (; swizzle < code.size() && IsIdentifierChar(code[swizzle]); ++swizzle, ++letters)
      if (std::string("rgbxyzstp").find(code[swizzle]) == std::string::npos) return true;
    if (letters == 0) return true;
  }
  return false;
}

// Yields parameters in the order of the inputs: one for a float, bool, event or long, two for a
// point, three or four for a color, and none for images and audio. input and component lead from a
// parameter back to the value it controls.
std::vector<IsfParam> IsfParameters(const IsfManifest& isf, const std::string& code) {
  std::vector<IsfParam> out;
  // Sets, not lists: a header of many inputs stays linear.
  std::unordered_set<std::string> names, labels;
  // Hosts and our tools find a parameter by its label with '_' for ' ' and
  // in any case: labels must differ in that form too.
  auto folded = [](std::string s) {
    // "Blur_Size" and "blur size" both fold to "blur size" and so count as the same label.
    for (char& c : s) c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (const std::string& n : FrameworkInputNames()) {
    std::string label = n;
    std::replace(label.begin(), label.end(), '_', ' ');
    names.insert(n);
    labels.insert(folded(label));
  }
  // The input names go in before the loop, so that a component's name is also checked against
  // inputs declared after it.
  for (const IsfInput& in : isf.inputs) names.insert(in.name);
  auto taken = [](const std::unordered_set<std::string>& set, const std::string& s) { return set.count(s) != 0; };
  for (size_t i = 0; i < isf.inputs.size(); ++i) {
    const IsfInput& in = isf.inputs[i];
    // A transition's progress is what a VJ looks for among a mixer's
    // controls: unlabelled, it shows as "Progress".
    const std::string shown =
        isf.kind == IsfKind::Transition && in.name == "progress" && in.label == in.name ? "Progress" : in.label;
    std::vector<std::string> suffixes;
    switch (in.type) {
      case IsfInputType::Float:
      case IsfInputType::Bool:
      case IsfInputType::Event:
      case IsfInputType::Long: suffixes = {""}; break;
      case IsfInputType::Point2D: suffixes = {"X", "Y"}; break;
      case IsfInputType::Color:
        suffixes = {"R", "G", "B"};
        if (IsfReadsAlpha(code, in.name)) suffixes.push_back("A");
        break;
      default: break;
    }
    for (size_t c = 0; c < suffixes.size(); ++c) {
      IsfParam p;
      p.input = i;
      p.component = static_cast<int>(c);
      const std::string& x = suffixes[c];
      // A component's name must not meet a declared input's ("p" and "p_X").
      if (x.empty()) {
        p.name = in.name;
      } else {
        p.name = in.name + "_" + x;
        // With a point p and another input p_X, the first component finds p_X taken and becomes
        // p_X2.
        for (int k = 2; taken(names, p.name); ++k) p.name = in.name + "_" + x + std::to_string(k);
        names.insert(p.name);
      }
      // Labels: shortened by words, the component letter kept, then a
      // number when another parameter shows the same text.
      const std::string tail = x.empty() ? "" : " " + x;
      // The suffix is taken off the byte budget before shortening, so a long label loses words but
      // keeps its component letter.
      p.label = ShortenWords(shown, kIsfNameBytes - tail.size()) + tail;
      // Two points labelled Pos give "Pos X", "Pos Y", "Pos 2 X" and "Pos 2 Y". A label that comes
      // out empty enters the loop as well and gets a number.
      for (int k = 2; taken(labels, folded(p.label)) || p.label.empty(); ++k) {
        const std::string number = " " + std::to_string(k);
        p.label = ShortenWords(shown, kIsfNameBytes - tail.size() - number.size()) + number + tail;
      }
      labels.insert(folded(p.label));
      out.push_back(std::move(p));
    }
  }
  return out;
}

// The header has to go first, because the name in its NAME entry would look to IsfReadsAlpha like
// a use of the whole color. The line break keeps the last word of one source from joining the
// first word of the other.
std::vector<IsfParam> IsfFileParameters(const IsfManifest& isf, const std::string& fragment, const std::string& vertex) {
  return IsfParameters(isf, StripIsfHeader(fragment) + "\n" + vertex);
}

// Works in three stages: checks on the sidecar, the native header parser, then ISF's own defaults
// and the shader file's details for what is still open. An empty sidecarText means that there is
// no sidecar.
bool IsfPluginManifest(const std::string& folderName, const std::string& sidecarText, const std::string& sidecarFile,
                       const IsfManifest& isf, const std::string& fsFile, EffectManifest& out, std::string* error) {
  // Stays an empty object when there is no sidecar or no QORFX in it, so the contains() tests
  // below need no special case.
  json qorfx = json::object();
  std::string file = sidecarFile;
  if (!sidecarText.empty()) {
    if (const size_t deep = JsonNestedBeyond(sidecarText, kMaxHeaderDepth); deep != std::string::npos) {
      if (error != nullptr)
        *error = HeaderError(sidecarFile, LineAt(sidecarText, deep), "",
                             "nested more than " + std::to_string(kMaxHeaderDepth) + " levels deep");
      return false;
    }
    json root;
    try {
      root = json::parse(sidecarText, nullptr, true, true);
    } catch (const json::exception&) {
      root = nullptr;  // the parse below reports it with its line
    }
    if (root.is_object()) {
      for (auto it = root.begin(); it != root.end(); ++it) {
        // Other top-level keys, such as INPUTS or PASSES, are refused rather than ignored, since
        // ISF settings are read from the shader file and would have no effect here.
        if (it.key() != "QORFX" && it.key() != "DESCRIPTION" && it.key() != "CREDIT" && it.key() != "VSN") {
          if (error != nullptr)
            *error = HeaderError(sidecarFile, 1, it.key(),
                                 "a sidecar holds only \"QORFX\", \"VSN\", \"DESCRIPTION\" and \"CREDIT\"");
          return false;
        }
      }
      if (const json* q = Find(root, "QORFX"); q != nullptr && q->is_object()) qorfx = *q;
    }
  }
  for (const char* service : {"HISTORY", "PRE", "STATE"}) {
    if (qorfx.contains(service)) {
      if (error != nullptr)
        *error = HeaderError(sidecarFile, 1, std::string("QORFX.") + service,
                             "not available to ISF effects (ISF passes keep their own memory)");
      return false;
    }
  }
  // The text the native header parser reads: the sidecar itself (wrapped
  // in a comment, so that its lines stay its own) or a header made from the
  // folder's name.
  std::string header;
  if (!sidecarText.empty()) {
    // No line break is added after the opening mark; with one, the line numbers in the parser's
    // errors would be one too high.
    header = "/*" + sidecarText + "*/";
  } else {
    json made = {{"QORFX", {{"NAME", DerivedIsfName(folderName)}, {"ID", DerivedIsfId(folderName)}}}};
    header = "/*" + made.dump() + "*/";
    // Errors in a made header are reported against the shader file, as there is no sidecar to
    // name.
    file = fsFile;
  }
  if (!ParseEffectHeader(header, file, out, error)) return false;
  // These lines have to follow ParseEffectHeader, which fills out. They test the sidecar's keys
  // instead of the values in out, because a value there does not show whether it was written or is
  // a default.
  if (!qorfx.contains("SUBJECT")) out.subjectDefault = 2;
  if (!qorfx.contains("MOTION")) out.motion = 0;
  if (!qorfx.contains("INERTIA")) out.inertia = 1;
  if (!qorfx.contains("STUDIO_3D")) out.studio3D = false;
  // The version, description and credit: the sidecar's, else the file's.
  if (out.version.empty() && !isf.vsn.empty() && PlainVersion(isf.vsn, out.versionMajor, out.versionMinor))
    out.version = isf.vsn;
  // A description or credit that is empty after parsing is treated as not given and taken from the
  // shader file.
  if (out.description.empty()) out.description = isf.description;
  if (out.credit.empty()) out.credit = isf.credit;
  return true;
}

}  // namespace qor
