// The time values every shader receives (time, deltaTime, frame), advanced
// once at the start of each processed frame.
#pragma once

#include <cstdint>

namespace qor {

struct ClockState {
  std::int32_t frame = 0;      // frames processed so far; the first frame sends 1
  float time = 0.f;            // seconds, as the shaders get it (wraps every 4096 s)
  float deltaTime = 0.f;       // seconds since the previous frame, never negative
  float lastTime = 0.f;
  double seconds = 0.0;        // default clock: seconds since construction, never decreasing
  std::int64_t startStamp = 0; // monotonic-clock nanoseconds at construction
};

// The shaders' time wraps after this many seconds, so that single
// precision keeps better than a millisecond of resolution however long the
// show runs (4096 s: steps of 0.5 ms at the end of the span).
constexpr double kShaderTimeWrap = 4096.0;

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
  double lastWall = 0.0;  // the steady clock at the previous frame, seconds (the real time that passes)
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
  // Added to earlier times after the rescale: their source changed (see
  // StepServiceClock). 0 for the host's own readings.
  double shift = 0.0;
};

// Steps per frame of a millisecond clock at 4 to 1250 frames per second;
// below kMillisecondStepOffline (above 400 fps) only steps that match the
// wall clock count, so a seconds clock seeking by a second or two is never
// read as milliseconds.
constexpr double kMillisecondStepMin = 0.8;
constexpr double kMillisecondStepOffline = 2.5;
constexpr double kMillisecondStepMax = 250.0;
// Below this a step is no millisecond clock (it would run at > 2000 fps).
constexpr double kSecondsStepMax = 0.5;
// Steady steps matching the wall clock that make an unsettled unit
// milliseconds, how far (as a factor) a step read as milliseconds may be
// from the wall time that passed to match it, and agreeing steps that
// settle the unit at the start. The live steps need not be steady: a host
// whose frames alternate between short and long ones still sends, each
// frame, the milliseconds that passed.
constexpr int kUnitLiveRun = 2;
constexpr double kUnitLiveFactor = 3.0;
constexpr int kUnitSettle = 3;
// Consecutive steps needed to change a settled unit, and how unsteady they
// may be (largest / smallest; a dropped frame or two still counts as steady).
constexpr int kUnitRun = 8;
constexpr double kUnitSteadiness = 4.0;

// Observes the value the host last sent (once per frame, with the real time
// in seconds from a steady clock: only its differences matter) and returns
// it in seconds, with what changed.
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

// The two modes as pure steps, for the frame path above. The default
// clock reads a monotonic clock (nowNanos, on the scale of startStamp); it
// keeps its seconds in double precision, so a clock that is handed an
// earlier time (a system clock stepped back) stands still for a frame
// rather than run backwards.
void AdvanceWallClock(ClockState& clock, std::int64_t nowNanos);
void AdvanceHostClock(ClockState& clock, double hostTime);

// The clock the framework's own per-frame steps run on (the physics, the
// echo ring, the state pass and the debris): the host's time when the host
// keeps one, else the plugin's own steady clock.
//   - A host that has sent nothing but 0 since the first frame (no SET_TIME
//     at all, or thumbnails rendered before its clock runs) has no clock;
//     a negative time is no clock either. The steady clock runs instead.
//   - Once the host has sent a time above 0 it has the authority whenever
//     its time is not negative: a pause (also at 0), a scrub and an offline
//     render behave as the host's time says, with its values as sent.
// When the source changes, the times the services kept are moved onto the
// new source (the reading's shift), so that the step across the change is
// the host's own step when the host takes over and the steady time that
// passed when the steady clock does: nothing restarts at the change.
struct ServiceClock {
  bool hostHasClock = false;  // the host sent a time above 0
  bool started = false;
  bool fromHost = false;      // the previous frame followed the host
  double seconds = 0.0;       // the previous frame's service time
  double steady = 0.0;        // the steady clock at the previous frame
};

// One frame: the host time as read this frame (seconds, with its rescale
// and untrusted step) and the steady clock in seconds. Returns the
// services' reading: their time; the factor and then the shift that move
// the times they kept onto it (kept x rescale + shift); the previous
// frame's time so moved; and the step the host's reading gives while its
// unit is unsettled (NaN on the steady clock, whose differences hold).
HostTimeReading StepServiceClock(ServiceClock& clock, const HostTimeReading& host, double steadySeconds);

}  // namespace qor
