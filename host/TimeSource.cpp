#include "host/TimeSource.h"

#include <cmath>

#include "platform/Platform.h"

namespace qor {

bool HostClockMode() {
  // A function-local static is initialised once and thread-safely.
  static const bool hostClock = platform::HasEnv("FX_DEMO_CLOCK");
  return hostClock;
}

void AdvanceWallClock(ClockState& clock, std::int64_t nowNanos) {
  // Single precision, divided in two steps: nanoseconds to microseconds to seconds.
  clock.time = static_cast<float>(nowNanos - clock.startStamp) / 1000000 / 1000;
  clock.deltaTime = clock.time - clock.lastTime;
  clock.lastTime = clock.time;
}

void AdvanceHostClock(ClockState& clock, double hostTime) {
  // The host clock wraps every 4096 s so that single-precision time keeps
  // its resolution in long shows.
  const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
  clock.time = t;
  float d = t - clock.lastTime;
  if (d > 0.25f) {
    d = 0.25f;
  } else if (!(d > 0.f)) {  // also NaN
    d = 0.f;
  }
  clock.deltaTime = d;
  clock.lastTime = t;
}

void AdvanceClock(ClockState& clock, double hostTime) {
  clock.frame += 1;
  if (HostClockMode()) {
    AdvanceHostClock(clock, hostTime);
  } else {
    AdvanceWallClock(clock, platform::WallClockNanos());
  }
}

}  // namespace qor
