// Host-side GL: entry points, the host's input textures and output targets,
// readback, and the state / object checks the tests run around plugin calls.
// Every helper here restores the bindings it touches, so that calling one
// never hides or causes a state change a test is looking for.
#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "refhost/RefHost.h"

namespace refhost {
namespace {

// Saves and restores the pixel-transfer state and the texture binding of the
// active unit around an upload or readback.
class ScopedTransferState {
 public:
  // Records the caller's state first and only then sets the neutral values that the uploads and
  // readbacks in this file count on. The queries have to stay ahead of the first bind or
  // glPixelStorei call, otherwise the destructor would put back our own values instead of the
  // caller's.
  ScopedTransferState() {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlign_);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRow_);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpackSkipRows_);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &unpackSkipPixels_);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlign_);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &packRow_);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &packSkipRows_);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &packSkipPixels_);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo_);
    // With a pixel buffer bound, GL takes the data pointer of an upload or readback as an offset
    // into that buffer. Binding 0 makes the pointers given to glTexImage2D, glTexSubImage2D and
    // glReadPixels mean client memory again.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Alignment 1, row length 0 and no skips describe tightly packed rows, which is how the
    // vectors and caller arrays used here are laid out. A leftover row length of, say, 100 would
    // make a 64 pixel wide upload step 400 bytes per row instead of 256.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  }
  // The texture goes back to whichever unit is active at this moment, so code inside the scope
  // must not leave a different unit active. Objects deleted inside the scope while bound drop to
  // binding 0 first, and the saved names are then bound over that.
  ~ScopedTransferState() {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer_));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer_));
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlign_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRow_);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, unpackSkipRows_);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, unpackSkipPixels_);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlign_);
    glPixelStorei(GL_PACK_ROW_LENGTH, packRow_);
    glPixelStorei(GL_PACK_SKIP_ROWS, packSkipRows_);
    glPixelStorei(GL_PACK_SKIP_PIXELS, packSkipPixels_);
    // Draw and read bindings are restored one by one because a caller may have two different
    // framebuffers bound, and GL_FRAMEBUFFER would set both to the same one.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo_));
  }
  // A copy would run the restore a second time, possibly after the caller had moved on to other
  // bindings.
  ScopedTransferState(const ScopedTransferState&) = delete;
  ScopedTransferState& operator=(const ScopedTransferState&) = delete;

 private:
  // Held as GLint because glGetIntegerv writes that type. The destructor casts the object names
  // back to GLuint.
  GLint texture_ = 0, unpackBuffer_ = 0, packBuffer_ = 0;
  GLint unpackAlign_ = 4, unpackRow_ = 0, unpackSkipRows_ = 0, unpackSkipPixels_ = 0;
  GLint packAlign_ = 4, packRow_ = 0, packSkipRows_ = 0, packSkipPixels_ = 0;
  GLint drawFbo_ = 0, readFbo_ = 0;
};

// Picks the client-side type that goes with a texture's storage: GL_FLOAT for these two formats,
// GL_UNSIGNED_BYTE for anything else. A new float format has to be added here to be described as
// float in CreateTarget.
bool IsFloatFormat(uint32_t internalFormat) {
  return internalFormat == GL_RGBA32F || internalFormat == GL_RGBA16F;
}

// Reads four channels per pixel from the lower-left corner, bottom row first, as glReadPixels
// delivers them. T and type must agree: uint8_t with GL_UNSIGNED_BYTE, float with GL_FLOAT. A
// mismatch makes GL write a different number of bytes than the vector holds.
template <typename T>
std::vector<T> ReadFramebuffer(GLuint fbo, uint32_t width, uint32_t height, GLenum type) {
  // The cast comes first so that the product is worked out in size_t and not in 32 bits. For 640 x
  // 480 this is 1,228,800 elements, which is bytes for uint8_t and four times as many bytes for
  // float.
  std::vector<T> pixels(static_cast<size_t>(width) * height * 4);
  // A zero width or height leaves before any GL call, so pixels.data() is never handed to GL for
  // an empty vector.
  if (pixels.empty()) return pixels;
  ScopedTransferState saved;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, type, pixels.data());
  return pixels;
}

}  // namespace

