// The frame pipeline's size rules, as pure functions.
#include <gtest/gtest.h>

#include "framework/frame/pipeline.h"

namespace {

TEST(FieldHeight, KeepsTheOutputAspectWithinLimits) {
  struct Case {
    double w, h;
    int fieldH;
  };
  const Case cases[] = {
      {1920, 1080, 270}, {1080, 1920, 853}, {4000, 100, 16},  // 12 raised to the minimum
      {480, 100, 100},   {1000, 20, 16},    {640, 360, 270},
      {0, 0, 480},  // a zero viewport counts as 1 x 1
      {3, 1, 160},       {7, 5, 343},  // 342.857.. rounds to 343
      {960, 1, 16},
      {1080, 4320, 1920},  // exactly 1:4
      {10, 4000, 1920},    // a tall LED strip keeps a 1:4 grid
      {1, 100000, 1920},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::FieldHeight(c.w, c.h), c.fieldH) << c.w << "x" << c.h;
  }
}

TEST(RenderScale, OptionsAndAuto) {
  struct Case {
    long index;
    double w, h;
    float scale;
    float tolerance;
  };
  const Case cases[] = {
      {1, 5120, 2880, 1.0f, 0},       // "Full" whatever the size
      {2, 640, 360, 0.75f, 0},        // "75%"
      {3, 1920, 1080, 0.5f, 0},       // "50%"
      {0, 3840, 2160, 1.0f, 0},       // "Auto": 4K stays full
      {0, 3840, 2400, 1.0f, 0},       // s ~ 0.95, above 0.92: full
      {0, 5120, 2880, 0.75f, 1e-6f},  // renders 3840 x 2160
      {0, 0, 0, 1.0f, 0},             // empty viewport
      {0, 1, 1, 1.0f, 0},
      {7, 5120, 2880, 0.75f, 1e-6f},  // an unknown index acts as "Auto"
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(qor::ChooseRenderScale(c.index, c.w, c.h), c.scale, c.tolerance)
        << "index " << c.index << " at " << c.w << "x" << c.h;
  }
}

TEST(RenderScale, ScaledSizesRoundAndKeepAMinimum) {
  EXPECT_EQ(qor::ScaledSize(1920, 0.5f), 960);
  EXPECT_EQ(qor::ScaledSize(1080, 0.5f), 540);
  EXPECT_EQ(qor::ScaledSize(5120, 0.75f), 3840);
  EXPECT_EQ(qor::ScaledSize(20, 0.5f), 16);
  EXPECT_EQ(qor::ScaledSize(101, 0.5f), 51);  // 50.5 rounds away from zero
}

}  // namespace
