// The FFGL layer's GL objects: the owners (framebuffer, program, quad,
// multi-target framebuffer, query block) move their GL names and never copy
// them, so no name is deleted twice or lost, and the host's objects are
// borrowed names that nothing here can delete.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "TestHost.h"
#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLHostObjects.h"
#include "ffglex/FFGLMultiTargetFBO.h"
#include "ffglex/FFGLQueries.h"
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
static_assert(kMoveOnly<ffglex::FFGLMultiTargetFBO>);
static_assert(kMoveOnly<ffglex::FFGLQueries>);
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

// The owners of bare names, through one fixture: Make creates an owner over
// colour textures that belong to the fixture, Names lists what it owns and
// Alive tells whether a name is still a GL object.
struct MultiTargetCase {
  using Owner = ffglex::FFGLMultiTargetFBO;
  ffglex::FFGLFBO colours[3];
  bool Make(Owner& owner) {
    GLuint names[3];
    for (int i = 0; i < 3; ++i) {
      if (!colours[i].Initialise(4, 4)) return false;
      names[i] = colours[i].GetTextureID();
    }
    return owner.Initialise(names, 3);
  }
  static std::vector<GLuint> Names(const Owner& owner) {
    return owner.Exists() ? std::vector<GLuint>{owner.GetGLID()} : std::vector<GLuint>{};
  }
  static bool Alive(GLuint name) { return glIsFramebuffer(name) == GL_TRUE; }
  void ReleaseRest() {
    for (ffglex::FFGLFBO& c : colours) c.Release();
  }
};

struct QueriesCase {
  using Owner = ffglex::FFGLQueries;
  bool Make(Owner& owner) {
    if (!owner.Initialise(6)) return false;
    // A query name becomes an object once it is used.
    for (int i = 0; i < owner.Count(); ++i) glQueryCounter(owner.name(i), GL_TIMESTAMP);
    return true;
  }
  static std::vector<GLuint> Names(const Owner& owner) {
    std::vector<GLuint> names;
    for (int i = 0; i < owner.Count(); ++i) names.push_back(owner.name(i));
    return names;
  }
  static bool Alive(GLuint name) { return glIsQuery(name) == GL_TRUE; }
  void ReleaseRest() {}
};

template <class Case>
class NameOwners : public ::testing::Test {};
using NameOwnerCases = ::testing::Types<MultiTargetCase, QueriesCase>;
TYPED_TEST_SUITE(NameOwners, NameOwnerCases);

// A move keeps each name alive exactly once: the empty source deletes
// nothing, a move assignment deletes what the target held, the last owner's
// Release deletes the names, and nothing is left behind.
TYPED_TEST(NameOwners, AMoveKeepsTheNamesOnceAndReleaseDeletesThem) {
  using Owner = typename TypeParam::Owner;
  const int before = Live();
  TypeParam fixture, other;
  Owner a;
  ASSERT_TRUE(fixture.Make(a));
  const std::vector<GLuint> names = TypeParam::Names(a);
  ASSERT_FALSE(names.empty());
  for (GLuint n : names) EXPECT_TRUE(TypeParam::Alive(n)) << n;

  Owner b(std::move(a));
  EXPECT_FALSE(a.Exists());
  EXPECT_TRUE(TypeParam::Names(a).empty());
  EXPECT_EQ(TypeParam::Names(b), names);
  a.Release();
  for (GLuint n : names) EXPECT_TRUE(TypeParam::Alive(n)) << n;

  Owner c;
  ASSERT_TRUE(other.Make(c));
  const std::vector<GLuint> dropped = TypeParam::Names(c);
  c = std::move(b);
  EXPECT_FALSE(b.Exists());
  EXPECT_EQ(TypeParam::Names(c), names);
  for (GLuint n : dropped) EXPECT_FALSE(TypeParam::Alive(n)) << n;
  for (GLuint n : names) EXPECT_TRUE(TypeParam::Alive(n)) << n;

  // Owners in a growing list keep their names.
  std::vector<Owner> list;
  list.push_back(std::move(c));
  for (int i = 0; i < 4; ++i) list.emplace_back();
  EXPECT_EQ(TypeParam::Names(list.front()), names);

  for (Owner& owner : list) owner.Release();
  for (GLuint n : names) EXPECT_FALSE(TypeParam::Alive(n)) << n;
  EXPECT_FALSE(list.front().Exists());
  fixture.ReleaseRest();
  other.ReleaseRest();
  EXPECT_EQ(Live(), before);
  EXPECT_TRUE(qortest::NoGLError());
}

