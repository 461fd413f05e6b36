// The Scrambloid effect's look: the real plugin renders through plugMain into
// an RGBA32F target, and the readback is checked three ways:
//  - picture rules: settings under which every pixel follows a simple rule
//    (the input itself, its grey, transparent, fixed alpha levels);
//  - pairs of frames that must be identical or must differ (time steps,
//    palette values, scope);
//  - a CPU model of the effect's per-pixel steps, compared at the pixels
//    where none of the model's decisions lies close to its threshold.
//
// Every frame starts from the same base settings: "Inertia" 0 (no
// displacement of the effect's coordinate), "Edge_Smooth" 0 (the mask field
// follows the input at once, and no capture replaces the input), no motion
// reveal, no studio light, no debris, full render scale.
//
// The frame is 192 x 32: wide, so that its 192 pixel columns sample many of
// the 0.004-wide line columns (P.x runs from 0 to 6), and small, so that a
// frame stays cheap on a software rasteriser. The input texture has no
// padding: a shifted tile that reads past the frame's edge gets the edge
// texel (clamp to edge), which the model can reproduce.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GlslReference.h"
#include "TestHost.h"
#include "refhost/RefHost.h"

#ifndef QOR_SCRAMBLOID_PATH
#error "QOR_SCRAMBLOID_PATH must name the Scrambloid plugin"
#endif

namespace {

constexpr uint32_t kW = 192;
constexpr uint32_t kH = 32;
constexpr size_t kPixels = static_cast<size_t>(kW) * kH;

using Rgba = std::array<float, 4>;
using Rgb = std::array<float, 3>;

struct Setting {
  const char* name;
  std::string value;  // a number or an option label
};
using Settings = std::vector<Setting>;

// Host settings every frame starts from (the effect's own at their defaults).
const Settings& BaseSettings() {
  static const Settings base = {
      {"Palette", "Purple"}, {"Blocks", "0.5"}, {"Code", "0"}, {"Rate", "2"},
      {"Shift", "0.4"}, {"Desat", "0.8"}, {"Volume_3D", "0"}, {"Mix", "1"},
      {"Inertia", "0"}, {"Edge_Smooth", "0"}, {"Scope", "Full Frame"}, {"Mask_Source", "Alpha (QorAlpha)"},
      {"Motion_Mode", "No Motion"}, {"Studio_3D", "0"}, {"Material", "None"}, {"Render_Scale", "Full"},
  };
  return base;
}

// ------------------------------------------------------------------ float helpers
using namespace qortest::glsl;  // Fract, Mix, the hashes, the hex glyphs

float Clamp01(float x) { return std::min(std::max(x, 0.f), 1.f); }
Rgb Mix3(const Rgb& a, const Rgb& b, float t) { return {Mix(a[0], b[0], t), Mix(a[1], b[1], t), Mix(a[2], b[2], t)}; }
Rgb Grey(float v) { return {v, v, v}; }
float Luma(const Rgb& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }
Rgb Straight(const Rgba& pm) {
  if (pm[3] <= 1e-4f) return {0.f, 0.f, 0.f};
  return {pm[0] / pm[3], pm[1] / pm[3], pm[2] / pm[3]};
}
// A straight colour and alpha as the effect's final guard writes them.
Rgba SafePM(const Rgb& c, float a) {
  const float aa = Clamp01(a);
  return {std::min(Clamp01(c[0] * a), aa), std::min(Clamp01(c[1] * a), aa), std::min(Clamp01(c[2] * a), aa), aa};
}

// ------------------------------------------------------------------ pictures
// An input picture (RGBA8 premultiplied, bottom row first) and the values the
// shader reads from it.
struct Picture {
  std::vector<uint8_t> rgba;

  Rgba Texel(int x, int y) const {
    x = std::min(std::max(x, 0), static_cast<int>(kW) - 1);
    y = std::min(std::max(y, 0), static_cast<int>(kH) - 1);
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * kW + x) * 4];
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
  }
  // Bilinear, clamped to the edge, at a frame coordinate clamped to 0..1.
  Rgba Sample(float u, float v) const {
    const float fx = Clamp01(u) * kW - 0.5f, fy = Clamp01(v) * kH - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float wx = fx - x0, wy = fy - y0;
    const Rgba a = Texel(x0, y0), b = Texel(x0 + 1, y0), c = Texel(x0, y0 + 1), d = Texel(x0 + 1, y0 + 1);
    Rgba out;
    for (int k = 0; k < 4; ++k) out[k] = Mix(Mix(a[k], b[k], wx), Mix(c[k], d[k], wx), wy);
    return out;
  }
};

