// The echo ring, the pre pass and the state pass as the host sees them,
// through plugMain on Qor Echotrail (the effect that uses all three): target
// sizes for a range of viewports, the order and ages of the echo frames, the
// state memory's restart after a gap and its steps per frame. Steady frames
// (no allocation, no GL object, echo captures among them) are
// tests/pipeline/steady_frame_test.cpp's.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "TestHost.h"
#include "EffectShaders.h"
#include "framework/header/effect_header.h"
#include "framework/services/history_pre_state.h"
#include "framework/frame/pipeline.h"

namespace {

using qor::TargetSize;
using qortest::Rig;

const refhost::PluginLibrary& Echotrail() {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ECHOTRAIL_PATH);
  if (lib == nullptr) std::abort();
  return *lib;
}

void Configure(Rig& rig, std::initializer_list<std::pair<const char*, float>> values) {
  // No edge-smoothing capture: the echo ring then holds the input as sent.
  EXPECT_TRUE(rig.instance().SetParamByName("Edge_Smooth", 0.f));
  for (const auto& v : values) EXPECT_TRUE(rig.instance().SetParamByName(v.first, v.second)) << v.first;
}

// Opaque white over the columns [x0, x1), transparent elsewhere.
std::vector<uint8_t> Columns(uint32_t w, uint32_t h, uint32_t x0, uint32_t x1) {
  std::vector<uint8_t> px(w * h * 4, 0);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = x0; x < x1 && x < w; ++x) {
      for (int c = 0; c < 4; ++c) px[(y * w + x) * 4 + c] = 255;
    }
  }
  return px;
}

// Opaque white over a centred square of side `side`.
std::vector<uint8_t> Square(uint32_t w, uint32_t h, uint32_t side) {
  std::vector<uint8_t> px(w * h * 4, 0);
  for (uint32_t y = (h - side) / 2; y < (h + side) / 2; ++y) {
    for (uint32_t x = (w - side) / 2; x < (w + side) / 2; ++x) {
      for (int c = 0; c < 4; ++c) px[(y * w + x) * 4 + c] = 255;
    }
  }
  return px;
}

double TotalAlpha(const std::vector<uint8_t>& px) {
  double sum = 0.0;
  for (size_t i = 3; i < px.size(); i += 4) sum += px[i] / 255.0;
  return sum;
}

// Live 2D textures by (width, height, internal format): probes every name
// the way the benchmark measures texture memory.
std::map<std::tuple<int, int, int>, int> LiveTextures() {
  std::map<std::tuple<int, int, int>, int> live;
  GLint prevUnit = 0, prevTexture = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &prevUnit);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTexture);
  for (GLuint id = 1; id < 4096; ++id) {
    if (!glIsTexture(id)) continue;
    glBindTexture(GL_TEXTURE_2D, id);
    if (glGetError() != GL_NO_ERROR) continue;
    GLint w = 0, h = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    live[{w, h, format}] += 1;
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prevTexture));
  glActiveTexture(static_cast<GLenum>(prevUnit));
  return live;
}

int Count(const std::map<std::tuple<int, int, int>, int>& live, TargetSize s, int format) {
  auto it = live.find({s.w, s.h, format});
  return it == live.end() ? 0 : it->second;
}

// One frame with the host viewport set to vpW x vpH while the small output
// target stays bound: the plugin sizes its targets from the viewport, and
// the main pass only shades the pixels the target has.
uint32_t FrameAtViewport(const refhost::PluginLibrary& lib, Rig& rig, int vpW, int vpH, double time) {
  rig.instance().SetTime(time);
  FFGLTextureStruct record = rig.input().Record();
  FFGLTextureStruct* list[1] = {&record};
  ProcessOpenGLStruct frame{1, list, rig.target().fbo};
  refhost::BindTarget(rig.target());
  glViewport(0, 0, vpW, vpH);
  const uint32_t result = lib.CallP(FF_PROCESS_OPENGL, &frame, rig.instance().id()).UIntValue;
  refhost::BindTarget(rig.target());
  return result;
}

