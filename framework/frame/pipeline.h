// Frame-pipeline helpers shared by every effect: the render scale and the
// field-grid height.
#pragma once

#include "framework/passes/target_pool.h"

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

}  // namespace qor
