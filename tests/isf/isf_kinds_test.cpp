// ISF generators and transitions as their own kinds of plugin: a generator
// is a source with no input, a transition a mixer with two. Pixels are read
// back through plugMain from the fixture folders isf_gradient (known
// colours), isf_counter (a persistent target) and isf_fade (mix of the two
// pictures by progress).
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "TestHost.h"

namespace {

using qortest::PixelNear;
using qortest::RGBA;

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255.0)); }

// One instance at w x h with its own host target; inputs are made per test.
struct KindRig {
  KindRig(const char* path, uint32_t w, uint32_t h) : lib(qortest::Plugin(path)), width(w), height(h) {
    if (lib == nullptr) return;
    target = refhost::CreateTarget(w, h, refhost::kRGBA8);
    instance = refhost::Instance::Create(*lib, w, h);
  }
  ~KindRig() {
    instance.reset();
    refhost::DestroyTarget(target);
    for (auto& t : textures) refhost::DestroyTexture(t);
  }
  bool ok() const { return lib != nullptr && instance != nullptr && target.fbo != 0; }
  const refhost::HostTexture* Solid(uint32_t w, uint32_t h, RGBA colour) {
    const std::vector<uint8_t> rgba = qortest::SolidRGBA(w, h, colour);
    textures.push_back(refhost::CreateInputTexture(w, h, refhost::kDefaultPadX, refhost::kDefaultPadY, rgba.data()));
    return &textures.back();
  }
  uint32_t Frame(std::vector<const refhost::HostTexture*> inputs, double time) {
    refhost::ClearTarget(target, 0.f, 0.f, 0.f, 0.f);
    instance->SetTime(time);
    return instance->ProcessInputs(inputs.data(), static_cast<uint32_t>(inputs.size()), target);
  }
  std::vector<uint8_t> Read() const { return refhost::ReadRGBA8(target); }

  const refhost::PluginLibrary* lib;
  uint32_t width, height;
  refhost::HostTarget target;
  std::unique_ptr<refhost::Instance> instance;
  std::deque<refhost::HostTexture> textures;  // stable addresses
  KindRig(const KindRig&) = delete;
  KindRig& operator=(const KindRig&) = delete;
};

std::vector<std::string> ListedNames(const refhost::PluginDescription& d) {
  std::vector<std::string> names;
  for (const auto& p : d.params) names.push_back(p.name);
  return names;
}

TEST(IsfKinds, EachKindHasItsPluginTypeInputsAndParameters) {
  struct Case {
    const char* path;
    uint32_t type, inputs;
    std::vector<std::string> params;
  };
  const Case cases[] = {
      {QOR_ISFGRADIENT_PATH, FF_SOURCE, 0, {"Level", "Render Scale"}},
      {QOR_ISFCOUNTER_PATH, FF_SOURCE, 0, {"Render Scale"}},
      {QOR_ISFFADE_PATH, FF_MIXER, 2, {"Progress", "Render Scale"}},
      {QOR_ISFINVERT_PATH, FF_EFFECT, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const refhost::PluginLibrary* lib = qortest::Plugin(c.path);
    ASSERT_NE(lib, nullptr);
    const refhost::PluginDescription d = lib->Describe();
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.capMinInputs, c.inputs);
    EXPECT_EQ(d.capMaxInputs, c.inputs);
    if (!c.params.empty()) {
      EXPECT_EQ(ListedNames(d), c.params);
    }
  }
  const refhost::PluginDescription fade = qortest::Plugin(QOR_ISFFADE_PATH)->Describe();
  const refhost::ParamInfo* progress = refhost::FindParam(fade, "Progress");
  ASSERT_NE(progress, nullptr);
  EXPECT_FLOAT_EQ(progress->min, 0.f);
  EXPECT_FLOAT_EQ(progress->max, 1.f);
}