TEST(ServiceSizes, FollowTheViewportAndTheRenderSize) {
  // Qor Echotrail's echo frames and state, both at half the viewport and
  // within 480 x 270 pixels (the analysis grid of a large output); its pre
  // target (where it lays its echoes together) at half the render size but
  // never reduced on outputs of 720 rows or less, within the same budget;
  // every side at least 8. The state and pre targets may share their size
  // and format with the analysis targets and with each other: they are what
  // a frame without them lacks (the probe's "Both" fault, which bites when
  // they are made: a frame at another size first drops the ones the
  // instance holds).
  struct Case {
    int vpW, vpH;
    TargetSize echo, pre, state;
  };
  const Case cases[] = {
      {1920, 1080, {480, 270}, {480, 270}, {480, 270}},
      {1080, 1920, {270, 480}, {270, 480}, {270, 480}},
      {4096, 2304, {480, 270}, {480, 270}, {480, 270}},
      {1280, 720, {480, 270}, {480, 270}, {480, 270}},
      {640, 360, {320, 180}, {480, 270}, {320, 180}},
      {20, 10, {10, 8}, {20, 16}, {10, 8}},  // the render size is at least 16 x 16
  };
  const refhost::PluginLibrary* probe = qortest::Plugin(QOR_ECHOTRAIL_PROBE_PATH);
  ASSERT_NE(probe, nullptr);
  // One instance: every new size replaces the targets of the one before.
  Rig rig(*probe, 32, 18);
  ASSERT_TRUE(rig.ok());
  Configure(rig, {{"Render_Scale", 1.f}});  // "Full"
  double time = 0.0;
  std::string error;
  for (const Case& c : cases) {
    ASSERT_TRUE(rig.instance().SetParamByText("Fault", "Both", &error)) << error;
    ASSERT_EQ(FrameAtViewport(*probe, rig, 64, 64, time += 0.1), FF_SUCCESS);
    ASSERT_EQ(FrameAtViewport(*probe, rig, c.vpW, c.vpH, time += 0.1), FF_SUCCESS) << c.vpW << "x" << c.vpH;
    const auto without = LiveTextures();
    ASSERT_TRUE(rig.instance().SetParamByText("Fault", "None", &error)) << error;
    ASSERT_EQ(FrameAtViewport(*probe, rig, c.vpW, c.vpH, time += 0.1), FF_SUCCESS) << c.vpW << "x" << c.vpH;
    const auto live = LiveTextures();
    const int shared = c.pre == c.state ? 3 : 0;  // the state pair and the pre target together
    EXPECT_EQ(Count(live, c.echo, GL_RGBA8), 4) << c.vpW << "x" << c.vpH << ": echo frames";
    EXPECT_EQ(Count(live, c.state, GL_RGBA16F) - Count(without, c.state, GL_RGBA16F), shared ? shared : 2)
        << c.vpW << "x" << c.vpH << ": state pair";
    EXPECT_EQ(Count(live, c.pre, GL_RGBA16F) - Count(without, c.pre, GL_RGBA16F), shared ? shared : 1)
        << c.vpW << "x" << c.vpH << ": pre target";
    EXPECT_TRUE(qortest::NoGLError()) << c.vpW << "x" << c.vpH;
  }
}

// The framework's default service sizes: echo frames at half the viewport
// and the state at the viewport, within 1920 x 1080 pixels; the pre target
// at half the render size but at least 720 rows on large outputs, never
// reduced on small ones, within about a million pixels.
TEST(ServiceSizes, DefaultsFollowTheViewportAndTheRenderSize) {
  struct Case {
    int w, h;
    TargetSize echo, pre, state;
  };
  const Case cases[] = {
      {1920, 1080, {960, 540}, {1280, 720}, {1920, 1080}},
      {2560, 1440, {1280, 720}, {1280, 720}, {1920, 1080}},
      {1080, 1920, {540, 960}, {540, 960}, {1080, 1920}},
      {3840, 2160, {1920, 1080}, {1357, 763}, {1920, 1080}},
      {7680, 4320, {1920, 1080}, {1357, 763}, {1920, 1080}},
      {1280, 720, {640, 360}, {1280, 720}, {1280, 720}},
      {20, 10, {10, 8}, {20, 16}, {20, 10}},
  };
  const int noFixedSize[2] = {0, 0};
  for (const Case& c : cases) {
    EXPECT_EQ(qor::CappedServiceSize(c.w, c.h, 0.5f), c.echo) << c.w << "x" << c.h << ": echo";
    // The pre target follows the render size (at least 16 x 16).
    EXPECT_EQ(qor::PreTargetSize(qor::ScaledSize(c.w, 1.f), qor::ScaledSize(c.h, 1.f), 0.5f, 1036800.0, noFixedSize),
              c.pre)
        << c.w << "x" << c.h << ": pre";
    EXPECT_EQ(qor::CappedServiceSize(c.w, c.h, 1.0f), c.state) << c.w << "x" << c.h << ": state";
  }
}