// Needs a current GL context, and has to succeed before the other functions here use entry points
// that GLEW loads. On failure the reason goes to error if one was given. On success error is left
// untouched.
bool LoadHostGL(std::string* error) {
  // Makes GLEW fetch entry points even where the extension string does not announce them, as
  // happens in core profile contexts.
  glewExperimental = GL_TRUE;
  GLenum r = glewInit();
  if (r != GLEW_OK) {
    // Stays false unless the one tolerated result below applies, so elsewhere each result other
    // than GLEW_OK is a failure. Tolerating a result does not skip the pointer check further down.
    bool acceptable = false;
#if !defined(_WIN32) && defined(GLEW_ERROR_NO_GLX_DISPLAY)
    // Debian's GLEW is built for GLX: under EGL it loads every GL entry
    // point and then fails on the missing GLX display.
    acceptable = r == GLEW_ERROR_NO_GLX_DISPLAY;
#endif
    if (!acceptable) {
      if (error) {
        *error = "glewInit failed: ";
        *error += reinterpret_cast<const char*>(glewGetErrorString(r));
      }
      return false;
    }
  }
  // The cast to a data pointer is there only for the null test and is never called through. A
  // helper that starts to use another loaded entry point should add it here, so that a missing one
  // is reported by name and not met as a call through null.
  const struct {
    const char* name;
    const void* fn;
  } needed[] = {
      {"glGenFramebuffers", reinterpret_cast<const void*>(glGenFramebuffers)},
      {"glBindFramebuffer", reinterpret_cast<const void*>(glBindFramebuffer)},
      {"glFramebufferTexture2D", reinterpret_cast<const void*>(glFramebufferTexture2D)},
      {"glCheckFramebufferStatus", reinterpret_cast<const void*>(glCheckFramebufferStatus)},
      {"glDeleteFramebuffers", reinterpret_cast<const void*>(glDeleteFramebuffers)},
      {"glIsFramebuffer", reinterpret_cast<const void*>(glIsFramebuffer)},
      {"glIsRenderbuffer", reinterpret_cast<const void*>(glIsRenderbuffer)},
      {"glIsVertexArray", reinterpret_cast<const void*>(glIsVertexArray)},
      {"glIsProgram", reinterpret_cast<const void*>(glIsProgram)},
      {"glIsShader", reinterpret_cast<const void*>(glIsShader)},
      {"glIsBuffer", reinterpret_cast<const void*>(glIsBuffer)},
      {"glIsSampler", reinterpret_cast<const void*>(glIsSampler)},
      {"glActiveTexture", reinterpret_cast<const void*>(glActiveTexture)},
      {"glBindBuffer", reinterpret_cast<const void*>(glBindBuffer)},
      {"glGetStringi", reinterpret_cast<const void*>(glGetStringi)},
      {"glBlendFuncSeparate", reinterpret_cast<const void*>(glBlendFuncSeparate)},
  };
  for (const auto& n : needed) {
    if (!n.fn) {
      if (error) *error = std::string("GL entry point missing after glewInit: ") + n.name;
      return false;
    }
  }
  // glewInit can itself leave a GL error behind in a core profile context. It is dropped here so
  // that the first test to look for errors does not take it for its own.
  DrainGLErrors();
  return true;
}

// glGetString gives null when it fails, for example without a current context, and a std::string
// must not be built from null. Each half therefore has its own placeholder, and the result has the
// form "version, renderer".
std::string RendererString() {
  const GLubyte* version = glGetString(GL_VERSION);
  const GLubyte* renderer = glGetString(GL_RENDERER);
  std::string s = version ? reinterpret_cast<const char*>(version) : "(no version)";
  s += ", ";
  s += renderer ? reinterpret_cast<const char*>(renderer) : "(no renderer)";
  return s;
}

// ------------------------------------------------------------------ textures

