// Frame-pipeline helpers shared by every effect: the render scale, the
// field-grid height, and the process-wide pool of RGBA8 targets keyed by GL
// context and size that reduced-size main passes share.
#pragma once

#include "ffglex/FFGLFBO.h"

namespace qor {

// Scale of the main pass for a host viewport of w x h. renderScaleIndex is
// the "Render_Scale" option index (0 "Auto", 1 "Full", 2 "75%", 3 "50%");
// "Auto" keeps full size up to ~9.8 Mpixel and above that renders about
// 3840 x 2160 pixels.
float ChooseRenderScale(long renderScaleIndex, double w, double h);

// Rows of the 480-wide analysis grid for a viewport: the output's aspect,
// at least 16 and at most kMaxFieldHeight (a 1:4 grid).
constexpr int kMaxFieldHeight = 4 * 480;
int FieldHeight(double viewportW, double viewportH);

// max(16, round-half-away(size x scale)) as the main pass's size.
int ScaledSize(int size, float scale);

// A shared RGBA8 target: created in one GL context at one size, counted by
// the slots that hold it.
struct PooledTarget {
  void* context = nullptr;
  int width = 0;
  int height = 0;
  unsigned internalFormat = 0;
  int refCount = 0;
  ffglex::FFGLFBO fbo;
};

// A slot is empty or holds one reference to a pooled target.
using PoolSlot = PooledTarget*;

// Puts a target of w x h for the current context into the slot, sharing an
// existing one when possible. False, with the slot empty, when a new target
// cannot be created.
bool AcquirePooledTarget(PoolSlot& slot, int w, int h);
// Drops the slot's reference; the last reference deletes the target.
void ReleasePooledTarget(PoolSlot& slot);
// Number of live pooled targets in the process.
int PooledTargetCount();

}  // namespace qor
