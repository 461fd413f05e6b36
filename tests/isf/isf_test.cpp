// ISF folders built as plugins (tests/fixtures/effects/isf_*, made by the
// same CMake function as a shipped ISF effect), through plugMain: what the
// host lists, the pixels of filters whose maths is simple, and the
// framework's gains on an imported filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SmallStack.h"
#include "TestHost.h"

namespace {

using qortest::PixelNear;
using qortest::RGBA;

std::vector<std::string> ListedNames(const refhost::PluginDescription& d) {
  std::vector<std::string> names;
  for (const auto& p : d.params) names.push_back(p.name);
  return names;
}

const refhost::ParamInfo& Param(const refhost::PluginDescription& d, const std::string& name) {
  const refhost::ParamInfo* p = refhost::FindParam(d, name);
  if (p == nullptr) {
    ADD_FAILURE() << "no parameter " << name;
    static const refhost::ParamInfo none;
    return none;
  }
  return *p;
}

TEST(IsfPlugin, ListsItsInputsThenTheFrameworkParameters) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFCONTROLS_PATH);
  ASSERT_NE(lib, nullptr);
  const refhost::PluginDescription d = lib->Describe();
  EXPECT_EQ(d.name, "Isf Controls") << "no sidecar: the name comes from the folder";
  ASSERT_EQ(d.uniqueId.size(), 4u);
  EXPECT_EQ(d.uniqueId[0], 'I');
  auto* ext = static_cast<const PluginExtendedInfoStruct*>(lib->CallU(FF_GET_EXTENDED_INFO, 0).PointerValue);
  ASSERT_NE(ext, nullptr);
  EXPECT_STREQ(ext->Description, "Every kind of control, shown as colour") << "the file's DESCRIPTION";
  // No "Paint A": the code reads only the colour's rgb. The float whose
  // name and label are those of the point's first component gets its own.
  EXPECT_EQ(ListedNames(d), (std::vector<std::string>{"Where X", "Where Y", "Paint R", "Paint G", "Paint B", "Mode",
                                                      "Flash", "Flip", "Where X 2", "Debris", "Collide", "Ground",
                                                      "Material", "Edge Smooth", "Inertia", "Scope", "Mask Source",
                                                      "Luma Key", "Render Scale"}));
  EXPECT_FLOAT_EQ(Param(d, "Where X").max, 16.f);
  EXPECT_FLOAT_EQ(Param(d, "Where X").defaultValue, 4.f);
  EXPECT_EQ(Param(d, "Paint R").type, FF_TYPE_RED);
  EXPECT_EQ(Param(d, "Mode").type, FF_TYPE_OPTION);
  EXPECT_EQ(Param(d, "Mode").elementNames, (std::vector<std::string>{"Two", "Five", "Nine"}));
  EXPECT_FLOAT_EQ(Param(d, "Mode").defaultValue, 1.f) << "DEFAULT 5 is the second of VALUES";
  EXPECT_EQ(Param(d, "Flash").type, FF_TYPE_EVENT);
  EXPECT_EQ(Param(d, "Flip").type, FF_TYPE_BOOLEAN);
  EXPECT_FLOAT_EQ(Param(d, "Inertia").defaultValue, 0.f) << "an imported filter starts as its author made it";
  EXPECT_FLOAT_EQ(Param(d, "Scope").defaultValue, 0.f) << "Full Frame";

  // The sidecar names the plugin and sets the framework's defaults.
  const refhost::PluginLibrary* legacy = qortest::Plugin(QOR_ISFLEGACY_PATH);
  ASSERT_NE(legacy, nullptr);
  const refhost::PluginDescription l = legacy->Describe();
  EXPECT_EQ(l.name, "Qor ISF Legacy");
  EXPECT_EQ(l.uniqueId, "QZL1");
  EXPECT_FLOAT_EQ(Param(l, "Scope").defaultValue, 1.f) << "Person";
  EXPECT_FLOAT_EQ(Param(l, "Mask Source").defaultValue, 1.f) << "Luma Key";
}

