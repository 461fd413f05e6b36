// Per-pass timing slots of a frame. Render marks where each group of passes
// begins; the diagnostics that read these marks (GPU timer queries printed
// per pass, the performance log file) are not part of this build, so the
// marks cost nothing yet.
#pragma once

namespace qor {

enum class PassSlot { Stab = 0, Fields, Hist, Pre, State, Main, Blit, Debris };

class PassTimer {
 public:
  void FrameBegin() {}
  void Mark(PassSlot) {}
  void FrameEnd(int viewportW, int viewportH, float renderScale) {}
};

}  // namespace qor