HostTexture CreateInputTexture(uint32_t width, uint32_t height, uint32_t padX, uint32_t padY,
                               const uint8_t* rgba) {
  // On a zero size the default-constructed texture goes back and no GL object is made. Callers can
  // tell by its id, which the other helpers test against 0.
  HostTexture t;
  if (width == 0 || height == 0) return t;
  t.width = width;
  t.height = height;
  // Used size and allocated size are kept apart. A 4 x 2 image with padX 2 and padY 1 is stored in
  // a 6 x 3 texture, so a plugin that samples up to coordinate 1.0 instead of 4/6 and 2/3 picks up
  // padding.
  t.hwWidth = width + padX;
  t.hwHeight = height + padY;

  // The whole allocation in one upload: the used part in the lower-left
  // corner, the loud colour everywhere else.
  std::vector<uint8_t> pixels(static_cast<size_t>(t.hwWidth) * t.hwHeight * 4);
  // Fills everything, the used part included, because the rows copied next overwrite their own
  // share.
  for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], kPaddingRGBA, 4);
  for (uint32_t y = 0; y < height; ++y) {
    // Destination rows step by the allocated width and source rows by the used width. In the 6 x 3
    // example with a 4 wide image, row 1 starts at byte 24 here and at byte 16 in rgba.
    uint8_t* row = &pixels[static_cast<size_t>(y) * t.hwWidth * 4];
    if (rgba) {
      std::memcpy(row, rgba + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
    } else {
      // Without source pixels the used part becomes transparent black, which still differs from
      // the padding around it only by what kPaddingRGBA holds.
      std::memset(row, 0, static_cast<size_t>(width) * 4);
    }
  }

  // Declared before the first bind, so the caller's texture is back on the active unit when this
  // function returns.
  ScopedTransferState saved;
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(t.hwWidth), static_cast<GLsizei>(t.hwHeight), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // Only level 0 is ever uploaded. Limiting the range to it keeps the texture complete even if
  // someone later selects a mipmapping filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  t.id = id;
  return t;
}

// Replaces the used part in place and leaves the padding as it was. rgba must hold t.width *
// t.height * 4 bytes without gaps between rows, since it is not laid out like the padded
// allocation. An unset texture or null pixels change nothing.
void UpdateInputTexture(const HostTexture& t, const uint8_t* rgba) {
  if (t.id == 0 || !rgba) return;
  ScopedTransferState saved;
  glBindTexture(GL_TEXTURE_2D, t.id);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height), GL_RGBA,
                  GL_UNSIGNED_BYTE, rgba);
}

void DestroyTexture(HostTexture& t) {
  if (t.id) {
    GLuint id = t.id;
    glDeleteTextures(1, &id);
  }
  // Clearing the record makes a second call harmless and stops the old name from being used after
  // GL has handed it out again.
  t = HostTexture();
}

// Wraps level 0 of a bare texture in a temporary framebuffer so that it can be read with
// glReadPixels. The result is empty for a zero argument or when the texture cannot be attached as
// a complete framebuffer. The size is the caller's word: pixels outside the texture would come
// back undefined.
std::vector<uint8_t> ReadTextureRGBA8(uint32_t texture, uint32_t width, uint32_t height) {
  if (texture == 0 || width == 0 || height == 0) return {};
  GLint savedFbo = 0;
  // Saved separately because the guard inside ReadFramebuffer starts later, when the temporary
  // framebuffer is already bound, and so restores that one.
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedFbo);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  std::vector<uint8_t> pixels;
  if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    pixels = ReadFramebuffer<uint8_t>(fbo, width, height, GL_UNSIGNED_BYTE);
  }
  // The caller's framebuffer is bound again before the temporary one is deleted, so the deletion
  // does not touch a live binding.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
  glDeleteFramebuffers(1, &fbo);
  return pixels;
}

// ------------------------------------------------------------------ targets

