// The frame pipeline seen from the host: render scale and blit, the shared
// target pool, the bar clock, big-output inertia, and the host's GL state
// around every kind of frame. Runs in host-clock mode (FX_DEMO_CLOCK).
#include <gtest/gtest.h>

#include <cmath>

#include "TestHost.h"
#include <GL/glew.h>

namespace {

using qortest::Rig;

constexpr float kShowInput = 0.f, kShowResolution = 1.f, kShowBeat = 2.f;

const refhost::PluginLibrary& Probe() {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_PIPELINE_PROBE_PATH);
  if (lib == nullptr) std::abort();
  return *lib;
}

// Decodes the probe's "Resolution" bytes at one pixel.
std::pair<int, int> ResolutionAt(const std::vector<uint8_t>& px, uint32_t width, uint32_t x, uint32_t y) {
  const uint8_t* p = &px[(y * width + x) * 4];
  return {p[0] + 256 * p[1], p[2] + 256 * p[3]};
}

void Configure(Rig& rig, float show, float renderScale) {
  rig.instance().SetParamByName("Show", show);
  rig.instance().SetParamByName("Render_Scale", renderScale);
  rig.instance().SetParamByName("Inertia", 0.f);
}

TEST(RenderScale, FullDrawsAtTheViewportAndHalfDrawsAQuarterAndBlits) {
  {
    Rig rig(Probe(), 64, 36);
    ASSERT_TRUE(rig.ok());
    Configure(rig, kShowResolution, 1.f);  // "Full"
    ASSERT_EQ(rig.Frame(qortest::SolidRGBA(64, 36, {0, 0, 0, 255})), FF_SUCCESS);
    EXPECT_EQ(ResolutionAt(rig.Read(), 64, 10, 10), std::make_pair(64, 36));
  }
  {
    Rig rig(Probe(), 1920, 1080, 3, 5);
    ASSERT_TRUE(rig.ok());
    Configure(rig, kShowResolution, 3.f);  // "50%"
    ASSERT_EQ(rig.Frame(qortest::SolidRGBA(1920, 1080, {0, 0, 0, 255})), FF_SUCCESS);
    const auto px = rig.Read();
    // The 960 x 540 picture fills the whole output after the blit.
    for (auto [x, y] : {std::make_pair(0u, 0u), std::make_pair(1919u, 1079u), std::make_pair(960u, 540u)}) {
      EXPECT_EQ(ResolutionAt(px, 1920, x, y), std::make_pair(960, 540)) << x << "," << y;
    }
    EXPECT_TRUE(qortest::NoGLError());
  }
}

TEST(RenderScale, HalfScaleUpscalesTheInput) {
  // A 2 x 2 checker of 8-texel cells survives the trip through a half-size
  // target: cell centres keep their colours.
  const uint32_t w = 64, h = 32;
  std::vector<uint8_t> checker(w * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const bool on = ((x / 8) + (y / 8)) % 2 == 0;
      uint8_t* p = &checker[(y * w + x) * 4];
      p[0] = on ? 255 : 0;
      p[1] = on ? 0 : 255;
      p[2] = 0;
      p[3] = 255;
    }
  }
  Rig rig(Probe(), w, h);
  ASSERT_TRUE(rig.ok());
  Configure(rig, kShowInput, 3.f);
  ASSERT_EQ(rig.Frame(checker), FF_SUCCESS);
  const auto px = rig.Read();
  EXPECT_TRUE(qortest::PixelNear(px, w, 4, 4, {255, 0, 0, 255}, 40));
  EXPECT_TRUE(qortest::PixelNear(px, w, 12, 4, {0, 255, 0, 255}, 40));
  EXPECT_TRUE(qortest::PixelNear(px, w, 44, 20, {0, 255, 0, 255}, 40));
}

TEST(TargetPool, InstancesAtOneSizeShareOneTarget) {
  Rig a(Probe(), 96, 54);
  Rig b(Probe(), 96, 54);
  ASSERT_TRUE(a.ok() && b.ok());
  const auto picture = qortest::SolidRGBA(96, 54, {20, 40, 60, 255});
  Configure(a, kShowInput, 3.f);
  Configure(b, kShowInput, 1.f);
  ASSERT_EQ(a.Frame(picture), FF_SUCCESS);  // a holds the 48 x 27 pooled target
  ASSERT_EQ(b.Frame(picture), FF_SUCCESS);  // b allocates its own analysis targets
  const int before = refhost::GLObjectCounts::Capture().textures;
  Configure(b, kShowInput, 3.f);
  ASSERT_EQ(b.Frame(picture), FF_SUCCESS);
  EXPECT_EQ(refhost::GLObjectCounts::Capture().textures, before) << "b shares a's reduced-size target";
  // At another size b needs a target of its own; a keeps the old one.
  Configure(b, kShowInput, 2.f);
  ASSERT_EQ(b.Frame(picture), FF_SUCCESS);
  EXPECT_EQ(refhost::GLObjectCounts::Capture().textures, before + 1);
  ASSERT_EQ(a.Frame(picture), FF_SUCCESS);
  EXPECT_EQ(refhost::GLObjectCounts::Capture().textures, before + 1);
  EXPECT_TRUE(qortest::PixelNear(a.Read(), 96, 48, 27, {20, 40, 60, 255}, 2));
}

