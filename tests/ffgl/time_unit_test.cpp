// The unit of the host's SET_TIME values, decided from its steps between
// frames: a millisecond clock is read as such from its second frame on, a
// seconds clock is never taken for milliseconds, whatever its frame rate,
// pauses, seeks, jumps or offline rendering; the wall clock rules out slow
// seconds clocks whose steps look like milliseconds.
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
      {"offline, faster than real time", Clock(0.0, {1.0 / 30}, 300), 0.002},
      {"offline at 24 fps, a frame every 3 s", Clock(42.0, {1.0 / 24}, 100), 3.0},
      {"jittery 24 fps with dropped frames", Clock(5.0, {0.041, 0.043, 0.084, 0.040, 0.125}, 600), 0.05},
      {"pauses (the clock stands still) between runs", Clock(0.0, {1.0 / 60, 0.0, 0.0, 0.0}, 600), 1.0 / 60},
      {"paused for the first 40 frames", Join(Clock(12.0, {0.0}, 40), Clock(12.0, {1.0 / 60}, 100)), 1.0 / 60},
      {"seeks back and forth", Clock(50.0, {1.0 / 30, 1.0 / 30, -20.0, 1.0 / 30, 35.0}, 600), 1.0 / 30},
      {"scrubbed forward by seconds", Join(Clock(0.0, {1.0 / 60}, 10), Clock(20.0, {4.0, 9.0, 3.0, 30.0, 6.0}, 40)),
       1.0 / 60},
      {"scrubbed forward in seven steady steps of 5 to 10 s",
       Join(Join(Clock(0.0, {1.0 / 60}, 10), Clock(5.0, {5.0}, 6)), Clock(40.0, {1.0 / 60}, 20)), 1.0 / 60},
      {"a jump by 1e9 s", Join(Clock(0.0, {1.0 / 60}, 20), Clock(1e9, {1.0 / 60}, 40)), 1.0 / 60},
      {"hour jumps", Clock(0.0, {1.0 / 30, 1.0 / 30, 3600.0, 1.0 / 30, -7200.0}, 300), 1.0 / 30},
      {"an hour jump on the second frame", Join({0.0}, Clock(3600.0, {1.0 / 30}, 60)), 1.0 / 30},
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

// A seconds host that seeks by seconds in its very first steps, before its
// unit is settled: that one step is read as milliseconds (a short step),
// the next ordinary step reads seconds again, for good.
TEST(HostTimeUnit, ASeekBeforeTheUnitIsSettledOnlyShortensThatStep) {
  const std::vector<double> sent = Join({0.0, 10.0}, Clock(10.0 + 1.0 / 60, {1.0 / 60}, 200));
  const std::vector<bool> ms = UnitsFor(sent, 1.0 / 60);
  EXPECT_TRUE(ms[1]) << "the seek, read short";
  for (size_t i = 2; i < ms.size(); ++i) ASSERT_FALSE(ms[i]) << "frame " << i;
}

TEST(HostTimeUnit, MillisecondClocksAreReadFromTheirFirstStep) {
  struct Case {
    const char* what;
    std::vector<double> sent;
    double wallStep;
    size_t from;  // the first frame read in milliseconds
  };
  const Case cases[] = {
      {"60 fps", Clock(58000.0, {1000.0 / 60}, 60), 1.0 / 60, 1},
      {"30 fps from zero", Clock(0.0, {1000.0 / 30}, 60), 1.0 / 30, 1},
      {"30 fps, frames 40 ms apart on the wall clock", Clock(734512.0, {1000.0 / 30}, 60), 0.04, 1},
      {"steps of 50 to 90 ms", Clock(58000.0, {50.0, 90.0, 70.0, 55.0, 85.0}, 60), 0.07, 1},
      {"144 fps", Clock(1.0e6, {1000.0 / 144}, 60), 1.0 / 144, 1},
      {"60 fps with a dropped frame and pauses", Clock(9000.0, {16.7, 16.6, 0.0, 33.3, 16.7, 0.0}, 60), 1.0 / 60, 1},
      {"paused for the first 10 frames", Join(Clock(5000.0, {0.0}, 10), Clock(5000.0, {1000.0 / 30}, 50)), 1.0 / 30,
       11},
      {"offline, slower than real time", Clock(0.0, {1000.0 / 30}, 60), 0.5, 1},
      {"offline, faster than real time", Clock(0.0, {1000.0 / 30}, 60), 0.002, 1},
      {"seeks and an hour jump", Clock(20000.0, {1000.0 / 60, 1000.0 / 60, -5000.0, 1000.0 / 60, 3.6e6}, 100),
       1.0 / 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<bool> ms = UnitsFor(c.sent, c.wallStep);
    for (size_t i = 0; i < ms.size(); ++i) ASSERT_EQ(ms[i], i >= c.from) << "frame " << i;
  }
}

// What the framework learns besides the time: the factor that re-reads the
// times it kept from earlier frames when the unit changes, the previous
// frame's time in the new reading, and steps it cannot trust yet.
TEST(HostTimeUnit, ReadingsReportChangesAndUnknownSteps) {
  struct Frame {
    double sent;
    double seconds;
    double rescale;
    bool unknownStep;
    const char* what;
  };
  auto run = [](const char* host, const std::vector<Frame>& frames) {
    SCOPED_TRACE(host);
    qor::HostTimeUnit unit;
    double wall = 500.0;
    double previous = 0.0;
    for (size_t i = 0; i < frames.size(); ++i) {
      const Frame& f = frames[i];
      const qor::HostTimeReading r = qor::ReadHostTime(unit, f.sent, wall);
      wall += 1.0 / 30;
      EXPECT_DOUBLE_EQ(r.seconds, f.seconds) << f.what;
      EXPECT_DOUBLE_EQ(r.rescale, f.rescale) << f.what;
      EXPECT_EQ(r.unknownStep, f.unknownStep) << f.what;
      if (i > 0) {
        EXPECT_DOUBLE_EQ(r.previousSeconds, previous * r.rescale) << f.what;
      }
      previous = r.seconds;
    }
  };
  run("milliseconds", {{12000.0, 12000.0, 1.0, false, "first frame: nothing known, read as sent"},
                       {12033.0, 12.033, 0.001, false, "the first step speaks for milliseconds"},
                       {12066.0, 12.066, 1.0, false, "kept"}});
  run("seconds seeking at the start", {{4.0, 4.0, 1.0, false, "first frame"},
                                       {14.0, 0.014, 0.001, false, "a 10 s seek, read short"},
                                       {14.05, 14.05, 1000.0, false, "an ordinary step reads seconds again"}});
  run("a step of one unit or the other", {{7.0, 7.0, 1.0, false, "first frame"},
                                          {8.0, 8.0, 1.0, true, "1 s or 1 ms: the physics takes its nominal step"},
                                          {8.05, 8.05, 1.0, false, "seconds"},
                                          {8.1, 8.1, 1.0, false, "seconds"},
                                          {8.15, 8.15, 1.0, false, "seconds, settled"},
                                          {9.15, 9.15, 1.0, false, "once settled a 1 s step is one"}});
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
