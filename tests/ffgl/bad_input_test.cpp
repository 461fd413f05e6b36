// Bad input, answered safely: a table of things a host may send (broken
// values, broken input records, odd viewports, odd clocks), each run for a
// few frames over a float (RGBA32F) and an RGBA8 host target. For every
// frame: FF_SUCCESS with finite, valid premultiplied pixels
// (0 <= rgb <= a <= 1) or FF_FAIL, no GL error queued, and the host's GL
// state as it was before the call.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "QorPlugins.h"
#include "TestHost.h"
#include "tests/ffgl/FixtureHost.h"

namespace {

// A wide, low picture keeps the analysis grid small (480 x 120).
constexpr uint32_t kW = 64, kH = 16;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kPi = 3.14159265358979323846;

enum class Record {
  kGood,
  kZeroWidth,
  kZeroHeight,
  kZeroHardwareSize,
  kHardwareBelowWidth,
  kHandleZero,
  kNotATexture,   // a name that was never a texture
  kTexture3D,     // a texture of another target
  kNoImage,       // a 2D texture without an image
  kNoInput,
  kNullList,
  kNullEntry,
};

// Values sent to every parameter of one kind before the first frame.
enum class Values { kNone, kRange, kOption };

enum class Subject { kTestPicture, kSoftSaturated };

enum class Expect { kSuccess, kFail, kEither };

struct Case {
  const char* what;
  Expect expect = Expect::kSuccess;
  Record record = Record::kGood;
  Values values = Values::kNone;
  float value = 0.f;
  std::vector<std::pair<const char*, const char*>> settings;
  uint32_t initW = kW, initH = kH;  // INSTANTIATE_GL viewport
  int vpW = kW, vpH = kH;           // the host's viewport at each frame
  std::vector<double> times;        // SET_TIME before each frame; empty: 1/60 s steps
  Subject subject = Subject::kTestPicture;
  bool beat = false;                // SET_BEATINFO (bpm, phase) before the first frame
  float bpm = 120.f, phase = 0.f;
};

Case Named(const char* what) {
  Case c;
  c.what = what;
  return c;
}
Case WithRecord(const char* what, Record r, Expect e) {
  Case c = Named(what);
  c.record = r;
  c.expect = e;
  return c;
}
Case WithValues(const char* what, Values v, float value) {
  Case c = Named(what);
  c.values = v;
  c.value = value;
  return c;
}
Case WithViewport(const char* what, int w, int h) {
  Case c = Named(what);
  c.initW = static_cast<uint32_t>(w);
  c.initH = static_cast<uint32_t>(h);
  c.vpW = w;
  c.vpH = h;
  c.expect = Expect::kEither;
  return c;
}
Case WithTimes(const char* what, std::vector<double> times) {
  Case c = Named(what);
  c.times = std::move(times);
  return c;
}
Case WithBeat(const char* what, float bpm, float phase) {
  Case c = Named(what);
  c.beat = true;
  c.bpm = bpm;
  c.phase = phase;
  return c;
}

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      WithValues("NaN for every range parameter", Values::kRange, kNaN),
      WithValues("+inf for every range parameter", Values::kRange, kInf),
      WithValues("-inf for every range parameter", Values::kRange, -kInf),
      WithValues("huge values for every range parameter", Values::kRange, 3.0e38f),
      WithValues("huge negative values for every range parameter", Values::kRange, -3.0e38f),
      WithValues("options past the last element", Values::kOption, 99.f),
      WithValues("negative options", Values::kOption, -1.f),
      WithValues("options between elements", Values::kOption, 0.5f),
      WithValues("NaN options", Values::kOption, kNaN),
      WithRecord("Width 0", Record::kZeroWidth, Expect::kFail),
      WithRecord("Height 0", Record::kZeroHeight, Expect::kFail),
      WithRecord("hardware size 0", Record::kZeroHardwareSize, Expect::kSuccess),
      WithRecord("HardwareWidth below Width", Record::kHardwareBelowWidth, Expect::kSuccess),
      WithRecord("handle 0", Record::kHandleZero, Expect::kFail),
      WithRecord("a handle that is not a texture", Record::kNotATexture, Expect::kFail),
      WithRecord("a 3D texture as the handle", Record::kTexture3D, Expect::kFail),
      WithRecord("a 2D texture without an image", Record::kNoImage, Expect::kFail),
      WithRecord("no input", Record::kNoInput, Expect::kFail),
      WithRecord("a null texture list", Record::kNullList, Expect::kFail),
      WithRecord("a null entry", Record::kNullEntry, Expect::kFail),
      WithViewport("viewport 0 x 0", 0, 0),
      WithViewport("viewport 1 x 1", 1, 1),
      WithViewport("viewport 2 x 3000", 2, 3000),
      WithViewport("viewport 3000 x 2", 3000, 2),
      WithViewport("viewport 4096 x 2304", 4096, 2304),
      WithTimes("a clock that stands still", {5.0, 5.0, 5.0, 5.0}),
      WithTimes("a clock that runs backwards", {5.0, 4.9, 4.8, 4.7}),
      WithTimes("a clock that jumps by 1e9 s", {5.0, 5.0 + 1e9, 5.0 + 1e9 + 1.0 / 60, 5.0}),
      WithTimes("a clock that sends NaN", {5.0, std::nan(""), std::nan(""), 5.0 + 1.0 / 60}),
      WithTimes("a clock that sends infinities", {5.0, HUGE_VAL, -HUGE_VAL, 1e300}),
      WithTimes("a clock that sends negative times", {-5.0, -4.9, -4.8, -4.7}),
      WithBeat("beat info from uninitialised memory", -107374176.f, -107374176.f),
      WithBeat("bpm 100000 and bar phase 7.5", 1.0e5f, 7.5f),
      WithBeat("beat info that is not a number", kNaN, -kInf),
  };
  // An empty GL-initialisation viewport with frames at the host's real
  // size: the wrapper's aspect terms must stay finite.
  Case emptyInit = Named("GL initialisation with viewport 0 x 0");
  emptyInit.initW = emptyInit.initH = 0;
  emptyInit.settings = {{"Inertia", "2"}, {"Scope", "Person"}};
  cases.push_back(emptyInit);
  // Studio light and volume over a soft-edged, saturated subject.
  Case studio = Named("Studio_3D over a soft-edged saturated subject");
  studio.subject = Subject::kSoftSaturated;
  studio.settings = {{"Studio_3D", "1"}, {"Scope", "Person"}, {"Volume_3D", "1"}, {"Desat", "0"}};
  cases.push_back(studio);
  Case studioMix = studio;
  studioMix.what = "Studio_3D with half the source mixed in";
  studioMix.settings = {{"Studio_3D", "0.7"}, {"Scope", "Person"}, {"Mix", "0.5"}, {"Palette", "Red"}};
  cases.push_back(studioMix);
  return cases;
}

