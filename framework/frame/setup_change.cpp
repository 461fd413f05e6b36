/*
 * Compares the effect text a plugin was built from with an edited one and reports whether the edit
 * changes the setup and so needs a rebuild. The headers are cut out of both texts and the new one
 * is validated; then the parameter list, the settings block and finally the inertia choice are
 * compared. The first difference found supplies the message, and later comparisons run only while
 * there is none. Without the JSON library the headers are compared as plain text.
 */
#include "framework/frame/setup_change.h"

#include <algorithm>

#include "framework/composition/composition.h"
#include "framework/header/effect_header.h"

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define QOR_HAVE_JSON 1
#else
#define QOR_HAVE_JSON 0
#endif

namespace qor {

namespace {

// The header comment's content (between "/*" and "*/"), in every layout
// the header reader accepts; empty when the text has none.
std::string HeaderJson(const std::string& text) {
  size_t open = 0, close = 0;
  if (!FindEffectHeader(text, &open, &close)) return std::string();
  // Both offsets point at two-character comment marks: open 0 and close 10 give the 8 characters
  // from index 2.
  return text.substr(open + 2, close - open - 2);
}

#if QOR_HAVE_JSON

using nlohmann::json;

// Falls back to a shared null, so lookups can be nested without checks; an absent key and an
// explicit null look alike. The reference may point into the object passed in, which must outlive
// it.
const json& Member(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string InputName(const json& input) {
  const json& name = Member(input, "NAME");
  return name.is_string() ? " (\"" + name.get<std::string>() + "\")" : std::string();
}

std::string CompareInputs(const json& before, const json& after) {
  if (before == after) return std::string();
  const std::size_t n = before.is_array() ? before.size() : 0;
  const std::size_t m = after.is_array() ? after.size() : 0;
  // Equal counts are established before the loop, so one index is valid on both sides.
  if (n != m) {
    return "the header's \"INPUTS\" now lists " + std::to_string(m) + " parameters instead of " + std::to_string(n);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (before[i] != after[i]) {
      return "the header's \"INPUTS\" entry " + std::to_string(i + 1) + InputName(after[i]) + " changed";
    }
  }
  // Reached when no entry differs but the values do, such as a missing list against an empty one.
  return "the header's \"INPUTS\" changed";
}

std::string CompareSettings(const json& before, const json& after) {
  if (before == after) return std::string();
  if (!before.is_object() || !after.is_object()) return "the header's \"QORFX\" block changed";
  // The first key, in name order, whose value differs or that one side lacks.
  std::string key;
  // Both sides are walked because a removed key exists only in the first and an added one only in
  // the second. If B changed and A was added, the first walk picks B and the second replaces it
  // with A.
  for (const auto* side : {&before, &after}) {
    for (auto it = side->begin(); it != side->end(); ++it) {
      if (Member(before, it.key().c_str()) != Member(after, it.key().c_str()) && (key.empty() || it.key() < key)) {
        key = it.key();
      }
    }
  }
  return "the header's \"QORFX." + key + "\" changed";
}

#endif

}  // namespace

SetupChange DescribeSetupChange(const std::string& builtText, const std::string& newText, bool genericInertia,
                                const std::string& sourceName) {
  SetupChange change;
  const std::string builtHeader = HeaderJson(builtText);
  const std::string newHeader = HeaderJson(newText);
  // The new header passes the same check as at build and load time, with
  // the same messages: the plugin would refuse what it refuses.
  if (!builtHeader.empty() || !newHeader.empty()) {
    EffectManifest manifest;
    std::string error;
    if (!ParseEffectHeader(newText, sourceName, manifest, &error)) {
      change.kind = SetupChange::kBadHeader;
      change.what = error;
      return change;
    }
  }
  bool inertiaInHeader = false;
#if QOR_HAVE_JSON
  // Parsing with exceptions off turns malformed text into a discarded value, which Member treats
  // as having no keys. Empty text becomes an empty object because it is not valid JSON itself.
  const json before = json::parse(builtHeader.empty() ? "{}" : builtHeader, nullptr, false);
  const json after = json::parse(newHeader.empty() ? "{}" : newHeader, nullptr, false);
  change.what = CompareInputs(Member(before, "INPUTS"), Member(after, "INPUTS"));
  if (change.what.empty()) change.what = CompareSettings(Member(before, "QORFX"), Member(after, "QORFX"));
  inertiaInHeader = !Member(Member(after, "QORFX"), "INERTIA").is_null();
#else
  // Without a JSON reader (release builds have no live editing) any edit
  // of the header counts.
  if (builtHeader != newHeader) change.what = "the header changed";
  inertiaInHeader = newHeader.find("\"INERTIA\"") != std::string::npos;
#endif
  // An INERTIA setting in the new header takes the choice away from the code, so the code is
  // consulted only without one. genericInertia is the state the new text's result is compared
  // with.
  if (change.what.empty() && !inertiaInHeader && WantsGenericInertia(newText) != genericInertia) {
    change.what = genericInertia ? "the code now reads the body's motion (bodyVel or inertia), which turns the "
                                   "framework's own inertia displacement off"
                                 : "the code no longer reads the body's motion (bodyVel or inertia), which turns "
                                   "the framework's own inertia displacement on";
  }
  if (!change.what.empty()) change.kind = SetupChange::kNeedsRebuild;
  return change;
}

}  // namespace qor