// Opaque: red rises with x, green with y, blue 64.
const Picture& Gradient() {
  static const Picture p{qortest::GradientRGBA(kW, kH)};
  return p;
}

const Picture& Clear() {
  static const Picture p{qortest::SolidRGBA(kW, kH, {0, 0, 0, 0})};
  return p;
}

// The gradient premultiplied by an alpha that rises from 60 at the bottom row
// to 255 at the top.
const Picture& Fading() {
  static const Picture p = [] {
    Picture f{qortest::GradientRGBA(kW, kH)};
    for (uint32_t y = 0; y < kH; ++y) {
      const int a = 60 + static_cast<int>(195 * y / (kH - 1));
      for (uint32_t x = 0; x < kW; ++x) {
        uint8_t* px = &f.rgba[(static_cast<size_t>(y) * kW + x) * 4];
        for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>((px[k] * a + 127) / 255);
        px[3] = static_cast<uint8_t>(a);
      }
    }
    return f;
  }();
  return p;
}

// Four bands of eight rows over the gradient's colours: opaque; alpha 128,
// premultiplied; alpha 90 with the colour left unmultiplied (rgb above alpha:
// not a valid premultiplied colour); alpha 0 with the colour left in.
const Picture& Mixed() {
  static const Picture p = [] {
    Picture m{qortest::GradientRGBA(kW, kH)};
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        uint8_t* px = &m.rgba[(static_cast<size_t>(y) * kW + x) * 4];
        switch (y / 8) {
          case 1:
            for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>((px[k] * 128 + 127) / 255);
            px[3] = 128;
            break;
          case 2: px[3] = 90; break;
          case 3: px[3] = 0; break;
          default: break;
        }
      }
    }
    return m;
  }();
  return p;
}

// ------------------------------------------------------------------ readback
Rgba OutAt(const std::vector<float>& out, uint32_t x, uint32_t y) {
  const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
  return {out[i], out[i + 1], out[i + 2], out[i + 3]};
}

std::string Str(const Rgba& c) {
  std::ostringstream s;
  s << "(" << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3] << ")";
  return s.str();
}

// ------------------------------------------------------------------ rig
class ScrambloidLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Host-clock mode (set by ctest) makes the shader's time the SET_TIME value.
    if (std::getenv("FX_DEMO_CLOCK") == nullptr) return;
    const refhost::PluginLibrary* lib = qortest::Plugin(QOR_SCRAMBLOID_PATH);
    if (lib == nullptr) return;
    rig_ = new qortest::Rig(*lib, kW, kH, 0, 0, refhost::kRGBA32F);
    // The tests jump the host time back and forth by seconds. A frame that
    // renders in a few milliseconds can make two such jumps look like a
    // host clock in milliseconds (a step of 2.5 while about 2.5 ms passed),
    // which would change the shaders' time. Steps of 1/60 s first settle
    // the unit as seconds, as a host that plays does.
    if (rig_->ok()) {
      const std::vector<uint8_t> clear = qortest::SolidRGBA(kW, kH, {0, 0, 0, 0});
      for (int i = 0; i < 4; ++i) rig_->Frame(clear, i / 60.0);
    }
  }
  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "this program must run with FX_DEMO_CLOCK set";
    ASSERT_NE(rig_, nullptr) << "the Scrambloid plugin did not load";
    ASSERT_TRUE(rig_->ok()) << "the Scrambloid instance failed its GL initialisation (see the log above)";
  }

  // One frame on the shared instance at the given host time: the base
  // settings, then these.
  static std::vector<float> Render(const Settings& settings, const Picture& picture, double time) {
    return RenderOn(*rig_, settings, picture, time);
  }

  // The same on any rig; without the base settings, the instance keeps what
  // it had (its defaults on a fresh one).
  static std::vector<float> RenderOn(qortest::Rig& rig, const Settings& settings, const Picture& picture,
                                     double time, bool base = true) {
    std::string error;
    if (base) {
      for (const Setting& s : BaseSettings()) {
        EXPECT_TRUE(rig.instance().SetParamByText(s.name, s.value, &error)) << s.name << ": " << error;
      }
    }
    for (const Setting& s : settings) {
      EXPECT_TRUE(rig.instance().SetParamByText(s.name, s.value, &error)) << s.name << ": " << error;
    }
    EXPECT_EQ(rig.Frame(picture.rgba, time), FF_SUCCESS);
    std::vector<float> out = refhost::ReadRGBA32F(rig.target());
    EXPECT_EQ(out.size(), kPixels * 4);
    out.resize(kPixels * 4, 0.f);
    return out;
  }

  static qortest::Rig* rig_;
};

