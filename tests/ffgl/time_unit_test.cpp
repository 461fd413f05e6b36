// The unit of the host's SET_TIME values, decided from its steps between
// frames: a live millisecond clock is read as such from its third frame on, a
// seconds clock is never taken for milliseconds, whatever its frame rate,
// pauses, seeks, jumps or offline rendering; the wall clock rules out slow
// seconds clocks whose steps look like milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ffglqs/TimeSource.h"

namespace {

// Feeds the values one per frame, the frames apart on the wall clock by the
// wall steps in turn; returns the unit after each frame.
std::vector<bool> UnitsFor(const std::vector<double>& sent, const std::vector<double>& wallSteps) {
  qor::HostTimeUnit unit;
  std::vector<bool> ms;
  double wall = 1.7e9;
  for (size_t i = 0; i < sent.size(); ++i) {
    qor::HostSeconds(unit, sent[i], wall);
    wall += wallSteps[i % wallSteps.size()];
    ms.push_back(unit.milliseconds);
  }
  return ms;
}
std::vector<bool> UnitsFor(const std::vector<double>& sent, double wallStep) {
  return UnitsFor(sent, std::vector<double>{wallStep});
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
      {"seeks forward by seconds from its first frame, rendered as fast as it goes",
       {1.3, 2.2, 4.7, 8.8, 2.1, 7.7, 3.7, 0.77, 12.0, 14.5, 19.0, 22.0, 1.0}, 0.05},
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
      {"a frame every 0.8 to 2.4 s", Clock(10.0, {0.8, 1.6, 2.4}, 60), 1.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<bool> ms = UnitsFor(c.sent, c.wallStep);
    for (size_t i = 0; i < ms.size(); ++i) ASSERT_FALSE(ms[i]) << "frame " << i << " value " << c.sent[i];
  }
}

// Live hosts from their third frame (two steps that match the wall clock),
// offline ones after a run of steady steps; in both the physics reads the
// steps as milliseconds from the second frame on (see below).
TEST(HostTimeUnit, MillisecondClocksAreRecognised) {
  struct Case {
    const char* what;
    std::vector<double> sent;
    double wallStep;
    size_t from;  // the first frame read in milliseconds
    std::vector<double> wallSteps = {};  // when not empty: the wall steps in turn, instead of wallStep
  };
  const Case cases[] = {
      {"60 fps", Clock(58000.0, {1000.0 / 60}, 60), 1.0 / 60, 2},
      {"30 fps from zero", Clock(0.0, {1000.0 / 30}, 60), 1.0 / 30, 2},
      {"30 fps, frames 40 ms apart on the wall clock", Clock(734512.0, {1000.0 / 30}, 60), 0.04, 2},
      {"steps of 50 to 90 ms", Clock(58000.0, {50.0, 90.0, 70.0, 55.0, 85.0}, 60), 0.07, 2},
      {"144 fps", Clock(1.0e6, {1000.0 / 144}, 60), 1.0 / 144, 2},
      {"60 fps with a dropped frame and pauses", Clock(9000.0, {16.7, 16.6, 0.0, 33.3, 16.7, 0.0}, 60), 1.0 / 60, 2},
      {"paused for the first 10 frames", Join(Clock(5000.0, {0.0}, 10), Clock(5000.0, {1000.0 / 30}, 50)), 1.0 / 30,
       12},
      {"offline, slower than real time", Clock(0.0, {1000.0 / 30}, 60), 0.5, qor::kUnitRun},
      {"offline, faster than real time", Clock(0.0, {1000.0 / 30}, 60), 0.002, qor::kUnitRun},
      {"seeks and an hour jump", Clock(20000.0, {1000.0 / 60, 1000.0 / 60, -5000.0, 1000.0 / 60, 3.6e6}, 100),
       1.0 / 60, 2},
      {"500 fps", Clock(1.0e5, {2.0}, 60), 0.002, 2},
      {"1000 fps", Clock(3.6e6, {1.0}, 60), 0.001, 2},
      {"1000 fps with jitter", Clock(3.6e6, {1.0, 0.9, 1.2, 1.0, 0.8, 1.1}, 60), 0.001, 2},
      {"frames alternating 4 and 40 ms apart", Clock(58000.0, {4.0, 40.0}, 60), 0.0, 2, {0.004, 0.040}},
      {"frames 5, 30 and 2 ms apart in turn", Clock(1000.0, {5.0, 30.0, 2.0}, 60), 0.0, 2, {0.005, 0.030, 0.002}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<bool> ms = c.wallSteps.empty() ? UnitsFor(c.sent, c.wallStep) : UnitsFor(c.sent, c.wallSteps);
    for (size_t i = 0; i < ms.size(); ++i) ASSERT_EQ(ms[i], i >= c.from) << "frame " << i;
  }
}

// What the framework learns besides the time: the factor that re-reads the
// times it kept from earlier frames when the unit changes, the previous
// frame's time in the new reading, and, while the unit is not settled, the
// step of a frame whose times cannot tell it: a step that may be
// milliseconds read as such (the first step of a millisecond host, right;
// a seek of a seconds host, short), one that speaks for neither unit as
// the nominal 1/60 s.
TEST(HostTimeUnit, ReadingsReportChangesAndUntrustedSteps) {
  const double none = std::nan("");
  struct Frame {
    double sent;
    double seconds;
    double rescale;
    double step;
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
      if (std::isnan(f.step)) {
        EXPECT_TRUE(std::isnan(r.step)) << f.what << ": " << r.step;
      } else {
        EXPECT_NEAR(r.step, f.step, 1e-9) << f.what;
      }
      if (i > 0) {
        EXPECT_DOUBLE_EQ(r.previousSeconds, previous * r.rescale) << f.what;
      }
      previous = r.seconds;
    }
  };
  run("milliseconds", {{12000.0, 12000.0, 1.0, none, "first frame: nothing known, read as sent"},
                       {12033.0, 12033.0, 1.0, 0.033, "one step of milliseconds: the physics reads it so"},
                       {12066.0, 12.066, 0.001, none, "the second makes the unit milliseconds"},
                       {12099.0, 12.099, 1.0, none, "kept"}});
  run("seconds seeking at the start", {{4.0, 4.0, 1.0, none, "first frame"},
                                       {14.0, 14.0, 1.0, 0.01, "a 10 s seek: the time stays, the step is short"},
                                       {14.05, 14.05, 1.0, none, "an ordinary step"},
                                       {24.05, 24.05, 1.0, 0.01, "another seek"},
                                       {24.1, 24.1, 1.0, none, "seconds"},
                                       {24.15, 24.15, 1.0, none, "seconds"},
                                       {24.2, 24.2, 1.0, none, "seconds, settled"},
                                       {34.2, 34.2, 1.0, none, "once settled a seek is one"}});
  run("a step of one unit or the other", {{7.0, 7.0, 1.0, none, "first frame"},
                                          {8.0, 8.0, 1.0, 1.0 / 60, "1 s or 1 ms: the nominal step"},
                                          {8.05, 8.05, 1.0, none, "seconds"},
                                          {8.1, 8.1, 1.0, none, "seconds"},
                                          {8.15, 8.15, 1.0, none, "seconds, settled"},
                                          {9.15, 9.15, 1.0, none, "once settled a 1 s step is one"}});
  run("milliseconds after a start in seconds", {{0.0, 0.0, 1.0, none, "first frame"},
                                                {0.05, 0.05, 1.0, none, "seconds"},
                                                {33.0, 33.0, 1.0, 0.03295, "a step of milliseconds, read short"},
                                                {66.0, 0.066, 0.001, none, "a second one: milliseconds"},
                                                {0.0, 0.0, 1.0, none, "a seek back"},
                                                {0.05, 0.05, 1000.0, none, "a step of seconds: seconds again"}});
}

// The default clock (no FX_DEMO_CLOCK): seconds since construction from a
// monotonic clock, kept in double precision; the shaders' time wraps every
// 4096 s like the host-clock mode's, so it keeps better than a millisecond
// however long the show runs. deltaTime is never negative: a clock handed
// an earlier reading (a system clock stepped back) stands still.
TEST(WallClock, MillisecondsAfterAMonthAndNeverBackwards) {
  constexpr double kDay = 86400.0;
  struct Case {
    const char* what;
    std::vector<double> now;    // seconds after construction, one per frame
    std::vector<double> delta;  // deltaTime of each frame after the first
  };
  const Case cases[] = {
      {"1 ms frames 30 days in", {30 * kDay, 30 * kDay + 0.001, 30 * kDay + 0.002, 30 * kDay + 0.003},
       {0.001, 0.001, 0.001}},
      {"60 fps a week in", {7 * kDay, 7 * kDay + 1.0 / 60, 7 * kDay + 2.0 / 60}, {1.0 / 60, 1.0 / 60}},
      {"across the 4096 s wrap", {4095.99, 4096.0, 4096.01}, {0.01, 0.01}},
      {"a clock stepped back by a second", {100.0, 100.016, 99.0, 99.5, 100.032}, {0.016, 0.0, 0.0, 0.016}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qor::ClockState clock;
    clock.startStamp = 1000;
    double latest = 0.0;
    for (size_t i = 0; i < c.now.size(); ++i) {
      qor::AdvanceWallClock(clock, clock.startStamp + std::llround(c.now[i] * 1e9));
      latest = std::max(latest, c.now[i]);
      // Compared round the wrap: 4095.9999 and 0 are 0.1 ms apart.
      const double off = std::fabs(clock.time - std::fmod(latest, 4096.0));
      EXPECT_LE(std::min(off, 4096.0 - off), 5e-4) << "frame " << i << ": time " << clock.time;
      if (i > 0) {
        EXPECT_NEAR(clock.deltaTime, c.delta[i - 1], 1e-6) << "frame " << i;
      }
    }
  }
}

// What the framework's own steps (physics, echo ring, state pass, debris)
// run on: the host's time, as sent, once it has sent one above 0 and while
// it is not negative, else the plugin's steady clock. The step the services
// see is the time since the previous frame with their kept times moved onto
// the current source: across a change, the host's own step when the host
// takes over, the steady time that passed when the steady clock does.
TEST(ServiceClock, FollowsTheHostWhenItKeepsAClock) {
  const double none = std::nan("");
  struct Frame {
    double sent;    // SET_TIME as sent
    double steady;  // the steady clock, seconds
    double time;    // the services' time
    double step;    // and their step from the previous frame
  };
  const struct {
    const char* what;
    std::vector<Frame> frames;
  } cases[] = {
      {"a host clock from its first frame, with a pause and a seek back",
       {{5.0, 0.1, 5.0, none}, {5.016, 0.2, 5.016, 0.016}, {5.016, 0.3, 5.016, 0.0}, {2.0, 0.4, 2.0, -3.016}}},
      {"no time at all", {{0.0, 0.1, 0.1, none}, {0.0, 0.13, 0.13, 0.03}, {0.0, 0.2, 0.2, 0.07}}},
      {"zeros, then a clock that starts at 0",
       {{0.0, 0.1, 0.1, none}, {0.0, 0.15, 0.15, 0.05}, {0.016, 0.2, 0.016, 0.016}, {0.032, 0.9, 0.032, 0.016}}},
      {"thumbnails at 0, then the show at 5000 s",
       {{0.0, 0.1, 0.1, none}, {5000.0, 0.2, 5000.0, 5000.0}, {5000.016, 0.3, 5000.016, 0.016}}},
      {"negative times", {{-5.0, 0.1, 0.1, none}, {-4.98, 0.13, 0.13, 0.03}, {-4.96, 0.2, 0.2, 0.07}}},
      {"a clock that goes below 0 and comes back",
       {{1.0, 0.1, 1.0, none}, {1.016, 0.12, 1.016, 0.016}, {-3.0, 0.14, 0.14, 0.02}, {-2.9, 0.2, 0.2, 0.06},
        {0.2, 0.3, 0.2, 3.1}}},
      {"a pause at 0 after the clock ran", {{2.0, 0.1, 2.0, none}, {0.0, 0.2, 0.0, -2.0}, {0.0, 0.3, 0.0, 0.0}}},
      {"milliseconds, found on the third frame",
       {{12000.0, 0.1, 12000.0, none}, {12033.0, 0.133, 12033.0, 33.0}, {12066.0, 0.166, 12.066, 0.033},
        {12099.0, 0.199, 12.099, 0.033}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qor::HostTimeUnit unit;
    qor::ServiceClock clock;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      const qor::HostTimeReading r = qor::StepServiceClock(clock, qor::ReadHostTime(unit, f.sent, f.steady), f.steady);
      EXPECT_NEAR(r.seconds, f.time, 1e-9) << "frame " << i;
      if (std::isnan(f.step)) {
        EXPECT_TRUE(std::isnan(r.previousSeconds)) << "frame " << i;
      } else {
        EXPECT_NEAR(r.seconds - r.previousSeconds, f.step, 1e-9) << "frame " << i;
      }
    }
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
