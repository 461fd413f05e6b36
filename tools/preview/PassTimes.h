// The plugin's per-pass GPU times: with FX_PASS_TIMES set, the framework
// prints a line "passes ms: stab 0.120 fields 0.340 ..." to its standard
// error stream every 30 frames. The preview reads its own standard error
// (LogCapture) and shows the latest line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qorpreview {

struct PassTimes {
  std::vector<std::pair<std::string, double>> slots;  // label, milliseconds, in frame order
  double Total() const;
};

// Parses one line; false when it is not a pass-time line.
bool ParsePassTimes(const std::string& line, PassTimes* times);

}  // namespace qorpreview