qortest::Rig* ScrambloidLook::rig_ = nullptr;

// ------------------------------------------------------------------ picture rules
using PictureCheck = std::function<::testing::AssertionResult(const Picture&, const std::vector<float>&)>;

// Every pixel within tol of expected(input, x, y).
PictureCheck EveryPixel(std::function<Rgba(const Picture&, uint32_t, uint32_t)> expected, float tol) {
  return [expected, tol](const Picture& in, const std::vector<float>& out) -> ::testing::AssertionResult {
    size_t bad = 0;
    std::string first;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        const Rgba want = expected(in, x, y), got = OutAt(out, x, y);
        bool ok = true;
        for (int k = 0; k < 4; ++k) ok = ok && std::fabs(got[k] - want[k]) <= tol;
        if (!ok && bad++ == 0) {
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + Str(got) + ", expected " + Str(want);
        }
      }
    }
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " of " << kPixels << " pixels differ; first at " << first;
  };
}

// The input made a valid premultiplied colour: rgb limited to alpha, and
// nothing at all where alpha is 0.
Rgba ValidInput(const Picture& in, uint32_t x, uint32_t y) {
  const Rgba c = in.Texel(x, y);
  if (c[3] <= 1e-4f) return {0.f, 0.f, 0.f, 0.f};
  return {std::min(c[0], c[3]), std::min(c[1], c[3]), std::min(c[2], c[3]), c[3]};
}

// Grey at 80 % of the luma of the straight input colour, premultiplied.
Rgba Grey80(const Picture& in, uint32_t x, uint32_t y) {
  const Rgba c = in.Texel(x, y);
  return SafePM(Grey(Clamp01(0.8f * Luma(Straight(c)))), c[3]);
}

Rgba Transparent(const Picture&, uint32_t, uint32_t) { return {0.f, 0.f, 0.f, 0.f}; }

// Over a transparent input: every pixel is transparent black, opaque (a block
// or a character cell) or a line pixel with alpha = the line strength; lines
// run through the whole height of their column; there is some of each.
PictureCheck AlphaLevels(float line) {
  return [line](const Picture&, const std::vector<float>& out) -> ::testing::AssertionResult {
    size_t clear = 0, opaque = 0, lines = 0;
    std::vector<bool> lineColumn(kW, false), clearInColumn(kW, false);
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        const Rgba c = OutAt(out, x, y);
        const auto where = [&] { return " at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + Str(c); };
        for (int k = 0; k < 3; ++k) {
          if (c[k] > c[3] + 1e-5f) return ::testing::AssertionFailure() << "rgb above alpha" << where();
        }
        if (c[3] < 1e-4f) {
          if (std::max({c[0], c[1], c[2]}) > 1e-5f) {
            return ::testing::AssertionFailure() << "transparent pixel with colour" << where();
          }
          ++clear;
          clearInColumn[x] = true;
        } else if (std::fabs(c[3] - 1.f) < 1e-4f) {
          ++opaque;
        } else if (std::fabs(c[3] - line) < 1e-4f) {
          ++lines;
          lineColumn[x] = true;
        } else {
          return ::testing::AssertionFailure() << "alpha is neither 0, 1 nor the line strength " << line << where();
        }
      }
    }
    for (uint32_t x = 0; x < kW; ++x) {
      if (lineColumn[x] && clearInColumn[x]) {
        return ::testing::AssertionFailure() << "column " << x << " has line pixels and transparent pixels";
      }
    }
    if (clear == 0 || opaque == 0 || lines == 0) {
      return ::testing::AssertionFailure() << "expected some of each kind; transparent " << clear << ", opaque "
                                           << opaque << ", line " << lines;
    }
    return ::testing::AssertionSuccess();
  };
}

