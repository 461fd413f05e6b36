#include "preview/PassTimes.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qorpreview {

double PassTimes::Total() const {
  double total = 0.0;
  for (const auto& slot : slots) total += slot.second;
  return total;
}

bool ParsePassTimes(const std::string& line, PassTimes* times) {
  static const std::string kPrefix = "passes ms:";
  const size_t at = line.find(kPrefix);
  if (at == std::string::npos) return false;
  std::istringstream in(line.substr(at + kPrefix.size()));
  PassTimes parsed;
  std::string label, number;
  while (in >> label) {
    if (!(in >> number)) return false;
    char* end = nullptr;
    const double ms = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || *end != '\0' || !std::isfinite(ms)) return false;
    parsed.slots.emplace_back(label, ms);
  }
  if (parsed.slots.empty()) return false;
  *times = std::move(parsed);
  return true;
}

}  // namespace qorpreview
