// The FFGL layer's GL objects: the owners (framebuffer, program, quad) move
// their GL names and never copy them, so no name is deleted twice or lost,
// and the host's objects are borrowed names that nothing here can delete.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "TestHost.h"
#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLHostObjects.h"
#include "ffglex/FFGLScopedBindings.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"

namespace {

template <class T>
constexpr bool kMoveOnly = !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T> &&
                           std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;
static_assert(kMoveOnly<ffglex::FFGLFBO>);
static_assert(kMoveOnly<ffglex::FFGLShader>);
static_assert(kMoveOnly<ffglex::FFGLScreenQuad>);
static_assert(std::is_trivially_copyable_v<ffglex::HostFramebuffer>);
static_assert(std::is_trivially_copyable_v<ffglex::HostTexture>);

const char kFragment[] = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";

int Live() { return refhost::GLObjectCounts::Capture(1024).Total(); }

TEST(GLObjects, AMoveHandsTheNamesOverAndEmptiesTheSource) {
  const int before = Live();
  {
    ffglex::FFGLFBO a;
    ASSERT_TRUE(a.Initialise(8, 4, GL_RGBA16F));
    const GLuint fbo = a.GetGLID(), texture = a.GetTextureID();
    ffglex::FFGLFBO b(std::move(a));
    EXPECT_FALSE(a.Exists());
    EXPECT_EQ(a.GetTextureID(), 0u);
    EXPECT_EQ(b.GetGLID(), fbo);
    EXPECT_EQ(b.GetTextureID(), texture);
    EXPECT_EQ(b.GetWidth(), 8);
    EXPECT_EQ(b.GetInternalFormat(), static_cast<GLenum>(GL_RGBA16F));
    a.Release();  // the empty source deletes nothing
    EXPECT_TRUE(glIsFramebuffer(fbo));
    b.Release();

    ffglex::FFGLShader p;
    ASSERT_TRUE(p.Compile(ffglex::kFieldVertexShader, kFragment));
    const GLuint program = p.GetGLID();
    ffglex::FFGLShader q(std::move(p));
    EXPECT_FALSE(p.IsReady());
    EXPECT_EQ(q.GetGLID(), program);
    p.FreeGLResources();
    EXPECT_TRUE(glIsProgram(program));
    q.FreeGLResources();

    ffglex::FFGLScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    ffglex::FFGLScreenQuad moved(std::move(quad));
    EXPECT_FALSE(quad.Exists());
    EXPECT_TRUE(moved.Exists());
    quad.Release();
    moved.Release();
  }
  EXPECT_EQ(Live(), before);
  EXPECT_TRUE(qortest::NoGLError());
}

// A move assignment releases what the target held: nothing leaks, and the
// names it took over stay alive.
TEST(GLObjects, AMoveAssignmentReleasesWhatTheTargetHeld) {
  const int before = Live();
  ffglex::FFGLFBO a, b;
  ASSERT_TRUE(a.Initialise(4, 4));
  ASSERT_TRUE(b.Initialise(4, 4));
  const GLuint kept = a.GetGLID(), dropped = b.GetGLID();
  b = std::move(a);
  EXPECT_FALSE(a.Exists());
  EXPECT_EQ(b.GetGLID(), kept);
  EXPECT_FALSE(glIsFramebuffer(dropped));

  ffglex::FFGLShader p, q;
  ASSERT_TRUE(p.Compile(ffglex::kFieldVertexShader, kFragment));
  ASSERT_TRUE(q.Compile(ffglex::kFieldVertexShader, kFragment));
  const GLuint oldProgram = q.GetGLID();
  q = std::move(p);
  EXPECT_FALSE(p.IsReady());
  EXPECT_FALSE(glIsProgram(oldProgram));

  ffglex::FFGLScreenQuad s, t;
  ASSERT_TRUE(s.Initialise());
  ASSERT_TRUE(t.Initialise());
  t = std::move(s);
  EXPECT_FALSE(s.Exists());

  // Targets in a growing list keep their names.
  std::vector<ffglex::FFGLFBO> list;
  list.push_back(std::move(b));
  for (int i = 0; i < 8; ++i) {
    list.emplace_back();
    ASSERT_TRUE(list.back().Initialise(2, 2));
  }
  EXPECT_EQ(list.front().GetGLID(), kept);
  EXPECT_TRUE(glIsFramebuffer(kept));

  for (ffglex::FFGLFBO& f : list) f.Release();
  q.FreeGLResources();
  t.Release();
  EXPECT_EQ(Live(), before);
  EXPECT_TRUE(qortest::NoGLError());
}

TEST(GLObjects, HostObjectsAreTheHostsNames) {
  ffglex::FFGLFBO output;
  ASSERT_TRUE(output.Initialise(4, 4));
  {
    ffglex::ScopedFBOBinding bind(output.GetGLID());
    EXPECT_EQ(ffglex::HostFramebuffer::BoundForDrawing().GetGLID(), output.GetGLID());
  }
  EXPECT_EQ(ffglex::HostFramebuffer().GetGLID(), 0u);

  const FFGLTextureStruct record{3, 2, 4, 4, output.GetTextureID()};
  const ffglex::HostTexture input(record);
  EXPECT_TRUE(input.Exists());
  EXPECT_EQ(input.GetGLID(), output.GetTextureID());
  EXPECT_EQ(input.Width(), 3u);
  EXPECT_EQ(input.HardwareHeight(), 4u);
  EXPECT_FALSE(ffglex::HostTexture().Exists());
  output.Release();
  EXPECT_TRUE(qortest::NoGLError());
}

}  // namespace
