// Per-pass wall-clock split of a frame, for the frame benchmark only. In a
// build with QOR_PASS_CLOCK defined (a separate plugin module that only the
// benchmark loads), every pass mark calls glFinish and adds the host clock
// time since the previous mark to the pass that ran in between, so that the
// real cost of every pass shows on renderers where GPU timer queries say
// nothing (llvmpipe). The shipped plugin is built without it: every call
// below is an empty inline function there. Render marks the passes through
// PassTimer::Mark (perf_log.h), which also feeds the shipped pass times.
#pragma once

namespace qor {

enum class PassId {
  Capture = 0,
  MaskField,
  MotionField,
  Physics,
  LowPass,
  Echo,
  Pre,
  State,
  Main,
  Blit,
  DebrisSim,
  DebrisAtlas,
  DebrisTiles,
  DebrisComposite,
  Count
};

#if defined(QOR_PASS_CLOCK)
// Reads back the debris life texture (96 x 1 RGBA32F, life in red) just
// written and records how many pieces are alive, for the benchmark to
// report with its debris rows.
void PassClockCountPieces(unsigned lifeTexture);
// Waits for the GPU, books the time since the previous mark on the pass
// that was running (none at the frame's first mark) and starts `pass`.
void PassClockMark(PassId pass);
// Waits for the GPU and books the time since the previous mark on the pass
// that was running; no pass runs until the next mark.
void PassClockStop();
#else
inline void PassClockMark(PassId) {}
inline void PassClockStop() {}
inline void PassClockCountPieces(unsigned) {}
#endif

}  // namespace qor
