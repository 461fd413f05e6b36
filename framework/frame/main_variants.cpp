// Main-program variants: the FX_OFF_ switches of an effect text and the
// defines of a variant's key (see main_variants.h).
#include "framework/frame/main_variants.h"

#include <algorithm>

#include "framework/text/identifier.h"

namespace qor {

// Turns an effect text's own switch tests into a list of names, and a variant's key into define
// lines. A name's place in the list fixes its key bit, so VariantDefines needs the list in the
// order the key was built with.
std::vector<std::string> EffectOffSwitches(const std::string& effectText) {
  static const std::string kPrefix = "FX_OFF_";
  std::vector<std::string> names;
  std::size_t p = effectText.find(kPrefix);
  while (p != std::string::npos && names.size() < static_cast<std::size_t>(kMaxEffectSwitches)) {
    const std::size_t end = IdentifierEnd(effectText, p + kPrefix.size());
    // A prefix inside a longer identifier, as in MY_FX_OFF_Code, is no switch.
    const bool standalone = p == 0 || !IsIdentifierChar(effectText[p - 1]);
    std::string name = effectText.substr(p + kPrefix.size(), end - p - kPrefix.size());
    if (standalone && !name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
    p = effectText.find(kPrefix, end);
  }
  return names;
}

std::string VariantDefines(uint32_t key, const std::vector<std::string>& effectSwitches) {
  std::string text;
  if (key & kVariantNoStudio) text += "#define FX_NO_STUDIO\n";
  if (key & kVariantNoReveal) text += "#define FX_NO_REVEAL\n";
  if (key & kVariantNoInertia) text += "#define FX_NO_INERTIA\n";
  if (key & kVariantInertiaDisc) text += "#define FX_INERTIA_DISC\n";
  if (key & kVariantInertiaField) text += "#define FX_INERTIA_FIELD\n";
  // The same cap as in the scan keeps the shift within bits 5 to 12.
  for (std::size_t i = 0; i < effectSwitches.size() && i < static_cast<std::size_t>(kMaxEffectSwitches); ++i) {
    // The third name has i = 2 and so bit 7: key 128 yields its line alone.
    if (key & (1u << (kVariantEffectShift + static_cast<int>(i)))) text += "#define FX_OFF_" + effectSwitches[i] + "\n";
  }
  return text;
}

}  // namespace qor