struct PictureRule {
  const char* reason;
  Settings settings;
  const Picture& picture;
  double time;
  PictureCheck check;
};

TEST_F(ScrambloidLook, PictureRules) {
  constexpr float kTol = 1e-3f;
  const PictureRule rules[] = {
      {"Mix 0 (subject at rest, Inertia 0): the input, made valid, whatever the effect's other settings",
       {{"Mix", "0"}, {"Palette", "Blue"}, {"Blocks", "1"}, {"Code", "1"}, {"Rate", "7"}, {"Shift", "1"},
        {"Desat", "1"}, {"Volume_3D", "1"}},
       Mixed(), 1.3, EveryPixel(ValidInput, kTol)},
      {"Blocks, Code and Shift 0 with Desat 0: nothing is drawn over the input",
       {{"Blocks", "0"}, {"Code", "0"}, {"Shift", "0"}, {"Desat", "0"}, {"Palette", "Red"}}, Mixed(), 1.3,
       EveryPixel(ValidInput, kTol)},
      {"Desat 1 with Blocks, Code and Shift 0: grey at 0.8 x luma",
       {{"Blocks", "0"}, {"Code", "0"}, {"Shift", "0"}, {"Desat", "1"}}, Mixed(), 1.3, EveryPixel(Grey80, kTol)},
      {"transparent input, Mix 1: blocks and characters opaque, lines at their strength, the rest transparent",
       {{"Blocks", "0.6"}, {"Code", "1"}, {"Shift", "0.5"}}, Clear(), 1.3, AlphaLevels(0.6f)},
      {"Scope Person over a transparent input: no subject, so no blocks, lines or characters",
       {{"Scope", "Person"}, {"Blocks", "1"}, {"Code", "1"}, {"Shift", "1"}}, Clear(), 1.3,
       EveryPixel(Transparent, 0.f)},
  };
  for (const PictureRule& r : rules) {
    SCOPED_TRACE(r.reason);
    const std::vector<float> out = Render(r.settings, r.picture, r.time);
    EXPECT_TRUE(r.check(r.picture, out));
  }
}

// With the default "Inertia" 1 and a picture that does not move, the body has
// no displacement: "Mix" 0 shows the input frame after frame.
TEST_F(ScrambloidLook, MixZeroKeepsTheInputWhileTheSubjectRests) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_SCRAMBLOID_PATH);
  ASSERT_NE(lib, nullptr);
  qortest::Rig rig(*lib, kW, kH, 0, 0, refhost::kRGBA32F);
  ASSERT_TRUE(rig.ok());
  const Settings settings = {{"Mix", "0"}, {"Blocks", "1"}, {"Code", "1"}, {"Shift", "1"}, {"Desat", "1"}};
  const PictureCheck isInput = EveryPixel(ValidInput, 1e-3f);
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const std::vector<float> out = RenderOn(rig, settings, Mixed(), 2.0 + frame / 60.0, false);
    EXPECT_TRUE(isInput(Mixed(), out));
  }
}

// ------------------------------------------------------------------ pairs of frames
struct FrameSpec {
  Settings settings;
  const Picture& picture;
  double time;
};

struct PairRule {
  const char* reason;
  FrameSpec a, b;
  bool same;
};

// Pixels with any channel apart by more than tol.
size_t DifferingPixels(const std::vector<float>& a, const std::vector<float>& b, float tol) {
  size_t n = 0;
  for (size_t i = 0; i < kPixels; ++i) {
    bool differs = false;
    for (int k = 0; k < 4; ++k) differs = differs || std::fabs(a[i * 4 + k] - b[i * 4 + k]) > tol;
    n += differs ? 1 : 0;
  }
  return n;
}