// A target that cannot be made skips its service for that frame (the main
// pass then sees no echo, pre or state result) and is made in the next.
TEST(ServiceTargets, AFailedAllocationSkipsThePassAndIsRetried) {
  const refhost::PluginLibrary* probe = qortest::Plugin(QOR_SERVICES_PROBE_PATH);
  ASSERT_NE(probe, nullptr);
  // The probe's targets are twice the viewport: twice the widest texture
  // cannot be allocated.
  GLint maxTexture = 0, maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  const int wide = std::min(maxTexture, maxViewport[0]);
  struct Step {
    const char* what;
    int vpW, vpH;
    qortest::RGBA expected;
  };
  const Step steps[] = {
      {"first frame", 64, 16, {255, 255, 255, 255}},
      {"targets too wide", wide, 8, {0, 0, 0, 255}},
      {"back to a size that fits", 64, 16, {255, 255, 255, 255}},
  };
  Rig rig(*probe, 64, 16);
  ASSERT_TRUE(rig.ok());
  EXPECT_TRUE(rig.instance().SetParamByName("Render_Scale", 1.f));
  double time = 0.0;
  for (const Step& s : steps) {
    refhost::ClearTarget(rig.target(), 0.f, 0.f, 0.f, 0.f);
    ASSERT_EQ(FrameAtViewport(*probe, rig, s.vpW, s.vpH, time += 0.1), FF_SUCCESS) << s.what;
    EXPECT_TRUE(qortest::PixelNear(rig.Read(), 64, 5, 5, s.expected)) << s.what;
    EXPECT_TRUE(qortest::NoGLError()) << s.what;
  }
}

