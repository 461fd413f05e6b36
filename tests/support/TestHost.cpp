/*
 * Holds the GL context and the loaded plugin libraries of a whole test program, and builds on them
 * the test pictures, the rendering rig and the checks. Both live in function-local statics behind
 * accessors: the test main fills the context slot before the tests run, Plugin() fills the library
 * cache on demand, and Shutdown() empties both at the end. Pictures travel as tightly packed RGBA8
 * byte vectors, from the picture makers through Rig::Frame to the texture and back into the pixel
 * checks. The checks return an AssertionResult, so the calling test chooses between EXPECT and
 * ASSERT.
 */
#include "TestHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace qortest {
namespace internal {

// Returned by reference so that main can move the context in and Shutdown() can reset it. The slot
// is empty before and after that.
std::unique_ptr<refhost::GLContext>& ContextSlot() {
  static std::unique_ptr<refhost::GLContext> context;
  return context;
}

// The key is the path string as given, so two spellings of one file make two entries.
std::map<std::string, std::unique_ptr<refhost::PluginLibrary>>& PluginCache() {
  static std::map<std::string, std::unique_ptr<refhost::PluginLibrary>> cache;
  return cache;
}

// Plugins are de-initialised while the context still exists.
void Shutdown() {
  // Pointers handed out by Plugin() dangle from here on, so nothing that uses them may outlive the
  // test run.
  PluginCache().clear();
  ContextSlot().reset();
}

}  // namespace internal

namespace {

void LogToStderr(const char* message) {
  std::fprintf(stderr, "[plugin log] %s\n", message ? message : "(null)");
}

std::string Rgba(const RGBA& c) {
  std::ostringstream s;
  // Widened to int because a stream prints a uint8_t as a character, not as a number.
  s << "(" << int(c[0]) << ", " << int(c[1]) << ", " << int(c[2]) << ", " << int(c[3]) << ")";
  return s.str();
}

bool Near(const RGBA& a, const RGBA& b, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    // The bound is inclusive: with tolerance 2, 100 and 102 match, 100 and 103 do not.
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  }
  return true;
}

}  // namespace

refhost::GLContext& Context() {
  auto& slot = internal::ContextSlot();
  if (!slot) {
    std::fprintf(stderr, "qortest::Context() called without the GL test main\n");
    std::abort();
  }
  return *slot;
}

const refhost::PluginLibrary* Plugin(const std::string& path) {
  auto& cache = internal::PluginCache();
  auto it = cache.find(path);
  if (it != cache.end()) return it->second.get();
  std::string error;
  std::unique_ptr<refhost::PluginLibrary> lib = refhost::PluginLibrary::Load(path, &error);
  if (!lib) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  // Set before Initialise() so that messages logged while initialising reach stderr too.
  if (lib->HasSetLogCallback()) lib->SetLogCallback(LogToStderr);
  if (!lib->Initialise()) {
    ADD_FAILURE() << "INITIALISE_V2 failed for " << path;
    // A library that fails is not cached: the next call with this path loads it again and adds
    // another test failure.
    return nullptr;
  }
  // Taken before the move, which leaves lib null.
  const refhost::PluginLibrary* raw = lib.get();
  cache.emplace(path, std::move(lib));
  return raw;
}

std::vector<uint8_t> SolidRGBA(uint32_t width, uint32_t height, RGBA colour) {
  // The cast comes first so that the product is computed in size_t rather than in 32 bits.
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < out.size(); i += 4) {
    for (int c = 0; c < 4; ++c) out[i + c] = colour[c];
  }
  return out;
}

std::vector<uint8_t> GradientRGBA(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &out[(static_cast<size_t>(y) * width + x) * 4];
      // Adding half the divisor rounds to nearest: at width 32, x = 3 gives (765 + 15) / 31 = 25,
      // where plain division gives 24. The last column gives 255. A width of 1 would divide by
      // zero, so it gets 0.
      p[0] = static_cast<uint8_t>(width > 1 ? (x * 255 + (width - 1) / 2) / (width - 1) : 0);
      p[1] = static_cast<uint8_t>(height > 1 ? (y * 255 + (height - 1) / 2) / (height - 1) : 0);
      p[2] = 64;
      p[3] = 255;
    }
  }
  return out;
}

