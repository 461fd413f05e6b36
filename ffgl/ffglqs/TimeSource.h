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
// between frames, against the wall clock:
//   - a step of 2.5 to 250 that, read as seconds, is more than twice the
//     wall time that passed speaks for milliseconds (a millisecond clock
//     advances by 1000 / fps per frame; a seconds clock covers such a span
//     that fast only when the host seeks);
//   - a step of at most 0.5 speaks for seconds (as milliseconds it would be
//     a clock running at more than 2000 frames per second);
//   - a clock that stands still, runs backwards or leaves both ranges says
//     nothing.
// At the start the unit is seconds, not yet settled. Two steady steps in a
// row that speak for milliseconds and match the wall clock when read so (a
// host playing live that sends 33.3 while about 33 ms passed) make it
// milliseconds; so does a run of eight steady ones that do not (a host
// rendering offline, slower or faster than real time). Until then each
// such step keeps the reading but gives the physics the step read as
// milliseconds: right for a millisecond host, and for a seconds host that
// seeks only a short step. One step that speaks for seconds makes the unit
// seconds. Three agreeing steps settle it; after that only a long, steady
// run of steps of the other unit changes it (a host that switched its
// clock), never a seek or a pause.
struct HostTimeUnit {
  bool milliseconds = false;
  bool settled = false;
  bool hasLast = false;
  double lastSent = 0.0;  // the value seen at the previous frame, as sent
  double lastWall = 0.0;  // the wall clock at the previous frame, seconds
  int run = 0;            // consecutive steps that speak for one unit
  bool runMilliseconds = false;  // the unit the run speaks for
  int liveRun = 0;  // steps at the end of a millisecond run that match the wall clock
  double runMin = 0.0, runMax = 0.0;
};

// What one frame's reading tells the framework besides the time itself.
struct HostTimeReading {
  double seconds = 0.0;  // the host time in seconds
  // Factor that converts host times of earlier frames, as they were read
  // then, into this frame's reading: 1 unless the unit changed now
  // (0.001 when it became milliseconds, 1000 when it became seconds).
  double rescale = 1.0;
  // While the unit is not settled, the time since the previous frame when
  // the two times cannot be trusted to tell it: a step that may be
  // milliseconds read as such, the nominal 1/60 s for one that speaks for
  // neither unit. NaN when the difference of the times holds.
  double step = 0.0;
  // The previous frame's host time in this frame's reading; NaN when there
  // was none.
  double previousSeconds = 0.0;
};

// Steps per frame of a millisecond clock at 4 to 400 frames per second.
constexpr double kMillisecondStepMin = 2.5;
constexpr double kMillisecondStepMax = 250.0;
// Below this a step is no millisecond clock (it would run at > 2000 fps).
constexpr double kSecondsStepMax = 0.5;
// Steady steps matching the wall clock that make an unsettled unit
// milliseconds, how far (as a factor) a step read as milliseconds may be
// from the wall time that passed to match it, and agreeing steps that
// settle the unit at the start.
constexpr int kUnitLiveRun = 2;
constexpr double kUnitLiveFactor = 3.0;
constexpr int kUnitSettle = 3;
// Consecutive steps needed to change a settled unit, and how unsteady they
// may be (largest / smallest; a dropped frame or two still counts as steady).
constexpr int kUnitRun = 8;
constexpr double kUnitSteadiness = 4.0;

// Observes the value the host last sent (once per frame, with the wall
// clock in seconds) and returns it in seconds, with what changed.
HostTimeReading ReadHostTime(HostTimeUnit& unit, double sent, double wallSeconds);
// The same, the time only.
double HostSeconds(HostTimeUnit& unit, double sent, double wallSeconds);

// Whether the process follows the host clock ("FX_DEMO_CLOCK" set) instead
// of the wall clock. Decided once per process, on the first call.
bool HostClockMode();

// Advances the clock by one frame. hostTime is the latest SetTime value in
// seconds (0 when the host never sent one).
void AdvanceClock(ClockState& clock, double hostTime);
// Re-reads the host-clock mode's last time after the host time unit
// changed: previousSeconds is the previous frame's host time in the new
// reading, so the frame after a change keeps an ordinary deltaTime.
void RereadHostClock(ClockState& clock, double previousSeconds);

// The two modes as pure steps, for the frame path above.
void AdvanceWallClock(ClockState& clock, std::int64_t nowNanos);
void AdvanceHostClock(ClockState& clock, double hostTime);

}  // namespace qor