double Smoothstep(double e0, double e1, double x) {
  const double t = std::fmin(std::fmax((x - e0) / (e1 - e0), 0.0), 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// A figure of pure, saturated colours (hue going round it) whose alpha
// falls off softly over a third of its radius; premultiplied, moving right.
std::vector<uint8_t> SoftSaturated(uint32_t frame) {
  std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4, 0);
  const double cx = 0.4 * kW + frame, cy = 0.5 * kH, radius = 0.4 * kH;
  const uint8_t hues[6][3] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double a = 1.0 - Smoothstep(0.65 * radius, radius, std::sqrt(dx * dx + dy * dy));
      const double angle = std::atan2(dy, dx) + kPi;
      const uint8_t* c = hues[static_cast<int>(angle / (2 * kPi) * 6) % 6];
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kW + x) * 4];
      for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(std::lround(c[i] * a));
      p[3] = static_cast<uint8_t>(std::lround(255 * a));
    }
  }
  return rgba;
}

// Host textures that are not usable input textures. (Names of other kinds
// of objects are no test: they may equal a texture's name.)
struct OddNames {
  GLuint texture3D = 0, noImage = 0;
  OddNames() {
    glGenTextures(1, &texture3D);
    glBindTexture(GL_TEXTURE_3D, texture3D);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_3D, 0);
    glGenTextures(1, &noImage);
    glBindTexture(GL_TEXTURE_2D, noImage);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~OddNames() {
    glDeleteTextures(1, &texture3D);
    glDeleteTextures(1, &noImage);
  }
};

