// The benchmark build's pass clock (see pass_clock.h). Empty in every other
// build. The benchmark reads and resets the accumulated times through two
// extra exported functions of its own plugin modules.
#include "framework/pass_clock.h"

#if defined(QOR_PASS_CLOCK)

#include <chrono>

#include "ffglex/FFGLGL.h"

namespace qor {

namespace {

constexpr int kPassCount = static_cast<int>(PassId::Count);
double passSeconds[kPassCount] = {};
std::chrono::steady_clock::time_point lastSplit;

}  // namespace

void PassClockStart() {
  glFinish();
  lastSplit = std::chrono::steady_clock::now();
}

void PassClockSplit(PassId pass) {
  glFinish();
  const auto now = std::chrono::steady_clock::now();
  passSeconds[static_cast<int>(pass)] += std::chrono::duration<double>(now - lastSplit).count();
  lastSplit = now;
}

}  // namespace qor

// Copies the seconds booked per pass since the previous call (at most
// `capacity` of them, in PassId order) and resets them. Returns the number
// of passes.
extern "C" __attribute__((visibility("default"))) int QorPassClockTake(double* seconds, int capacity) {
  for (int i = 0; i < qor::kPassCount; ++i) {
    if (seconds != nullptr && i < capacity) seconds[i] = qor::passSeconds[i];
    qor::passSeconds[i] = 0.0;
  }
  return qor::kPassCount;
}

// The name of pass i as the benchmark prints it, or null.
extern "C" __attribute__((visibility("default"))) const char* QorPassClockName(int i) {
  static const char* const kNames[] = {"capture+reveal", "mask field", "motion field", "physics",
                                       "inertia low-pass", "echo capture", "pre", "state", "main", "blit",
                                       "debris"};
  static_assert(sizeof kNames / sizeof kNames[0] == qor::kPassCount, "one name per pass");
  return i >= 0 && i < qor::kPassCount ? kNames[i] : nullptr;
}

#endif
