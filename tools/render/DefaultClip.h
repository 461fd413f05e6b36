// The renderer's built-in clip: a cartoon figure (head, torso, arms, legs
// with soft anti-aliased edges, striped shirt, shading and a half transparent
// shadow) on a transparent background. It walks across the frame, dashes
// back with a jump and stands waving, on a 4-second loop, so that an
// effect's subject mask, motion field and inertia all have something to
// follow: steady motion, a sudden fast move and a stop.
#pragma once

#include <cstdint>
#include <vector>

namespace qorrender {

// Length of one loop of the figure's movement, in seconds.
constexpr double kDefaultClipLoopSeconds = 4.0;

// The picture at time `seconds` (any value; the movement loops), premultiplied
// RGBA8, bottom row first. Deterministic: the same arguments give the same
// bytes.
std::vector<uint8_t> MakeFigureFrame(uint32_t width, uint32_t height, double seconds);

}  // namespace qorrender
