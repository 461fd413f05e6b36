// Frame-pipeline helpers shared by every effect: the render scale and the
// field-grid size.
#pragma once

#include "framework/passes/FrameContext.h"
#include "framework/passes/target_pool.h"

namespace qor {

// Scale of the main pass for a host viewport of w x h. renderScaleIndex is
// the render-scale option index (kRenderScaleOptions: 0 "Auto", then fixed
// scales, kRenderScaleFactors); "Auto" keeps full size up to ~9.8 Mpixel and above that renders about
// 3840 x 2160 pixels.
float ChooseRenderScale(long renderScaleIndex, double w, double h);

// Columns of the analysis grid for a viewport: half the viewport's width,
// rounded, within minWidth..kFieldWidth (minWidth itself is clamped to
// kMinFieldWidth..kFieldWidth). From 960 pixels up the grid is 480 wide; a
// smaller output gets a grid of about two pixels per texel, so the analysis
// shrinks with the picture instead of costing the same at every size.
int FieldWidth(double viewportW, int minWidth = kMinFieldWidth);

// Rows of the analysis grid of fieldW columns for a viewport: the output's
// aspect, at least 16 and at most 4 x fieldW (a 1:4 grid).
constexpr int kMaxFieldHeight = 4 * kFieldWidth;
int FieldHeight(double viewportW, double viewportH, int fieldW = kFieldWidth);

// max(16, round-half-away(size x scale)) as the main pass's size.
int ScaledSize(int size, float scale);

}  // namespace qor
