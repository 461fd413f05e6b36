// Host-clock mode (FX_DEMO_CLOCK set for this whole process): time follows
// the host's SetTime modulo 4096 s, and deltaTime is clamped to 0..0.25.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/ffgl/FixtureHost.h"

namespace {

using qortest::FixtureHost;

TEST(HostClock, WithoutSetTimeEverythingStaysZero) {
  ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "this program must run with FX_DEMO_CLOCK set";
  FixtureHost host(QOR_PASSTHROUGH_PATH);
  host.SetParam("Probe", 1.f);
  for (int i = 0; i < 2; ++i) {
    const auto v = host.Frame();
    EXPECT_EQ(v[0], 0.f);
    EXPECT_EQ(v[1], 0.f);
  }
}

TEST(HostClock, WrapAndDeltaRules) {
  struct Step {
    double hostTime;
    float time;
    float deltaTime;
    const char* what;
  };
  const Step steps[] = {
      {10.0, 10.f, 0.25f, "first jump forward is clamped"},
      {10.1, 10.1f, 0.1f, "ordinary step"},
      {11.1, 11.1f, 0.25f, "one second forward gives 0.25"},
      {11.1, 11.1f, 0.f, "standing still gives 0"},
      {9.0, 9.f, 0.f, "going backwards gives 0"},
      {4095.9, 4095.9f, 0.25f, "just before the wrap"},
      {4096.0 + 1.5, 1.5f, 0.f, "crossing 4096 wraps and gives 0"},
      {4096.0 * 3 + 2.0, 2.f, 0.25f, "several wraps later"},
  };
  FixtureHost host(QOR_PASSTHROUGH_PATH);
  host.SetParam("Probe", 1.f);
  for (const Step& s : steps) {
    host.instance->SetTime(s.hostTime);
    const auto v = host.Frame();
    EXPECT_NEAR(v[0], s.time, 1e-3f) << s.what;
    EXPECT_NEAR(v[1], s.deltaTime, 1e-3f) << s.what;
  }
}

TEST(HostClock, NonFiniteHostTimeIsRefused) {
  FixtureHost host(QOR_PASSTHROUGH_PATH);
  host.SetParam("Probe", 1.f);
  host.instance->SetTime(5.0);
  host.Frame();
  EXPECT_EQ(host.instance->SetTime(std::numeric_limits<double>::quiet_NaN()), FF_FAIL);
  EXPECT_EQ(host.instance->SetTime(std::numeric_limits<double>::infinity()), FF_FAIL);
  const auto v = host.Frame();
  EXPECT_NEAR(v[0], 5.f, 1e-4f) << "the last good host time stays";
}

TEST(HostClock, MillisecondHostTimeIsReadInSeconds) {
  // A host that sends milliseconds at 60 fps, here faster than real time:
  // after a run of eight steady steps (from the third frame when the steps
  // match the wall clock) the shaders' time is the host time in seconds,
  // and the frame on which the unit is read already has an ordinary
  // deltaTime.
  FixtureHost host(QOR_PASSTHROUGH_PATH);
  host.SetParam("Probe", 1.f);
  double ms = 58000.0;
  for (int i = 0; i < 16; ++i, ms += 1000.0 / 60) {
    host.instance->SetTime(ms);
    const auto v = host.Frame();
    if (i < 8) continue;
    EXPECT_NEAR(v[0], static_cast<float>(ms / 1000.0), 1e-3f) << "frame " << i + 1;
    EXPECT_NEAR(v[1], 1.f / 60, 1e-3f) << "frame " << i + 1;
  }
}

}  // namespace
