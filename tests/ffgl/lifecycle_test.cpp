// GL initialisation and release, as hosts drive them: many cycles without a
// growing number of live GL objects, two instances side by side, and a
// context in which the programs cannot compile.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "tests/ffgl/FixtureHost.h"

// Sanitizer builds can also count the heap bytes in use.
#if defined(__SANITIZE_ADDRESS__)
#define QOR_TEST_HEAP_BYTES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_TEST_HEAP_BYTES 1
#endif
#endif
#if defined(QOR_TEST_HEAP_BYTES)
// The sanitizer runtime's count of heap bytes in use (GCC installs no header
// for its allocator interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Cycles of the leak test: QOR_LIFECYCLE_CYCLES (set by the build; the
// sanitizer build runs many more), else 200.
int LeakCycles() {
  const char* text = std::getenv("QOR_LIFECYCLE_CYCLES");
  const long n = text ? std::strtol(text, nullptr, 10) : 0;
  return n > 0 ? static_cast<int>(n) : 200;
}

// One past the highest GL name handed out so far, over every kind of object
// the plugins make. Counting live objects up to it sees every object the
// cycles made, however many names they used.
uint32_t NameBound() {
  GLuint t = 0, b = 0, f = 0, v = 0, r = 0, s = 0;
  glGenTextures(1, &t);
  glGenBuffers(1, &b);
  glGenFramebuffers(1, &f);
  glGenVertexArrays(1, &v);
  glGenRenderbuffers(1, &r);
  glGenSamplers(1, &s);
  const GLuint program = glCreateProgram();
  const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  const GLuint bound = std::max({t, b, f, v, r, s, program, shader}) + 1;
  glDeleteTextures(1, &t);
  glDeleteBuffers(1, &b);
  glDeleteFramebuffers(1, &f);
  glDeleteVertexArrays(1, &v);
  glDeleteRenderbuffers(1, &r);
  glDeleteSamplers(1, &s);
  glDeleteProgram(program);
  glDeleteShader(shader);
  return std::max<uint32_t>(bound, 4096);
}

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
  const int cycles = LeakCycles();
  const refhost::GLObjectCounts before = refhost::GLObjectCounts::Capture(NameBound());
  // Heap bytes that cycles without a frame left in use. Cycles that draw are
  // not counted: Mesa's llvmpipe keeps memory of its own for the first draw
  // with each new program (LeakSanitizer still checks those at exit).
  [[maybe_unused]] long long heapLeft = 0;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    // Every tenth cycle draws frames, with debris on where the plugin has
    // it, so that frame-time allocations are released too.
    const bool draw = cycle % 10 == 0;
#if defined(QOR_TEST_HEAP_BYTES)
    const size_t heapBefore = __sanitizer_get_current_allocated_bytes();
#endif
    {
      auto instance = refhost::Instance::Create(lib, 16, 8);
      ASSERT_NE(instance, nullptr) << "cycle " << cycle;
      if (draw) {
        instance->SetParamByName("Material", 11.f);  // "Digital"; absent from the pass-through
        ASSERT_EQ(instance->Process(input, output), FF_SUCCESS);
        ASSERT_EQ(instance->Process(input, output), FF_SUCCESS);
      }
      EXPECT_EQ(instance->DeInstantiate(), FF_SUCCESS);
    }
#if defined(QOR_TEST_HEAP_BYTES)
    if (!draw) heapLeft += static_cast<long long>(__sanitizer_get_current_allocated_bytes()) - heapBefore;
#endif
  }
#if defined(QOR_TEST_HEAP_BYTES)
  EXPECT_EQ(heapLeft, 0) << "heap bytes left in use by " << cycles << " initialise/release cycles";
#endif
  const uint32_t bound = NameBound();
  const refhost::GLObjectCounts after = refhost::GLObjectCounts::Capture(bound);
  EXPECT_TRUE(qortest::SameObjects(before, after)) << "after " << cycles << " cycles";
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

// Every effect library the build makes (Qor Echotrail runs every optional
// service: echo ring, pre and state pass), and the plain FFGL layer.
INSTANTIATE_TEST_SUITE_P(Plugins, Lifecycle, ::testing::Values(QOR_PASSTHROUGH_PATH, QOR_EFFECT_PLUGIN_PATHS));

// Runs last in this program: it leaves a new context current.
TEST(LifecycleContexts, FailedCompileFailsCleanlyAndALaterContextWorks) {
  const auto& lib = LibraryAt(QOR_SCRAMBLOID_PATH);
  std::string error;
  // A context whose GLSL stops at 3.30 cannot compile "#version 410 core".
  qortest::SetEnvironment("MESA_GLSL_VERSION_OVERRIDE", "330");
  auto weak = refhost::GLContext::Create(&error);
  qortest::SetEnvironment("MESA_GLSL_VERSION_OVERRIDE", nullptr);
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
