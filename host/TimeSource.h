// The time values every shader receives (time, deltaTime, frame), advanced
// once at the start of each processed frame.
#pragma once

#include <cstdint>

namespace qor {

struct ClockState {
  std::int32_t frame = 0;      // frames processed so far; the first frame sends 1
  float time = 0.f;            // seconds
  float deltaTime = 0.f;       // seconds since the previous frame
  float lastTime = 0.f;
  std::int64_t startStamp = 0; // wall-clock nanoseconds at construction
};

// The unit of the host's SET_TIME values. FFGL specifies seconds, but some
// hosts send milliseconds. The unit is read from the host's own steps
// between frames: a millisecond clock advances by 1000 / fps per frame, a
// span a seconds clock covers only if frames come seconds apart, and then
// the wall clock has passed seconds too. Seconds is the default and stays so
// until a run of steady steps says otherwise.
struct HostTimeUnit {
  bool milliseconds = false;
  bool hasLast = false;
  double lastSent = 0.0;  // the value seen at the previous frame, as sent
  double lastWall = 0.0;  // the wall clock at the previous frame, seconds
  int run = 0;            // consecutive steps that speak for the other unit
  double runMin = 0.0, runMax = 0.0;
};

// Steps per frame of a millisecond clock at 4 to 400 frames per second.
constexpr double kMillisecondStepMin = 2.5;
constexpr double kMillisecondStepMax = 250.0;
// Below this a step is no millisecond clock (it would run at > 2000 fps).
constexpr double kSecondsStepMax = 0.5;
// Consecutive steps needed to change the unit, and how unsteady they may be
// (largest / smallest; a dropped frame or two still counts as steady).
constexpr int kUnitRun = 8;
constexpr double kUnitSteadiness = 4.0;

// Observes the value the host last sent (once per frame, with the wall
// clock in seconds) and returns it in seconds. A step counts for
// milliseconds only when it lies in the millisecond range and, read as
// seconds, is more than twice the wall time that passed: a seconds clock
// in real time never is. A clock that stands still is no evidence either
// way; one that runs backwards (a seek) or leaves the range restarts the
// count.
double HostSeconds(HostTimeUnit& unit, double sent, double wallSeconds);

// Whether the process follows the host clock ("FX_DEMO_CLOCK" set) instead
// of the wall clock. Decided once per process, on the first call.
bool HostClockMode();

// Advances the clock by one frame. hostTime is the latest SetTime value in
// seconds (0 when the host never sent one).
void AdvanceClock(ClockState& clock, double hostTime);

// The two modes as pure steps, for the frame path above.
void AdvanceWallClock(ClockState& clock, std::int64_t nowNanos);
void AdvanceHostClock(ClockState& clock, double hostTime);

}  // namespace qor