// The multi-target framebuffer draws into textures it does not own: each
// colour is attached as its own draw buffer, what is drawn into it reads
// back from that texture, and its Release leaves the textures alone.
TEST(GLObjects, AMultiTargetFramebufferAttachesTexturesItDoesNotOwn) {
  ffglex::FFGLFBO colours[4];
  GLuint names[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(colours[i].Initialise(4, 2, GL_RGBA16F));
    names[i] = colours[i].GetTextureID();
  }
  ffglex::FFGLMultiTargetFBO fbo;
  ASSERT_TRUE(fbo.Initialise(names, 4));
  {
    ffglex::ScopedFBOBinding bind(fbo.GetGLID());
    for (int i = 0; i < 4; ++i) {
      GLint attached = 0, drawn = 0;
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
      glGetIntegerv(GL_DRAW_BUFFER0 + i, &drawn);
      EXPECT_EQ(static_cast<GLuint>(attached), names[i]) << i;
      EXPECT_EQ(drawn, static_cast<GLint>(GL_COLOR_ATTACHMENT0 + i)) << i;
      // A colour of its own into each draw buffer.
      const GLfloat value[4] = {0.125f * static_cast<float>(i + 1), 0.f, 0.f, 1.f};
      glClearBufferfv(GL_COLOR, i, value);
    }
  }
  // Each texture, read back through its own framebuffer, holds its colour.
  for (int i = 0; i < 4; ++i) {
    refhost::HostTarget t;
    t.fbo = colours[i].GetGLID();
    t.tex = names[i];
    t.width = 4;
    t.height = 2;
    t.internalFormat = GL_RGBA16F;
    const std::vector<float> px = refhost::ReadRGBA32F(t);
    ASSERT_EQ(px.size(), 4u * 2u * 4u);
    for (size_t p = 0; p < px.size(); p += 4) EXPECT_FLOAT_EQ(px[p], 0.125f * static_cast<float>(i + 1)) << i;
  }
  fbo.Release();
  EXPECT_FALSE(fbo.Exists());
  for (GLuint n : names) EXPECT_TRUE(glIsTexture(n)) << n;
  for (ffglex::FFGLFBO& c : colours) c.Release();
  EXPECT_TRUE(qortest::NoGLError());
}

// What cannot be made leaves nothing behind, keeps the caller's framebuffer
// bindings, and releases what the owner held before.
TEST(GLObjects, NameOwnersThatCannotBeMadeHoldNothing) {
  ffglex::FFGLFBO colour, bound;
  ASSERT_TRUE(colour.Initialise(4, 4));
  ASSERT_TRUE(bound.Initialise(4, 4));
  const GLuint one[1] = {colour.GetTextureID()};
  const GLuint five[5] = {one[0], one[0], one[0], one[0], one[0]};
  GLuint noImage = 0;  // a texture without an image cannot be drawn into
  glGenTextures(1, &noImage);
  glBindTexture(GL_TEXTURE_2D, noImage);
  glBindTexture(GL_TEXTURE_2D, 0);
  const GLuint missing[2] = {one[0], noImage};
  struct Case {
    const char* what;
    const GLuint* colours;
    int count;
  };
  const Case cases[] = {{"no colours", nullptr, 1},
                        {"zero colours", one, 0},
                        {"five colours", five, 5},
                        {"a colour without an image", missing, 2}};
  ffglex::ScopedFBOBinding bind(bound.GetGLID());
  for (const Case& c : cases) {
    ffglex::FFGLMultiTargetFBO fbo;
    ASSERT_TRUE(fbo.Initialise(one, 1)) << c.what;
    const GLuint held = fbo.GetGLID();
    const int before = Live();
    EXPECT_FALSE(fbo.Initialise(c.colours, c.count)) << c.what;
    EXPECT_FALSE(fbo.Exists()) << c.what;
    EXPECT_FALSE(glIsFramebuffer(held)) << c.what;
    EXPECT_EQ(Live(), before - 1) << c.what;
    EXPECT_EQ(ffglex::HostFramebuffer::BoundForDrawing().GetGLID(), bound.GetGLID()) << c.what;
  }
  bind.EndScope();
  glDeleteTextures(1, &noImage);

  for (int count : {0, -1, ffglex::FFGLQueries::kMaxQueries + 1}) {
    ffglex::FFGLQueries queries;
    ASSERT_TRUE(queries.Initialise(2));
    EXPECT_FALSE(queries.Initialise(count)) << count;
    EXPECT_FALSE(queries.Exists()) << count;
    EXPECT_EQ(queries.name(0), 0u) << count;
  }
  colour.Release();
  bound.Release();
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
