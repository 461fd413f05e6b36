// The reference host's GL side: what it hands a plugin (padded input
// textures), what it reads back, and the checks other tests rely on to see
// leaks and changed state.
#include <GL/glew.h>

#include <algorithm>
#include <functional>
#include <string>

#include "TestHost.h"

namespace {

using qortest::RGBA;

// These tests run the host's GL helpers on real GL objects and compare captures taken before and
// after: GLStateSnapshot for bindings and switches, GLObjectCounts for objects left alive. Two
// tests check those captures themselves, since the others trust what they report. No context is
// created here, so one must be current before a test starts. Tests put back the state they change,
// because the snapshot test undoes its changes to GL's default values and expects to land on its
// starting state. Pixel rows count from the bottom throughout.
TEST(InputTexture, PaddingIsLoudAndContentSitsInTheLowerLeft) {
  // Width differs from height and the two paddings differ, so swapped axes show up. The allocated
  // texture is 5 + 3 = 8 by 4 + 5 = 9.
  constexpr uint32_t w = 5, h = 4, padX = 3, padY = 5;
  const std::vector<uint8_t> picture = qortest::GradientRGBA(w, h);

  // Something bound on another unit, which creating the texture must keep.
  GLuint other = 0;
  glGenTextures(1, &other);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, other);
  // Taken after the bind, so the snapshot holds both unit 2 as the active one and the texture
  // bound there.
  const refhost::GLStateSnapshot before = refhost::GLStateSnapshot::Capture();

  refhost::HostTexture t = refhost::CreateInputTexture(w, h, padX, padY, picture.data());
  EXPECT_TRUE(qortest::SameState(before, refhost::GLStateSnapshot::Capture()));
  ASSERT_NE(t.id, 0u);
  const FFGLTextureStruct record = t.Record();
  // Width and Height give the used part, the Hardware sizes the whole allocation. The picture
  // therefore ends at texture coordinates 5/8 across and 4/9 up.
  EXPECT_EQ(record.Width, w);
  EXPECT_EQ(record.Height, h);
  EXPECT_EQ(record.HardwareWidth, w + padX);
  EXPECT_EQ(record.HardwareHeight, h + padY);
  EXPECT_EQ(record.Handle, t.id);

  const uint32_t hw = w + padX, hh = h + padY;
  const std::vector<uint8_t> all = refhost::ReadTextureRGBA8(t.id, hw, hh);
  ASSERT_EQ(all.size(), size_t(hw) * hh * 4);
  const RGBA loud{refhost::kPaddingRGBA[0], refhost::kPaddingRGBA[1], refhost::kPaddingRGBA[2],
                  refhost::kPaddingRGBA[3]};
  for (uint32_t y = 0; y < hh; ++y) {
    for (uint32_t x = 0; x < hw; ++x) {
      // Of the 72 pixels, the 20 with x below 5 and y below 4 hold the picture; the other 52 must
      // have the padding colour.
      const RGBA expected = x < w && y < h ? qortest::PixelAt(picture, w, x, y) : loud;
      ASSERT_TRUE(qortest::PixelNear(all, hw, x, y, expected));
    }
  }

  // An update replaces the used part only.
  const std::vector<uint8_t> solid = qortest::SolidRGBA(w, h, {10, 20, 30, 40});
  refhost::UpdateInputTexture(t, solid.data());
  const std::vector<uint8_t> updated = refhost::ReadTextureRGBA8(t.id, hw, hh);
  // Three pixels around the upper right corner of the content: (4, 3) is the last one updated, (5,
  // 3) lies just right of it and (4, 4) just above. An update one column or row too large would
  // overwrite one of the last two.
  EXPECT_TRUE(qortest::PixelNear(updated, hw, w - 1, h - 1, {10, 20, 30, 40}));
  EXPECT_TRUE(qortest::PixelNear(updated, hw, w, h - 1, loud));
  EXPECT_TRUE(qortest::PixelNear(updated, hw, w - 1, h, loud));
  EXPECT_TRUE(qortest::SameState(before, refhost::GLStateSnapshot::Capture()));

  refhost::DestroyTexture(t);
  // Unit 2 is still active here, so this clears the binding made at the start. Switching to unit 0
  // first would leave the texture bound on unit 2.
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glDeleteTextures(1, &other);
  EXPECT_TRUE(qortest::NoGLError());
}