TEST_F(ScrambloidLook, PairsOfFrames) {
  const Settings busy = {{"Blocks", "1"}, {"Code", "1"}, {"Shift", "0.6"}};
  const auto with = [&busy](Settings extra) {
    Settings s = busy;
    s.insert(s.end(), extra.begin(), extra.end());
    return s;
  };
  const PairRule rules[] = {
      {"Rate 0 freezes the pattern: floor(time x 0) is 0 at any time",
       {with({{"Rate", "0"}}), Gradient(), 1.3}, {with({{"Rate", "0"}}), Gradient(), 7.9}, true},
      {"Rate 0 still shows the pattern",
       {with({{"Rate", "0"}}), Gradient(), 1.3},
       {{{"Rate", "0"}, {"Blocks", "0"}, {"Code", "0"}, {"Shift", "0"}}, Gradient(), 1.3}, false},
      {"Rate 2: 1.3 s and 1.35 s lie in the same step (2.6 and 2.7)",
       {with({{"Rate", "2"}}), Gradient(), 1.3}, {with({{"Rate", "2"}}), Gradient(), 1.35}, true},
      {"Rate 2: the next step (1.8 s) re-rolls the pattern",
       {with({{"Rate", "2"}}), Gradient(), 1.3}, {with({{"Rate", "2"}}), Gradient(), 1.8}, false},
      {"Rate 10: 1.32 s and 1.33 s lie in the same step (13.2 and 13.3)",
       {with({{"Rate", "10"}}), Gradient(), 1.32}, {with({{"Rate", "10"}}), Gradient(), 1.33}, true},
      {"Rate 10: the step 0.1 s later differs",
       {with({{"Rate", "10"}}), Gradient(), 1.32}, {with({{"Rate", "10"}}), Gradient(), 1.42}, false},
      {"Palette value 7 from the host is no valid index and selects Purple (not the Mono set before it)",
       {with({{"Palette", "Mono"}, {"Palette", "7"}}), Clear(), 1.3}, {with({{"Palette", "Purple"}}), Clear(), 1.3}, true},
      {"Palette Mono differs from Purple",
       {with({{"Palette", "Mono"}}), Clear(), 1.3}, {with({{"Palette", "Purple"}}), Clear(), 1.3}, false},
      {"Scope Person over an opaque input: the mask is 1 everywhere, as in Full Frame",
       {with({{"Scope", "Person"}}), Gradient(), 1.3}, {with({{"Scope", "Full Frame"}}), Gradient(), 1.3}, true},
      {"Scope Person over an opaque input shows blocks, lines and characters",
       {{{"Scope", "Person"}, {"Blocks", "1"}, {"Code", "1"}, {"Shift", "0"}}, Gradient(), 1.3},
       {{{"Scope", "Person"}, {"Blocks", "0"}, {"Code", "0"}, {"Shift", "0"}}, Gradient(), 1.3}, false},
  };
  // "Differ" means a visible change over at least 2 % of the frame.
  const size_t kVisible = kPixels / 50;
  for (const PairRule& r : rules) {
    SCOPED_TRACE(r.reason);
    const std::vector<float> a = Render(r.a.settings, r.a.picture, r.a.time);
    const std::vector<float> b = Render(r.b.settings, r.b.picture, r.b.time);
    if (r.same) {
      EXPECT_EQ(DifferingPixels(a, b, 0.f), 0u) << "the two frames should be identical";
    } else {
      EXPECT_GE(DifferingPixels(a, b, 0.05f), kVisible) << "the two frames should differ visibly";
    }
  }
}