HostTarget CreateTarget(uint32_t width, uint32_t height, uint32_t internalFormat) {
  // Until the framebuffer has proved complete, t stays at its defaults, and that is what a caller
  // gets for a zero size or a failed creation.
  HostTarget t;
  if (width == 0 || height == 0) return t;
  // Format 0 stands for the default, and the resolved value is what ends up in t.internalFormat.
  if (internalFormat == 0) internalFormat = GL_RGBA8;
  ScopedTransferState saved;  // texture and framebuffer bindings
  GLuint tex = 0, fbo = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // The null pointer allocates storage without filling it, so the contents are undefined until
  // something clears or draws. It means "no data" only because the guard has unbound the unpack
  // buffer; otherwise it would be offset 0 into that buffer. Format and type must be valid even
  // though no pixels are transferred.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, GL_RGBA, IsFloatFormat(internalFormat) ? GL_FLOAT : GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &fbo);
  // Binds draw and read together. The guard has saved both and restores each on every return path.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // A format that this driver cannot render to ends here. Both objects are deleted so that a
  // failed attempt leaves nothing behind for GLObjectCounts to find.
  if (!complete) {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    return t;
  }
  t.fbo = fbo;
  t.tex = tex;
  t.width = width;
  t.height = height;
  t.internalFormat = internalFormat;
  return t;
}

// Each object is tested on its own, and the reset at the end makes a repeated call do nothing.
void DestroyTarget(HostTarget& t) {
  if (t.fbo) {
    GLuint fbo = t.fbo;
    glDeleteFramebuffers(1, &fbo);
  }
  if (t.tex) {
    GLuint tex = t.tex;
    glDeleteTextures(1, &tex);
  }
  t = HostTarget();
}

// Clears the whole target whatever state a plugin left behind, then puts that state back, so it
// can run between two snapshots without showing up in their difference.
void ClearTarget(const HostTarget& t, float r, float g, float b, float a) {
  if (t.fbo == 0) return;
  GLint drawFbo = 0;
  GLfloat clear[4];
  GLboolean mask[4];
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // glClear obeys the scissor box and the colour mask and is dropped entirely under rasterizer
  // discard. Any of these would leave old pixels in the target.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  const GLboolean discard = glIsEnabled(GL_RASTERIZER_DISCARD);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_RASTERIZER_DISCARD);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  // Both switches were turned off above, so only those that had been on need to be touched.
  if (scissor) glEnable(GL_SCISSOR_TEST);
  if (discard) glEnable(GL_RASTERIZER_DISCARD);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
}

// On a float target the values are clamped to 0..1 on the way to bytes, so 2.0 reads as 255. Use
// ReadRGBA32F where values outside that range matter.
std::vector<uint8_t> ReadRGBA8(const HostTarget& t) {
  if (t.fbo == 0) return {};
  return ReadFramebuffer<uint8_t>(t.fbo, t.width, t.height, GL_UNSIGNED_BYTE);
}

// An 8-bit target is read as normalised values, so a stored 255 comes back as 1.0 and 51 as 0.2.
std::vector<float> ReadRGBA32F(const HostTarget& t) {
  if (t.fbo == 0) return {};
  return ReadFramebuffer<float>(t.fbo, t.width, t.height, GL_FLOAT);
}

// ------------------------------------------------------------------ GL checks

GLStateSnapshot GLStateSnapshot::Capture() {
  GLStateSnapshot s;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFbo);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFbo);
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  // The loop in DiffFrom covers the same 16 units. Both limits and the array sizes have to change
  // together.
  units = std::min<GLint>(units, 16);
  for (GLint u = 0; u < units; ++u) {
    // Texture and sampler bindings can only be queried for the active unit, so each unit is made
    // active in turn. s.activeTexture was read before this loop and is used after it to return to
    // the caller's unit.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture2D[u]);
    glGetIntegerv(GL_SAMPLER_BINDING, &s.sampler[u]);
  }
  glActiveTexture(static_cast<GLenum>(s.activeTexture));
  s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
  s.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  s.scissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  s.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
  s.stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
  s.framebufferSRGB = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
  s.rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD) == GL_TRUE;
  s.polygonOffsetFill = glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE;
  s.sampleAlphaToCoverage = glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE) == GL_TRUE;
  glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRGB);
  glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRGB);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcA);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstA);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEqRGB);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEqA);
  glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor);
  // GL writes GLboolean, while the snapshot stores bool. Converting here lets the differences
  // print as true and false.
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int i = 0; i < 4; ++i) s.colorMask[i] = mask[i] == GL_TRUE;
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  s.depthMask = depthMask == GL_TRUE;
  // This binding belongs to the current vertex array object, so a changed vao may bring a changed
  // elementArrayBuffer line with it.
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementArrayBuffer);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &s.pixelPackBuffer);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.pixelUnpackBuffer);
  glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &s.uniformBuffer);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &s.renderbuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &s.packAlignment);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &s.packRowLength);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.unpackRowLength);
  return s;
}

