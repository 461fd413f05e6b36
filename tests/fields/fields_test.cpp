// The analysis fields (mask field, capture, motion field, reveal history,
// physics) read back through the field-probe fixture: an effect on FXBase
// whose output is the raw value of one analysis texture ("Show"), rendered
// into an RGBA32F target. Everything goes through plugMain in real GL.
//
// The viewport is 96 x 54, so the field grid is 480 x 270 and every output
// pixel lands on a field texel centre; the input has the same used size, so
// every output pixel also lands on a texel centre of the capture and the
// reveal history. The host clock drives the frame step: frames are 1/60 s
// apart unless a test says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestHost.h"

namespace {

constexpr uint32_t kW = 96;
constexpr uint32_t kH = 54;
constexpr double kStart = 10.0;
constexpr double kFrame = 1.0 / 60.0;

// Uniform checks cover the whole picture, borders included: the input's
// padding (filled with a loud colour by the host) must not reach the fields.
constexpr uint32_t kMargin = 0;
// The reveal history works on the whole capture, which has the input's
// allocated size: its 3 x 3 count and its two-texel diffusion see the
// (unchanging) padding next to the used part, and the diffusion carries
// that two texels further inwards per frame.
constexpr uint32_t kRevealMargin = 10;

using Texel = std::array<float, 4>;
using Setting = std::pair<const char*, const char*>;

enum Show { kMask = 0, kMotion = 1, kPhys = 2, kReveal = 3, kSource = 4 };

const char* const kShowNames[] = {"Mask", "Motion", "Phys", "Reveal", "Source"};

struct Readback {
  std::vector<float> rgba;  // bottom row first
  Texel At(uint32_t x, uint32_t y) const {
    const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

// One probe instance: "Show" and the given parameters set before its first
// frame. Motion 0.002 keeps the wrapper's reveal blend (active whenever the
// reveal is) from mixing more than 0.2 % of the source into the probe.
class Probe {
 public:
  Probe(Show show, std::vector<Setting> settings) {
    lib_ = qortest::Plugin(QOR_FIELD_PROBE_PATH);
    if (lib_ == nullptr) return;
    rig_ = std::make_unique<qortest::Rig>(*lib_, kW, kH, refhost::kDefaultPadX, refhost::kDefaultPadY,
                                          refhost::kRGBA32F);
    if (!rig_->ok()) return;
    settings.insert(settings.begin(), {"Show", kShowNames[show]});
    settings.push_back({"Motion", "0.002"});
    for (const Setting& s : settings) {
      std::string error;
      if (!rig_->instance().SetParamByText(s.first, s.second, &error)) {
        ADD_FAILURE() << s.first << " = " << s.second << ": " << error;
        return;
      }
    }
    ok_ = true;
  }
  bool ok() const { return ok_; }
  refhost::Instance& instance() { return rig_->instance(); }

  // One frame at the given host time; the readback of the probe's output.
  Readback Frame(const std::vector<uint8_t>& picture, double time) {
    Readback out;
    const uint32_t result = rig_->Frame(picture, time);
    EXPECT_EQ(result, FF_SUCCESS);
    out.rgba = refhost::ReadRGBA32F(rig_->target());
    last_ = time;
    return out;
  }
  // One frame 1/60 s after the previous one.
  Readback Next(const std::vector<uint8_t>& picture) { return Frame(picture, last_ + kFrame); }

 private:
  const refhost::PluginLibrary* lib_ = nullptr;
  std::unique_ptr<qortest::Rig> rig_;
  bool ok_ = false;
  double last_ = kStart - kFrame;
};

std::vector<uint8_t> Solid(qortest::RGBA c) { return qortest::SolidRGBA(kW, kH, c); }
std::vector<uint8_t> Grey(uint8_t v) { return Solid({v, v, v, 255}); }

// An opaque white square of side 12 with its lower-left corner at (x0, y0)
// over a transparent picture.
std::vector<uint8_t> Block(int x0, int y0) {
  std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4, 0);
  for (int y = y0; y < y0 + 12; ++y) {
    for (int x = x0; x < x0 + 12; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(kW) || y >= static_cast<int>(kH)) continue;
      const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
      rgba[i] = rgba[i + 1] = rgba[i + 2] = rgba[i + 3] = 255;
    }
  }
  return rgba;
}

double Smoothstep(double e0, double e1, double x) {
  const double t = std::fmin(std::fmax((x - e0) / (e1 - e0), 0.0), 1.0);
  return t * t * (3.0 - 2.0 * t);
}

double LumaPM(qortest::RGBA c) { return (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 255.0; }

// Every pixel at least `margin` inside the picture has each channel within
// tol of the expectation (NaN: not checked). Reports the first miss.
::testing::AssertionResult UniformNear(const Readback& r, Texel expected, float tol, uint32_t margin = kMargin) {
  for (uint32_t y = margin; y < kH - margin; ++y) {
    for (uint32_t x = margin; x < kW - margin; ++x) {
      const Texel t = r.At(x, y);
      for (int c = 0; c < 4; ++c) {
        if (std::isnan(expected[c])) continue;
        if (!(std::fabs(t[c] - expected[c]) <= tol)) {
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") channel " << "rgba"[c] << " is " << t[c] << ", expected "
                 << expected[c] << " +- " << tol;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

constexpr float kAny = NAN;

// ------------------------------------------------------------------ mask field

TEST(MaskField, SourceModesGiveMaskBlursAndLuma) {
  struct Case {
    const char* what;
    const char* scope;
    const char* source;
    const char* key;
    qortest::RGBA colour;  // premultiplied
    double mask;
  };
  const double key50 = Smoothstep(0.46, 0.54, 133.0 / 255.0);
  const Case cases[] = {
      {"full frame ignores alpha", "Full Frame", "Alpha (QorAlpha)", "0.12", {0, 0, 0, 0}, 1.0},
      {"full frame over luma key", "Full Frame", "Luma Key", "0.9", {200, 100, 50, 255}, 1.0},
      {"alpha, opaque", "Person", "Alpha (QorAlpha)", "0.12", {200, 100, 50, 255}, 1.0},
      {"alpha, half covered", "Person", "Alpha (QorAlpha)", "0.12", {100, 50, 25, 128}, 128.0 / 255.0},
      {"alpha, transparent", "Person", "Alpha (QorAlpha)", "0.12", {0, 0, 0, 0}, 0.0},
      {"luma key, below the key", "Person", "Luma Key", "0.5", {102, 102, 102, 255}, 0.0},
      {"luma key, above the key", "Person", "Luma Key", "0.5", {153, 153, 153, 255}, 1.0},
      {"luma key, inside the soft band", "Person", "Luma Key", "0.5", {133, 133, 133, 255}, key50},
      {"luma key uses the straight colour", "Person", "Luma Key", "0.5", {64, 64, 64, 128}, 0.5},
      {"luma key, opaque black at key 0", "Person", "Luma Key", "0", {0, 0, 0, 255}, 0.5},
      {"luma key, transparent is never the subject", "Person", "Luma Key", "0", {255, 255, 255, 0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe(kMask, {{"Scope", c.scope}, {"Mask_Source", c.source}, {"Luma_Key", c.key}, {"Edge_Smooth", "0"}});
    ASSERT_TRUE(probe.ok());
    const Readback r = probe.Next(Solid(c.colour));
    const float m = static_cast<float>(c.mask);
    // A constant mask blurs to itself: g and b equal r.
    // Below the alpha floor the colour counts as black.
    const float luma = c.colour[3] == 0 ? 0.f : static_cast<float>(LumaPM(c.colour));
    EXPECT_TRUE(UniformNear(r, {m, m, m, luma}, 2e-3f));
  }
}

// The mask field's definition along one line of the grid, for a picture
// that changes only along that line: alpha(k) for input texel k of the line
// (inputTexels of them, five field texels each). r is the mean of the mask
// pass's bilinear alpha taps, g the 9-tap Gaussian (sigma 2 texels) of r, b
// the 15-tap Gaussian of r at a stride of 3. Reads beyond the line's ends
// repeat its end texels, as the clamped reads of the input and of the grid do.
struct MaskLine {
  std::function<double(int)> alpha;
  int inputTexels;

  double Bilinear(double u) const {  // u in input texels
    const double f = std::min(std::max(u - 0.5, 0.0), inputTexels - 1.0);
    const double i0 = std::floor(f);
    const double t = f - i0;
    const int k = static_cast<int>(i0);
    return (1.0 - t) * alpha(k) + t * alpha(std::min(k + 1, inputTexels - 1));
  }
  // Field texel i covers input texels i / 5 .. (i + 1) / 5.
  double R(int i) const {
    const double centre = (std::min(std::max(i, 0), 5 * inputTexels - 1) + 0.5) / 5.0;
    return 0.5 * (Bilinear(centre - 0.05) + Bilinear(centre + 0.05));
  }
  double Blur(int i, int taps, int stride, double twoSigmaSq) const {
    double sum = 0.0, weights = 0.0;
    for (int k = -taps; k <= taps; ++k) {
      const double w = std::exp(-static_cast<double>(k * k) / twoSigmaSq);
      sum += w * R(i + k * stride);
      weights += w;
    }
    return sum / weights;
  }
  // The output pixel showing field texel i against the definition. Bilinear
  // weights are coarse on GPUs (8 bits on llvmpipe).
  void Expect(const Texel& t, int i) const {
    EXPECT_NEAR(t[0], R(i), 5e-3);
    EXPECT_NEAR(t[1], Blur(i, 4, 1, 8.0), 5e-3);
    EXPECT_NEAR(t[2], Blur(i, 7, 3, 32.0), 5e-3);
  }
};

TEST(MaskField, BlursSpreadAnEdge) {
  // Left half opaque, right half transparent: along a row the field is a
  // one-dimensional problem (the vertical passes see constant columns), so
  // each output pixel's r, g and b can be checked against the grid's own
  // definition.
  const MaskLine line{[](int texel) { return texel < static_cast<int>(kW / 2) ? 1.0 : 0.0; }, static_cast<int>(kW)};
  std::vector<uint8_t> picture(static_cast<size_t>(kW) * kH * 4, 0);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW / 2; ++x) {
      for (int c = 0; c < 4; ++c) picture[(static_cast<size_t>(y) * kW + x) * 4 + c] = 255;
    }
  }

  Probe probe(kMask, {{"Scope", "Person"}, {"Mask_Source", "Alpha (QorAlpha)"}, {"Edge_Smooth", "0"}});
  ASSERT_TRUE(probe.ok());
  const Readback out = probe.Next(picture);
  // Pixels far enough from the picture's sides that no tap reaches them.
  for (uint32_t x = 30; x <= 66; ++x) {
    SCOPED_TRACE("pixel x = " + std::to_string(x));
    line.Expect(out.At(x, kH / 2), 5 * static_cast<int>(x) + 2);
  }
}

TEST(MaskField, BlursReachTheTopAndBottomEdges) {
  // Opaque bands along the top and the bottom (the picture reads the same
  // upside down): along a column the field is a one-dimensional problem, and
  // the blurs there reach past the grid's first and last rows, which count
  // as repeated edge rows (as filtered reads with clamp-to-edge would have
  // them). The grid has 270 rows: not a multiple of four.
  const MaskLine line{[](int row) { return row < 2 || row >= static_cast<int>(kH) - 2 ? 1.0 : 0.0; },
                      static_cast<int>(kH)};
  std::vector<uint8_t> picture(static_cast<size_t>(kW) * kH * 4, 0);
  for (uint32_t y = 0; y < kH; ++y) {
    if (line.alpha(static_cast<int>(y)) == 0.0) continue;
    std::fill_n(picture.begin() + static_cast<long>(y) * kW * 4, kW * 4, 255);
  }

  Probe probe(kMask, {{"Scope", "Person"}, {"Mask_Source", "Alpha (QorAlpha)"}, {"Edge_Smooth", "0"}});
  ASSERT_TRUE(probe.ok());
  const Readback out = probe.Next(picture);
  for (uint32_t y = 0; y < kH; ++y) {
    SCOPED_TRACE("pixel y = " + std::to_string(y));
    line.Expect(out.At(kW / 2, y), 5 * static_cast<int>(y) + 2);
  }
}

TEST(MaskField, GridFollowingASmallOutputKeepsTheOutline) {
  // A 12-pixel block: on the grid that follows the output (240 x 135, a
  // coarser grid than the fixed 480 x 270) the mask is whole inside the
  // block and empty away from it, and its outline lies where the fixed
  // grid's does.
  const std::vector<uint8_t> block = Block(42, 21);
  Readback fields[2];
  const char* const grids[] = {"Fixed", "Output"};
  for (int g = 0; g < 2; ++g) {
    Probe probe(kMask, {{"Scope", "Person"}, {"Mask_Source", "Alpha (QorAlpha)"}, {"Edge_Smooth", "0"},
                        {"Grid", grids[g]}});
    ASSERT_TRUE(probe.ok());
    for (int i = 0; i < 3; ++i) fields[g] = probe.Next(block);
  }
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const int inside = std::min(std::min(static_cast<int>(x) - 42, 53 - static_cast<int>(x)),
                                  std::min(static_cast<int>(y) - 21, 32 - static_cast<int>(y)));
      const float fixed = fields[0].At(x, y)[0], output = fields[1].At(x, y)[0];
      SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      if (inside >= 1) EXPECT_GT(output, 0.98f);
      if (inside <= -2) EXPECT_LT(output, 0.02f);
      EXPECT_NEAR(output, fixed, 0.35f);
    }
  }
}

TEST(MaskField, SmoothingWarmsUpAfterEachAllocation) {
  // "Edge_Smooth" 1 at 60 frames per second takes over 10 % of a small
  // change per frame; the first two frames after an allocation (the first
  // frame, and the first after a resize that changes the grid) are unsmoothed.
  struct Step {
    uint8_t grey;
    bool resizeBefore;
    bool smoothed;
  };
  const Step steps[] = {
      {100, false, false}, {110, false, false}, {120, false, true}, {130, false, true},
      {140, true, false},  {150, false, false}, {160, false, true},
  };
  Probe probe(kMask, {{"Scope", "Full Frame"}, {"Edge_Smooth", "1"}});
  ASSERT_TRUE(probe.ok());
  double field = 0.0;
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("frame " + std::to_string(i));
    if (s.resizeBefore) {
      ASSERT_EQ(probe.instance().Resize(kW, 72), FF_SUCCESS);  // grid 480 x 360
    }
    const double input = s.grey / 255.0;
    field = s.smoothed ? field + (input - field) * 0.1 : input;
    const Readback r = probe.Next(Grey(s.grey));
    EXPECT_TRUE(UniformNear(r, {1.f, 1.f, 1.f, static_cast<float>(field)}, 1.5e-3f));
  }
}

// ------------------------------------------------------------------ frame step

TEST(FrameStep, HostIntervalsAreClamped) {
  // The step is seen through the mask smoothing of the next frame: with
  // 0.9 x "Edge_Smooth" = 0.5 a small change is taken over at the share
  // 1 - 0.5^(60 x step).
  struct Case {
    const char* what;
    double interval;
    double step;
  };
  const Case cases[] = {
      {"2 ms steps as 1/240 s", 0.002, 1.0 / 240.0},
      {"200 ms steps as 1/15 s", 0.2, 1.0 / 15.0},
      {"30 ms is taken as it is", 0.03, 0.03},
      {"a clock standing still steps 1/60 s", 0.0, 1.0 / 60.0},
      {"a clock running backwards steps 1/60 s", -0.5, 1.0 / 60.0},
  };
  const float edgeSmooth = 0.5f / 0.9f;
  char edgeText[32];
  std::snprintf(edgeText, sizeof(edgeText), "%.9g", edgeSmooth);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe(kMask, {{"Scope", "Full Frame"}, {"Edge_Smooth", edgeText}});
    ASSERT_TRUE(probe.ok());
    // Two warm-up frames (unsmoothed); the second one measures the interval.
    probe.Frame(Grey(80), kStart);
    probe.Frame(Grey(80), kStart + c.interval);
    const Readback r = probe.Frame(Grey(94), kStart + c.interval + kFrame);
    const double share = (r.At(kW / 2, kH / 2)[3] - 80.0 / 255.0) / (14.0 / 255.0);
    const double expected =
        1.0 - std::pow(static_cast<double>(0.9f * edgeSmooth), static_cast<double>(60.f * static_cast<float>(c.step)));
    EXPECT_NEAR(share, expected, 0.015);
  }
}

// ------------------------------------------------------------------ capture

TEST(Capture, SmoothsAlphaAndKeepsFadingColour) {
  // The frame's source texture after `before` frames of one picture and one
  // frame of another. "Edge_Smooth" 0.8 at 60 frames per second takes over
  // 28 % of a small alpha change per frame.
  struct Case {
    const char* what;
    const char* scope;
    const char* edgeSmooth;
    const char* motionMode;
    int before;
    qortest::RGBA from, to;  // premultiplied
    Texel expected;
    float tol;
  };
  const float smallAlpha = 1.f - 10.f / 255.f * 0.28f;  // 245/255 approached from 1
  const float smallRGB = 123.f / 245.f * smallAlpha;
  const Case cases[] = {
      {"small alpha change is smoothed", "Person", "0.8", "No Motion", 2, {128, 128, 128, 255}, {123, 123, 123, 245},
       {smallRGB, smallRGB, smallRGB, smallAlpha}, 3e-3f},
      {"the first two frames are not smoothed", "Person", "0.8", "No Motion", 1, {128, 128, 128, 255},
       {123, 123, 123, 245}, {123 / 255.f, 123 / 255.f, 123 / 255.f, 245 / 255.f}, 1e-6f},
      {"alpha change above 0.45 is taken at once", "Person", "0.8", "No Motion", 2, {128, 128, 128, 255},
       {51, 51, 51, 102}, {0.2f, 0.2f, 0.2f, 0.4f}, 3e-3f},
      {"full frame without the reveal takes no capture", "Full Frame", "0.8", "No Motion", 2, {128, 128, 128, 255},
       {123, 123, 123, 245}, {123 / 255.f, 123 / 255.f, 123 / 255.f, 245 / 255.f}, 1e-6f},
      {"the reveal needs the capture, smoothed in full frame too", "Full Frame", "0.8", "Motion", 2,
       {128, 128, 128, 255}, {123, 123, 123, 245}, {smallRGB, smallRGB, smallRGB, smallAlpha}, 3e-3f},
      {"a nearly transparent pixel keeps the previous colour", "Person", "0", "Motion", 2, {255, 0, 0, 255},
       {0, 0, 5, 5}, {5 / 255.f, 0.f, 0.f, 5 / 255.f}, 1e-6f},
      {"edge smoothing 0 without the reveal takes no capture", "Person", "0", "No Motion", 2, {255, 0, 0, 255},
       {0, 0, 5, 5}, {0.f, 0.f, 5 / 255.f, 5 / 255.f}, 1e-6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe(kSource, {{"Scope", c.scope}, {"Edge_Smooth", c.edgeSmooth}, {"Motion_Mode", c.motionMode}});
    ASSERT_TRUE(probe.ok());
    for (int i = 0; i < c.before; ++i) probe.Next(Solid(c.from));
    const Readback r = probe.Next(Solid(c.to));
    // The capture is read at its texel centres: every pixel counts.
    EXPECT_TRUE(UniformNear(r, c.expected, c.tol, 0));
  }
}

// ------------------------------------------------------------------ motion and reveal

TEST(Motion, StillPictureShowsNoChange) {
  struct Case {
    const char* what;
    Show show;
    const char* motionMode;
  };
  const Case cases[] = {
      {"motion field", kMotion, "No Motion"},
      {"reveal history", kReveal, "Motion"},
  };
  const std::vector<uint8_t> picture = refhost::MakeTestPicture(kW, kH, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe(c.show, {{"Scope", "Person"}, {"Motion_Mode", c.motionMode}});
    ASSERT_TRUE(probe.ok());
    Readback r;
    for (int i = 0; i < 6; ++i) r = probe.Next(picture);
    // Trail (r) and raw change (g) stay zero everywhere, borders included.
    EXPECT_TRUE(UniformNear(r, {0.f, 0.f, kAny, kAny}, 3e-3f, 0));
  }
}

TEST(Motion, ChangeStartsATrailThatFadesByDecay) {
  // The whole picture jumps from grey 0.2 to 0.8 in the fourth frame (after
  // every warm-up) and then stands still: raw change 1 for one frame, a
  // trail of 1 fading by "Motion_Decay" per 1/60 s, at 30 frames per second
  // twice that per frame. The reveal is stored in 8 bits, hence its wider
  // tolerance.
  struct Case {
    const char* what;
    Show show;
    const char* motionMode;
    float tol;
  };
  const Case cases[] = {
      {"motion field", kMotion, "No Motion", 2e-3f},
      {"reveal history", kReveal, "Motion", 6e-3f},
  };
  const uint8_t greys[] = {51, 51, 51, 204, 204, 204, 204};
  const double interval = 1.0 / 30.0;
  const double decay = std::pow(static_cast<double>(0.92f), static_cast<double>(60.f * static_cast<float>(interval)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe(c.show, {{"Scope", "Full Frame"}, {"Edge_Smooth", "0"}, {"Motion_Mode", c.motionMode},
                         {"Motion_Sens", "0.6"}, {"Motion_Decay", "0.92"}});
    ASSERT_TRUE(probe.ok());
    double trail = 0.0;
    for (size_t i = 0; i < sizeof(greys); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      const bool jump = i == 3;
      trail = jump ? 1.0 : trail * decay;
      const Readback r = probe.Frame(Grey(greys[i]), kStart + static_cast<double>(i) * interval);
      EXPECT_TRUE(UniformNear(r, {static_cast<float>(trail), jump ? 1.f : 0.f, kAny, kAny}, c.tol,
                              c.show == kReveal ? kRevealMargin : kMargin));
    }
  }
}

TEST(Motion, SensitivitySetsTheThresholds) {
  // Raw change after a uniform luma step in the fourth frame. Motion field:
  // threshold 0.14 - 0.128 x sens with a soft band up to 2.5 x threshold +
  // 0.02. Reveal: a hard threshold 0.14 - 0.11 x sens per pixel.
  struct Case {
    const char* what;
    Show show;
    const char* sens;
    uint8_t from, to;
    double raw;
  };
  const double bandHalf = Smoothstep(0.076, 0.21, 26.0 / 255.0);
  const Case cases[] = {
      {"motion field, sens 1: 0.1 is motion", kMotion, "1", 100, 126, 1.0},
      {"motion field, sens 0: 0.1 is not", kMotion, "0", 100, 126, 0.0},
      {"motion field, sens 0.5: 0.1 is in the soft band", kMotion, "0.5", 100, 126, bandHalf},
      {"reveal, sens 1: 0.039 is a change", kReveal, "1", 100, 110, 1.0},
      {"reveal, sens 1: 0.024 is not", kReveal, "1", 100, 106, 0.0},
      {"reveal, sens 0: 0.149 is a change", kReveal, "0", 100, 138, 1.0},
      {"reveal, sens 0: 0.137 is not", kReveal, "0", 100, 135, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe(c.show, {{"Scope", "Full Frame"}, {"Edge_Smooth", "0"},
                         {"Motion_Mode", c.show == kReveal ? "Motion" : "No Motion"}, {"Motion_Sens", c.sens}});
    ASSERT_TRUE(probe.ok());
    for (int i = 0; i < 3; ++i) probe.Next(Grey(c.from));
    const Readback r = probe.Next(Grey(c.to));
    EXPECT_TRUE(UniformNear(r, {kAny, static_cast<float>(c.raw), kAny, kAny}, 3e-3f,
                            c.show == kReveal ? kRevealMargin : kMargin));
  }
}

TEST(Motion, RevealIgnoresIsolatedChanges) {
  // Grey 100 everywhere, then in the fourth frame some pixels turn to grey
  // 200. The reveal counts changed pixels in each 3 x 3 neighbourhood: one
  // changed pixel counts for nothing, a full neighbourhood for 1, three in
  // a line for smoothstep(2.5, 5, 3).
  struct Case {
    const char* what;
    int x0, y0, w, h;  // changed rectangle
    uint32_t x, y;     // spot read
    double raw;
  };
  const double three = Smoothstep(2.5, 5.0, 3.0);
  const Case cases[] = {
      {"single pixel, at it", 40, 20, 1, 1, 40, 20, 0.0},
      {"single pixel, beside it", 40, 20, 1, 1, 41, 20, 0.0},
      {"one-pixel column, on it", 40, 0, 1, static_cast<int>(kH), 40, 20, three},
      {"one-pixel column, beside it", 40, 0, 1, static_cast<int>(kH), 41, 20, three},
      {"3 x 3 block, centre", 39, 19, 3, 3, 40, 20, 1.0},
      {"3 x 3 block, side", 39, 19, 3, 3, 41, 20, 1.0},
      {"3 x 3 block, next to a side", 39, 19, 3, 3, 42, 20, three},
      {"3 x 3 block, next to a corner", 39, 19, 3, 3, 42, 21, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe(kReveal, {{"Scope", "Full Frame"}, {"Edge_Smooth", "0"}, {"Motion_Mode", "Motion"}});
    ASSERT_TRUE(probe.ok());
    std::vector<uint8_t> changed = Grey(100);
    for (int y = c.y0; y < c.y0 + c.h; ++y) {
      for (int x = c.x0; x < c.x0 + c.w; ++x) {
        const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
        changed[i] = changed[i + 1] = changed[i + 2] = 200;
      }
    }
    for (int i = 0; i < 3; ++i) probe.Next(Grey(100));
    const Readback r = probe.Next(changed);
    // 8-bit storage and the 0.2 % source blend.
    EXPECT_NEAR(r.At(c.x, c.y)[1], c.raw, 5e-3);
  }
}

TEST(Motion, MovingBlockLeavesARevealTrail) {
  // A 12-pixel block moves right by 3 pixels per frame along rows 20..31
  // from x = 10 to x = 37.
  Probe probe(kReveal, {{"Scope", "Person"}, {"Motion_Mode", "Motion"}});
  ASSERT_TRUE(probe.ok());
  Readback r;
  for (int i = 0; i < 10; ++i) r = probe.Next(Block(10 + 3 * i, 20));
  struct Spot {
    const char* what;
    uint32_t x, y;
    float min, max;
  };
  const Spot spots[] = {
      {"on the path just behind the block", 32, 26, 0.3f, 1.f},
      {"at the block's leading edge", 48, 26, 0.3f, 1.f},
      {"far ahead of the block", 70, 26, 0.f, 0.003f},
      {"beside the path", 30, 45, 0.f, 0.003f},
      {"below the path", 30, 8, 0.f, 0.003f},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.what);
    const float trail = r.At(s.x, s.y)[0];
    EXPECT_GE(trail, s.min);
    EXPECT_LE(trail, s.max);
  }
}

TEST(Physics, BodyVelocityFollowsTheMotion) {
  // A 12-pixel block moving 2 pixels per frame (1.25 picture widths per
  // second horizontally); the body velocity over the block after eight
  // frames has the sign of the motion along it and little across it. A
  // block at rest has no velocity and no spring displacement.
  struct Case {
    const char* what;
    int dx, dy;
    int x0, y0;
  };
  const Case cases[] = {
      {"moving right", 2, 0, 20, 21},
      {"moving left", -2, 0, 64, 21},
      {"moving up", 0, 2, 42, 6},
      {"moving down", 0, -2, 42, 36},
      {"at rest", 0, 0, 42, 21},
  };
  // Both on the fixed grid and on the grid that follows this small output
  // (240 x 135 texels, 2.5 per pixel).
  for (const Case& c : cases) for (const char* grid : {"Fixed", "Output"}) {
    SCOPED_TRACE(std::string(c.what) + ", grid " + grid);
    Probe probe(kPhys, {{"Scope", "Person"}, {"Inertia", "1"}, {"Grid", grid}});
    ASSERT_TRUE(probe.ok());
    Readback r;
    int x = c.x0, y = c.y0;
    for (int i = 0; i < 8; ++i, x += c.dx, y += c.dy) r = probe.Next(Block(x, y));
    x -= c.dx;
    y -= c.dy;
    // Mean over the block's last position.
    double vx = 0, vy = 0, disp = 0;
    for (int py = y; py < y + 12; ++py) {
      for (int px = x; px < x + 12; ++px) {
        const Texel t = r.At(px, py);
        vx += t[0] / 144.0;
        vy += t[1] / 144.0;
        disp = std::fmax(disp, std::fmax(std::fabs(t[2]), std::fabs(t[3])));
      }
    }
    SCOPED_TRACE("mean velocity (" + std::to_string(vx) + ", " + std::to_string(vy) + "), largest displacement " +
                 std::to_string(disp));
    const double along = c.dx != 0 ? vx * c.dx / 2 : vy * c.dy / 2;
    const double across = c.dx != 0 ? vy : vx;
    if (c.dx == 0 && c.dy == 0) {
      EXPECT_LT(std::fabs(vx) + std::fabs(vy), 1e-3);
      EXPECT_LT(disp, 1e-3);
    } else {
      EXPECT_GT(along, 0.1);
      EXPECT_LT(std::fabs(across), 0.5 * along);
      // Driven by the body's acceleration, the spring has moved.
      EXPECT_GT(disp, 1e-3);
    }
  }
}

}  // namespace

TEST(Physics, MillisecondHostClockGivesTheSamePhysics) {
  // Hosts that send SET_TIME in milliseconds: once their steady steps have
  // given the unit away, the same motion gives the same physics field as
  // with a host that sends seconds. Twelve still frames let the unit be
  // decided; then the block moves for eight frames.
  auto run = [](double unit) {
    Probe probe(kPhys, {{"Scope", "Person"}, {"Inertia", "1"}});
    Readback r;
    if (!probe.ok()) return r;
    int frame = 0;
    for (; frame < 12; ++frame) r = probe.Frame(Block(20, 21), (kStart + frame * kFrame) * unit);
    for (int x = 22; frame < 20; ++frame, x += 2) r = probe.Frame(Block(x, 21), (kStart + frame * kFrame) * unit);
    return r;
  };
  const Readback seconds = run(1.0);
  const Readback milliseconds = run(1000.0);
  ASSERT_EQ(seconds.rgba.size(), static_cast<size_t>(kW) * kH * 4);
  ASSERT_EQ(milliseconds.rgba.size(), seconds.rgba.size());
  double largest = 0.0;
  for (float v : seconds.rgba) largest = std::fmax(largest, std::fabs(v));
  EXPECT_GT(largest, 0.05) << "the block's motion shows in the field";
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const Texel s = seconds.At(x, y), m = milliseconds.At(x, y);
      for (int c = 0; c < 4; ++c) {
        ASSERT_NEAR(m[c], s[c], 1e-4f) << "pixel (" << x << ", " << y << ") channel " << "rgba"[c];
      }
    }
  }
}