// ------------------------------------------------------------------ main-program variants
// The framework draws each frame with a variant of the main program that
// leaves out what the frame's switches turn off. An instance made while
// FX_NO_VARIANTS is set draws every frame with the general program; both
// instances get the same frames and must give the same floats, up to the
// last bits in which two compiles of the same formulas may round apart (the
// studio light's long chains, some 1e-6).
TEST_F(ScrambloidLook, VariantsDrawTheGeneralProgramsPicture) {
  constexpr float kCompilerTol = 1e-5f;
  qortest::SetEnvironment("FX_NO_VARIANTS", "1");
  qortest::Rig general(*qortest::Plugin(QOR_SCRAMBLOID_PATH), kW, kH, 0, 0, refhost::kRGBA32F);
  qortest::SetEnvironment("FX_NO_VARIANTS", nullptr);
  qortest::Rig variants(*qortest::Plugin(QOR_SCRAMBLOID_PATH), kW, kH, 0, 0, refhost::kRGBA32F);
  ASSERT_TRUE(general.ok() && variants.ok());

  struct VariantCase {
    const char* what;
    Settings settings;
    const Picture& picture;
  };
  const VariantCase cases[] = {
      {"base settings: no studio light, reveal or inertia; Code and Volume 3D at 0", {}, Gradient()},
      {"inertia disc", {{"Inertia", "1"}}, Fading()},
      {"studio light", {{"Studio_3D", "0.7"}, {"Scope", "Person"}}, Fading()},
      {"motion reveal", {{"Motion_Mode", "Motion"}, {"Motion", "0.6"}, {"Inertia", "1.5"}}, Mixed()},
      {"everything on", {{"Code", "0.8"}, {"Volume_3D", "0.6"}, {"Studio_3D", "0.4"}, {"Motion_Mode", "Motion"},
                         {"Inertia", "1"}, {"Scope", "Person"}}, Fading()},
      {"Blocks and Shift at 0", {{"Blocks", "0"}, {"Shift", "0"}, {"Code", "0.5"}}, Mixed()},
      {"Code, Blocks, Shift and Volume 3D at 0, Mix 0.5", {{"Blocks", "0"}, {"Shift", "0"}, {"Mix", "0.5"}}, Mixed()},
      {"reduced scale", {{"Render_Scale", "50%"}, {"Code", "1"}}, Gradient()},
      {"debris", {{"Scope", "Person"}, {"Material", "Digital"}, {"Debris", "0.6"}}, Fading()},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (double time : {1.3, 1.35, 2.2}) {
      const std::vector<float> want = RenderOn(general, c.settings, c.picture, time);
      const std::vector<float> got = RenderOn(variants, c.settings, c.picture, time);
      EXPECT_EQ(DifferingPixels(want, got, kCompilerTol), 0u) << "at " << time << " s";
    }
  }
}

// ------------------------------------------------------------------ CPU model
Rgb PaletteColour(int index) {
  switch (index) {
    case 0: return {0.55f, 0.2f, 1.0f};
    case 1: return {0.95f, 0.08f, 0.12f};
    case 2: return {0.2f, 0.35f, 1.0f};
    default: return {0.9f, 0.9f, 0.9f};
  }
}

// How close the model came to flipping a decision. The GPU's hashes differ
// from these by up to a few 1e-3 (its dot product rounds differently), and
// a hash near 0 may come out near 1 there: a comparison is clear when the
// hash is far from the threshold and from the wrap.
struct Margins {
  float hash = 1.f;  // hash21 / hash22 / hash32 against thresholds
  float line = 1.f;  // hash11 of the line columns against 0.985
  float cell = 1.f;  // arguments of floor() from the nearest integer, in cells

  static float Threshold(float h, float thr) {
    if (thr <= 0.f || thr >= 1.f) return 1.f;  // the outcome cannot flip
    return std::min({std::fabs(h - thr), h, 1.f - h});
  }
  void Hash(float h, float thr) { hash = std::min(hash, Threshold(h, thr)); }
  // A hash used as a value: near 0 or 1 it may wrap to the other end.
  void Wrap(float h) { hash = std::min({hash, h, 1.f - h}); }
  void Cell(float v) {
    const float f = Fract(v);
    cell = std::min({cell, f, 1.f - f});
  }
  bool Clear() const { return hash > 0.01f && line > 0.003f && cell > 2e-3f; }
};

// The effect's parameters as the shader receives them.
struct Look {
  int palette;  // selected index
  float blocks, code, rate, shift, desat, mix;

  Settings ToSettings() const {
    return {{"Palette", std::to_string(palette)}, {"Blocks", std::to_string(blocks)},
            {"Code", std::to_string(code)},       {"Rate", std::to_string(rate)},
            {"Shift", std::to_string(shift)},     {"Desat", std::to_string(desat)},
            {"Mix", std::to_string(mix)}};
  }
};

struct Modelled {
  Rgba rgba;
  Margins margins;
  bool shifted = false, block = false, code = false, glyphOn = false, line = false;
};