// A generator draws at the viewport size whatever the host passes as inputs,
// straight and through the framework's reduced render size.
TEST(IsfKinds, GeneratorDrawsKnownPixelsWithoutAnInput) {
  const uint32_t w = 16, h = 8;
  KindRig rig(QOR_ISFGRADIENT_PATH, w, h);
  ASSERT_TRUE(rig.ok());
  const refhost::HostTexture* stray = rig.Solid(4, 4, {255, 0, 255, 255});
  ASSERT_TRUE(rig.instance->SetParamByName("Level", 0.25f));
  struct Case {
    const char* what;
    std::vector<const refhost::HostTexture*> inputs;
    float renderScale;  // option index: 1 Full, 3 50%
    int tolerance;
  };
  const Case cases[] = {
      {"no input", {}, 1.f, 1},
      {"a stray input is ignored", {stray}, 1.f, 1},
      {"half render size, scaled up", {}, 3.f, 12},
  };
  double t = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(rig.instance->SetParamByName("Render Scale", c.renderScale));
    ASSERT_EQ(rig.Frame(c.inputs, t += 1.0 / 60.0), FF_SUCCESS);
    const auto out = rig.Read();
    for (uint32_t y : {1u, 6u})
      for (uint32_t x : {2u, 13u})
        EXPECT_TRUE(PixelNear(out, w, x, y, {Byte((x + 0.5) / w), Byte((y + 0.5) / h), Byte(0.25), 255}, c.tolerance));
  }
  EXPECT_TRUE(qortest::NoGLError());
}

TEST(IsfKinds, MultiPassGeneratorKeepsItsPersistentTarget) {
  const uint32_t w = 8, h = 4;
  KindRig rig(QOR_ISFCOUNTER_PATH, w, h);
  ASSERT_TRUE(rig.ok());
  for (int frame = 1; frame <= 5; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_EQ(rig.Frame({}, frame / 60.0), FF_SUCCESS);
    EXPECT_TRUE(PixelNear(rig.Read(), w, 3, 2, {Byte(frame / 16.0), Byte(1.0 - frame / 16.0), 0, 255}, 1));
  }
  EXPECT_TRUE(qortest::NoGLError());
}

// mix(start, end, progress) on straight colour, premultiplied on the way
// out; inputs of two sizes each fill the output; one input feeds both
// pictures, never garbage.
TEST(IsfKinds, TransitionMixesItsTwoInputsByProgress) {
  const uint32_t w = 16, h = 8;
  KindRig rig(QOR_ISFFADE_PATH, w, h);
  ASSERT_TRUE(rig.ok());
  const refhost::HostTexture* red = rig.Solid(w, h, {200, 0, 0, 255});
  const refhost::HostTexture* blue = rig.Solid(w, h, {0, 0, 100, 255});
  const refhost::HostTexture* smallBlue = rig.Solid(3, 2, {0, 0, 100, 255});
  struct Case {
    const char* what;
    std::vector<const refhost::HostTexture*> inputs;
    float progress;
    RGBA expected;
  };
  const Case cases[] = {
      {"start", {red, blue}, 0.f, {200, 0, 0, 255}},
      {"a quarter", {red, blue}, 0.25f, {150, 0, 25, 255}},
      {"end", {red, blue}, 1.f, {0, 0, 100, 255}},
      {"end picture of another size", {red, smallBlue}, 0.5f, {100, 0, 50, 255}},
      {"one input is both pictures", {red}, 0.7f, {200, 0, 0, 255}},
  };
  double t = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(rig.instance->SetParamByName("Progress", c.progress));
    ASSERT_EQ(rig.Frame(c.inputs, t += 1.0 / 60.0), FF_SUCCESS);
    const auto out = rig.Read();
    for (uint32_t y : {0u, 7u})
      for (uint32_t x : {0u, 15u}) EXPECT_TRUE(PixelNear(out, w, x, y, c.expected, 1));
  }
  EXPECT_TRUE(qortest::NoGLError());
}

}  // namespace
