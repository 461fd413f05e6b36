// What one instance of an imported ISF file may take, and the rules that
// keep a stranger's header from taking more: how deep its header may nest
// when the plugin reads it, how a size expression becomes a target side,
// how much memory the targets of one instance may hold, and how many
// images one pass may sample.
#pragma once

#include <cstddef>
#include <string>

namespace qor {

// The offset of the first bracket in the header comment of `fsText` (the
// text between the opening "/*" and the first "*/") that opens nesting
// level `limit` + 1, strings skipped; std::string::npos when it nests no
// deeper. A linear scan without recursion, run before the header is
// parsed: the parser's own copies and walks recurse.
size_t IsfHeaderNestedBeyond(const std::string& fsText, int limit);
// The same as a check: false, with *error "file:line: nested more than N
// levels deep", when the header nests deeper than kMaxHeaderDepth.
bool IsfHeaderShallowEnough(const std::string& fsText, const std::string& file, std::string* error);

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
