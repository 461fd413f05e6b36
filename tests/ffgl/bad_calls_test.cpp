// Calls a careless or older host may make: retired and unknown codes, null
// and stale instances, bad indices and values, broken frame records. None
// may crash, change the output or leave GL errors behind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/ffgl/FixtureHost.h"

namespace {

using qortest::FixtureHost;

// An input pointer that crashes if anything dereferences it.
void* const kPoison = reinterpret_cast<void*>(static_cast<uintptr_t>(0x10));

class BadCalls : public ::testing::TestWithParam<const char*> {};

TEST_P(BadCalls, RetiredAndUnknownCodesFailWithoutReadingInput) {
  FixtureHost host(GetParam());
  for (uint32_t code : {1u, 3u, 11u, 12u, 14u, 47u, 48u, 49u, 50u, 51u, 999u}) {
    EXPECT_EQ(host.lib.CallP(code, kPoison).UIntValue, FF_FAIL) << "global code " << code;
    EXPECT_EQ(host.lib.CallP(code, kPoison, host.instance->id()).UIntValue, FF_FAIL) << "instance code " << code;
  }
}

TEST_P(BadCalls, NullAndStaleInstances) {
  FixtureHost host(GetParam());
  const auto& lib = host.lib;
  auto doomed = refhost::Instance::Create(lib, 8, 4);
  ASSERT_NE(doomed, nullptr);
  FFInstanceID stale = doomed->id();
  EXPECT_EQ(doomed->DeInstantiate(), FF_SUCCESS);
  int onStack = 0;
  for (FFInstanceID bad : {FFInstanceID(nullptr), stale, FFInstanceID(&onStack)}) {
    double t = 1.0;
    SetParameterStruct set{0, FFUInt(0)};
    SetBeatinfoStruct beat{120.f, 0.f};
    FFGLViewportStruct vp{0, 0, 8, 4};
    ProcessOpenGLStruct frame{0, nullptr, 0};
    EXPECT_EQ(lib.CallP(FF_SET_TIME, &t, bad).UIntValue, FF_FAIL);
    EXPECT_EQ(lib.CallP(FF_SET_PARAMETER, &set, bad).UIntValue, FF_FAIL);
    EXPECT_EQ(lib.CallU(FF_GET_PARAMETER, 0, bad).UIntValue, FF_FAIL);
    EXPECT_EQ(lib.CallU(FF_GET_PARAMETER_DISPLAY, 0, bad).UIntValue, FF_FAIL);
    EXPECT_EQ(lib.CallP(FF_SET_BEATINFO, &beat, bad).UIntValue, FF_FAIL);
    EXPECT_EQ(lib.CallP(FF_RESIZE, &vp, bad).UIntValue, FF_FAIL);
    EXPECT_EQ(lib.CallP(FF_PROCESS_OPENGL, &frame, bad).UIntValue, FF_FAIL);
    EXPECT_EQ(lib.CallU(FF_DEINSTANTIATE_GL, 0, bad).UIntValue, FF_FAIL);
  }
  // The live instance is untouched by all of that.
  EXPECT_EQ(host.instance->Process(host.input, host.output), FF_SUCCESS);
}

TEST_P(BadCalls, NullPayloadsFail) {
  FixtureHost host(GetParam());
  const auto& lib = host.lib;
  FFInstanceID id = host.instance->id();
  for (uint32_t code : {FF_SET_PARAMETER, FF_SET_TIME, FF_SET_BEATINFO, FF_RESIZE, FF_PROCESS_OPENGL,
                        FF_GET_PARAMETER_EVENTS}) {
    EXPECT_EQ(lib.CallP(code, nullptr, id).UIntValue, FF_FAIL) << "code " << code;
  }
  EXPECT_EQ(lib.CallP(FF_INSTANTIATE_GL, nullptr).UIntValue, FF_FAIL);
}

TEST_P(BadCalls, ParameterIndicesAndValues) {
  FixtureHost host(GetParam());
  const uint32_t count = host.lib.CallU(FF_GET_NUM_PARAMETERS, 0).UIntValue;
  EXPECT_EQ(host.instance->SetParam(count, 0.5f), FF_FAIL);
  EXPECT_EQ(host.instance->SetParam(0xFFFFFFFFu, 0.5f), FF_FAIL);
  EXPECT_EQ(host.lib.CallU(FF_GET_PARAMETER, count, host.instance->id()).UIntValue, FF_FAIL);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const refhost::PluginDescription d = host.lib.Describe();
  for (const refhost::ParamInfo& p : d.params) {
    SCOPED_TRACE(p.name);
    if (p.type == FF_TYPE_OPTION) {
      // Anything that is not an element value selects the first option.
      for (float bad : {nan, inf, -inf, 0.5f, -1.f, p.max + 1.f}) {
        host.instance->SetParam(p.index, p.max);
        host.instance->SetParam(p.index, bad);
        EXPECT_EQ(host.instance->GetParam(p.index), 0.f) << bad;
      }
      host.instance->SetParam(p.index, p.max);
      EXPECT_EQ(host.instance->GetParam(p.index), p.max);
    } else {
      // Non-finite values are refused and keep the value; others are clamped.
      host.instance->SetParam(p.index, p.defaultValue);
      for (float bad : {nan, inf, -inf}) {
        EXPECT_EQ(host.instance->SetParam(p.index, bad), FF_FAIL);
        EXPECT_EQ(host.instance->GetParam(p.index), p.defaultValue);
      }
      host.instance->SetParam(p.index, p.max + 5.f);
      EXPECT_EQ(host.instance->GetParam(p.index), p.max);
      host.instance->SetParam(p.index, p.min - 5.f);
      EXPECT_EQ(host.instance->GetParam(p.index), p.min);
    }
  }
  // Frames still render with whatever values were left.
  EXPECT_EQ(host.instance->Process(host.input, host.output), FF_SUCCESS);
  EXPECT_EQ(refhost::DrainGLErrors(), 0u);
}

TEST_P(BadCalls, BrokenFrameRecordsFailAndDrawNothing) {
  FixtureHost host(GetParam());
  // A source takes no input: it draws its picture whatever the record's
  // inputs are, and leaves the host's state as it found it.
  const bool source = host.lib.Description().capMaxInputs == 0;
  FFGLTextureStruct* nullRecord[1] = {nullptr};
  ProcessOpenGLStruct records[] = {
      {0, nullptr, 0},     // zero inputs
      {1, nullptr, 0},     // a null texture list
      {1, nullRecord, 0},  // a null texture record
  };
  for (ProcessOpenGLStruct& record : records) {
    refhost::ClearTarget(host.output, 0.25f, 0.5f, 0.75f, 1.f);
    refhost::BindTarget(host.output);  // as the host leaves it for the call
    const auto before = refhost::GLStateSnapshot::Capture();
    if (source) {
      EXPECT_EQ(host.instance->ProcessRaw(&record, host.output), FF_SUCCESS);
      EXPECT_EQ(refhost::GLStateSnapshot::Capture().DiffFrom(before), "");
      continue;
    }
    EXPECT_EQ(host.instance->ProcessRaw(&record, host.output), FF_FAIL);
    const std::vector<float> px = refhost::ReadRGBA32F(host.output);
    for (size_t i = 0; i < px.size(); i += 4) {
      ASSERT_EQ(px[i + 0], 0.25f);
      ASSERT_EQ(px[i + 1], 0.5f);
      ASSERT_EQ(px[i + 2], 0.75f);
      ASSERT_EQ(px[i + 3], 1.f);
    }
    EXPECT_EQ(refhost::GLStateSnapshot::Capture().DiffFrom(before), "");
    EXPECT_EQ(refhost::DrainGLErrors(), 0u);
  }
}

TEST_P(BadCalls, ZeroAndHugeViewports) {
  // The plugin viewport only shapes the analysis grid: zero and absurd sizes
  // must neither crash nor break frames drawn at the host's real size.
  FixtureHost host(GetParam());
  for (auto [w, h] : {std::make_pair(0u, 0u), std::make_pair(0u, 100u), std::make_pair(65536u, 65536u)}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    auto instance = refhost::Instance::Create(host.lib, w, h);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Process(host.input, host.output), FF_SUCCESS);
    EXPECT_EQ(instance->Resize(w, h), FF_SUCCESS);
    EXPECT_EQ(instance->Process(host.input, host.output), FF_SUCCESS);
    EXPECT_EQ(refhost::DrainGLErrors(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, BadCalls, ::testing::Values(QOR_PASSTHROUGH_PATH, QOR_EFFECT_PLUGIN_PATHS));

TEST(OptionValues, RenderScaleSevenSelectsAuto) {
  FixtureHost host(QOR_SCRAMBLOID_PATH);
  host.SetParam("Render_Scale", 3.f);
  EXPECT_EQ(host.instance->GetParamDisplay(22), "50%");
  host.SetParam("Render_Scale", 7.f);
  EXPECT_EQ(host.instance->GetParamDisplay(22), "Auto");
}

}  // namespace
