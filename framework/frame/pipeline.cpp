// The frame's sizes: the render scale of the main pass and the analysis
// grid (see pipeline.h).
#include "framework/frame/pipeline.h"

#include <algorithm>
#include <cmath>

#include "framework/header/framework_params.h"

namespace qor {

namespace {

long RoundHalfAway(double v) { return static_cast<long>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

float ChooseRenderScale(long index, double w, double h) {
  // A fixed option's scale, from the parameter's table; "Auto" (0) and an
  // index out of range choose by the output's size.
  constexpr long kOptions = static_cast<long>(sizeof kRenderScaleFactors / sizeof kRenderScaleFactors[0]);
  if (index > 0 && index < kOptions) return kRenderScaleFactors[index];
  const double pixels = w * h;
  if (!(pixels > 1.0)) return 1.0f;
  const double s = std::sqrt(8294400.0 / pixels);
  return s < 0.92 ? static_cast<float>(s) : 1.0f;
}

int FieldWidth(double viewportW, int minWidth) {
  const long lo = std::min(std::max(minWidth, kMinFieldWidth), kFieldWidth);
  const long half = RoundHalfAway(std::max(1.0, viewportW) * 0.5);
  return static_cast<int>(std::min(static_cast<long>(kFieldWidth), std::max(lo, half)));
}

int FieldHeight(double viewportW, double viewportH, int fieldW) {
  const double w = std::max(1.0, viewportW);
  const double h = std::max(1.0, viewportH);
  const long rows = std::max(16L, RoundHalfAway(h * static_cast<double>(fieldW) / w));
  // Very tall viewports (LED strips, 1 x N mappings) would otherwise ask for
  // more rows than a texture can hold and the effect would never draw.
  return static_cast<int>(std::min(4L * fieldW, rows));
}

int ScaledSize(int size, float scale) {
  return static_cast<int>(std::max(16L, std::lround(static_cast<float>(size) * scale)));
}

}  // namespace qor
