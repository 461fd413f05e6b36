// Call orders of real hosts, replayed call by call through the reference
// host: the standard order, metadata before initialisation with null and
// live instances, DEINITIALISE per instance before DEINSTANTIATE_GL, frames
// before any SET_TIME and millisecond clocks, RESIZE right after
// instantiation and several instances of different sizes, and parameters
// sent again and again as event buttons do. After every frame: FF_SUCCESS,
// valid premultiplied pixels with the picture visible, no GL error, and the
// host's GL state as before the call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QorPlugins.h"
#include "TestHost.h"

namespace {

// The 2.2+ string-buffer query (codes 50 and 51) as newer hosts send it.
struct StringQuery {
  FFUInt32 parameterNumber;
  char* address;
  FFUInt32 maxToWrite;
};

// One host input picture and output target of a size, plus checked calls.
class HostSide {
 public:
  HostSide(const refhost::PluginLibrary& lib, uint32_t w, uint32_t h, uint32_t padX = refhost::kDefaultPadX,
           uint32_t padY = refhost::kDefaultPadY)
      : lib_(lib), w_(w), h_(h) {
    const std::vector<uint8_t> picture = refhost::MakeTestPicture(w, h, 0);
    input_ = refhost::CreateInputTexture(w, h, padX, padY, picture.data());
    target_ = refhost::CreateTarget(w, h, refhost::kRGBA32F);
  }
  ~HostSide() {
    refhost::DestroyTarget(target_);
    refhost::DestroyTexture(input_);
  }
  bool ok() const { return input_.id != 0 && target_.fbo != 0; }

  // A call the host makes outside a frame: no GL error, no state change.
  FFMixed Call(uint32_t code, FFMixed input, FFInstanceID instance = nullptr) {
    refhost::BindTarget(target_);
    const refhost::GLStateSnapshot before = refhost::GLStateSnapshot::Capture();
    const FFMixed r = lib_.Call(code, input, instance);
    EXPECT_TRUE(qortest::NoGLError()) << "code " << code;
    EXPECT_TRUE(qortest::SameState(before, refhost::GLStateSnapshot::Capture())) << "code " << code;
    return r;
  }
  uint32_t CallU(uint32_t code, uint32_t value, FFInstanceID instance = nullptr) {
    return Call(code, FFUInt(value), instance).UIntValue;
  }
  uint32_t CallP(uint32_t code, const void* p, FFInstanceID instance = nullptr) {
    return Call(code, FFPointer(p), instance).UIntValue;
  }

  FFInstanceID Instantiate(uint32_t w, uint32_t h) {
    FFGLViewportStruct vp{0, 0, w, h};
    const FFMixed r = Call(FF_INSTANTIATE_GL, FFPointer(&vp));
    const void* id = refhost::ResultPointer(r);
    EXPECT_NE(id, nullptr) << "INSTANTIATE_GL failed";
    return const_cast<void*>(id);
  }

  // One frame of the moving test picture, checked.
  void Frame(FFInstanceID instance, uint32_t hostFbo = 1) {
    const std::vector<uint8_t> picture = refhost::MakeTestPicture(w_, h_, frame_++);
    refhost::UpdateInputTexture(input_, picture.data());
    refhost::ClearTarget(target_, 0.f, 0.f, 0.f, 0.f);
    FFGLTextureStruct texture = input_.Record();
    FFGLTextureStruct* list[1] = {&texture};
    ProcessOpenGLStruct record{1, list, hostFbo != 0 ? target_.fbo : 0};
    refhost::BindTarget(target_);
    ASSERT_TRUE(qortest::NoGLError()) << "before the frame";
    const refhost::GLStateSnapshot before = refhost::GLStateSnapshot::Capture();
    EXPECT_EQ(lib_.CallP(FF_PROCESS_OPENGL, &record, instance).UIntValue, FF_SUCCESS);
    EXPECT_TRUE(qortest::NoGLError());
    EXPECT_TRUE(qortest::SameState(before, refhost::GLStateSnapshot::Capture()));
    const std::vector<float> px = refhost::ReadRGBA32F(target_);
    EXPECT_TRUE(qortest::ValidPremultiplied(px, w_));
    float alpha = 0.f, inputAlpha = 0.f;
    for (size_t i = 3; i < px.size(); i += 4) alpha += px[i];
    for (size_t i = 3; i < picture.size(); i += 4) inputAlpha += picture[i] / 255.f;
    // 5% of the frame, or (an effect that only recolours keeps the input's
    // alpha, and a small input may cover less) half the input's coverage: a
    // viewport resized away from the input's size stretches the picture.
    const bool shows = alpha / static_cast<float>(w_ * h_) > 0.05f || alpha >= 0.5f * inputAlpha;
    EXPECT_TRUE(shows) << "the picture shows: alpha " << alpha << ", input alpha " << inputAlpha;
  }

