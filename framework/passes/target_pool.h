// The process-wide pool of RGBA8 targets keyed by GL context and size. The
// reduced-size main pass and the debris offscreen target share it, so two
// instances of one size in one context hold one target between them. The
// pool is guarded: hosts may render instances from several threads, each
// with its own context.
#pragma once

#include "ffglex/FFGLFBO.h"

namespace qor {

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