// ISF shaders see straight colour and their output is premultiplied.
TEST(IsfPlugin, InvertGetsStraightColourAndGivesPremultipliedColour) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFINVERT_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 16, h = 8;
  qortest::Rig rig(*lib, w, h);
  ASSERT_TRUE(rig.ok());
  struct Case {
    RGBA in;        // premultiplied
    float amount;
    RGBA expected;  // premultiplied
  };
  const Case cases[] = {
      {{200, 120, 40, 255}, 1.f, {55, 135, 215, 255}},
      {{100, 50, 20, 128}, 1.f, {28, 78, 108, 128}},  // straight (199, 100, 40) inverted, times 128/255
      {{100, 50, 20, 128}, 0.f, {100, 50, 20, 128}},
      {{0, 0, 0, 0}, 1.f, {0, 0, 0, 0}},
  };
  double t = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in[3]) + " amount " + std::to_string(c.amount));
    ASSERT_TRUE(rig.instance().SetParamByName("amount", c.amount));
    ASSERT_EQ(rig.Frame(qortest::SolidRGBA(w, h, c.in), t += 1.0 / 60.0), FF_SUCCESS);
    EXPECT_TRUE(PixelNear(rig.Read(), w, 5, 3, c.expected, 2));
  }
  EXPECT_TRUE(qortest::NoGLError());
}

// A persistent 1x1 float target counts frames by reading its own last
// frame; its green channel goes negative; a target is sized by expressions
// over $WIDTH, $HEIGHT and an input.
TEST(IsfPlugin, PersistentFloatCounterAndSizeExpressions) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFMEMORY_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 16, h = 8;
  qortest::Rig rig(*lib, w, h);
  ASSERT_TRUE(rig.ok());
  const auto picture = qortest::GradientRGBA(w, h);
  for (int frame = 1; frame <= 6; ++frame) {
    ASSERT_EQ(rig.Frame(picture, frame / 60.0), FF_SUCCESS);
    const auto out = rig.Read();
    SCOPED_TRACE("frame " + std::to_string(frame));
    // Left: the count in red, half of it (stored below zero) in green.
    EXPECT_TRUE(PixelNear(out, w, 2, 4, {static_cast<uint8_t>(frame), static_cast<uint8_t>(frame / 2.0 + 0.5), 0, 255}, 1));
    // Right: the small target's own RENDERSIZE (4 x 5) and its IMG_SIZE.
    EXPECT_TRUE(PixelNear(out, w, 12, 4, {4, 5, 4, 255}, 1));
  }
  ASSERT_TRUE(rig.instance().SetParamByName("extra", 3.f));
  ASSERT_EQ(rig.Frame(picture, 7 / 60.0), FF_SUCCESS);
  EXPECT_TRUE(PixelNear(rig.Read(), w, 12, 4, {4, 7, 4, 255}, 1)) << "HEIGHT = $HEIGHT/2.0 + $extra";
  EXPECT_TRUE(qortest::NoGLError());
}

TEST(IsfPlugin, EveryControlReachesTheShader) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFCONTROLS_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 16, h = 8;
  qortest::Rig rig(*lib, w, h);
  ASSERT_TRUE(rig.ok());
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, float>> set;
    RGBA left;         // mode x 10, where x 10
    RGBA rightBottom;  // paint, white while flashed, inverted by flip
  };
  const Case cases[] = {
      {"defaults", {}, {50, 40, 20, 255}, {51, 102, 153, 255}},
      {"long option 3 is the value 9", {{"Mode", 2.f}}, {90, 40, 20, 255}, {51, 102, 153, 255}},
      {"point", {{"Where_X", 10.f}, {"Where Y", 1.5f}}, {90, 100, 15, 255}, {51, 102, 153, 255}},
      {"event fires for one frame", {{"Flash", 1.f}}, {90, 100, 15, 255}, {255, 255, 255, 255}},
      {"and is gone in the next", {}, {90, 100, 15, 255}, {51, 102, 153, 255}},
      {"colour and bool", {{"Paint_R", 1.f}, {"Flip", 1.f}}, {90, 100, 15, 255}, {0, 153, 102, 255}},
      {"the float where_X moves itself, not the point", {{"Where X 2", 0.2f}}, {141, 100, 15, 255}, {0, 153, 102, 255}},
      {"the point's X moves the point, not where_X", {{"Where X", 4.f}}, {141, 40, 15, 255}, {0, 153, 102, 255}},
  };
  const auto picture = qortest::SolidRGBA(w, h, {30, 60, 90, 255});
  double t = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, value] : c.set) ASSERT_TRUE(rig.instance().SetParamByName(name, value)) << name;
    ASSERT_EQ(rig.Frame(picture, t += 1.0 / 60.0), FF_SUCCESS);
    const auto out = rig.Read();
    EXPECT_TRUE(PixelNear(out, w, 3, 4, c.left, 1));
    EXPECT_TRUE(PixelNear(out, w, 12, 1, c.rightBottom, 1));
    EXPECT_TRUE(PixelNear(out, w, 12, 6, {30, 60, 90, 255}, 1)) << "an extra image input shows the host's picture";
  }
  EXPECT_TRUE(qortest::NoGLError());
}