// The effect's main at the centre of pixel (x, y), for the full-frame subject
// (the mask field is 1, so near = 1) and "Volume_3D" 0.
Modelled Model(const Look& k, const Picture& in, float time, uint32_t x, uint32_t y) {
  Modelled m;
  Margins& mg = m.margins;
  const float near = 1.f;

  const float u = (static_cast<float>(x) + 0.5f) / kW, v = (static_cast<float>(y) + 0.5f) / kH;
  const float aspect = static_cast<float>(kW) / static_cast<float>(kH);
  const float px = u * aspect, py = v;
  const Rgba s4 = in.Sample(u, v);
  const Rgb s = Straight(s4);
  const float L = Luma(s);

  const Rgb pc = PaletteColour(k.palette);
  const float t = std::floor(time * k.rate);

  Rgb col = Mix3(s, Grey(L * 0.8f), k.desat);
  float al = s4[3];

  // Tile shift.
  mg.Cell(px / 0.045f);
  mg.Cell(py / 0.045f);
  const float gx = std::floor(px / 0.045f), gy = std::floor(py / 0.045f);
  const std::array<float, 3> h = Hash32(gx + t * 0.7f, gy + t * 0.7f);
  mg.Hash(h[0], k.shift * 0.35f);
  if (h[0] < k.shift * 0.35f) {
    const std::array<float, 2> d = Hash22(gx + t, gy + t);
    mg.Wrap(d[0]);
    mg.Wrap(d[1]);
    const Rgba q4 = in.Sample(u + (d[0] - 0.5f) * 0.08f, v + (d[1] - 0.5f) * 0.08f);
    const Rgb sq = Straight(q4);
    col = Mix3(sq, Grey(Luma(sq) * 0.8f), k.desat);
    al = q4[3];
    m.shifted = true;
  }

  // Blocks.
  mg.Cell(px / 0.09f);
  mg.Cell(py / 0.06f);
  const float g2x = std::floor(px / 0.09f), g2y = std::floor(py / 0.06f);
  const std::array<float, 3> h2 = Hash32(g2x + t * 0.31f, g2y + t * 0.31f);
  mg.Hash(h2[0], k.blocks * 0.25f * near);
  if (h2[0] < k.blocks * 0.25f * near) {
    mg.Hash(h2[1], 0.55f);
    mg.Hash(h2[1], 0.8f);
    if (h2[1] < 0.55f) {
      mg.Wrap(h2[2]);
      col = {pc[0] * (0.6f + 0.4f * h2[2]), pc[1] * (0.6f + 0.4f * h2[2]), pc[2] * (0.6f + 0.4f * h2[2])};
    } else if (h2[1] < 0.8f) {
      col = Grey(0.02f);
    } else {
      col = Mix3(pc, Grey(1.f), 0.6f);
    }
    al = 1.f;
    m.block = true;
  }

  // Code.
  mg.Cell(px / 0.16f);
  mg.Cell(py / 0.12f);
  const float g3x = std::floor(px / 0.16f), g3y = std::floor(py / 0.12f);
  const float half = std::floor(t * 0.5f) * 0.17f;
  const std::array<float, 3> h3 = Hash32(g3x + half, g3y + half);
  mg.Hash(h3[0], k.code * 0.3f * near);
  if (h3[0] < k.code * 0.3f * near) {
    const float cx = px / 0.0075f, cy = py / 0.012f;
    mg.Cell(cx);
    mg.Cell(cy);
    const float cidx = std::floor(cx), cidy = std::floor(cy);
    const float lx = Fract(cx), ly = Fract(cy);
    mg.Cell(lx * 6.f);
    mg.Cell(ly * 7.f);
    const float hc = Hash21(cidx + t, cidy + t);
    const int index = std::min(std::max(static_cast<int>(hc * 16.f), 0), 15);
    const int bit = GlyphBit(lx, ly, kHexGlyphs[index]);
    // The character index only matters where a neighbouring digit differs here.
    if (GlyphBit(lx, ly, kHexGlyphs[(index + 15) % 16]) != bit) {
      mg.hash = std::min(mg.hash, std::min(hc - index / 16.f, 1.f - hc));
    }
    if (GlyphBit(lx, ly, kHexGlyphs[(index + 1) % 16]) != bit) {
      mg.hash = std::min(mg.hash, std::min((index + 1) / 16.f - hc, hc));
    }
    const float hr = Hash21(cidy, g3x + t);
    mg.Hash(hr, 0.25f);
    const float on = static_cast<float>(bit) * (hr >= 0.25f ? 1.f : 0.f);
    const Rgb ink = Mix3(pc, Grey(1.f), 0.7f);
    col = Mix3({col[0] * 0.35f, col[1] * 0.35f, col[2] * 0.35f}, ink, on);
    al = 1.f;
    m.code = true;
    m.glyphOn = on > 0.5f;
  }

  // Lines.
  const float lc = px / 0.004f;
  mg.Cell(lc);
  const float hl = Hash11(std::floor(lc) + t);
  mg.line = Margins::Threshold(hl, 0.985f);
  const float vl = (hl >= 0.985f ? 1.f : 0.f) * k.blocks * near;
  col = Mix3(col, pc, vl * 0.8f);
  m.line = vl > 0.f;

  // finish(): mixed with the source by "Mix", made a valid premultiplied colour.
  const Rgb orig = Straight(s4);
  const Rgb c = Mix3(orig, {Clamp01(col[0]), Clamp01(col[1]), Clamp01(col[2])}, k.mix);
  const float aa = Mix(s4[3], Clamp01(std::max(al, vl)), k.mix);
  m.rgba = SafePM(c, aa);
  return m;
}

