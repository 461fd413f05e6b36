/*
 * Keeps query names in a fixed array whose slots from count onwards stay 0. Release and the moves
 * clear the whole array, so no stale name survives.
 */
#include "ffglex/FFGLQueries.h"

#include <algorithm>

namespace ffglex {

FFGLQueries::FFGLQueries(FFGLQueries&& other) noexcept : count(other.count) {
  std::copy(other.names, other.names + kMaxQueries, names);
  std::fill(other.names, other.names + kMaxQueries, 0u);
  other.count = 0;
}

FFGLQueries& FFGLQueries::operator=(FFGLQueries&& other) noexcept {
  if (this != &other) {
    Release();
    std::copy(other.names, other.names + kMaxQueries, names);
    count = other.count;
    std::fill(other.names, other.names + kMaxQueries, 0u);
    other.count = 0;
  }
  return *this;
}

bool FFGLQueries::Initialise(int n) {
  Release();
  // Checked before glGenQueries, which would otherwise write past the end of names when n exceeds
  // 32.
  if (n < 1 || n > kMaxQueries) return false;
  glGenQueries(n, names);
  count = n;
  return true;
}

void FFGLQueries::Release() {
  if (count > 0) glDeleteQueries(count, names);
  std::fill(names, names + kMaxQueries, 0u);
  count = 0;
}

}  // namespace ffglex