// Version 1: PERSISTENT_BUFFERS, vv_FragNormCoord, a .vs with
// vv_vertShaderInit and its own varying, texture2D, a precision line, and
// an image embedded at build time.
TEST(IsfPlugin, AVersionOneFileInTheOldDialectRuns) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFLEGACY_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 16, h = 8;
  qortest::Rig rig(*lib, w, h);
  ASSERT_TRUE(rig.ok());
  ASSERT_TRUE(rig.instance().SetParamByName("Scope", 0.f));
  const auto picture = qortest::GradientRGBA(w, h);
  for (int frame = 1; frame <= 3; ++frame) {
    ASSERT_EQ(rig.Frame(picture, frame / 60.0), FF_SUCCESS);
    const auto out = rig.Read();
    SCOPED_TRACE("frame " + std::to_string(frame));
    const uint32_t x = 3;
    const uint8_t shifted = static_cast<uint8_t>(0.5 * (x + 0.5) / w * 255.0 + 0.5);
    EXPECT_TRUE(PixelNear(out, w, x, 4, {static_cast<uint8_t>(std::lround(0.25 * frame * 255.0)), shifted, 0, 255}, 2));
    EXPECT_TRUE(PixelNear(out, w, 12, 4, {0, 0, 255, 255}, 1)) << "the imported image's right texel";
  }
  EXPECT_TRUE(qortest::NoGLError());
}

// Scope "Person" applies the filter to the subject (here keyed by luma) and
// lets the rest through; "Full Frame" applies it everywhere.
TEST(IsfPlugin, PersonDiffersFromFullFrameOnlyOffTheSubject) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFINVERT_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 64, h = 32;
  std::vector<uint8_t> picture(w * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t v = x < w / 2 ? 20 : 230;  // dark left, bright (the subject) right
      uint8_t* p = &picture[(y * w + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  auto run = [&](float scope) {
    qortest::Rig rig(*lib, w, h);
    EXPECT_TRUE(rig.ok());
    EXPECT_TRUE(rig.instance().SetParamByName("Scope", scope));
    EXPECT_TRUE(rig.instance().SetParamByName("Mask_Source", 1.f));
    std::vector<uint8_t> out;
    for (int f = 1; f <= 8; ++f) {
      EXPECT_EQ(rig.Frame(picture, f / 30.0), FF_SUCCESS);
      out = rig.Read();
    }
    return out;
  };
  const auto person = run(1.f);
  const auto full = run(0.f);
  EXPECT_TRUE(PixelNear(full, w, 6, 16, {235, 235, 235, 255}, 3));
  EXPECT_TRUE(PixelNear(full, w, 58, 16, {25, 25, 25, 255}, 3));
  EXPECT_TRUE(PixelNear(person, w, 6, 16, {20, 20, 20, 255}, 6)) << "off the subject: the source";
  EXPECT_TRUE(PixelNear(person, w, 58, 16, {25, 25, 25, 255}, 6)) << "on the subject: as on the full frame";
  EXPECT_TRUE(qortest::NoGLError());
}

// The subject's inertia displaces where the filtered picture is read: after
// the subject jumps, a filter with Inertia differs from one without, and
// while nothing moves the two agree.
TEST(IsfPlugin, InertiaMovesTheFilteredPictureWithTheSubject) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFINVERT_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 64, h = 32;
  auto square = [&](uint32_t left) {
    std::vector<uint8_t> p = qortest::SolidRGBA(w, h, {0, 0, 0, 0});
    for (uint32_t y = 8; y < 24; ++y)
      for (uint32_t x = left; x < left + 16; ++x) {
        uint8_t* px = &p[(y * w + x) * 4];
        px[0] = static_cast<uint8_t>(x * 4);
        px[1] = 120;
        px[2] = static_cast<uint8_t>(y * 8);
        px[3] = 255;
      }
    return p;
  };
  auto run = [&](float inertia, bool moves) {
    qortest::Rig rig(*lib, w, h);
    EXPECT_TRUE(rig.ok());
    EXPECT_TRUE(rig.instance().SetParamByName("Scope", 1.f));
    EXPECT_TRUE(rig.instance().SetParamByName("Inertia", inertia));
    std::vector<uint8_t> out;
    for (int f = 0; f < 14; ++f) {
      const uint32_t left = moves && f >= 8 ? 40 : 8;
      EXPECT_EQ(rig.Frame(square(left), f / 30.0), FF_SUCCESS);
      out = rig.Read();
    }
    return out;
  };
  auto differing = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
      for (int c = 0; c < 4; ++c)
        if (std::abs(a[i + c] - b[i + c]) > 8) {
          ++n;
          break;
        }
    return n;
  };
  EXPECT_GT(differing(run(0.f, true), run(2.f, true)), 10) << "the moving subject drags the filtered picture";
  EXPECT_LE(differing(run(0.f, false), run(2.f, false)), 2) << "a still subject is not displaced";
  EXPECT_TRUE(qortest::NoGLError());
}

