// A host that renders on two threads at once, each thread with its own GL
// context and its own instances of two plugins, through plugMain. The
// plugins share process-wide state between their instances (the set of live
// instances, the target pool, the GL entry points, the diagnostics); the
// frames must all succeed and, in the ThreadSanitizer build of CI, run
// without a race in our code. Instances are also made and released while
// the other thread renders, and the render scale and debris switch between
// the pooled targets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "refhost/RefHost.h"

namespace {

constexpr uint32_t kW = 32, kH = 18;
constexpr int kFrames = 100;       // per thread, each drawing both plugins
constexpr int kRemakeEvery = 50;   // frames between a release and a new instance

std::unique_ptr<refhost::PluginLibrary> LoadPlugin(const char* path) {
  std::string error;
  auto lib = refhost::PluginLibrary::Load(path, &error);
  EXPECT_NE(lib, nullptr) << error;
  if (lib != nullptr) {
    EXPECT_TRUE(lib->Initialise()) << path;
    // The reference host reads the description once and keeps it; reading
    // it here keeps that host-side cache off the two threads.
    lib->Description();
  }
  return lib;
}

// One host thread: its context current for its whole life, an instance of
// each plugin, frames at 60 per second of host time. Returns what went
// wrong (empty when nothing did); gtest's assertions stay on the main
// thread.
std::string RenderThread(refhost::GLContext& context, const std::vector<const refhost::PluginLibrary*>& libs,
                         int seed) {
  if (!context.MakeCurrent()) return "the context could not be made current";
  std::string problems;
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t i = 0; i < 4; ++i) pictures.push_back(refhost::MakeTestPicture(kW, kH, i + 4 * seed));
  refhost::HostTexture input =
      refhost::CreateInputTexture(kW, kH, refhost::kDefaultPadX, refhost::kDefaultPadY, pictures[0].data());
  refhost::HostTarget target = refhost::CreateTarget(kW, kH, refhost::kRGBA8);
  std::vector<std::unique_ptr<refhost::Instance>> instances(libs.size());
  auto make = [&](size_t k) {
    instances[k] = refhost::Instance::Create(*libs[k], kW, kH);
    if (instances[k] == nullptr) problems += "an instance could not be made; ";
  };
  for (size_t k = 0; k < libs.size(); ++k) make(k);
  for (int f = 0; f < kFrames && problems.empty(); ++f) {
    refhost::UpdateInputTexture(input, pictures[f % 4].data());
    for (size_t k = 0; k < instances.size(); ++k) {
      refhost::Instance& instance = *instances[k];
      if (f % 25 == 0) {
        // Alternately the debris target and the reduced-size target, both
        // from the shared pool, and the full size.
        const int phase = (f / 25 + seed) % 3;
        instance.SetParamByName("Debris", phase == 0 ? 1.f : 0.f);
        instance.SetParamByName("Material", 1.f);
        instance.SetParamByName("Render_Scale", phase == 2 ? 1.f : 3.f);  // "Full" or "50%"
      }
      instance.SetTime(10.0 + f / 60.0);
      instance.SetBeatInfo(120.f, static_cast<float>(f % 60) / 60.f);
      if (instance.Process(input, target) != FF_SUCCESS) problems += "a frame failed; ";
    }
    if (f % kRemakeEvery == kRemakeEvery - 1) {
      const size_t k = static_cast<size_t>(f / kRemakeEvery + seed) % instances.size();
      instances[k].reset();
      make(k);
    }
  }
  instances.clear();
  refhost::DestroyTarget(target);
  refhost::DestroyTexture(input);
  refhost::GLContext::ReleaseCurrent();
  return problems;
}

TEST(TwoThreads, RenderInstancesOfTwoPluginsAtOnce) {
  auto scrambloid = LoadPlugin(QOR_SCRAMBLOID_PATH);
  auto echotrail = LoadPlugin(QOR_ECHOTRAIL_PATH);
  ASSERT_NE(scrambloid, nullptr);
  ASSERT_NE(echotrail, nullptr);
  // Both contexts are made here, one after the other, then handed to their
  // threads.
  std::string error;
  std::unique_ptr<refhost::GLContext> contexts[2];
  for (auto& context : contexts) {
    context = refhost::GLContext::Create(&error);
    ASSERT_NE(context, nullptr) << error;
  }
  ASSERT_TRUE(refhost::GLContext::ReleaseCurrent());

  const std::vector<const refhost::PluginLibrary*> libs = {scrambloid.get(), echotrail.get()};
  std::string problems[2];
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    threads[t] = std::thread([&, t] { problems[t] = RenderThread(*contexts[t], libs, t); });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 2; ++t) EXPECT_EQ(problems[t], "") << "thread " << t;

  // The libraries are released with a context current, as a host would.
  ASSERT_TRUE(contexts[0]->MakeCurrent());
  scrambloid.reset();
  echotrail.reset();
}

}  // namespace
