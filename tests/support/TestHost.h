// Helpers for GL tests (programs declared with qor_gl_test): the program's
// one GL context, plugin libraries loaded once per path, input pictures,
// a host "rig" around one instance, and checks that read well in ASSERTs:
//
//   const refhost::PluginLibrary* lib = qortest::Plugin(QOR_PASSTHROUGH_PATH);
//   ASSERT_NE(lib, nullptr);
//   qortest::Rig rig(*lib, 32, 18);
//   ASSERT_TRUE(rig.ok());
//   ASSERT_EQ(rig.Frame(qortest::GradientRGBA(32, 18)), FF_SUCCESS);
//   EXPECT_TRUE(qortest::NoGLError());
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "refhost/RefHost.h"

namespace qortest {

// The context gl_test_main created before running the tests (current).
refhost::GLContext& Context();

// A plugin library loaded, given the log callback if it exports one, and
// initialised (INITIALISE_V2) once per path for the whole program. On
// failure adds a test failure with the reason and returns null.
const refhost::PluginLibrary* Plugin(const std::string& path);

// ------------------------------------------------------------------ pictures
// All pictures are RGBA8, bottom row first, width * height * 4 bytes.
using RGBA = std::array<uint8_t, 4>;
std::vector<uint8_t> SolidRGBA(uint32_t width, uint32_t height, RGBA colour);
// Every pixel different: r rises with x, g with y, b = 64, opaque.
std::vector<uint8_t> GradientRGBA(uint32_t width, uint32_t height);
RGBA PixelAt(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y);

// ------------------------------------------------------------------ rig
// One instance with its host input texture (padded) and output target, torn
// down in the right order (DEINSTANTIATE_GL first).
class Rig {
 public:
  Rig(const refhost::PluginLibrary& lib, uint32_t width, uint32_t height, uint32_t padX = refhost::kDefaultPadX,
      uint32_t padY = refhost::kDefaultPadY, uint32_t targetFormat = refhost::kRGBA8);
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  bool ok() const { return instance_ != nullptr && input_.id != 0 && target_.fbo != 0; }
  refhost::Instance& instance() { return *instance_; }
  const refhost::HostTexture& input() const { return input_; }
  const refhost::HostTarget& target() const { return target_; }

  // Uploads the picture (input size), clears the target to transparent
  // black, sends SET_TIME when time >= 0, and runs PROCESS_OPENGL.
  uint32_t Frame(const std::vector<uint8_t>& picture, double time = -1.0);
  std::vector<uint8_t> Read() const { return refhost::ReadRGBA8(target_); }

 private:
  std::unique_ptr<refhost::Instance> instance_;
  refhost::HostTexture input_;
  refhost::HostTarget target_;
};

// ------------------------------------------------------------------ checks
// Failure messages name what differs.
::testing::AssertionResult NoGLError();  // drains the queue
::testing::AssertionResult SameState(const refhost::GLStateSnapshot& before, const refhost::GLStateSnapshot& after);
::testing::AssertionResult SameObjects(const refhost::GLObjectCounts& before, const refhost::GLObjectCounts& after);
// Each channel within tolerance; reports the pixel position and both values.
::testing::AssertionResult PixelNear(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y,
                                     RGBA expected, int tolerance = 0);
// Whole pictures of equal size: reports how many pixels differ and the first.
::testing::AssertionResult PicturesNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                        uint32_t width, int tolerance = 0);
// Every pixel (RGBA floats, e.g. from ReadRGBA32F) finite and valid
// premultiplied colour, 0 <= rgb <= a <= 1; names the first that is not.
::testing::AssertionResult ValidPremultiplied(const std::vector<float>& rgba, uint32_t width);

// Sets (value non-null) or removes an environment variable of the test
// process, which the plugin libraries it loads read too.
void SetEnvironment(const char* name, const char* value);

}  // namespace qortest