// A filter's last pass may draw as the framework's main pass, reading the
// displaced point itself, instead of into a target that the main program
// reads back at that point. Both ways give one picture (within 8-bit
// rounding) for a file linear in its point and input: isf_ramp takes the
// first way, isf_ramp_apart (the same file naming gl_FragCoord in a
// comment) the second, on a subject that jumps and drags the picture.
TEST(IsfPlugin, TheLastPassAsTheMainPassShowsThePictureOfTwoDraws) {
  const refhost::PluginLibrary* fused = qortest::Plugin(QOR_ISFRAMP_PATH);
  const refhost::PluginLibrary* apart = qortest::Plugin(QOR_ISFRAMPAPART_PATH);
  ASSERT_NE(fused, nullptr);
  ASSERT_NE(apart, nullptr);
  const uint32_t w = 64, h = 32;
  auto picture = [&](uint32_t left) {
    std::vector<uint8_t> p = qortest::SolidRGBA(w, h, {25, 30, 35, 255});
    for (uint32_t y = 6; y < 26; ++y)
      for (uint32_t x = left; x < left + 18; ++x) {
        uint8_t* px = &p[(y * w + x) * 4];
        px[0] = static_cast<uint8_t>(120 + x * 2);
        px[1] = 200;
        px[2] = static_cast<uint8_t>(100 + y * 4);
      }
    return p;
  };
  auto run = [&](const refhost::PluginLibrary& lib, float scope, float inertia) {
    qortest::Rig rig(lib, w, h);
    EXPECT_TRUE(rig.ok());
    EXPECT_TRUE(rig.instance().SetParamByName("Scope", scope));
    EXPECT_TRUE(rig.instance().SetParamByName("Mask_Source", 1.f));
    EXPECT_TRUE(rig.instance().SetParamByName("Inertia", inertia));
    std::vector<uint8_t> out;
    for (int f = 0; f < 12; ++f) {
      EXPECT_EQ(rig.Frame(picture(f >= 8 ? 38 : 6), f / 30.0), FF_SUCCESS);
      out = rig.Read();
    }
    return out;
  };
  auto differing = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
      for (int c = 0; c < 4; ++c)
        if (std::abs(a[i + c] - b[i + c]) > tolerance) {
          ++n;
          break;
        }
    return n;
  };
  struct Case {
    const char* what;
    float scope, inertia;
  };
  const Case cases[] = {{"Person, dragged", 1.f, 2.f}, {"Person, still", 1.f, 0.f}, {"Full Frame, dragged", 0.f, 2.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto one = run(*fused, c.scope, c.inertia);
    EXPECT_EQ(differing(one, run(*apart, c.scope, c.inertia), 3), 0);
    if (c.inertia > 0.f) {
      EXPECT_GT(differing(one, run(*fused, c.scope, 0.f), 8), 10) << "the picture is dragged";
    }
  }
  EXPECT_TRUE(qortest::NoGLError());
}

