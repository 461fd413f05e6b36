// Checks of the pixels a plugin drew, read back by the host.
#include <cmath>

#include "refhost/RefHost.h"

namespace refhost {

bool ValidPremultipliedPixel(const float* rgba, float tolerance) {
  const float a = rgba[3];
  if (!std::isfinite(a) || a < 0.f || a > 1.f + tolerance) return false;
  for (int c = 0; c < 3; ++c)
    if (!std::isfinite(rgba[c]) || rgba[c] < -tolerance || rgba[c] > a + tolerance) return false;
  return true;
}

size_t FirstInvalidPremultiplied(const std::vector<float>& rgba, float tolerance) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    if (!ValidPremultipliedPixel(&rgba[i], tolerance)) return i / 4;
  return kNoPixel;
}

}  // namespace refhost
