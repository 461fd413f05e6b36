// The bar clock the pre and state passes read, through a fixture effect
// that shows each pass's beatClock (Qor BeatProbe): across bar wraps of the
// host's phase it is the main pass's clock of the same frame, and it never
// steps back.
#include <gtest/gtest.h>

#include <vector>

#include "TestHost.h"

namespace {

TEST(BarClock, PreAndStatePassesReadTheMainPassClockAcrossBarWraps) {
  const refhost::PluginLibrary* probe = qortest::Plugin(QOR_BEAT_PROBE_PATH);
  ASSERT_NE(probe, nullptr);
  const uint32_t w = 48, h = 8;
  qortest::Rig rig(*probe, w, h, refhost::kDefaultPadX, refhost::kDefaultPadY, refhost::kRGBA32F);
  ASSERT_TRUE(rig.ok());
  // Phases a host sends, frame by frame, with two wraps (0.95 -> 0.02 and
  // 0.97 -> 0.01 add a bar) and a step back that is no wrap (0.6 -> 0.3).
  struct Step {
    float phase;
    float clock;  // bars elapsed
    bool wrap;
  };
  const Step steps[] = {{0.25f, 0.25f, false}, {0.5f, 0.5f, false},  {0.95f, 0.95f, false}, {0.02f, 1.02f, true},
                        {0.3f, 1.3f, false},   {0.6f, 1.6f, false},  {0.3f, 1.3f, false},   {0.97f, 1.97f, false},
                        {0.01f, 2.01f, true},  {0.4f, 2.4f, false}};
  float previousPre = 0.f;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "phase " << s.phase);
    rig.instance().SetBeatInfo(120.f, s.phase);
    ASSERT_EQ(rig.Frame(qortest::SolidRGBA(w, h, {0, 0, 0, 255})), FF_SUCCESS);
    const std::vector<float> px = refhost::ReadRGBA32F(rig.target());
    auto clockIn = [&](uint32_t column) { return px[(static_cast<size_t>(h / 2) * w + column * 16 + 8) * 4] * 8.f; };
    const float pre = clockIn(0), state = clockIn(1), main = clockIn(2);
    EXPECT_NEAR(main, s.clock, 1e-4f) << "the main pass's clock";
    EXPECT_NEAR(pre, main, 1e-4f) << "the pre pass's clock";
    // The state target holds half floats: 2^-9 apart from 2 bars up.
    EXPECT_NEAR(state, main, 4e-3f) << "the state pass's clock";
    if (s.wrap) {
      EXPECT_GT(pre, previousPre) << "a bar wrap took the pre pass's clock back";
    }
    previousPre = pre;
  }
  EXPECT_TRUE(qortest::NoGLError());
}

}  // namespace
