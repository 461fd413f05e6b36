// CPU references of the shaders' float helpers, hashes and hex glyph bitmaps,
// computed in 32-bit float. Tests compare them against the GPU with tight
// tolerances, so each formula keeps the shader's operation order: do not
// regroup or simplify the arithmetic.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace qortest {
namespace glsl {

inline float Fract(float x) { return x - std::floor(x); }
inline float Clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }
inline float Mix(float a, float b, float t) { return a * (1.f - t) + b * t; }

inline float Hash11(float p) {
  p = Fract(p * 0.1031f);
  p *= p + 33.33f;
  p *= p + p;
  return Fract(p);
}

inline float Hash21(float x, float y) {
  float q[3] = {Fract(x * 0.1031f), Fract(y * 0.1031f), Fract(x * 0.1031f)};
  const float d = q[0] * (q[1] + 33.33f) + q[1] * (q[2] + 33.33f) + q[2] * (q[0] + 33.33f);
  for (float& c : q) c += d;
  return Fract((q[0] + q[1]) * q[2]);
}

inline std::array<float, 2> Hash22(float x, float y) {
  float q[3] = {Fract(x * 0.1031f), Fract(y * 0.1030f), Fract(x * 0.0973f)};
  const float d = q[0] * (q[1] + 33.33f) + q[1] * (q[2] + 33.33f) + q[2] * (q[0] + 33.33f);
  for (float& c : q) c += d;
  return {Fract((q[0] + q[1]) * q[2]), Fract((q[0] + q[2]) * q[1])};
}

// The mixing step swizzles (y, x, z), unlike Hash21 and Hash22.
inline std::array<float, 3> Hash32(float x, float y) {
  float q[3] = {Fract(x * 0.1031f), Fract(y * 0.1030f), Fract(x * 0.0973f)};
  const float d = q[0] * (q[1] + 33.33f) + q[1] * (q[0] + 33.33f) + q[2] * (q[2] + 33.33f);
  for (float& c : q) c += d;
  return {Fract((q[0] + q[1]) * q[2]), Fract((q[0] + q[2]) * q[1]), Fract((q[1] + q[2]) * q[0])};
}

// The hexadecimal glyph bitmaps, digit 0 to 15: bit 24 is the top-left pixel.
inline constexpr int kHexGlyphs[16] = {15324974, 4591758,  31504927, 31496254, 19496002, 33060926, 15235630, 32540804,
                                       15252014, 15252526, 15269425, 32045630, 16269839, 32032318, 33061407, 33061392};

// The glyph bit at (lx, ly) in 0..1 of a 6 x 7 character cell: 0 outside the
// cell and on its spacing column (x 5) and rows (y 0 and 6).
inline int GlyphBit(float lx, float ly, int g) {
  if (lx < 0.f || lx >= 1.f || ly < 0.f || ly >= 1.f) return 0;
  const int cx = static_cast<int>(std::floor(lx * 6.f));
  const int cy = static_cast<int>(std::floor(ly * 7.f));
  if (cx == 5 || cy == 0 || cy == 6) return 0;
  return (g >> (24 - ((5 - cy) * 5 + cx))) & 1;
}

}  // namespace glsl
}  // namespace qortest