  // The whole parameter table as a host lists it; option elements included.
  void ReadMetadata(FFInstanceID instance) {
    const uint32_t count = CallU(FF_GET_NUM_PARAMETERS, 0, instance);
    EXPECT_GT(count, 0u);
    for (uint32_t i = 0; i < count; ++i) {
      SCOPED_TRACE("parameter " + std::to_string(i));
      const void* name = refhost::ResultPointer(Call(FF_GET_PARAMETER_NAME, FFUInt(i), instance));
      ASSERT_NE(name, nullptr);
      EXPECT_GT(std::strlen(static_cast<const char*>(name)), 0u);
      const uint32_t type = CallU(FF_GET_PARAMETER_TYPE, i, instance);
      EXPECT_NE(type, FF_FAIL);
      CallU(FF_GET_PARAMETER_DEFAULT, i, instance);
      GetRangeStruct range{i, {0.f, 1.f}};
      EXPECT_EQ(CallP(FF_GET_RANGE, &range, instance), FF_SUCCESS);
      EXPECT_LE(range.range.min, range.range.max);
      EXPECT_EQ(CallU(FF_GET_PARAMETER_VISIBILITY, i, instance), FF_TRUE);
      CallU(FF_GET_PARAMETER_USAGE, i, instance);
      CallU(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, i, instance);
      const uint32_t elements = CallU(FF_GET_NUM_PARAMETER_ELEMENTS, i, instance);
      if (type == FF_TYPE_OPTION) {
        for (uint32_t e = 0; e < elements; ++e) {
          GetParameterElementNameStruct q{i, e};
          EXPECT_NE(refhost::ResultPointer(Call(FF_GET_PARAMETER_ELEMENT_NAME, FFPointer(&q), instance)), nullptr);
          CallP(FF_GET_PARAMETER_ELEMENT_VALUE, &q, instance);
        }
      }
      // Newer hosts ask for groups and display names; a 2.1 plugin refuses
      // and writes nothing into the host's buffer.
      char buffer[32] = "untouched";
      StringQuery group{i, buffer, sizeof buffer - 1};
      EXPECT_EQ(CallP(50, &group, instance), FF_FAIL);
      EXPECT_EQ(CallU(51, i, instance), FF_FAIL);
      EXPECT_STREQ(buffer, "untouched");
    }
  }

  void SetTime(FFInstanceID instance, double t) { EXPECT_EQ(CallP(FF_SET_TIME, &t, instance), FF_SUCCESS); }
  void SetParam(FFInstanceID instance, uint32_t index, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    SetParameterStruct s{index, FFUInt(bits)};
    EXPECT_EQ(CallP(FF_SET_PARAMETER, &s, instance), FF_SUCCESS);
  }

 private:
  const refhost::PluginLibrary& lib_;
  uint32_t w_, h_;
  uint32_t frame_ = 0;
  refhost::HostTexture input_;
  refhost::HostTarget target_;
};

const refhost::PluginLibrary& Scrambloid() {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_SCRAMBLOID_PATH);
  if (lib == nullptr) std::abort();
  return *lib;
}

// The orders below run over every effect library the build makes.
class HostOrders : public ::testing::TestWithParam<const char*> {
 protected:
  const refhost::PluginLibrary& Lib() const {
    const refhost::PluginLibrary* lib = qortest::Plugin(GetParam());
    if (lib == nullptr) std::abort();
    return *lib;
  }
};

uint32_t ParamIndex(const char* name) {
  const refhost::ParamInfo* p = refhost::FindParam(Scrambloid().Description(), name);
  EXPECT_NE(p, nullptr) << name;
  return p != nullptr ? p->index : 0;
}

