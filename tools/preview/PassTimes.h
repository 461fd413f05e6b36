// The plugin's per-pass GPU times: with FX_PASS_TIMES set, the framework
// prints a line "passes ms: stab 0.120 fields 0.340 ... frames 28" to its
// standard error stream every 30 frames, averaged over the frames whose
// times came back (a slot measured in fewer of them shows "0.120/12"). The
// preview reads its own standard error (LogCapture) and shows the latest
// line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qorpreview {

struct PassTimes {
  std::vector<std::pair<std::string, double>> slots;  // label, milliseconds, in frame order
  int frames = -1;  // frames the averages cover; -1 when the line does not say
  double Total() const;
};

// Parses one line; false when it is not a pass-time line.
bool ParsePassTimes(const std::string& line, PassTimes* times);

}  // namespace qorpreview