// A service whose target cannot be made reads as empty. Qor Echotrail
// without its state pair draws no smear, and without its pre target (where
// it lays its echoes together) no echoes: not an opaque black layer from an
// unbound unit, but the picture without that layer. Once the target can be
// made the layer comes back.
TEST(ServiceTargets, EchotrailDrawsAMissingStateOrPreAsEmpty) {
  const refhost::PluginLibrary* probe = qortest::Plugin(QOR_ECHOTRAIL_PROBE_PATH);
  ASSERT_NE(probe, nullptr);
  const uint32_t w = 96, h = 16;
  constexpr int kFaulty = 7, kFrames = 12;
  // A bar of light moving right over a transparent picture, 30 frames per
  // second; the fault is lifted after kFaulty frames.
  auto run = [&](const char* fault, float echoes, float trail) {
    std::vector<std::vector<uint8_t>> out;
    Rig rig(*probe, w, h);
    EXPECT_TRUE(rig.ok());
    if (!rig.ok()) return out;
    Configure(rig, {{"Echoes", echoes}, {"Trail", trail}});
    std::string error;
    EXPECT_TRUE(rig.instance().SetParamByText("Fault", fault, &error)) << error;
    for (int f = 0; f < kFrames; ++f) {
      if (f == kFaulty) {
        EXPECT_TRUE(rig.instance().SetParamByText("Fault", "None", &error)) << error;
      }
      EXPECT_EQ(rig.Frame(Columns(w, h, 10 + 4 * f, 20 + 4 * f), 3.0 + f / 30.0), FF_SUCCESS);
      out.push_back(rig.Read());
    }
    EXPECT_TRUE(qortest::NoGLError()) << fault;
    return out;
  };
  // The picture with neither layer: no echoes, no smear.
  const auto empty = run("None", 0.f, 0.f);
  ASSERT_EQ(empty.size(), static_cast<size_t>(kFrames));
  struct Case {
    const char* fault;
    float echoes, trail;  // only the layers the fault takes away
  };
  const Case cases[] = {{"State", 0.f, 0.8f}, {"Pre", 1.f, 0.f}, {"Both", 1.f, 0.8f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const auto healthy = run("None", c.echoes, c.trail);
    ASSERT_EQ(healthy.size(), static_cast<size_t>(kFrames));
    ASSERT_FALSE(qortest::PicturesNear(healthy[kFaulty - 1], empty[kFaulty - 1], w, 2)) << "the layers show";
    const auto px = run(c.fault, c.echoes, c.trail);
    ASSERT_EQ(px.size(), static_cast<size_t>(kFrames));
    for (int f = 0; f < kFaulty; ++f) EXPECT_TRUE(qortest::PicturesNear(px[f], empty[f], w, 1)) << "frame " << f;
    EXPECT_FALSE(qortest::PicturesNear(px[kFrames - 1], empty[kFrames - 1], w, 2)) << "made again: the layers are back";
  }
}

TEST(EchoRing, SlotsNewestFirstRepeatingTheOldest) {
  struct Case {
    int count, cursor;
    int slots[4];
  };
  const Case cases[] = {
      {3, 2, {1, 0, 2, 2}},
      {4, 0, {3, 2, 1, 0}},
      {4, 1, {0, 3, 2, 1}},
      {1, 0, {0, 0, 0, 0}},
      {2, 1, {0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(qor::EchoSlotFor(i, c.count, c.cursor), c.slots[i])
          << "count " << c.count << ", cursor " << c.cursor << ", echoTex" << i;
    }
  }
}

// Each input frame lights one quarter of the picture; the effect draws an
// echo where it differs from the (transparent) live picture with the
// opacity 1 - 0.7 x age / (4 x "Delay"), so the output's alpha in each
// quarter tells whether that frame is in the ring and how old it is.
TEST(EchoRing, CapturesEveryDelayAndReportsTheAges) {
  const uint32_t w = 64, h = 16;
  Rig rig(Echotrail(), w, h);
  ASSERT_TRUE(rig.ok());
  Configure(rig, {{"Echoes", 1.f}, {"Trail", 0.f}, {"Mix", 1.f}, {"Delay", 0.5f}});
  auto quarter = [&](uint32_t k) { return Columns(w, h, k * 16, k * 16 + 16); };
  const auto nothing = Columns(w, h, 0, 0);

  ASSERT_EQ(rig.Frame(quarter(0), 0.0), FF_SUCCESS);   // first capture: every slot
  ASSERT_EQ(rig.Frame(nothing, 0.25), FF_SUCCESS);     // within the delay: not captured
  ASSERT_EQ(rig.Frame(quarter(1), 0.5), FF_SUCCESS);
  ASSERT_EQ(rig.Frame(quarter(2), 1.0), FF_SUCCESS);
  ASSERT_EQ(rig.Frame(quarter(3), 1.5), FF_SUCCESS);
  ASSERT_EQ(rig.Frame(nothing, 1.75), FF_SUCCESS);     // read between captures
  auto px = rig.Read();
  const double span = 4.0 * 0.5;
  const double ages[4] = {1.75, 1.25, 0.75, 0.25};
  for (uint32_t k = 0; k < 4; ++k) {
    const int expected = static_cast<int>(std::lround(255.0 * (1.0 - 0.7 * ages[k] / span)));
    EXPECT_NEAR(qortest::PixelAt(px, w, k * 16 + 8, 8)[3], expected, 3) << "quarter " << k;
  }

  // After a gap of more than 1.5 s every slot holds the current frame,
  // which then shows no echo anywhere.
  ASSERT_EQ(rig.Frame(quarter(0), 3.4), FF_SUCCESS);
  px = rig.Read();
  for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(qortest::PixelAt(px, w, k * 16 + 8, 8)[3], 0) << "quarter " << k;
  EXPECT_TRUE(qortest::NoGLError());
}

// The smear lives in the state memory: a lit square leaves a glow that a
// transparent picture does not renew. Frames from `start` at 60 per second.
void BuildGlow(Rig& rig, uint32_t w, uint32_t h, double start, int frames) {
  const auto square = Square(w, h, 10);
  for (int i = 0; i < frames; ++i) ASSERT_EQ(rig.Frame(square, start + i / 60.0), FF_SUCCESS);
}

TEST(StateMemory, RestartsAfterAGapOfMoreThanASecond) {
  struct Case {
    const char* what;
    double gap;
    bool keeps;
  };
  const Case cases[] = {
      {"0.9 s later", 0.9, true},
      {"1.01 s later", 1.01, false},
      {"the host clock went back", -0.5, false},
  };
  // A wide picture keeps the 480-texel analysis grid short.
  const uint32_t w = 96, h = 16;
  Rig rig(Echotrail(), w, h);
  ASSERT_TRUE(rig.ok());
  Configure(rig, {{"Echoes", 0.f}, {"Trail", 1.f}, {"Drift", 0.f}});
  double start = 10.0;
  for (const Case& c : cases) {
    // Each case starts 10 s after the one before: a fresh memory.
    BuildGlow(rig, w, h, start, 12);
    ASSERT_GT(TotalAlpha(rig.Read()), 100.0) << c.what << ": the square itself and its glow";
    ASSERT_EQ(rig.Frame(Columns(w, h, 0, 0), start + 11 / 60.0 + c.gap), FF_SUCCESS);
    start += 10.0;
    const double glow = TotalAlpha(rig.Read());
    if (c.keeps) {
      EXPECT_GT(glow, 5.0) << c.what;
    } else {
      EXPECT_EQ(glow, 0.0) << c.what;
    }
  }
}

TEST(StateMemory, RunsItsStepsEveryFrame) {
  // Without new light the glow fades by 2^(-dt / half-life) per step, with
  // dt = stateDt: the header's STATE.STEPS steps per frame at 60 frames per second.
  const uint32_t w = 96, h = 16;
  Rig rig(Echotrail(), w, h);
  ASSERT_TRUE(rig.ok());
  Configure(rig, {{"Echoes", 0.f}, {"Trail", 0.5f}, {"Drift", 0.f}, {"Glow", 0.f}});
  BuildGlow(rig, w, h, 0.0, 8);
  const auto nothing = Columns(w, h, 0, 0);
  ASSERT_EQ(rig.Frame(nothing, 8 / 60.0), FF_SUCCESS);
  const double first = TotalAlpha(rig.Read());
  ASSERT_GT(first, 10.0);
  const int frames = 20;
  for (int i = 1; i <= frames; ++i) ASSERT_EQ(rig.Frame(nothing, (8 + i) / 60.0), FF_SUCCESS);
  const double last = TotalAlpha(rig.Read());

  const double halfLife = 0.08 + (2.5 - 0.08) * 0.25;
  qor::EffectManifest echotrail;
  ASSERT_TRUE(qor::ParseEffectHeader(qor::glsl::kEchotrailFS, "echotrail.glsl", echotrail, nullptr));
  const double stepsPerFrame = echotrail.stateSteps;
  const double expected = std::exp2(-frames * stepsPerFrame * (1.0 / 60.0) / halfLife);
  EXPECT_NEAR(last / first, expected, 0.04) << "no step per frame would give 1";
}

// ------------------------------------------------------------------ clocks
// The echo ring and the state pass on every kind of host clock, read from
// Qor ClockProbe's picture: per column i the red and age of echo frame i,
// and the state's count of frames since it last restarted with its step.
// Frame f shows red (f + 1) x 4 / 255, so the echoes' reds tell which
// frames the ring holds.
enum class HostClock {
  kSeconds,   // SET_TIME f x step
  kNone,      // no SET_TIME at all: the services run on the plugin's own clock
  kZeros,     // SET_TIME 0 before every frame: no clock either
  kNegative,  // SET_TIME -50 + f x step: not a clock to trust
};

struct ClockedRun {
  float echoRed[4], echoAge[4], echoCount;
  float stateFrames, stateDt;
};

ClockedRun RunClockProbe(HostClock clock, float delay, double step, int frames, int realGapMs) {
  const refhost::PluginLibrary* probe = qortest::Plugin(QOR_CLOCK_PROBE_PATH);
  ClockedRun run{};
  if (probe == nullptr) return run;
  const uint32_t w = 64, h = 16;
  Rig rig(*probe, w, h, refhost::kDefaultPadX, refhost::kDefaultPadY, refhost::kRGBA32F);
  EXPECT_TRUE(rig.ok());
  if (!rig.ok()) return run;
  Configure(rig, {{"Delay", delay}});
  for (int f = 0; f < frames; ++f) {
    if (f > 0 && realGapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(realGapMs));
    const auto red = static_cast<uint8_t>((f + 1) * 4);
    double time = -1.0;  // none sent
    if (clock == HostClock::kSeconds) time = f * step;
    if (clock == HostClock::kZeros) time = 0.0;
    if (clock == HostClock::kNegative) rig.instance().SetTime(-50.0 + f * step);
    EXPECT_EQ(rig.Frame(qortest::SolidRGBA(w, h, {red, 0, 0, 255}), time), FF_SUCCESS);
  }
  const std::vector<float> px = refhost::ReadRGBA32F(rig.target());
  auto at = [&](uint32_t x, uint32_t y, int c) { return px[(static_cast<size_t>(y) * w + x) * 4 + c]; };
  for (uint32_t i = 0; i < 4; ++i) {
    run.echoRed[i] = at(i * 16 + 8, 4, 0) * 255.f / 4.f;  // the frame's number + 1
    run.echoAge[i] = at(i * 16 + 8, 4, 1) * 64.f;
  }
  run.echoCount = at(8, 4, 2) * 4.f;
  run.stateFrames = at(8, 12, 0) * 256.f;
  run.stateDt = at(8, 12, 1) / 15.f;
  EXPECT_TRUE(qortest::NoGLError());
  return run;
}

// Four distinct echoes, newest first, of any interval and on every clock; a
// state memory that keeps counting, stepped by the time between frames.
// Hosts without a clock to trust (none, zeros, negative times) get the
// plugin's own steady clock; the test then keeps its frames at least
// realGapMs apart, so that every step of that clock is at least that long.
TEST(ServiceClocks, EchoesAndStateStepOnEveryHostClock) {
  struct Case {
    const char* what;
    HostClock clock;
    float delay;
    double step;  // host seconds per frame
    int frames;
    int realGapMs;
  };
  const Case cases[] = {
      {"a host clock, an echo every 0.5 s", HostClock::kSeconds, 0.5f, 0.25, 9, 0},
      {"a host clock, an echo every 2 s", HostClock::kSeconds, 2.f, 0.5, 17, 0},
      {"a host clock, an echo every 10 s, frames 1 s apart", HostClock::kSeconds, 10.f, 1.0, 41, 0},
      {"a host that never sends time", HostClock::kNone, 0.05f, 0.0, 16, 20},
      {"a host that sends only zeros", HostClock::kZeros, 0.05f, 0.0, 16, 20},
      {"a host that sends negative times", HostClock::kNegative, 0.05f, 1.0 / 60, 16, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ClockedRun run = RunClockProbe(c.clock, c.delay, c.step, c.frames, c.realGapMs);
    EXPECT_NEAR(run.echoCount, 4.f, 1e-3f);
    for (int i = 1; i < 4; ++i) {
      EXPECT_LT(run.echoRed[i], run.echoRed[i - 1] - 0.5f) << "echo " << i << " is an older frame than echo " << i - 1;
      EXPECT_GT(run.echoAge[i], run.echoAge[i - 1]) << "echo " << i;
    }
    if (c.clock == HostClock::kSeconds) {
      // The last frame falls on a capture.
      EXPECT_NEAR(run.echoRed[0], static_cast<float>(c.frames), 0.01f) << "the newest echo is the last frame";
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(run.echoAge[i], i * c.delay, 1e-3f) << "echo " << i;
    }
    EXPECT_NEAR(run.stateFrames, static_cast<float>(c.frames), 0.01f) << "the state memory never restarted";
    const double dtMin = c.clock == HostClock::kSeconds ? std::clamp(c.step, 1.0 / 240, 1.0 / 15)
                                                          : c.realGapMs / 1000.0;
    EXPECT_GE(run.stateDt, dtMin - 1e-3) << "the state's step";
    EXPECT_LE(run.stateDt, 1.0 / 15 + 1e-3) << "the state's step";
  }
}

// The library's reads of the state by cell and of the subject's held
// velocity, through a fixture effect that shows them (lib_calls.glsl).
const refhost::PluginLibrary& LibCalls() {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_LIBCALLS_PATH);
  if (lib == nullptr) std::abort();
  return *lib;
}

TEST(Library, StateFetchReadsTheTexelOfAnIntegerCellClampedToTheTarget) {
  const uint32_t w = 48, h = 16;
  Rig rig(LibCalls(), w, h);
  ASSERT_TRUE(rig.ok());
  ASSERT_EQ(rig.Frame(Columns(w, h, 0, 0), 0.0), FF_SUCCESS);
  const std::vector<uint8_t> px = rig.Read();
  struct Case {
    uint32_t x, y;   // the pixel
    int cx, cy;      // the cell it shows: one down and to the left, clamped
  };
  const Case cases[] = {{5, 7, 4, 6}, {0, 0, 0, 0}, {0, 9, 0, 8}, {23, 15, 22, 14}, {1, 1, 0, 0}};
  for (const Case& c : cases) {
    const uint8_t* p = &px[(c.y * w + c.x) * 4];
    EXPECT_EQ(p[0], c.cx) << c.x << "," << c.y;
    EXPECT_EQ(p[1], c.cy) << c.x << "," << c.y;
    EXPECT_EQ(p[2], w) << "stateSize() is the target's size";
  }
}

TEST(Library, TheSubjectsVelocityIsHeldAfterItStopsAndThenFades) {
  const uint32_t w = 96, h = 16;
  Rig rig(LibCalls(), w, h);
  ASSERT_TRUE(rig.ok());
  ASSERT_TRUE(rig.instance().SetParamByName("Edge_Smooth", 0.f));
  // The held velocity in frame units per second, and the seconds still,
  // from the right half of the picture.
  const auto read = [&](float* vx, float* still) {
    const std::vector<uint8_t> px = rig.Read();
    const uint8_t* p = &px[(h / 2 * w + w - 4) * 4];
    *vx = (p[0] / 255.f - 0.5f) * 2.f;
    *still = p[2] / 255.f * 4.f;
  };
  // A band 12 pixels wide moving right by one pixel per frame at 60 frames
  // per second: 60 / 96 frame units per second.
  int frame = 0;
  for (; frame < 30; ++frame) {
    ASSERT_EQ(rig.Frame(Columns(w, h, 20 + frame, 32 + frame), frame / 60.0), FF_SUCCESS);
  }
  float vx = 0.f, still = 0.f;
  read(&vx, &still);
  EXPECT_NEAR(vx, 60.f / w, 0.1f * 60.f / w) << "moving right at the band's speed";
  EXPECT_LT(still, 0.05f);
  const auto stopped = Columns(w, h, 20 + frame, 32 + frame);
  for (int i = 0; i < 12; ++i, ++frame) ASSERT_EQ(rig.Frame(stopped, frame / 60.0), FF_SUCCESS);
  float held = 0.f;
  read(&held, &still);
  EXPECT_NEAR(held, vx, 0.05f * vx) << "held unchanged a fifth of a second after the stop";
  EXPECT_GT(still, 0.1f);
  for (int i = 0; i < 90; ++i, ++frame) ASSERT_EQ(rig.Frame(stopped, frame / 60.0), FF_SUCCESS);
  read(&vx, &still);
  EXPECT_LT(std::fabs(vx), 0.02f) << "faded a second and a half after the stop";
  EXPECT_GT(still, 1.4f);
}

}  // namespace
