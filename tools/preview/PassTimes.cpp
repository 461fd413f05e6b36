/*
 * Turns a line of label and number pairs into a PassTimes, built in a local copy so that the
 * caller's value changes only when the whole line parses.
 */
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
  // The prefix may sit anywhere in the line. After it, "stab 0.120 fields 0.340 frames 28" gives
  // two slots, frames 28 and a Total of 0.46.
  const size_t at = line.find(kPrefix);
  if (at == std::string::npos) return false;
  std::istringstream in(line.substr(at + kPrefix.size()));
  PassTimes parsed;
  std::string label, number;
  while (in >> label) {
    if (!(in >> number)) return false;
    char* end = nullptr;
    if (label == "frames") {
      const long frames = std::strtol(number.c_str(), &end, 10);
      if (end == number.c_str() || *end != '\0' || frames < 0 || frames > 1000000) return false;
      parsed.frames = static_cast<int>(frames);
      continue;
    }
    const double ms = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || !std::isfinite(ms)) return false;
    // A slot measured in fewer frames than the line covers: "ms/count".
    if (*end == '/') {
      // For "0.120/12" strtod stops at the slash; the count is checked to be a number and then
      // dropped.
      const char* count = end + 1;
      std::strtol(count, &end, 10);
      if (end == count) return false;
    }
    if (*end != '\0') return false;
    parsed.slots.emplace_back(label, ms);
  }
  if (parsed.slots.empty()) return false;
  *times = std::move(parsed);
  return true;
}

}  // namespace qorpreview