// The record as the case breaks it; list and entry storage are the caller's.
ProcessOpenGLStruct MakeRecord(Record r, const refhost::HostTexture& input, const OddNames& odd,
                               FFGLTextureStruct& texture, FFGLTextureStruct* (&list)[1]) {
  texture = input.Record();
  list[0] = &texture;
  ProcessOpenGLStruct record{1, list, 0};
  switch (r) {
    case Record::kGood: break;
    case Record::kZeroWidth: texture.Width = 0; break;
    case Record::kZeroHeight: texture.Height = 0; break;
    case Record::kZeroHardwareSize: texture.HardwareWidth = texture.HardwareHeight = 0; break;
    case Record::kHardwareBelowWidth: texture.HardwareWidth = texture.Width / 2; break;
    case Record::kHandleZero: texture.Handle = 0; break;
    case Record::kNotATexture: texture.Handle = 0x7FFF0; break;
    case Record::kTexture3D: texture.Handle = odd.texture3D; break;
    case Record::kNoImage: texture.Handle = odd.noImage; break;
    case Record::kNoInput: record.numInputTextures = 0; break;
    case Record::kNullList: record.inputTextures = nullptr; break;
    case Record::kNullEntry: list[0] = nullptr; break;
  }
  return record;
}

void SetAll(refhost::Instance& instance, const refhost::PluginDescription& d, Values values, float value) {
  for (const refhost::ParamInfo& p : d.params) {
    const bool option = p.type == FF_TYPE_OPTION;
    if ((values == Values::kRange && !option) || (values == Values::kOption && option)) {
      instance.SetParam(p.index, value);  // refused or clamped: either is fine
    }
  }
}

// Every effect library the build makes, on both host target formats.
class BadInput : public ::testing::TestWithParam<std::tuple<const char*, uint32_t>> {};

TEST_P(BadInput, AnsweredSafely) {
  const std::string plugin = std::get<0>(GetParam());
  const refhost::PluginLibrary* lib = qortest::Plugin(plugin);
  ASSERT_NE(lib, nullptr);
  const refhost::PluginDescription& description = lib->Description();
  // The cases' settings name the Scrambloid's parameters; other effects
  // take those they have.
  const bool settingsApply = plugin == QOR_SCRAMBLOID_PATH;
  const std::vector<uint8_t> still = refhost::MakeTestPicture(kW, kH, 0);
  refhost::HostTexture input =
      refhost::CreateInputTexture(kW, kH, refhost::kDefaultPadX, refhost::kDefaultPadY, still.data());
  refhost::HostTarget target = refhost::CreateTarget(kW, kH, std::get<1>(GetParam()));
  ASSERT_NE(input.id, 0u);
  ASSERT_NE(target.fbo, 0u);
  const OddNames odd;
  ASSERT_TRUE(qortest::NoGLError());

  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    auto instance = refhost::Instance::Create(*lib, FFGLViewportStruct{0, 0, c.initW, c.initH});
    ASSERT_NE(instance, nullptr);
    SetAll(*instance, description, c.values, c.value);
    if (c.beat) instance->SetBeatInfo(c.bpm, c.phase);
    for (const auto& s : c.settings) {
      std::string error;
      const bool set = instance->SetParamByText(s.first, s.second, &error);
      if (settingsApply) {
        ASSERT_TRUE(set) << s.first << ": " << error;
      }
    }
    const size_t frames = c.times.empty() ? 3 : c.times.size();
    for (size_t f = 0; f < frames; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      const uint32_t n = static_cast<uint32_t>(f);
      const std::vector<uint8_t> picture =
          c.subject == Subject::kSoftSaturated ? SoftSaturated(n) : refhost::MakeTestPicture(kW, kH, n);
      refhost::UpdateInputTexture(input, picture.data());
      instance->SetTime(c.times.empty() ? 10.0 + f / 60.0 : c.times[f]);  // NaN and inf are refused
      FFGLTextureStruct texture;
      FFGLTextureStruct* list[1];
      ProcessOpenGLStruct record = MakeRecord(c.record, input, odd, texture, list);

      refhost::ClearTarget(target, 0.f, 0.f, 0.f, 0.f);
      refhost::BindTarget(target);
      glViewport(0, 0, c.vpW, c.vpH);
      record.HostFBO = target.fbo;
      ASSERT_TRUE(qortest::NoGLError()) << "before the call";
      const refhost::GLStateSnapshot before = refhost::GLStateSnapshot::Capture();
      const uint32_t result = lib->CallP(FF_PROCESS_OPENGL, &record, instance->id()).UIntValue;
      EXPECT_TRUE(qortest::NoGLError());
      EXPECT_TRUE(qortest::SameState(before, refhost::GLStateSnapshot::Capture()));
      // A source takes no input: whatever input record the host passes, it
      // draws its picture.
      const Expect expect = description.capMaxInputs == 0 && c.expect == Expect::kFail ? Expect::kSuccess : c.expect;
      switch (expect) {
        case Expect::kSuccess: EXPECT_EQ(result, FF_SUCCESS); break;
        case Expect::kFail: EXPECT_EQ(result, FF_FAIL); break;
        case Expect::kEither: EXPECT_TRUE(result == FF_SUCCESS || result == FF_FAIL) << result; break;
      }
      ASSERT_TRUE(qortest::ValidPremultiplied(refhost::ReadRGBA32F(target), kW));
    }
    EXPECT_EQ(instance->DeInstantiate(), FF_SUCCESS);
    EXPECT_TRUE(qortest::NoGLError());
  }
  refhost::DestroyTarget(target);
  refhost::DestroyTexture(input);
}

