// The unit of the host's SET_TIME values, decided from its steps between
// frames: seconds by default, milliseconds once a run of steady steps of a
// millisecond clock has been seen. A real seconds clock is never taken for
// milliseconds, whatever its frame rate, pauses, seeks or jumps; the wall
// clock rules out slow seconds clocks whose steps look like milliseconds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/TimeSource.h"

namespace {

// Feeds the values one per frame, with frames wallStep seconds apart on the
// wall clock; returns the unit after each frame.
std::vector<bool> UnitsFor(const std::vector<double>& sent, double wallStep) {
  qor::HostTimeUnit unit;
  std::vector<bool> ms;
  double wall = 1.7e9;
  for (double v : sent) {
    qor::HostSeconds(unit, v, wall);
    wall += wallStep;
    ms.push_back(unit.milliseconds);
  }
  return ms;
}

// n frames from start, each step taken from steps in turn.
std::vector<double> Clock(double start, std::vector<double> steps, int n) {
  std::vector<double> out;
  double t = start;
  for (int i = 0; i < n; ++i) {
    out.push_back(t);
    t += steps[static_cast<size_t>(i) % steps.size()];
  }
  return out;
}

std::vector<double> Join(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(HostTimeUnit, SecondsClocksStaySeconds) {
  struct Case {
    const char* what;
    std::vector<double> sent;
    double wallStep;
  };
  const Case cases[] = {
      {"60 fps", Clock(0.0, {1.0 / 60}, 600), 1.0 / 60},
      {"240 fps", Clock(3.0, {1.0 / 240}, 600), 1.0 / 240},
      {"1 fps", Clock(100.0, {1.0}, 60), 1.0},
      {"a frame every 5 s", Clock(100.0, {5.0}, 60), 5.0},
      {"a frame every 2 minutes", Clock(100.0, {120.0}, 20), 120.0},
      {"offline, slower than real time", Clock(0.0, {1.0 / 30}, 300), 0.5},
      {"jittery 24 fps with dropped frames", Clock(5.0, {0.041, 0.043, 0.084, 0.040, 0.125}, 600), 0.05},
      {"pauses (the clock stands still) between runs", Clock(0.0, {1.0 / 60, 0.0, 0.0, 0.0}, 600), 1.0 / 60},
      {"seeks back and forth", Clock(50.0, {1.0 / 30, 1.0 / 30, -20.0, 1.0 / 30, 35.0}, 600), 1.0 / 30},
      {"a jump by 1e9 s", Join(Clock(0.0, {1.0 / 60}, 20), Clock(1e9, {1.0 / 60}, 40)), 1.0 / 60},
      {"a clock that runs backwards", Clock(1000.0, {-1.0 / 60}, 100), 1.0 / 60},
      {"a long show (days of seconds)", Clock(3.0e5, {1.0 / 60}, 600), 1.0 / 60},
      {"a seconds clock after a 10 s pause", Join(Clock(0.0, {1.0 / 60}, 20), Clock(30.0, {1.0 / 60}, 40)),
       1.0 / 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<bool> ms = UnitsFor(c.sent, c.wallStep);
    for (size_t i = 0; i < ms.size(); ++i) ASSERT_FALSE(ms[i]) << "frame " << i << " value " << c.sent[i];
  }
}

TEST(HostTimeUnit, MillisecondClocksAreRecognisedAfterARun) {
  struct Case {
    const char* what;
    std::vector<double> sent;
    double wallStep;
  };
  const Case cases[] = {
      {"60 fps", Clock(58000.0, {1000.0 / 60}, 60), 1.0 / 60},
      {"30 fps from zero", Clock(0.0, {1000.0 / 30}, 60), 1.0 / 30},
      {"steps of 50 to 90 ms", Clock(58000.0, {50.0, 90.0, 70.0, 55.0, 85.0}, 60), 0.07},
      {"144 fps", Clock(1.0e6, {1000.0 / 144}, 60), 1.0 / 144},
      {"60 fps with a dropped frame and pauses", Clock(9000.0, {16.7, 16.6, 0.0, 33.3, 16.7, 0.0}, 60), 1.0 / 60},
      {"offline, slower than real time", Clock(0.0, {1000.0 / 30}, 60), 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<bool> ms = UnitsFor(c.sent, c.wallStep);
    // Decided within the first 16 frames, and kept.
    for (size_t i = 16; i < ms.size(); ++i) ASSERT_TRUE(ms[i]) << "frame " << i;
    for (size_t i = 0; i < qor::kUnitRun && i < ms.size(); ++i) EXPECT_FALSE(ms[i]) << "frame " << i;
  }
}

TEST(HostTimeUnit, ConversionAndSwitchingBack) {
  qor::HostTimeUnit unit;
  double wall = 100.0;
  auto frame = [&](double sent) {
    wall += 1.0 / 50;
    return qor::HostSeconds(unit, sent, wall);
  };
  EXPECT_DOUBLE_EQ(frame(20000.0), 20000.0) << "seconds until decided";
  for (int i = 1; i < 20; ++i) frame(20000.0 + 20.0 * i);
  ASSERT_TRUE(unit.milliseconds);
  EXPECT_DOUBLE_EQ(frame(20400.0), 20.4);
  // A seek in a millisecond clock keeps the unit.
  EXPECT_DOUBLE_EQ(frame(1000.0), 1.0);
  for (int i = 0; i < 20; ++i) frame(1000.0 + 16.7 * i);
  EXPECT_TRUE(unit.milliseconds);
  // A host that changes to seconds (steps far too small for milliseconds)
  // is followed back.
  for (int i = 0; i < 20; ++i) frame(2.0 + i / 60.0);
  EXPECT_FALSE(unit.milliseconds);
  EXPECT_DOUBLE_EQ(frame(5.0), 5.0);
}

}  // namespace
