#include "framework/isf/isf_budget.h"

#include <algorithm>
#include <cmath>

#include "framework/header/effect_header.h"

namespace qor {

size_t IsfHeaderNestedBeyond(const std::string& text, int limit) {
  const size_t open = text.find("/*");
  if (open == std::string::npos) return std::string::npos;
  const size_t close = text.find("*/", open + 2);
  const size_t end = close == std::string::npos ? text.size() : close;
  int depth = 0;
  bool inString = false;
  for (size_t i = open + 2; i < end; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return i;
    } else if (c == '}' || c == ']') {
      depth = std::max(0, depth - 1);
    }
  }
  return std::string::npos;
}

bool IsfHeaderShallowEnough(const std::string& text, const std::string& file, std::string* error) {
  const size_t at = IsfHeaderNestedBeyond(text, kMaxHeaderDepth);
  if (at == std::string::npos) return true;
  if (error != nullptr) {
    const long line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    *error = file + ":" + std::to_string(line) + ": the header is nested more than " + std::to_string(kMaxHeaderDepth) +
             " levels deep";
  }
  return false;
}

int IsfTargetSide(double value, int renderSide) {
  if (std::isnan(value)) return std::clamp(renderSide, 1, kIsfMaxTargetSide);
  const double side = std::clamp(std::round(value), 1.0, static_cast<double>(kIsfMaxTargetSide));
  return static_cast<int>(side);
}

size_t IsfTargetPairBytes(int w, int h, bool isFloat) {
  const size_t pixels = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
  return pixels * (isFloat ? 16u : 4u) * 2u;
}

size_t IsfTargetBudgetBytes(int renderW, int renderH) {
  return std::max(kIsfMinTargetBudget, IsfTargetPairBytes(renderW, renderH, true) * 8u);
}

double IsfBudgetScale(size_t bytes, size_t budget) {
  if (bytes <= budget || bytes == 0) return 1.0;
  return std::sqrt(static_cast<double>(budget) / static_cast<double>(bytes));
}

}  // namespace qor