TEST(Readback, RowZeroIsTheBottomRow) {
  // Each format is read back both as bytes and as floats, so both readers are also tested on a
  // target whose storage differs from what they return.
  for (uint32_t format : {refhost::kRGBA8, refhost::kRGBA32F}) {
    SCOPED_TRACE(format == refhost::kRGBA8 ? "RGBA8" : "RGBA32F");
    refhost::HostTarget target = refhost::CreateTarget(4, 3, format);
    ASSERT_NE(target.fbo, 0u);
    // The whole target starts blue, so rows the red clear does not reach can be told apart from
    // it.
    refhost::ClearTarget(target, 0.f, 0.f, 1.f, 1.f);
    // Paint only the lowest row red (GL's window y = 0).
    refhost::BindTarget(target);
    glEnable(GL_SCISSOR_TEST);
    // glClear respects the scissor box, which confines the red to the four pixels of row 0.
    glScissor(0, 0, 4, 1);
    glClearColor(1.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The clear colour is context state that outlives this target. It goes back to GL's default of
    // zeros, which the snapshot test relies on when it undoes its own clear colour change.
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    const std::vector<uint8_t> bytes = refhost::ReadRGBA8(target);
    EXPECT_TRUE(qortest::PixelNear(bytes, 4, 2, 0, {255, 0, 0, 255}));
    // Row 2 is the top of the three rows, so a reader that flips the picture would swap red and
    // blue here.
    EXPECT_TRUE(qortest::PixelNear(bytes, 4, 2, 2, {0, 0, 255, 255}));
    const std::vector<float> floats = refhost::ReadRGBA32F(target);
    ASSERT_EQ(floats.size(), 4u * 3u * 4u);
    EXPECT_EQ(floats[0], 1.f);                  // (0, 0) red
    // Pixel (0, 2) is number 2 * 4 + 0 = 8, its floats start at 32, and blue is at 34.
    EXPECT_EQ(floats[(2 * 4 + 0) * 4 + 2], 1.f);  // (0, 2) blue
    refhost::DestroyTarget(target);
  }
  EXPECT_TRUE(qortest::NoGLError());
}

TEST(GLObjectCounts, SeesEachKindCreatedAndDeleted) {
  struct Kind {
    const char* name;
    // A pointer to member lets one loop read the counter that belongs to each kind.
    int refhost::GLObjectCounts::*field;
    std::function<GLuint()> create;
    std::function<void(GLuint)> destroy;
  };
  const Kind kinds[] = {
      {"texture", &refhost::GLObjectCounts::textures,
       [] {
         GLuint n = 0;
         glGenTextures(1, &n);
         glBindTexture(GL_TEXTURE_2D, n);  // a name becomes an object when first bound
         glBindTexture(GL_TEXTURE_2D, 0);
         return n;
       },
       [](GLuint n) { glDeleteTextures(1, &n); }},
      {"framebuffer", &refhost::GLObjectCounts::framebuffers,
       [] {
         GLuint n = 0;
         glGenFramebuffers(1, &n);
         // The bind turns the generated name into an object, as with textures; the buffer, vertex
         // array and renderbuffer entries do the same.
         glBindFramebuffer(GL_FRAMEBUFFER, n);
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
         return n;
       },
       [](GLuint n) { glDeleteFramebuffers(1, &n); }},
      {"program", &refhost::GLObjectCounts::programs, [] { return glCreateProgram(); },
       [](GLuint n) { glDeleteProgram(n); }},
      {"shader", &refhost::GLObjectCounts::shaders, [] { return glCreateShader(GL_FRAGMENT_SHADER); },
       [](GLuint n) { glDeleteShader(n); }},
      {"buffer", &refhost::GLObjectCounts::buffers,
       [] {
         GLuint n = 0;
         glGenBuffers(1, &n);
         glBindBuffer(GL_ARRAY_BUFFER, n);
         glBindBuffer(GL_ARRAY_BUFFER, 0);
         return n;
       },
       [](GLuint n) { glDeleteBuffers(1, &n); }},
      {"vertex array", &refhost::GLObjectCounts::vertexArrays,
       [] {
         GLuint n = 0;
         glGenVertexArrays(1, &n);
         glBindVertexArray(n);
         glBindVertexArray(0);
         return n;
       },
       [](GLuint n) { glDeleteVertexArrays(1, &n); }},
      {"renderbuffer", &refhost::GLObjectCounts::renderbuffers,
       [] {
         GLuint n = 0;
         glGenRenderbuffers(1, &n);
         glBindRenderbuffer(GL_RENDERBUFFER, n);
         glBindRenderbuffer(GL_RENDERBUFFER, 0);
         return n;
       },
       [](GLuint n) { glDeleteRenderbuffers(1, &n); }},
      {"sampler", &refhost::GLObjectCounts::samplers,
       [] {
         GLuint n = 0;
         // Samplers are not bound here: the count is expected to rise from glGenSamplers alone.
         glGenSamplers(1, &n);
         return n;
       },
       [](GLuint n) { glDeleteSamplers(1, &n); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // The baseline is taken anew for each kind, so an object left by one entry does not distort
    // the next.
    const refhost::GLObjectCounts before = refhost::GLObjectCounts::Capture();
    const GLuint name = k.create();
    ASSERT_NE(name, 0u);
    const refhost::GLObjectCounts during = refhost::GLObjectCounts::Capture();
    EXPECT_EQ(during.*k.field, before.*k.field + 1);
    // The field check shows that the right counter rose; the total shows that no other counter
    // rose along with it, as would happen if one object were counted under two kinds.
    EXPECT_EQ(during.Total(), before.Total() + 1);
    EXPECT_FALSE(qortest::SameObjects(before, during));
    k.destroy(name);
    // Deleting must bring every counter back, which is what makes an equal comparison usable as a
    // leak check in other tests.
    EXPECT_TRUE(qortest::SameObjects(before, refhost::GLObjectCounts::Capture()));
  }
  EXPECT_TRUE(qortest::NoGLError());
}

// Each case changes one piece of state, expects exactly one diff line naming it, then undoes the
// change and expects no difference from the base.
TEST(GLStateSnapshot, DiffNamesEveryChangedField) {
  GLuint tex = 0, vao = 0, buffer = 0, sampler = 0, fbo = 0;
  glGenTextures(1, &tex);
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &buffer);
  glGenSamplers(1, &sampler);
  glGenFramebuffers(1, &fbo);
  const GLuint program = glCreateProgram();
  const GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
  // glUseProgram accepts only a successfully linked program, so the program case needs two real
  // shaders, and the test stops if linking fails.
  const char* vsText = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  const char* fsText = "#version 410 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
  glShaderSource(vs, 1, &vsText, nullptr);
  glShaderSource(fs, 1, &fsText, nullptr);
  glCompileShader(vs);
  glCompileShader(fs);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE);

  // A change may touch only the field it names, and its undo must restore the base value. The
  // blend function case, for instance, moves only the RGB source factor away from GL's default of
  // GL_ONE, GL_ZERO. The lambdas capture the object names by reference, so those must outlive the
  // table.
  const struct {
    const char* field;  // expected at the start of a diff line
    std::function<void()> change, undo;
  } cases[] = {
      {"drawFbo", [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo); },
       [] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0); }},
      {"viewport", [] { glViewport(1, 2, 3, 4); }, [] {}},
      {"program", [&] { glUseProgram(program); }, [] { glUseProgram(0); }},
      {"vao", [&] { glBindVertexArray(vao); }, [] { glBindVertexArray(0); }},
      {"activeTexture", [] { glActiveTexture(GL_TEXTURE7); }, [] { glActiveTexture(GL_TEXTURE0); }},
      {"texture2D[unit 5]",
       [&] {
         glActiveTexture(GL_TEXTURE5);
         glBindTexture(GL_TEXTURE_2D, tex);
         // Going back to unit 0 keeps the active unit out of the diff; otherwise a second line for
         // activeTexture would appear and the line count would fail.
         glActiveTexture(GL_TEXTURE0);
       },
       [] {
         // A texture binding belongs to its unit, so the undo has to select unit 5 again before it
         // can clear it.
         glActiveTexture(GL_TEXTURE5);
         glBindTexture(GL_TEXTURE_2D, 0);
         glActiveTexture(GL_TEXTURE0);
       }},
      {"texture2D[unit 15]",
       [&] {
         glActiveTexture(GL_TEXTURE15);
         glBindTexture(GL_TEXTURE_2D, tex);
         glActiveTexture(GL_TEXTURE0);
       },
       [] {
         glActiveTexture(GL_TEXTURE15);
         glBindTexture(GL_TEXTURE_2D, 0);
         glActiveTexture(GL_TEXTURE0);
       }},
      {"sampler[unit 1]", [&] { glBindSampler(1, sampler); }, [] { glBindSampler(1, 0); }},
      {"arrayBuffer", [&] { glBindBuffer(GL_ARRAY_BUFFER, buffer); }, [] { glBindBuffer(GL_ARRAY_BUFFER, 0); }},
      {"blend", [] { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }},
      {"blendSrcRGB", [] { glBlendFuncSeparate(GL_SRC_ALPHA, GL_ZERO, GL_ONE, GL_ZERO); },
       [] { glBlendFunc(GL_ONE, GL_ZERO); }},
      {"scissorTest", [] { glEnable(GL_SCISSOR_TEST); }, [] { glDisable(GL_SCISSOR_TEST); }},
      {"depthTest", [] { glEnable(GL_DEPTH_TEST); }, [] { glDisable(GL_DEPTH_TEST); }},
      {"cullFace", [] { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); }},
      {"clearColor", [] { glClearColor(0.5f, 0.f, 0.f, 1.f); }, [] { glClearColor(0.f, 0.f, 0.f, 0.f); }},
      {"colorMask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); },
       [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
      {"unpackAlignment", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }, [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 4); }},
      {"framebufferSRGB", [] { glEnable(GL_FRAMEBUFFER_SRGB); }, [] { glDisable(GL_FRAMEBUFFER_SRGB); }},
  };

  // The starting viewport depends on the context, so it is saved instead of assumed. That is why
  // the viewport case has an empty undo: the loop restores it after every case.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const refhost::GLStateSnapshot base = refhost::GLStateSnapshot::Capture();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    c.change();
    const refhost::GLStateSnapshot changed = refhost::GLStateSnapshot::Capture();
    const std::string diff = changed.DiffFrom(base);
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test. The colon keeps "blend" from being satisfied by a line for blendSrcRGB.
    EXPECT_EQ(diff.rfind(std::string(c.field) + ":", 0), 0u) << diff;
    // One newline means one diff line, so a change that is reported under a second field fails
    // too.
    EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 1) << diff;
    c.undo();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    EXPECT_TRUE(qortest::SameState(base, refhost::GLStateSnapshot::Capture()));
  }

  // Capturing walks every texture unit and must put the active one back.
  glActiveTexture(GL_TEXTURE4);
  // The result is dropped on purpose; only the side effect matters. Unit 4 was chosen over 0
  // because a capture that simply reset to unit 0 would otherwise pass.
  refhost::GLStateSnapshot::Capture();
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE4);
  glActiveTexture(GL_TEXTURE0);

  // The undo steps have already unbound everything, so these deletions take effect at once. A
  // program still in use would only be marked for deletion.
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  glDeleteTextures(1, &tex);
  glDeleteVertexArrays(1, &vao);
  glDeleteBuffers(1, &buffer);
  glDeleteSamplers(1, &sampler);
  glDeleteFramebuffers(1, &fbo);
  EXPECT_TRUE(qortest::NoGLError());
}

