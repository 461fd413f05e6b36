// A GL error the host queued before a frame is still queued after it, in
// every build: the frame's own GL error checks (debug builds) must neither
// take it nor blame one of the frame's passes for it.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include "TestHost.h"

namespace {

TEST(HostGLError, AFrameLeavesTheHostsQueuedErrorAsItFoundIt) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_SCRAMBLOID_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 32, h = 18;
  qortest::Rig rig(*lib, w, h);
  ASSERT_TRUE(rig.ok());
  // The first frames allocate their targets (which clears the error flag
  // on purpose, to tell an allocation's own failure); steady frames do not.
  for (int f = 0; f < 3; ++f) ASSERT_EQ(rig.Frame(qortest::GradientRGBA(w, h)), FF_SUCCESS);
  ASSERT_TRUE(qortest::NoGLError());
  struct Case {
    const char* what;
    GLenum error;
    void (*raise)();
  };
  const Case cases[] = {
      {"an invalid enum", GL_INVALID_ENUM, [] { glEnable(0); }},
      {"an invalid value", GL_INVALID_VALUE, [] { glLineWidth(-1.f); }},
      {"an invalid operation", GL_INVALID_OPERATION, [] { glBindVertexArray(~0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.raise();
    ASSERT_EQ(rig.Frame(qortest::GradientRGBA(w, h)), FF_SUCCESS);
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
