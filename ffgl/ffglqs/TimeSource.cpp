#include "ffglqs/TimeSource.h"

#include <algorithm>
#include <cmath>

#include "platform/Platform.h"

namespace qor {

bool HostClockMode() {
  // A function-local static is initialised once and thread-safely.
  static const bool hostClock = platform::HasEnv("FX_DEMO_CLOCK");
  return hostClock;
}

namespace {

enum class StepSays { Nothing, Seconds, Milliseconds };

// A step read as milliseconds that matches the wall time that passed.
bool MatchesWallClock(double step, double wallStep) {
  const double asSeconds = step / 1000.0;
  return asSeconds * kUnitLiveFactor >= wallStep && asSeconds <= wallStep * kUnitLiveFactor;
}

StepSays ClassifyStep(double step, double wallStep) {
  if (!(step > 0.0) || !std::isfinite(step)) return StepSays::Nothing;
  if (step <= kSecondsStepMax) return StepSays::Seconds;
  if (step >= kMillisecondStepMin && step <= kMillisecondStepMax && step > 2.0 * wallStep) {
    // Steps of a clock faster than 400 fps speak for milliseconds only
    // live: a seconds clock that seeks by a second or two is common.
    if (step < kMillisecondStepOffline && !MatchesWallClock(step, wallStep)) return StepSays::Nothing;
    return StepSays::Milliseconds;
  }
  return StepSays::Nothing;
}

// Adds a step to the run of steps that speak for one unit; a step of the
// other unit, or one that makes the run unsteady, starts a new one.
void ExtendRun(HostTimeUnit& unit, double step, bool milliseconds, bool checkSteadiness) {
  const bool continues = unit.run > 0 && unit.runMilliseconds == milliseconds;
  const double lo = continues ? std::min(unit.runMin, step) : step;
  const double hi = continues ? std::max(unit.runMax, step) : step;
  unit.runMilliseconds = milliseconds;
  if (!continues || (checkSteadiness && hi > lo * kUnitSteadiness)) {
    unit.run = 1;
    unit.runMin = unit.runMax = step;
  } else {
    unit.run += 1;
    unit.runMin = lo;
    unit.runMax = hi;
  }
}

constexpr double kNominalStep = 1.0 / 60.0;

// Before the unit is settled. Returns the physics step for this frame when
// the times cannot be trusted to give it, else NaN.
double ReadUnsettled(HostTimeUnit& unit, double step, double wallStep, StepSays says) {
  const double trusted = std::nan("");
  if (says == StepSays::Nothing) {
    if (step < 0.0 || !std::isfinite(step)) unit.run = unit.liveRun = 0;
    if (!(step > kSecondsStepMax)) return trusted;  // a pause or a seek back
    unit.run = unit.liveRun = 0;
    // 0.5 s or more: long in either unit.
    return unit.milliseconds ? trusted : kNominalStep;
  }
  const bool ms = says == StepSays::Milliseconds;
  ExtendRun(unit, step, ms, ms);
  double result = trusted;
  if (!ms) {
    unit.milliseconds = false;
    unit.liveRun = 0;
  } else {
    const double asSeconds = step / 1000.0;
    const bool live = MatchesWallClock(step, wallStep);
    // Each live step counts, steady or not: its milliseconds match the wall
    // time that passed.
    unit.liveRun = live ? unit.liveRun + 1 : 0;
    if (!unit.milliseconds) {
      if (unit.liveRun >= kUnitLiveRun || unit.run >= kUnitRun) {
        unit.milliseconds = true;
      } else {
        result = asSeconds;  // milliseconds not yet certain, or a seek
      }
    }
  }
  const bool liveSettles = unit.milliseconds && unit.liveRun >= kUnitSettle;
  if (liveSettles || (unit.run >= kUnitSettle && unit.runMilliseconds == unit.milliseconds)) {
    unit.settled = true;
    unit.run = 0;
  }
  return result;
}

}  // namespace

HostTimeReading ReadHostTime(HostTimeUnit& unit, double sent, double wallSeconds) {
  HostTimeReading reading;
  reading.step = std::nan("");
  const bool wasMilliseconds = unit.milliseconds;
  if (unit.hasLast) {
    const double step = sent - unit.lastSent;
    const double wallStep = wallSeconds - unit.lastWall;
    const StepSays says = ClassifyStep(step, wallStep);
    if (!unit.settled) {
      reading.step = ReadUnsettled(unit, step, wallStep, says);
    } else if (step < 0.0 || !std::isfinite(step)) {
      unit.run = 0;
    } else if (step > 0.0) {
      const bool otherUnit = says == (unit.milliseconds ? StepSays::Seconds : StepSays::Milliseconds);
      if (!otherUnit) {
        unit.run = 0;
      } else {
        // Steps below 0.5 ms are never a millisecond clock, steady or not.
        ExtendRun(unit, step, !unit.milliseconds, !unit.milliseconds);
        if (unit.run >= kUnitRun) {
          unit.milliseconds = !unit.milliseconds;
          unit.run = 0;
        }
      }
    }
  }
  const double perSecond = unit.milliseconds ? 1000.0 : 1.0;
  reading.seconds = sent / perSecond;
  reading.previousSeconds = unit.hasLast ? unit.lastSent / perSecond : std::nan("");
  if (unit.milliseconds != wasMilliseconds) reading.rescale = unit.milliseconds ? 0.001 : 1000.0;
  unit.hasLast = std::isfinite(sent);
  unit.lastSent = sent;
  unit.lastWall = wallSeconds;
  return reading;
}

double HostSeconds(HostTimeUnit& unit, double sent, double wallSeconds) {
  return ReadHostTime(unit, sent, wallSeconds).seconds;
}

void AdvanceWallClock(ClockState& clock, std::int64_t nowNanos) {
  // Double precision seconds: a float count of seconds since construction
  // advances in 8 ms steps after a day. An earlier reading than the last
  // one holds the clock still.
  const double now = static_cast<double>(nowNanos - clock.startStamp) * 1e-9;
  const double seconds = std::max(clock.seconds, now);
  clock.deltaTime = static_cast<float>(seconds - clock.seconds);
  clock.seconds = seconds;
  clock.time = static_cast<float>(std::fmod(seconds, kShaderTimeWrap));
  clock.lastTime = clock.time;
}

void AdvanceHostClock(ClockState& clock, double hostTime) {
  // The host clock wraps every 4096 s so that single-precision time keeps
  // its resolution in long shows.
  const float t = static_cast<float>(std::fmod(hostTime, kShaderTimeWrap));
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

void RereadHostClock(ClockState& clock, double previousSeconds) {
  if (std::isfinite(previousSeconds)) clock.lastTime = static_cast<float>(std::fmod(previousSeconds, kShaderTimeWrap));
}

void AdvanceClock(ClockState& clock, double hostTime) {
  clock.frame += 1;
  if (HostClockMode()) {
    AdvanceHostClock(clock, hostTime);
  } else {
    AdvanceWallClock(clock, platform::MonotonicNanos());
  }
}

HostTimeReading StepServiceClock(ServiceClock& clock, const HostTimeReading& host, double steadySeconds) {
  HostTimeReading out;
  out.step = std::nan("");
  out.previousSeconds = std::nan("");
  if (host.seconds > 0.0) clock.hostHasClock = true;
  const bool fromHost = clock.hostHasClock && host.seconds >= 0.0;
  // The host's unit changed: what follows the host is read again with it.
  if (clock.started && clock.fromHost && fromHost && host.rescale != 1.0) {
    clock.seconds *= host.rescale;
    out.rescale = host.rescale;
  }
  const double now = fromHost ? host.seconds : steadySeconds;
  if (clock.started && fromHost != clock.fromHost) {
    // The step across the change: the host's own step when it takes over
    // (a host whose clock starts at 0 after frames at 0 keeps its steps),
    // else the steady time that passed. The kept times move with it.
    double step = std::max(0.0, steadySeconds - clock.steady);
    if (fromHost && std::isfinite(host.previousSeconds)) step = host.seconds - host.previousSeconds;
    out.shift = (now - step) - clock.seconds;
    clock.seconds = now - step;
  }
  if (fromHost) out.step = host.step;
  if (clock.started) out.previousSeconds = clock.seconds;
  clock.started = true;
  clock.fromHost = fromHost;
  clock.steady = steadySeconds;
  clock.seconds = now;
  out.seconds = now;
  return out;
}

}  // namespace qor
