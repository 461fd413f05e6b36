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
