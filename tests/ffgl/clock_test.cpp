// The clock every shader sees, read back from the pass-through fixture's
// "Probe" output in an RGBA32F target. This program runs in wall-clock mode
// (no FX_DEMO_CLOCK); host_clock_test covers the other mode in a process of
// its own, because the mode is fixed once per process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/ffgl/FixtureHost.h"

namespace {

using qortest::FixtureHost;

TEST(WallClock, FrameCountsFromOneAlsoOnFailedFrames) {
  ASSERT_EQ(std::getenv("FX_DEMO_CLOCK"), nullptr);
  FixtureHost host(QOR_PASSTHROUGH_PATH);
  host.SetParam("Probe", 1.f);  // Clock
  EXPECT_EQ(host.Frame()[2], 1.f);
  EXPECT_EQ(host.Frame()[2], 2.f);
  // A frame without input fails but still advances the counter.
  ProcessOpenGLStruct empty{0, nullptr, 0};
  EXPECT_EQ(host.instance->ProcessRaw(&empty, host.output), FF_FAIL);
  EXPECT_EQ(host.Frame()[2], 4.f);
}

TEST(WallClock, IgnoresHostTime) {
  FixtureHost host(QOR_PASSTHROUGH_PATH);
  host.SetParam("Probe", 1.f);
  host.instance->SetTime(1000.0);
  const auto first = host.Frame();
  host.instance->SetTime(2000.0);
  const auto second = host.Frame();
  // time is the wall-clock time since construction: small, growing, and
  // deltaTime is the difference.
  EXPECT_GE(first[0], 0.f);
  EXPECT_LT(first[0], 60.f);
  EXPECT_GE(second[0], first[0]);
  EXPECT_NEAR(second[1], second[0] - first[0], 1e-5f);
}

TEST(WallClock, BeatDefaultsAndHostBeat) {
  FixtureHost host(QOR_PASSTHROUGH_PATH, 40, 24);
  host.SetParam("Probe", 1.f);
  EXPECT_EQ(host.Frame()[3], 120.f) << "bpm without beat info";
  host.SetParam("Probe", 2.f);  // Beat: phase, resolution
  auto beat = host.Frame();
  EXPECT_EQ(beat[0], 0.f) << "phase without beat info";
  EXPECT_EQ(beat[1], 40.f);
  EXPECT_EQ(beat[2], 24.f);

  host.instance->SetBeatInfo(97.f, 0.25f);
  host.instance->Resize(64, 32);
  beat = host.Frame();
  EXPECT_EQ(beat[0], 0.25f);
  EXPECT_EQ(beat[1], 64.f) << "resolution follows the latest resize";
  EXPECT_EQ(beat[2], 32.f);
  host.SetParam("Probe", 1.f);
  EXPECT_EQ(host.Frame()[3], 97.f);
}

}  // namespace