TEST_P(HostOrders, StandardOrder) {
  // GET_INFO first, initialise before instantiating, every instance gone
  // before DEINITIALISE, DEINITIALISE last, seconds clock.
  HostSide host(Lib(), 32, 18);
  ASSERT_TRUE(host.ok());
  EXPECT_NE(refhost::ResultPointer(host.Call(FF_GET_INFO, FFUInt(0))), nullptr);
  EXPECT_EQ(host.CallU(FF_INITIALISE_V2, 0), FF_SUCCESS);
  host.ReadMetadata(nullptr);
  FFInstanceID id = host.Instantiate(32, 18);
  ASSERT_NE(id, nullptr);
  for (int f = 0; f < 5; ++f) {
    host.SetTime(id, 3.0 + f / 30.0);
    host.Frame(id);
  }
  EXPECT_EQ(host.CallU(FF_DEINSTANTIATE_GL, 0, id), FF_SUCCESS);
  EXPECT_EQ(host.CallU(FF_DEINITIALISE, 0), FF_SUCCESS);
  // A host that loads the plugin again (the library stays loaded).
  EXPECT_EQ(host.CallU(FF_INITIALISE_V2, 0), FF_SUCCESS);
  id = host.Instantiate(32, 18);
  ASSERT_NE(id, nullptr);
  host.Frame(id);
  EXPECT_EQ(host.CallU(FF_DEINSTANTIATE_GL, 0, id), FF_SUCCESS);
}

TEST_P(HostOrders, MetadataBeforeInitialiseAndTeardownPerInstance) {
  // GET_INFO and the parameter table before any initialisation, global
  // host info and sample rate, then per instance INSTANTIATE_GL followed by
  // INITIALISE_V2 with a viewport pointer and the instance; metadata asked
  // with live instances; frames retried with HostFBO 0; teardown sends
  // DEINITIALISE for each instance before its DEINSTANTIATE_GL.
  HostSide host(Lib(), 32, 18);
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(host.CallU(FF_DEINITIALISE, 0), FF_SUCCESS);  // start from a host that never initialised
  EXPECT_NE(refhost::ResultPointer(host.Call(FF_GET_INFO, FFUInt(0))), nullptr);
  EXPECT_NE(refhost::ResultPointer(host.Call(FF_GET_EXTENDED_INFO, FFUInt(0))), nullptr);
  host.ReadMetadata(nullptr);
  SetHostinfoStruct info{"replay host", "2.0"};
  EXPECT_EQ(host.CallP(FF_SET_HOSTINFO, &info), FF_SUCCESS);
  const float rate = 48000.f;
  uint32_t rateBits;
  std::memcpy(&rateBits, &rate, sizeof rateBits);
  EXPECT_EQ(host.CallU(FF_SET_SAMPLERATE, rateBits), FF_SUCCESS);

  FFInstanceID a = host.Instantiate(32, 18);
  FFInstanceID b = host.Instantiate(64, 36);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  FFGLViewportStruct vp{0, 0, 32, 18};
  EXPECT_EQ(host.CallP(FF_INITIALISE_V2, &vp, a), FF_SUCCESS);
  EXPECT_EQ(host.CallP(FF_INITIALISE_V2, &vp, b), FF_SUCCESS);
  host.ReadMetadata(a);
  for (int f = 0; f < 4; ++f) {
    host.SetTime(a, 1.0 + f / 60.0);
    SetBeatinfoStruct beat{128.f, 0.25f * f};
    EXPECT_EQ(host.CallP(FF_SET_BEATINFO, &beat, a), FF_SUCCESS);
    host.Frame(a, f % 2);  // HostFBO given, then 0 as in a retry
    host.Frame(b);
  }
  EXPECT_EQ(host.CallP(FF_RESIZE, &vp, b), FF_SUCCESS);
  // Teardown of a: DEINITIALISE first; b lives on and still renders.
  EXPECT_EQ(host.CallU(FF_DEINITIALISE, 0, a), FF_SUCCESS);
  host.Frame(a);
  EXPECT_EQ(host.CallU(FF_DEINSTANTIATE_GL, 0, a), FF_SUCCESS);
  host.Frame(b);
  host.ReadMetadata(b);
  EXPECT_EQ(host.CallU(FF_DEINITIALISE, 0, b), FF_SUCCESS);
  EXPECT_EQ(host.CallU(FF_DEINSTANTIATE_GL, 0, b), FF_SUCCESS);
  EXPECT_EQ(host.CallU(FF_INITIALISE_V2, 0), FF_SUCCESS);
}

TEST_P(HostOrders, FramesBeforeAnySetTimeThenMilliseconds) {
  // Thumbnail renders before the host ever sends a time, then a host clock
  // in milliseconds, rising by about 1000 / fps per frame.
  HostSide host(Lib(), 32, 18);
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(host.CallU(FF_INITIALISE_V2, 0), FF_SUCCESS);
  FFInstanceID id = host.Instantiate(32, 18);
  ASSERT_NE(id, nullptr);
  host.Frame(id);
  host.Frame(id);
  double ms = 58000.0;
  for (int f = 0; f < 16; ++f, ms += f % 3 == 0 ? 50.0 : 90.0) {
    host.SetTime(id, ms);
    host.Frame(id);
  }
  EXPECT_EQ(host.CallU(FF_DEINSTANTIATE_GL, 0, id), FF_SUCCESS);
}

