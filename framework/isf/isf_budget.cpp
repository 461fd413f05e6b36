/*
 * Turns a size expression into a target side and weighs the memory of ping-pong targets against a
 * budget, by arithmetic alone.
 */
#include "framework/isf/isf_budget.h"

#include <algorithm>
#include <cmath>


namespace qor {

int IsfTargetSide(double value, int renderSide) {
  if (std::isnan(value)) return std::clamp(renderSide, 1, kIsfMaxTargetSide);
  const double side = std::clamp(std::round(value), 1.0, static_cast<double>(kIsfMaxTargetSide));
  return static_cast<int>(side);
}

size_t IsfTargetPairBytes(int w, int h, bool isFloat) {
  const size_t pixels = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
  return pixels * (isFloat ? 16u : 4u) * 2u;
}

size_t IsfTargetBudgetBytes(int renderW, int renderH) {
  return std::max(kIsfMinTargetBudget, IsfTargetPairBytes(renderW, renderH, true) * 8u);
}

double IsfBudgetScale(size_t bytes, size_t budget) {
  if (bytes <= budget || bytes == 0) return 1.0;
  // Memory goes with the square of the side, hence the root: 400 MB against a budget of 100 MB
  // gives 0.5, a quarter of the pixels.
  return std::sqrt(static_cast<double>(budget) / static_cast<double>(bytes));
}

}  // namespace qor
