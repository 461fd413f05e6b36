// GL initialisation and release, as hosts drive them: many cycles without a
// growing number of live GL objects, two instances side by side, and a
// context in which the programs cannot compile.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/ffgl/FixtureHost.h"

namespace {

using qortest::FixtureHost;
using qortest::LibraryAt;

class Lifecycle : public ::testing::TestWithParam<const char*> {};

TEST_P(Lifecycle, RepeatedInstantiationLeaksNothing) {
  const auto& lib = LibraryAt(GetParam());
  std::vector<uint8_t> rgba(16 * 8 * 4, 200);
  refhost::HostTexture input = refhost::CreateInputTexture(16, 8, 2, 2, rgba.data());
  refhost::HostTarget output = refhost::CreateTarget(16, 8, 0x8058 /* GL_RGBA8 */);
  // One cycle first, so that anything created once per process exists.
  {
    auto warm = refhost::Instance::Create(lib, 16, 8);
    ASSERT_NE(warm, nullptr);
    EXPECT_EQ(warm->Process(input, output), FF_SUCCESS);
  }
  const refhost::GLObjectCounts before = refhost::GLObjectCounts::Capture();
  for (int cycle = 0; cycle < 200; ++cycle) {
    auto instance = refhost::Instance::Create(lib, 16, 8);
    ASSERT_NE(instance, nullptr) << "cycle " << cycle;
    // Every tenth cycle draws frames, with debris on where the plugin has
    // it, so that frame-time allocations are released too.
    if (cycle % 10 == 0) {
      instance->SetParamByName("Material", 11.f);  // "Digital"; absent from the pass-through
      ASSERT_EQ(instance->Process(input, output), FF_SUCCESS);
      ASSERT_EQ(instance->Process(input, output), FF_SUCCESS);
    }
    EXPECT_EQ(instance->DeInstantiate(), FF_SUCCESS);
  }
  const refhost::GLObjectCounts after = refhost::GLObjectCounts::Capture();
  EXPECT_EQ(after.textures, before.textures);
  EXPECT_EQ(after.framebuffers, before.framebuffers);
  EXPECT_EQ(after.programs, before.programs);
  EXPECT_EQ(after.shaders, before.shaders);
  EXPECT_EQ(after.buffers, before.buffers);
  EXPECT_EQ(after.vertexArrays, before.vertexArrays);
  EXPECT_EQ(refhost::DrainGLErrors(), 0u);
  refhost::DestroyTarget(output);
  refhost::DestroyTexture(input);
}

TEST_P(Lifecycle, TwoInstancesSideBySide) {
  FixtureHost a(GetParam(), 8, 4);
  FixtureHost b(GetParam(), 12, 6);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.instance->Process(a.input, a.output), FF_SUCCESS);
    EXPECT_EQ(b.instance->Process(b.input, b.output), FF_SUCCESS);
  }
  b.instance.reset();  // releasing one leaves the other working
  EXPECT_EQ(a.instance->Process(a.input, a.output), FF_SUCCESS);
  EXPECT_EQ(refhost::DrainGLErrors(), 0u);
}

// Qor Echotrail runs every optional service (echo ring, pre and state pass).
INSTANTIATE_TEST_SUITE_P(Plugins, Lifecycle,
                         ::testing::Values(QOR_PASSTHROUGH_PATH, QOR_SCRAMBLOID_PATH, QOR_ECHOTRAIL_PATH));

// Runs last in this program: it leaves a new context current.
TEST(LifecycleContexts, FailedCompileFailsCleanlyAndALaterContextWorks) {
  const auto& lib = LibraryAt(QOR_SCRAMBLOID_PATH);
  std::string error;
  // A context whose GLSL stops at 3.30 cannot compile "#version 410 core".
  setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 1);
  auto weak = refhost::GLContext::Create(&error);
  unsetenv("MESA_GLSL_VERSION_OVERRIDE");
  ASSERT_NE(weak, nullptr) << error;
  {
    const refhost::GLObjectCounts before = refhost::GLObjectCounts::Capture();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(refhost::Instance::Create(lib, 16, 8), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    // Mesa reports this one at link time, other drivers at compile time.
    const bool reported = log.find("Vertex Shader error:") != std::string::npos ||
                          log.find("Fragment Shader error:") != std::string::npos ||
                          log.find("Shader program link error:") != std::string::npos;
    EXPECT_TRUE(reported) << "the compiler's log is reported: " << log;
    const refhost::GLObjectCounts after = refhost::GLObjectCounts::Capture();
    EXPECT_EQ(after.Total(), before.Total()) << "a failed initialisation must release what it made";
  }

  static std::unique_ptr<refhost::GLContext> good = refhost::GLContext::Create(&error);
  ASSERT_NE(good, nullptr) << error;
  auto instance = refhost::Instance::Create(lib, 16, 8);
  ASSERT_NE(instance, nullptr) << "GL initialisation in a good context compiles everything again";
  std::vector<uint8_t> rgba(16 * 8 * 4, 90);
  refhost::HostTexture input = refhost::CreateInputTexture(16, 8, 1, 1, rgba.data());
  refhost::HostTarget output = refhost::CreateTarget(16, 8, 0x8058);
  EXPECT_EQ(instance->Process(input, output), FF_SUCCESS);
  instance.reset();
  refhost::DestroyTarget(output);
  refhost::DestroyTexture(input);
}

}  // namespace