namespace {

// Writes one line per changed field and nothing for an equal one. T must support != and stream
// output.
template <typename T>
void DiffField(std::ostringstream& out, const char* name, const T& before, const T& after) {
  if (before != after) out << name << ": " << before << " -> " << after << "\n";
}

// Taking the arrays by reference lets the compiler deduce N and refuse arrays of unequal length.
// One changed element prints both arrays whole, as in "viewport: [0 0 640 480] -> [0 0 320 240]".
template <typename T, size_t N>
void DiffArray(std::ostringstream& out, const char* name, const T (&before)[N], const T (&after)[N]) {
  bool differs = false;
  for (size_t i = 0; i < N; ++i) differs = differs || before[i] != after[i];
  if (!differs) return;
  out << name << ": [";
  for (size_t i = 0; i < N; ++i) out << (i ? " " : "") << before[i];
  out << "] -> [";
  for (size_t i = 0; i < N; ++i) out << (i ? " " : "") << after[i];
  out << "]\n";
}

}  // namespace

// This snapshot is the later one and b the earlier, so lines read "before -> after". An empty
// string means that no recorded field changed. GL enums are printed as decimal numbers: a source
// factor going from GL_ONE to GL_SRC_ALPHA shows as "1 -> 770".
std::string GLStateSnapshot::DiffFrom(const GLStateSnapshot& b) const {
  std::ostringstream out;
  out << std::boolalpha;
  DiffField(out, "drawFbo", b.drawFbo, drawFbo);
  DiffField(out, "readFbo", b.readFbo, readFbo);
  DiffArray(out, "viewport", b.viewport, viewport);
  DiffField(out, "program", b.program, program);
  DiffField(out, "vao", b.vao, vao);
  if (b.activeTexture != activeTexture) {
    // Subtracting GL_TEXTURE0 turns the enum into a unit number, so a plugin that leaves unit 3
    // active shows as "GL_TEXTURE0 -> GL_TEXTURE3".
    out << "activeTexture: GL_TEXTURE" << (b.activeTexture - GL_TEXTURE0) << " -> GL_TEXTURE"
        << (activeTexture - GL_TEXTURE0) << "\n";
  }
  DiffField(out, "arrayBuffer", b.arrayBuffer, arrayBuffer);
  for (int u = 0; u < 16; ++u) {
    if (b.texture2D[u] != texture2D[u]) {
      out << "texture2D[unit " << u << "]: " << b.texture2D[u] << " -> " << texture2D[u] << "\n";
    }
    if (b.sampler[u] != sampler[u]) {
      out << "sampler[unit " << u << "]: " << b.sampler[u] << " -> " << sampler[u] << "\n";
    }
  }
  DiffField(out, "blend", b.blend, blend);
  DiffField(out, "depthTest", b.depthTest, depthTest);
  DiffField(out, "scissorTest", b.scissorTest, scissorTest);
  DiffField(out, "cullFace", b.cullFace, cullFace);
  DiffField(out, "stencilTest", b.stencilTest, stencilTest);
  DiffField(out, "framebufferSRGB", b.framebufferSRGB, framebufferSRGB);
  DiffField(out, "rasterizerDiscard", b.rasterizerDiscard, rasterizerDiscard);
  DiffField(out, "polygonOffsetFill", b.polygonOffsetFill, polygonOffsetFill);
  DiffField(out, "sampleAlphaToCoverage", b.sampleAlphaToCoverage, sampleAlphaToCoverage);
  DiffField(out, "blendSrcRGB", b.blendSrcRGB, blendSrcRGB);
  DiffField(out, "blendDstRGB", b.blendDstRGB, blendDstRGB);
  DiffField(out, "blendSrcA", b.blendSrcA, blendSrcA);
  DiffField(out, "blendDstA", b.blendDstA, blendDstA);
  DiffField(out, "blendEqRGB", b.blendEqRGB, blendEqRGB);
  DiffField(out, "blendEqA", b.blendEqA, blendEqA);
  DiffArray(out, "scissor", b.scissor, scissor);
  DiffArray(out, "clearColor", b.clearColor, clearColor);
  DiffArray(out, "colorMask", b.colorMask, colorMask);
  DiffField(out, "depthMask", b.depthMask, depthMask);
  DiffField(out, "elementArrayBuffer", b.elementArrayBuffer, elementArrayBuffer);
  DiffField(out, "pixelPackBuffer", b.pixelPackBuffer, pixelPackBuffer);
  DiffField(out, "pixelUnpackBuffer", b.pixelUnpackBuffer, pixelUnpackBuffer);
  DiffField(out, "uniformBuffer", b.uniformBuffer, uniformBuffer);
  DiffField(out, "renderbuffer", b.renderbuffer, renderbuffer);
  DiffField(out, "packAlignment", b.packAlignment, packAlignment);
  DiffField(out, "unpackAlignment", b.unpackAlignment, unpackAlignment);
  DiffField(out, "packRowLength", b.packRowLength, packRowLength);
  DiffField(out, "unpackRowLength", b.unpackRowLength, unpackRowLength);
  return out.str();
}