// Beat info as hosts have sent it (one sent -107374176 for both values):
// none of it reaches a shader. A bpm outside 1..999 or not a number is
// ignored and the last good one stays; a bar phase within one bar of 0..1
// is wrapped into it, one further out or not a number ignored. Read back from the pass-through
// fixture's standard uniforms, after a good beat of 97 bpm at phase 0.5.
TEST(BadBeatInfo, NeverReachesAShader) {
  struct Case {
    const char* what;
    float bpm, phase;
    float sentBpm, sentPhase;  // what the shaders get
  };
  const Case cases[] = {
      {"a good beat", 128.f, 0.25f, 128.f, 0.25f},
      {"uninitialised memory", -107374176.f, -107374176.f, 97.f, 0.5f},
      {"not a number", kNaN, kNaN, 97.f, 0.5f},
      {"infinities", kInf, -kInf, 97.f, 0.5f},
      {"bpm 0", 0.f, 0.5f, 97.f, 0.5f},
      {"bpm 100000", 1.0e5f, 0.5f, 97.f, 0.5f},
      {"a negative bpm", -120.f, 0.5f, 97.f, 0.5f},
      {"bpm and phase at their limits", 1.f, 0.f, 1.f, 0.f},
      {"bpm and phase at their other limits", 999.f, 1.f, 999.f, 1.f},
      {"phase 1.25", 130.f, 1.25f, 130.f, 0.25f},
      {"phase -0.25", 130.f, -0.25f, 130.f, 0.75f},
      {"phase 1e9", 130.f, 1.0e9f, 130.f, 0.5f},
      {"phase 2, a bar too far", 130.f, 2.f, 130.f, 0.5f},
      {"phase -1, a bar too far", 130.f, -1.f, 130.f, 0.5f},
      {"phase 1.99", 130.f, 1.99f, 130.f, 1.99f - 1.f},
      {"a tiny negative phase", 130.f, -1.0e-9f, 130.f, 1.f},
  };
  qortest::FixtureHost host(QOR_PASSTHROUGH_PATH, 8, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.instance->SetBeatInfo(97.f, 0.5f);
    host.SetParam("Probe", 1.f);  // Clock: (time, deltaTime, frame, bpm)
    ASSERT_EQ(host.Frame()[3], 97.f);
    host.instance->SetBeatInfo(c.bpm, c.phase);
    EXPECT_EQ(host.Frame()[3], c.sentBpm) << "bpm";
    host.SetParam("Probe", 2.f);  // Beat: (phase, resolution)
    EXPECT_EQ(host.Frame()[0], c.sentPhase) << "bar phase";
  }
  EXPECT_TRUE(qortest::NoGLError());
}

std::string CaseName(const ::testing::TestParamInfo<BadInput::ParamType>& info) {
  std::string plugin = std::get<0>(info.param);
  plugin = plugin.substr(plugin.find_last_of("/\\") + 1);
  plugin = plugin.substr(0, plugin.find('.'));
  return plugin + (std::get<1>(info.param) == refhost::kRGBA32F ? "_RGBA32F" : "_RGBA8");
}

INSTANTIATE_TEST_SUITE_P(HostTargets, BadInput,
                         ::testing::Combine(::testing::Values(QOR_EFFECT_PLUGIN_PATHS),
                                            ::testing::Values(refhost::kRGBA32F, refhost::kRGBA8)),
                         CaseName);

}  // namespace
