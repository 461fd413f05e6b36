// A steady frame allocates nothing and creates no GL object. This program
// replaces the global operator new with a counting one; the Linux plugin
// library takes its allocations from the program's C++ runtime, so the
// counter sees them. (The Windows DLL carries its own, statically linked
// runtime: there only the GL objects can be checked from outside.)
// Counting is switched on, on this thread only, for the frame calls
// themselves, after warm-up frames (the first frames compile, allocate
// targets and fill histories).
//
// Each row of kKinds is one kind of frame: a plugin, a viewport and the
// parameters that select the frame's passes. New kinds of frames (another
// effect, debris materials) are one more row.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "QorPlugins.h"
#include "TestHost.h"

namespace {

thread_local bool countingHere = false;
std::atomic<long> allocations{0};

void* CountedAlloc(std::size_t size) {
  if (countingHere) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace

// The replacements pair malloc with free themselves; GCC cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  void* p = CountedAlloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  void* p = CountedAlloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using Setting = std::pair<const char*, const char*>;

struct FrameKind {
  const char* what;
  const char* plugin;
  uint32_t width, height;
  std::vector<Setting> settings;
};

// Big output: a large target for every pass (the inertia low-pass on the
// field grid runs at every output size). The echo-trail effect runs the
// echo capture and its own motion logic. Debris frames are a row that sets
// "Material" and "Debris"; another effect is a row with its plugin path.
const FrameKind kKinds[] = {
    {"default", QOR_SCRAMBLOID_PATH, 64, 36, {}},
    {"reduced scale", QOR_SCRAMBLOID_PATH, 64, 36, {{"Render Scale", "50%"}}},
    {"motion reveal", QOR_SCRAMBLOID_PATH, 64, 36, {{"Motion Mode", "Motion"}}},
    {"edge capture", QOR_SCRAMBLOID_PATH, 64, 36, {{"Scope", "Person"}, {"Edge Smooth", "0.8"}}},
    {"reveal at reduced scale", QOR_SCRAMBLOID_PATH, 64, 36, {{"Motion Mode", "Motion"}, {"Render Scale", "75%"}}},
    {"big output", QOR_SCRAMBLOID_PATH, 2560, 1600, {}},
    {"debris", QOR_SCRAMBLOID_PATH, 64, 36, {{"Scope", "Person"}, {"Material", "Digital"}, {"Debris", "0.35"}}},
    {"debris at reduced scale", QOR_SCRAMBLOID_PATH, 64, 36,
     {{"Scope", "Person"}, {"Material", "Sparks"}, {"Debris", "1"}, {"Render Scale", "50%"}}},
    {"studio light, effect switches on", QOR_SCRAMBLOID_PATH, 64, 36,
     {{"Studio 3D", "0.6"}, {"Code", "0.5"}, {"Volume 3D", "0.5"}}},
    {"no inertia, effect switches off", QOR_SCRAMBLOID_PATH, 64, 36,
     {{"Inertia", "0"}, {"Blocks", "0"}, {"Shift", "0"}}},
    {"echo trail", QOR_ECHOTRAIL_PATH, 64, 36, {}},
    // The shortest delay: the steady frames capture into the full echo ring.
    {"echo trail capturing", QOR_ECHOTRAIL_PATH, 64, 36, {{"Delay", "0.02"}}},
    {"echo trail at reduced scale", QOR_ECHOTRAIL_PATH, 64, 36, {{"Render Scale", "50%"}}},
    // An imported filter: its last pass drawn as the main pass, alone and
    // into the debris target.
    {"imported filter, Person and inertia", QOR_TEAR_PATH, 64, 36, {{"Scope", "Person"}, {"Inertia", "1"}}},
    {"imported filter with debris", QOR_TEAR_PATH, 64, 36,
     {{"Scope", "Person"}, {"Inertia", "1"}, {"Material", "Digital"}, {"Debris", "0.35"}}},
};

#if defined(_WIN32)
constexpr bool kSeesPluginHeap = false;
#else
constexpr bool kSeesPluginHeap = true;
#endif

constexpr int kWarmupFrames = 3;
constexpr int kSteadyFrames = 3;

// A picture that changes every frame, so that motion and reveal have work.
std::vector<uint8_t> Picture(uint32_t w, uint32_t h, int frame) {
  std::vector<uint8_t> rgba = qortest::GradientRGBA(w, h);
  const uint32_t x0 = (static_cast<uint32_t>(frame) * 3u) % w;
  for (uint32_t y = h / 4; y < h / 2; ++y) {
    for (uint32_t x = x0; x < std::min(w, x0 + w / 4); ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = p[1] = p[2] = 250;
    }
  }
  return rgba;
}

TEST(SteadyFrame, AllocatesNothingAndCreatesNoGLObject) {
  // The counter must see the plugin's allocations at all: creating an
  // instance allocates.
  {
    const refhost::PluginLibrary* lib = qortest::Plugin(QOR_SCRAMBLOID_PATH);
    ASSERT_NE(lib, nullptr);
    allocations = 0;
    countingHere = true;
    auto probe = refhost::Instance::Create(*lib, 16, 16);
    countingHere = false;
    ASSERT_NE(probe, nullptr);
    if (kSeesPluginHeap) {
      ASSERT_GT(allocations.load(), 0) << "the counting operator new does not see the plugin's allocations";
    }
  }

  // Every effect library the build makes, with its default parameters.
  std::vector<FrameKind> kinds(std::begin(kKinds), std::end(kKinds));
  for (const char* plugin : {QOR_EFFECT_PLUGIN_PATHS}) kinds.push_back({plugin, plugin, 64, 36, {}});
  for (const FrameKind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const refhost::PluginLibrary* lib = qortest::Plugin(kind.plugin);
    ASSERT_NE(lib, nullptr);
    qortest::Rig rig(*lib, kind.width, kind.height);
    ASSERT_TRUE(rig.ok());
    for (const Setting& s : kind.settings) {
      std::string error;
      ASSERT_TRUE(rig.instance().SetParamByText(s.first, s.second, &error)) << error;
    }
    int frame = 0;
    for (; frame < kWarmupFrames; ++frame) {
      ASSERT_EQ(rig.Frame(Picture(kind.width, kind.height, frame), 1.0 + frame / 60.0), FF_SUCCESS);
    }
    const refhost::GLObjectCounts objectsBefore = refhost::GLObjectCounts::Capture();
    long allocated = 0;
    for (; frame < kWarmupFrames + kSteadyFrames; ++frame) {
      const std::vector<uint8_t> picture = Picture(kind.width, kind.height, frame);
      refhost::UpdateInputTexture(rig.input(), picture.data());
      rig.instance().SetTime(1.0 + frame / 60.0);
      allocations = 0;
      countingHere = true;
      const uint32_t result = rig.instance().Process(rig.input(), rig.target());
      countingHere = false;
      allocated += allocations.load();
      ASSERT_EQ(result, FF_SUCCESS);
    }
    EXPECT_EQ(allocated, 0) << "operator new calls in " << kSteadyFrames << " steady frames";
    EXPECT_TRUE(qortest::SameObjects(objectsBefore, refhost::GLObjectCounts::Capture()));
    EXPECT_TRUE(qortest::NoGLError());
  }
}

}  // namespace