// GL cannot list its objects, so every name from 1 to limit is asked about in turn. Objects with
// names above limit are not counted, and the same limit should be used for both captures. A
// texture or buffer name that was generated but never bound does not count yet, and a shader
// deleted while still attached to a program still does.
GLObjectCounts GLObjectCounts::Capture(uint32_t limit) {
  GLObjectCounts c;
  for (GLuint n = 1; n <= limit; ++n) {
    c.textures += glIsTexture(n) ? 1 : 0;
    c.framebuffers += glIsFramebuffer(n) ? 1 : 0;
    c.programs += glIsProgram(n) ? 1 : 0;
    c.shaders += glIsShader(n) ? 1 : 0;
    c.buffers += glIsBuffer(n) ? 1 : 0;
    c.vertexArrays += glIsVertexArray(n) ? 1 : 0;
    c.renderbuffers += glIsRenderbuffer(n) ? 1 : 0;
    c.samplers += glIsSampler(n) ? 1 : 0;
    c.queries += glIsQuery(n) ? 1 : 0;
  }
  return c;
}

// As with the state snapshot, b is the earlier count. The result is a single line such as
// "textures 3 -> 4, buffers 2 -> 3", or empty when the totals agree. Equal totals do not prove
// equal objects: one deleted and one created cancel out.
std::string GLObjectCounts::DiffFrom(const GLObjectCounts& b) const {
  std::ostringstream out;
  auto field = [&](const char* name, int before, int after) {
    if (before == after) return;
    // A position above 0 means that an earlier field was written, so the separator never comes
    // first.
    if (out.tellp() > 0) out << ", ";
    out << name << " " << before << " -> " << after;
  };
  field("textures", b.textures, textures);
  field("framebuffers", b.framebuffers, framebuffers);
  field("programs", b.programs, programs);
  field("shaders", b.shaders, shaders);
  field("buffers", b.buffers, buffers);
  field("vertexArrays", b.vertexArrays, vertexArrays);
  field("renderbuffers", b.renderbuffers, renderbuffers);
  field("samplers", b.samplers, samplers);
  field("queries", b.queries, queries);
  return out.str();
}

// GL may hold several error flags at once, and each glGetError call returns and clears one.
// Reading until GL_NO_ERROR leaves a clean start for the next check, while the first error read is
// the one reported.
uint32_t DrainGLErrors() {
  uint32_t first = GL_NO_ERROR;
  // Bounded: a lost context can keep answering an error.
  for (int i = 0; i < 64; ++i) {
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    if (first == GL_NO_ERROR) first = e;
  }
  return first;
}

std::string GLErrorName(uint32_t error) {
  switch (error) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    default: {
      // Room for "0x", the eight digits a 32-bit value can need, and the terminator. Values below
      // 0x1000 are padded to four digits, so 0x507 prints as 0x0507.
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%04X", error);
      return buf;
    }
  }
}

}  // namespace refhost
