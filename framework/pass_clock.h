// Per-pass wall-clock split of a frame, for the frame benchmark only. In a
// build with QOR_PASS_CLOCK defined (a separate plugin module that only the
// benchmark loads), Render calls glFinish after each pass and adds the host
// clock time since the previous split to that pass, so that the real cost of
// every pass shows on renderers where GPU timer queries say nothing
// (llvmpipe). The shipped plugin is built without it: every call below is
// an empty inline function there.
#pragma once

namespace qor {

enum class PassId { Capture = 0, MaskField, MotionField, Physics, LowPass, Echo, Pre, State, Main, Blit, Debris, Count };

#if defined(QOR_PASS_CLOCK)
// Waits for the GPU and starts the frame's clock.
void PassClockStart();
// Waits for the GPU and books the time since the previous split on `pass`.
void PassClockSplit(PassId pass);
#else
inline void PassClockStart() {}
inline void PassClockSplit(PassId) {}
#endif

}  // namespace qor
