// A small fixture for the FFGL layer tests: one plugin instance rendering a
// tiny solid input into an RGBA32F host target, in the test program's context.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QorPlugins.h"
#include "TestHost.h"
#include "tools/refhost/RefHost.h"

namespace qortest {

// The plugin at path, loaded once for the program by the shared test
// support; a plugin that cannot load ends the program (the failure is
// already recorded).
inline const refhost::PluginLibrary& LibraryAt(const std::string& path) {
  const refhost::PluginLibrary* lib = Plugin(path);
  if (lib == nullptr) std::abort();
  return *lib;
}

struct FixtureHost {
  FixtureHost(const std::string& path, uint32_t width = 8, uint32_t height = 4) : lib(LibraryAt(path)) {
    std::vector<uint8_t> rgba(width * height * 4, 128);
    input = refhost::CreateInputTexture(width, height, 3, 5, rgba.data());
    output = refhost::CreateTarget(width, height, 0x8814 /* GL_RGBA32F */);
    instance = refhost::Instance::Create(lib, width, height);
    EXPECT_NE(instance, nullptr) << "InstantiateGL failed";
  }
  ~FixtureHost() {
    instance.reset();
    refhost::DestroyTarget(output);
    refhost::DestroyTexture(input);
  }
  void SetParam(const std::string& name, float value) {
    EXPECT_TRUE(instance->SetParamByName(name, value)) << name;
  }
  // Processes one frame and returns the first output pixel.
  std::array<float, 4> Frame() {
    EXPECT_EQ(instance->Process(input, output), FF_SUCCESS);
    const std::vector<float> px = refhost::ReadRGBA32F(output);
    return {px[0], px[1], px[2], px[3]};
  }

  const refhost::PluginLibrary& lib;
  refhost::HostTexture input;
  refhost::HostTarget output;
  std::unique_ptr<refhost::Instance> instance;
};

}  // namespace qortest