TEST(BarClock, CountsWrapsOfTheHostBarPhase) {
  struct Step {
    float phase;
    float beatClock;
    const char* what;
  };
  const Step steps[] = {
      {0.95f, 0.95f, "no bar counted on the first frame"},
      {0.02f, 1.02f, "a wrap from near 1 to near 0 adds a bar"},
      {0.6f, 1.6f, "forward within the bar"},
      {0.3f, 1.3f, "a step back of less than a half adds nothing"},
      {0.9f, 1.9f, "forward again"},
      {0.1f, 2.1f, "another wrap"},
      {0.9f, 2.9f, "forward again"},
      // A host sending garbage every other frame between good phases.
      {-107374176.f, 2.9f, "a phase from uninitialised memory is ignored"},
      {0.9f, 2.9f, "no bar counted when the good phase comes back"},
      {-107374176.f, 2.9f, "ignored again"},
      {0.92f, 2.92f, "still no bar"},
  };
  // A wide viewport keeps the analysis grid (480 wide) short.
  Rig rig(Probe(), 64, 16);
  ASSERT_TRUE(rig.ok());
  Configure(rig, kShowBeat, 1.f);
  for (const Step& s : steps) {
    rig.instance().SetBeatInfo(120.f, s.phase);
    ASSERT_EQ(rig.Frame(qortest::SolidRGBA(64, 16, {0, 0, 0, 255})), FF_SUCCESS);
    const auto px = rig.Read();
    const float beat = px[0] / 255.f + static_cast<float>(px[1]);
    EXPECT_NEAR(beat, s.beatClock, 1.f / 255.f) << s.what;
  }
}

// The main pass reads the inertia low-passed on the field grid at every
// output size (the grid pass is cheaper than nine reads per pixel even for
// small outputs).
TEST(InertiaPath, LowPassOnTheFieldGridAtEverySize) {
  struct Case {
    uint32_t w, h;
    bool lowPass;
  };
  for (const Case& c : {Case{2560, 1600, true}, Case{1920, 1080, true}, Case{64, 16, true}}) {
    Rig rig(Probe(), c.w, c.h, 1, 1);
    ASSERT_TRUE(rig.ok());
    Configure(rig, kShowBeat, 1.f);
    ASSERT_EQ(rig.Frame(qortest::SolidRGBA(c.w, c.h, {0, 0, 0, 255})), FF_SUCCESS);
    EXPECT_EQ(rig.Read()[2], c.lowPass ? 255 : 0) << c.w << "x" << c.h;
  }
}

// The host's state around frames of every kind: framebuffer bindings and
// viewport as on entry, no program/VAO/texture left bound, unit 0 active,
// blend/depth/scissor settings untouched, no GL error. For both effects:
// Qor Echotrail also binds the echo, pre and state results.
class HostState : public ::testing::TestWithParam<const char*> {};

TEST_P(HostState, RestoredAfterEveryKindOfFrame) {
  Rig rig(qortest::Plugin(GetParam()) ? *qortest::Plugin(GetParam()) : Probe(), 48, 27);
  ASSERT_TRUE(rig.ok());
  const auto picture = qortest::GradientRGBA(48, 27);
  // Host settings a plugin must not disturb (blending itself stays off: the
  // plugin replaces pixels).
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
  glScissor(1, 2, 3, 4);
  glClearColor(0.1f, 0.2f, 0.3f, 0.4f);

  struct FrameKind {
    const char* what;
    float renderScale;
    bool validInput;
  };
  const FrameKind kinds[] = {
      {"first frame", 1.f, true},        {"later frame", 1.f, true}, {"reduced-scale frame", 3.f, true},
      {"second reduced frame", 3.f, true}, {"failed frame", 1.f, false}, {"frame after a failure", 0.f, true},
  };
  for (const FrameKind& k : kinds) {
    rig.instance().SetParamByName("Render_Scale", k.renderScale);
    refhost::BindTarget(rig.target());
    const auto before = refhost::GLStateSnapshot::Capture();
    uint32_t result;
    if (k.validInput) {
      refhost::UpdateInputTexture(rig.input(), picture.data());
      refhost::BindTarget(rig.target());
      result = rig.instance().Process(rig.input(), rig.target());
    } else {
      ProcessOpenGLStruct none{0, nullptr, 0};
      result = rig.instance().ProcessRaw(&none, rig.target());
    }
    EXPECT_EQ(result, k.validInput ? FF_SUCCESS : FF_FAIL) << k.what;
    EXPECT_TRUE(qortest::SameState(before, refhost::GLStateSnapshot::Capture())) << k.what;
    EXPECT_TRUE(qortest::NoGLError()) << k.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, HostState, ::testing::Values(QOR_SCRAMBLOID_PATH, QOR_ECHOTRAIL_PATH));

}  // namespace

namespace {

// A plugin viewport far taller than wide (a vertical LED strip) still
// renders: the analysis grid keeps at most a 1:4 shape instead of asking
// for more rows than a texture can hold.
TEST(FieldTargets, TallPluginViewportStillRenders) {
  Rig rig(Probe(), 64, 16);
  ASSERT_TRUE(rig.ok());
  Configure(rig, kShowInput, 1.f);
  const auto picture = qortest::SolidRGBA(64, 16, {10, 200, 30, 255});
  ASSERT_EQ(rig.instance().Resize(1, 100000), FF_SUCCESS);
  ASSERT_EQ(rig.Frame(picture), FF_SUCCESS);
  EXPECT_TRUE(qortest::PixelNear(rig.Read(), 64, 5, 5, {10, 200, 30, 255}, 1));
  EXPECT_TRUE(qortest::NoGLError());
}

}  // namespace
