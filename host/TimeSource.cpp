#include "host/TimeSource.h"

#include <algorithm>
#include <cmath>

#include "platform/Platform.h"

namespace qor {

bool HostClockMode() {
  // A function-local static is initialised once and thread-safely.
  static const bool hostClock = platform::HasEnv("FX_DEMO_CLOCK");
  return hostClock;
}

double HostSeconds(HostTimeUnit& unit, double sent, double wallSeconds) {
  if (unit.hasLast) {
    const double step = sent - unit.lastSent;
    const double wallStep = wallSeconds - unit.lastWall;
    if (step < 0.0 || !std::isfinite(step)) {
      unit.run = 0;
    } else if (step > 0.0) {
      const bool otherUnit = unit.milliseconds
                                 ? step <= kSecondsStepMax
                                 : step >= kMillisecondStepMin && step <= kMillisecondStepMax &&
                                       step > 2.0 * wallStep;
      if (!otherUnit) {
        unit.run = 0;
      } else {
        const double lo = unit.run > 0 ? std::min(unit.runMin, step) : step;
        const double hi = unit.run > 0 ? std::max(unit.runMax, step) : step;
        if (!unit.milliseconds && hi > lo * kUnitSteadiness) {
          // Not steady: this step starts a new run. (Steps below 0.5 ms
          // are never a millisecond clock, steady or not.)
          unit.run = 1;
          unit.runMin = unit.runMax = step;
        } else {
          unit.run += 1;
          unit.runMin = lo;
          unit.runMax = hi;
        }
        if (unit.run >= kUnitRun) {
          unit.milliseconds = !unit.milliseconds;
          unit.run = 0;
        }
      }
    }
  }
  unit.hasLast = std::isfinite(sent);
  unit.lastSent = sent;
  unit.lastWall = wallSeconds;
  return unit.milliseconds ? sent / 1000.0 : sent;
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
