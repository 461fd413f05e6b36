#include "framework/composition.h"

#include "Shaders.h"

namespace qor {

namespace {

// The common shader library: the general part followed by the studio 3D part.
std::string CommonLibrary() {
  return std::string(glsl::kCommonLibrary) + glsl::kStudio3D + glsl::kInputCoord;
}

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Replaces the first occurrence of `from` by `to`; leaves the text as it is
// when there is none.
void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t p = text.find(from);
  if (p != std::string::npos) text.replace(p, from.size(), to);
}

// Replaces every occurrence, left to right, continuing after each insertion.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  std::size_t p = text.find(from);
  while (p != std::string::npos) {
    text.replace(p, from.size(), to);
    p = text.find(from, p + to.size());
  }
}

char Flag(bool on) { return on ? '1' : '0'; }

}  // namespace

bool WantsGenericInertia(const std::string& effectText) {
  return effectText.find("bodyVel") == std::string::npos &&
         effectText.find("inertia") == std::string::npos;
}

void ReplaceCall(std::string& text, const std::string& name, const std::string& newName) {
  if (name.empty()) return;
  std::size_t p = text.find(name);
  while (p != std::string::npos) {
    bool qualifies = p == 0 || !(IsIdentifierChar(text[p - 1]) || text[p - 1] == '.');
    if (qualifies) {
      std::size_t q = p + name.size();
      while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
      qualifies = q < text.size() && text[q] == '(';
    }
    if (qualifies) {
      text.replace(p, name.size(), newName);
      p = text.find(name, p + newName.size());
    } else {
      p = text.find(name, p + 1);
    }
  }
}

std::string RewriteSafeMath(const std::string& text) {
  static const char* const kRules[][2] = {
      {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"},
      {"pow", "fxPow"},               {"atan", "fxAtan"},           {"log2", "fxLog2"},
      {"log", "fxLog"},
  };
  std::string out = text;
  for (const auto& rule : kRules) ReplaceCall(out, rule[0], rule[1]);
  return out;
}

std::string ComposeMainText(const std::string& effectText, const CompositionSwitches& switches) {
  // The effect's main becomes a function the wrapper calls; its coordinate
  // becomes the wrapper's displaced fxUV (no word-boundary test on purpose).
  std::string effect = effectText;
  ReplaceFirst(effect, "void main()", "void fxMainQor()");
  ReplaceAll(effect, "i_uv", "fxUV");

  std::string header;
  header += "#define FX_GENERIC_INERTIA ";
  header += Flag(switches.genericInertia);
  header += "\n#define FX_MAKE_3D ";
  header += Flag(switches.make3D);
  header += "\n#define FX_MOTION_REVEAL ";
  header += Flag(switches.motionReveal);
  header += "\n#define FX_BRAND ";
  header += Flag(switches.brand);
  header += glsl::kMainHeader;

  return header + glsl::kSafeMath + RewriteSafeMath(CommonLibrary() + effect + glsl::kMainWrapper);
}

namespace {

// The pre and state programs keep the effect's i_uv and only rename its main
// out of the way of their own.
std::string ComposePassText(const std::string& effectText, const char* header,
                            const char* wrapper) {
  std::string effect = effectText;
  ReplaceFirst(effect, "void main()", "void fxUnusedMainQor()");
  return header + std::string(glsl::kSafeMath) + RewriteSafeMath(CommonLibrary() + effect + wrapper);
}

}  // namespace

std::string ComposePreText(const std::string& effectText) {
  return ComposePassText(effectText, glsl::kPreHeader, glsl::kPreWrapper);
}

std::string ComposeStateText(const std::string& effectText) {
  return ComposePassText(effectText, glsl::kStateHeader, glsl::kStateWrapper);
}

}  // namespace qor