RGBA PixelAt(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y) {
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  // Only the end of the buffer is checked, so the caller must keep x below width.
  if (i + 3 >= rgba.size()) return {0, 0, 0, 0};
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// ------------------------------------------------------------------ rig

Rig::Rig(const refhost::PluginLibrary& lib, uint32_t width, uint32_t height, uint32_t padX, uint32_t padY,
         uint32_t targetFormat) {
  input_ = refhost::CreateInputTexture(width, height, padX, padY, nullptr);
  target_ = refhost::CreateTarget(width, height, targetFormat);
  // Without both GL objects no instance is made, and ok() then reports false.
  if (input_.id && target_.fbo) instance_ = refhost::Instance::Create(lib, width, height);
}

Rig::~Rig() {
  // The instance is null when the constructor could not make it, yet the texture and target still
  // need destroying.
  if (instance_) instance_->DeInstantiate();
  instance_.reset();
  refhost::DestroyTexture(input_);
  refhost::DestroyTarget(target_);
}

uint32_t Rig::Frame(const std::vector<uint8_t>& picture, double time) {
  if (!ok()) return FF_FAIL;
  // A picture too small for the input is not uploaded, which would read past its end; the texture
  // keeps its earlier content.
  if (picture.size() >= static_cast<size_t>(input_.width) * input_.height * 4) {
    refhost::UpdateInputTexture(input_, picture.data());
  }
  refhost::ClearTarget(target_, 0.f, 0.f, 0.f, 0.f);
  if (time >= 0.0) instance_->SetTime(time);
  return instance_->Process(input_, target_);
}

// ------------------------------------------------------------------ checks

::testing::AssertionResult NoGLError() {
  // Errors queued by earlier calls count too, so a failure may come from anything since the last
  // drain.
  const uint32_t e = refhost::DrainGLErrors();
  if (e == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << refhost::GLErrorName(e) << " was queued";
}

::testing::AssertionResult SameState(const refhost::GLStateSnapshot& before, const refhost::GLStateSnapshot& after) {
  const std::string diff = after.DiffFrom(before);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "GL state changed:\n" << diff;
}

::testing::AssertionResult SameObjects(const refhost::GLObjectCounts& before, const refhost::GLObjectCounts& after) {
  const std::string diff = after.DiffFrom(before);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "GL object counts changed: " << diff;
}

::testing::AssertionResult PixelNear(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y,
                                     RGBA expected, int tolerance) {
  // Tested here because PixelAt() answers (0, 0, 0, 0) outside the buffer, which would pass when
  // transparent black is expected.
  if ((static_cast<size_t>(y) * width + x) * 4 + 3 >= rgba.size()) {
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is outside the picture";
  }
  const RGBA actual = PixelAt(rgba, width, x, y);
  if (Near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << Rgba(actual) << ", expected "
                                       << Rgba(expected) << " within " << tolerance;
}

::testing::AssertionResult PicturesNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                        uint32_t width, int tolerance) {
  // With equal sizes, the loop's bound on actual covers expected as well.
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << "sizes differ: " << actual.size() << " vs " << expected.size()
                                         << " bytes";
  }
  size_t differing = 0, first = 0;
  for (size_t i = 0; i + 3 < actual.size(); i += 4) {
    const RGBA a{actual[i], actual[i + 1], actual[i + 2], actual[i + 3]};
    const RGBA e{expected[i], expected[i + 1], expected[i + 2], expected[i + 3]};
    if (!Near(a, e, tolerance)) {
      // The old count is zero only at the first mismatch, so first keeps that pixel's index.
      if (differing++ == 0) first = i / 4;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  // Back from index to position: at width 32, index 70 is x = 6, y = 2.
  const uint32_t x = static_cast<uint32_t>(first % width), y = static_cast<uint32_t>(first / width);
  return ::testing::AssertionFailure() << differing << " of " << actual.size() / 4 << " pixels differ by more than "
                                       << tolerance << "; first at (" << x << ", " << y << "): "
                                       << Rgba(PixelAt(actual, width, x, y)) << " vs expected "
                                       << Rgba(PixelAt(expected, width, x, y));
}

::testing::AssertionResult ValidPremultiplied(const std::vector<float>& rgba, uint32_t width) {
  const size_t bad = refhost::FirstInvalidPremultiplied(rgba);
  if (bad == refhost::kNoPixel) return ::testing::AssertionSuccess();
  // bad counts pixels, not floats, so its red channel is at bad * 4.
  const float* p = &rgba[bad * 4];
  return ::testing::AssertionFailure() << "pixel (" << bad % width << ", " << bad / width << ") is (" << p[0] << ", "
                                       << p[1] << ", " << p[2] << ", " << p[3] << ")";
}

void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value ? value : "");
#else
  if (value) {
    // The 1 makes setenv replace an existing value; with 0 the old one would stay.
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

}  // namespace qortest