// A library built without the header check, whose LABELS nest 20,000 lists
// deep, loaded and asked for its plugin and parameters by a host thread
// with a 1 MB stack: the header is read there (not while loading), refused
// without recursing into it, and the library registers nothing.
TEST(IsfPlugin, ADeepHeaderLoadsOnASmallStack) {
  struct Seen {
    bool loaded = false;
    FFUInt32 info = 0, parameters = 0, instance = 0;
  } seen;
  qortest::OnSmallStack([&seen] {
    std::string error;
    static std::unique_ptr<refhost::PluginLibrary> lib = refhost::PluginLibrary::Load(QOR_ISFDEEP_PATH, &error);
    seen.loaded = lib != nullptr;
    if (!lib) return;
    seen.info = lib->CallU(FF_GET_INFO, 0).UIntValue;
    seen.parameters = lib->CallU(FF_GET_NUM_PARAMETERS, 0).UIntValue;
    seen.instance = lib->CallU(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES).UIntValue;
  });
  ASSERT_TRUE(seen.loaded);
  EXPECT_EQ(seen.info, FF_FAIL) << "no plugin registered";
  EXPECT_EQ(seen.parameters, FF_FAIL);
  EXPECT_EQ(seen.instance, FF_FAIL);
}

// A filter's colours stored as a GPU stores them into an 8-bit target: a
// NaN channel becomes 0 alone, infinities clamp. Pixels it discards are
// transparent black whichever way the frame goes (the file's passes straight
// into the host's target, or through the framework's main pass), never the
// target's old picture; so is a picture a .vs that never places the quad
// leaves undrawn.
TEST(IsfPlugin, CarelessColoursAsAGpuStoresThem) {
  const uint32_t w = 16, h = 8;
  struct Case {
    const char* what;
    const char* library;
    float mode;      // isf_edge's "mode" option
    float scope;     // 0: the direct path, 1: the framework's
    RGBA left, right;
  };
  const Case cases[] = {
      {"a NaN red channel", QOR_ISFEDGE_PATH, 0.f, 0.f, {0, 102, 153, 255}, {0, 102, 153, 255}},
      {"a NaN red channel, framework path", QOR_ISFEDGE_PATH, 0.f, 1.f, {0, 102, 153, 255}, {0, 102, 153, 255}},
      {"infinite green and blue", QOR_ISFEDGE_PATH, 1.f, 0.f, {51, 255, 0, 255}, {51, 255, 0, 255}},
      {"discarded left half", QOR_ISFEDGE_PATH, 2.f, 0.f, {0, 0, 0, 0}, {51, 102, 153, 255}},
      {"discarded left half, framework path", QOR_ISFEDGE_PATH, 2.f, 1.f, {0, 0, 0, 0}, {51, 102, 153, 255}},
      {"a quad never placed", QOR_ISFNOVERTEX_PATH, -1.f, 0.f, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"a quad never placed, framework path", QOR_ISFNOVERTEX_PATH, -1.f, 1.f, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  const auto picture = qortest::SolidRGBA(w, h, {30, 60, 90, 255});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const refhost::PluginLibrary* lib = qortest::Plugin(c.library);
    ASSERT_NE(lib, nullptr);
    qortest::Rig rig(*lib, w, h);
    ASSERT_TRUE(rig.ok());
    if (c.mode >= 0.f) {
      ASSERT_TRUE(rig.instance().SetParamByName("mode", c.mode));
    }
    ASSERT_TRUE(rig.instance().SetParamByName("Scope", c.scope));
    ASSERT_TRUE(rig.instance().SetParamByName("Mask_Source", 1.f));  // luma key: the grey picture is no subject
    ASSERT_EQ(rig.Frame(picture, 1 / 60.0), FF_SUCCESS);
    // The host's target holds an old picture (opaque magenta) this time.
    refhost::ClearTarget(rig.target(), 1.f, 0.f, 1.f, 1.f);
    ASSERT_EQ(rig.instance().Process(rig.input(), rig.target()), FF_SUCCESS);
    const auto out = rig.Read();
    EXPECT_TRUE(PixelNear(out, w, 3, 4, c.left, 1));
    EXPECT_TRUE(PixelNear(out, w, 12, 4, c.right, 1));
    EXPECT_TRUE(qortest::NoGLError());
  }
}

// Size expressions: one rule. A value is rounded and held within
// 1..8192, infinities included; a value that is not a number gives the
// render size's side. No overflow on the way (a 1-pixel target from
// "$WIDTH*1e17" was one).
TEST(IsfPlugin, TargetSizesFromWildExpressions) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFSIZES_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 20, h = 4;
  qortest::Rig rig(*lib, w, h);
  ASSERT_TRUE(rig.ok());
  ASSERT_EQ(rig.Frame(qortest::SolidRGBA(w, h, {0, 0, 0, 255}), 1 / 60.0), FF_SUCCESS);
  const auto out = rig.Read();
  struct Column {
    const char* expression;
    int width;
  };
  const Column columns[] = {{"$WIDTH*1e17", 8192}, {"1/0", 8192}, {"2147483648*4", 8192}, {"-1/0", 1}, {"0/0", 20}};
  for (uint32_t i = 0; i < 5; ++i) {
    const int width = columns[i].width;
    EXPECT_TRUE(PixelNear(out, w, i * 4 + 2, 2, {static_cast<uint8_t>(width / 256), static_cast<uint8_t>(width % 256), 0, 255}))
        << columns[i].expression;
  }
  EXPECT_TRUE(qortest::NoGLError());
}