#if defined(QOR_PASSTHROUGH_PATH)
// End to end through a real plugin: the padded input comes back unchanged,
// with none of the padding colour, and the host sees no state change, GL
// error or object left behind.
TEST(HostCalls, PassThroughReturnsThePaddedInputUnchanged) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_PASSTHROUGH_PATH);
  ASSERT_NE(lib, nullptr);
  constexpr uint32_t w = 16, h = 9;
  const std::vector<uint8_t> picture = qortest::GradientRGBA(w, h);
  // Counted after the library is obtained but before the rig exists, so the comparison at the end
  // covers what the rig and its plugin instance create.
  const refhost::GLObjectCounts objectsBefore = refhost::GLObjectCounts::Capture();
  {
    // The inner block ends the rig's life before the final count. Without it, the rig's own
    // textures and targets would look like leaks.
    qortest::Rig rig(*lib, w, h);
    ASSERT_TRUE(rig.ok());
    refhost::UpdateInputTexture(rig.input(), picture.data());
    // Binding the target before the snapshot makes a framebuffer other than 0 part of the state
    // that must survive the call.
    refhost::BindTarget(rig.target());
    const refhost::GLStateSnapshot before = refhost::GLStateSnapshot::Capture();
    ASSERT_EQ(rig.instance().Process(rig.input(), rig.target()), FF_SUCCESS);
    EXPECT_TRUE(qortest::SameState(before, refhost::GLStateSnapshot::Capture()));
    EXPECT_TRUE(qortest::PicturesNear(rig.Read(), picture, w, 1));
    EXPECT_TRUE(qortest::NoGLError());
  }
  EXPECT_TRUE(qortest::SameObjects(objectsBefore, refhost::GLObjectCounts::Capture()));
}
#endif

}  // namespace
