// What one instance of an imported ISF file may take, and the rules that
// keep a stranger's header from taking more: how a size expression becomes
// a target side, how much memory the targets of one instance may hold, and
// how many images one pass may sample.
#pragma once

#include <cstddef>

namespace qor {

// The largest side of an ISF target, in pixels.
constexpr int kIsfMaxTargetSide = 8192;

// A size expression's value as a target side: rounded to the nearest whole
// pixel and held within 1..kIsfMaxTargetSide, infinities included (+inf
// gives the cap, -inf 1); not a number gives `renderSide`, the side of the
// render size. No integer arithmetic before the clamp, so no overflow.
int IsfTargetSide(double value, int renderSide);

// The memory the targets of one instance may hold: 16 render-size float
// targets (a ping-pong pair of RGBA32F is 32 bytes a pixel, so that is 8
// float pairs or 32 RGBA8 pairs), and never less than 256 MB, so that
// fixed-size targets (a 2048 x 2048 float pair is 128 MB) work at any
// render size.
size_t IsfTargetBudgetBytes(int renderW, int renderH);
constexpr size_t kIsfMinTargetBudget = size_t{256} << 20;

// The bytes of a ping-pong pair of w x h targets (RGBA32F when isFloat,
// else RGBA8), computed without overflow.
size_t IsfTargetPairBytes(int w, int h, bool isFloat);

// The factor, at most 1, that brings `bytes` of targets within `budget`
// when each side is scaled by it (memory goes with its square).
double IsfBudgetScale(size_t bytes, size_t budget);

}  // namespace qor