// A float target of 100,000 times the render size on each side (2 GB at
// the 8192 cap) is over what one instance may hold (256 MB at a small
// render size): every target side is scaled down by the same factor, once,
// with a message, and the filter draws every frame.
TEST(IsfPlugin, TargetsOverTheMemoryBudgetAreScaledDown) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFHUGE_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 16, h = 8;
  ::testing::internal::CaptureStderr();
  {
    qortest::Rig rig(*lib, w, h);
    ASSERT_TRUE(rig.ok());
    for (int frame = 1; frame <= 2; ++frame) {
      ASSERT_EQ(rig.Frame(qortest::SolidRGBA(w, h, {0, 0, 0, 255}), frame / 60.0), FF_SUCCESS);
      // 8192 x sqrt(256 MB / 2048 MB) = 2896 a side, in 32-pixel steps.
      EXPECT_TRUE(PixelNear(rig.Read(), w, 8, 4, {91, 91, 64, 255}, 1));
    }
    EXPECT_TRUE(qortest::NoGLError());
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  const size_t at = log.find("isf_huge.fs: the targets need 2048 MB at 16 x 8, over the 256 MB one instance may hold");
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("isf_huge.fs: the targets need", at + 1), std::string::npos) << "logged once: " << log;
}

// 200 image inputs of which the code samples one: only that one is bound
// (200 units are past what contexts have), and nothing is left queued.
TEST(IsfPlugin, OnlyTheImagesTheProgramSamplesAreBound) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFMANYIMAGES_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 16, h = 8;
  qortest::Rig rig(*lib, w, h);
  ASSERT_TRUE(rig.ok());
  for (const float scope : {0.f, 1.f}) {
    ASSERT_TRUE(rig.instance().SetParamByName("Scope", scope));
    ASSERT_EQ(rig.Frame(qortest::SolidRGBA(w, h, {30, 60, 90, 255}), 1 / 60.0), FF_SUCCESS);
    EXPECT_TRUE(PixelNear(rig.Read(), w, 8, 4, {30, 60, 90, 255}, 1)) << "the extra image shows the host's picture";
    EXPECT_TRUE(qortest::NoGLError());
  }
}

// An imported image wider than the context's largest texture: the instance
// fails with a message that names the image and its size.
TEST(IsfPlugin, AnImageLargerThanTheGpuTakesIsNamedWithItsSize) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFWIDE_PATH);
  ASSERT_NE(lib, nullptr);
  ::testing::internal::CaptureStderr();
  {
    qortest::Rig rig(*lib, 16, 8);
    if (rig.ok()) {
      EXPECT_NE(rig.Frame(qortest::SolidRGBA(16, 8, {0, 0, 0, 255})), FF_SUCCESS);
    }
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("the imported image \"pic\" (wide.png) is 40000 x 1 pixels, larger than this GPU's largest "
                     "texture"),
            std::string::npos)
      << log;
  EXPECT_TRUE(qortest::NoGLError());
}

}  // namespace
