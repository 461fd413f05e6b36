// The two ways the main pass gets the inertia displacement, compared on a
// moving subject with "Inertia" 2: nine reads of the physics field per
// output pixel ("Disc") and the once-per-frame low-pass on the field grid
// read once per pixel ("Grid", what every output size uses).
// Rendered by a fixture plugin that is the Scrambloid effect with a switch
// for the path ("Inertia Path").
//
// The low-pass read bilinearly differs from the per-pixel disc only by the
// interpolation of an already smooth field, but the effect's tiles have
// hard edges: where a tile edge lies within that tiny shift of a pixel's
// centre, the pixel takes the other tile's colour. So the pictures agree
// except at isolated pixels on tile edges. A low-pass that read the wrong
// displacement (an old frame, a wrong disc shape) shifts whole edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TestHost.h"

namespace {

// An opaque disc with a luma ramp that runs right for eight frames and
// stops: the spring lags behind, overshoots and swings back.
std::vector<uint8_t> Subject(uint32_t w, uint32_t h, int frame) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  const float speed = 0.02f * w;
  const float cx = 0.25f * w + speed * static_cast<float>(std::min(frame, 8));
  const float cy = 0.5f * h, r = 0.3f * h;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      const float a = std::min(std::max(r - d, 0.f), 1.f);
      if (a <= 0.f) continue;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      const float lum = 0.3f + 0.6f * (y + 0.5f) / h;
      p[0] = p[1] = p[2] = static_cast<uint8_t>(std::lround(255.f * lum * a));
      p[3] = static_cast<uint8_t>(std::lround(255.f * a));
    }
  }
  return rgba;
}

struct Difference {
  int largest = 0;      // largest channel difference, in 1/255
  long above1 = 0;      // pixels with a channel more than 1/255 apart
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Difference d;
  for (size_t i = 0; i < a.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[i + c]) - int(b[i + c])));
    d.largest = std::max(d.largest, worst);
    if (worst > 1) ++d.above1;
  }
  return d;
}

std::unique_ptr<qortest::Rig> PathRig(uint32_t w, uint32_t h, const char* path,
                                      const char* plugin = QOR_INERTIA_PATH_PATH) {
  const refhost::PluginLibrary* lib = qortest::Plugin(plugin);
  if (lib == nullptr) return nullptr;
  const bool shift = std::string(plugin) == QOR_INERTIA_SHIFT_PATH;
  auto rig = shift ? std::make_unique<qortest::Rig>(*lib, w, h, refhost::kDefaultPadX, refhost::kDefaultPadY,
                                                    refhost::kRGBA32F)
                   : std::make_unique<qortest::Rig>(*lib, w, h);
  if (!rig->ok()) return nullptr;
  std::string error;
  for (const auto& s : {std::make_pair("Inertia Path", path), std::make_pair("Inertia", "2"),
                        std::make_pair("Scope", "Person")}) {
    if (!rig->instance().SetParamByText(s.first, s.second, &error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
  }
  return rig;
}

TEST(InertiaPath, GridAndDiscAgree) {
  struct Size {
    uint32_t w, h;
  };
  const Size sizes[] = {{160, 90}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    auto disc = PathRig(s.w, s.h, "Disc");
    auto grid = PathRig(s.w, s.h, "Grid");
    ASSERT_TRUE(disc && grid);
    Difference worst;
    for (int frame = 0; frame < 16; ++frame) {
      const std::vector<uint8_t> picture = Subject(s.w, s.h, frame);
      const double time = 5.0 + frame / 60.0;
      ASSERT_EQ(disc->Frame(picture, time), FF_SUCCESS);
      ASSERT_EQ(grid->Frame(picture, time), FF_SUCCESS);
      const Difference d = Compare(disc->Read(), grid->Read());
      worst.largest = std::max(worst.largest, d.largest);
      worst.above1 = std::max(worst.above1, d.above1);
    }
    std::printf("%ux%u: largest difference %d/255, at most %ld pixels above 1/255 in a frame\n", s.w, s.h,
                worst.largest, worst.above1);
    EXPECT_LE(worst.above1, static_cast<long>(s.w) * s.h / 200) << "pixels above 1/255 in one frame";
  }
}

// The shift itself, from a fixture whose picture is the displacement the
// wrapper applied (in a float target): the grid low-pass read bilinearly
// and the per-pixel disc give the same shift to a small fraction of a
// pixel, while the subject's stop swings the shift by pixels.
TEST(InertiaPath, GridAndDiscShiftTheSame) {
  const uint32_t w = 160, h = 90;
  auto disc = PathRig(w, h, "Disc", QOR_INERTIA_SHIFT_PATH);
  auto grid = PathRig(w, h, "Grid", QOR_INERTIA_SHIFT_PATH);
  ASSERT_TRUE(disc && grid);
  double largestShift = 0.0, largestDifference = 0.0;  // in output pixels
  for (int frame = 0; frame < 16; ++frame) {
    const std::vector<uint8_t> picture = Subject(w, h, frame);
    const double time = 5.0 + frame / 60.0;
    ASSERT_EQ(disc->Frame(picture, time), FF_SUCCESS);
    ASSERT_EQ(grid->Frame(picture, time), FF_SUCCESS);
    const std::vector<float> a = refhost::ReadRGBA32F(disc->target());
    const std::vector<float> b = refhost::ReadRGBA32F(grid->target());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i += 4) {
      // rg = 0.5 + 10 x the shift in frame units.
      const double sx = (a[i] - 0.5) / 10.0 * w, sy = (a[i + 1] - 0.5) / 10.0 * h;
      const double dx = (a[i] - b[i]) / 10.0 * w, dy = (a[i + 1] - b[i + 1]) / 10.0 * h;
      largestShift = std::max(largestShift, std::max(std::fabs(sx), std::fabs(sy)));
      largestDifference = std::max(largestDifference, std::max(std::fabs(dx), std::fabs(dy)));
    }
  }
  std::printf("%ux%u: largest shift %.3f px, largest difference between the paths %.4f px\n", w, h, largestShift,
              largestDifference);
  EXPECT_GT(largestShift, 1.0) << "the subject's stop swings the shift";
  EXPECT_LT(largestDifference, 0.1) << "pixels";
}

}  // namespace