struct ModelCase {
  const char* reason;
  Look look;
  const Picture& picture;
  std::vector<double> times;
};

TEST_F(ScrambloidLook, MatchesTheModelAtClearPixels) {
  constexpr float kTol = 2.f / 255.f;
  const ModelCase cases[] = {
      {"opaque gradient, Purple, everything on", {0, 1.f, 1.f, 2.f, 0.6f, 0.5f, 1.f}, Gradient(), {1.3, 2.2, 4.7, 8.8}},
      {"transparent input, Mono, odd step (code blocks follow floor(t / 2))",
       {3, 0.7f, 1.f, 2.5f, 0.5f, 0.8f, 1.f}, Clear(), {2.1, 7.7}},
      {"fading alpha, Red, Rate 0, Mix 0.6", {1, 0.8f, 0.6f, 0.f, 1.f, 0.3f, 0.6f}, Fading(), {3.7}},
      {"opaque gradient, Blue, Rate 10, Desat 1", {2, 0.4f, 0.8f, 10.f, 0.3f, 1.f, 1.f}, Gradient(), {0.77}},
  };
  size_t blocks = 0, glyphs = 0, lines = 0, shifted = 0;
  for (const ModelCase& c : cases) {
    for (double time : c.times) {
      SCOPED_TRACE(std::string(c.reason) + ", time " + std::to_string(time));
      const std::vector<float> out = Render(c.look.ToSettings(), c.picture, time);
      size_t compared = 0, failures = 0;
      for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
          const Modelled m = Model(c.look, c.picture, static_cast<float>(time), x, y);
          if (!m.margins.Clear()) continue;
          ++compared;
          blocks += m.block && !m.code ? 1 : 0;
          glyphs += m.glyphOn ? 1 : 0;
          lines += m.line ? 1 : 0;
          shifted += m.shifted && !m.block && !m.code ? 1 : 0;
          const Rgba got = OutAt(out, x, y);
          bool ok = true;
          for (int k = 0; k < 4; ++k) ok = ok && std::fabs(got[k] - m.rgba[k]) <= kTol;
          if (!ok && ++failures <= 8) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << ")" << (m.shifted ? " shifted" : "")
                          << (m.block ? " block" : "") << (m.code ? " code" : "") << (m.glyphOn ? " glyph-on" : "")
                          << (m.line ? " line" : "") << ": gpu " << Str(got) << ", model " << Str(m.rgba);
          }
        }
      }
      EXPECT_EQ(failures, 0u) << failures << " of " << compared << " compared pixels differ";
      EXPECT_GE(compared, kPixels / 2) << "too few pixels with clear decisions";
    }
  }
  // Each kind of mark was compared somewhere.
  EXPECT_GE(blocks, 100u) << "block pixels compared";
  EXPECT_GE(glyphs, 100u) << "lit character pixels compared";
  EXPECT_GE(lines, 20u) << "line pixels compared";
  EXPECT_GE(shifted, 100u) << "shifted tile pixels compared";
}

}  // namespace