TEST_P(HostOrders, ResizeAfterInstantiateAndInstancesOfDifferentSizes) {
  // An instance resized right after INSTANTIATE_GL and again later, next
  // to instances of other sizes (a layer and its preview), frames
  // interleaved.
  HostSide layer(Lib(), 64, 36, 1, 1);  // hardware size padded by one
  HostSide preview(Lib(), 16, 9);
  HostSide strip(Lib(), 40, 4);
  ASSERT_TRUE(layer.ok() && preview.ok() && strip.ok());
  FFInstanceID a = layer.Instantiate(64, 36);
  ASSERT_NE(a, nullptr);
  FFGLViewportStruct vp{0, 0, 64, 36};
  EXPECT_EQ(layer.CallP(FF_RESIZE, &vp, a), FF_SUCCESS);
  FFInstanceID b = preview.Instantiate(16, 9);
  FFInstanceID c = strip.Instantiate(40, 4);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  for (int f = 0; f < 6; ++f) {
    layer.SetTime(a, 2.0 + f / 60.0);
    preview.SetTime(b, 2.0 + f / 60.0);
    layer.Frame(a);
    preview.Frame(b);
    strip.Frame(c);
    if (f == 2) {
      FFGLViewportStruct wide{0, 0, 128, 36};
      EXPECT_EQ(layer.CallP(FF_RESIZE, &wide, a), FF_SUCCESS);
      FFGLViewportStruct tall{0, 0, 9, 16};
      EXPECT_EQ(preview.CallP(FF_RESIZE, &tall, b), FF_SUCCESS);
    }
  }
  for (FFInstanceID id : {b, a, c}) EXPECT_EQ(layer.CallU(FF_DEINSTANTIATE_GL, 0, id), FF_SUCCESS);
}

TEST(HostOrdersScrambloid, ParametersSentAgainAndAgain) {
  // Hosts that queue parameter changes send them before every frame, repeat
  // a value while a button is held and pulse 1 then 0; per frame host info
  // (first frame), beat info, a millisecond time and an event query.
  HostSide host(Scrambloid(), 32, 18);
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(host.CallU(FF_INITIALISE_V2, 0), FF_SUCCESS);
  FFInstanceID id = host.Instantiate(32, 18);
  ASSERT_NE(id, nullptr);
  const uint32_t blocks = ParamIndex("Blocks"), palette = ParamIndex("Palette"), studio = ParamIndex("Studio_3D"),
                 scope = ParamIndex("Scope"), code = ParamIndex("Code");
  EXPECT_EQ(host.CallU(FF_GET_PARAMETER_VISIBILITY, blocks, id), FF_TRUE);
  ParamEventStruct slots[32];
  for (int f = 0; f < 12; ++f) {
    if (f == 0) {
      SetHostinfoStruct info{"replay host", "7.4"};
      EXPECT_EQ(host.CallP(FF_SET_HOSTINFO, &info, id), FF_SUCCESS);
    }
    for (int repeat = 0; repeat < 3; ++repeat) host.SetParam(id, blocks, 1.f);  // held
    host.SetParam(id, code, f % 2 == 0 ? 1.f : 0.f);                           // pulses
    host.SetParam(id, palette, static_cast<float>(f % 4));
    host.SetParam(id, studio, f % 3 == 0 ? 1.f : 0.5f);
    host.SetParam(id, scope, 1.f);
    SetBeatinfoStruct beat{120.f, (f % 8) / 8.f};
    EXPECT_EQ(host.CallP(FF_SET_BEATINFO, &beat, id), FF_SUCCESS);
    host.SetTime(id, 120000.0 + f * 1000.0 / 60);
    host.Frame(id);
    GetParamEventsStruct events{32, slots};
    EXPECT_EQ(host.CallP(FF_GET_PARAMETER_EVENTS, &events, id), FF_SUCCESS);
    EXPECT_EQ(events.numEvents, 0u);
  }
  EXPECT_EQ(host.CallU(FF_DEINSTANTIATE_GL, 0, id), FF_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Plugins, HostOrders, ::testing::Values(QOR_EFFECT_PLUGIN_PATHS));

}  // namespace
