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

// The grid a viewport gets: 480 wide from 960 pixels up, half the output's
// width below, never under the minimum width; its rows keep the output's
// aspect within a 1:4 grid of that width.
TEST(FieldGrid, FollowsSmallOutputs) {
  struct Case {
    double w, h;
    int minWidth;
    int fieldW, fieldH;
  };
  const Case cases[] = {
      {1920, 1080, qor::kMinFieldWidth, 480, 270},
      {1280, 720, qor::kMinFieldWidth, 480, 270},
      {960, 540, qor::kMinFieldWidth, 480, 270},
      {959, 540, qor::kMinFieldWidth, 480, 270},  // 479.5 rounds up
      {958, 540, qor::kMinFieldWidth, 479, 270},
      {640, 360, qor::kMinFieldWidth, 320, 180},
      {854, 480, qor::kMinFieldWidth, 427, 240},
      {480, 270, qor::kMinFieldWidth, 240, 135},
      {96, 54, qor::kMinFieldWidth, 240, 135},
      {0, 0, qor::kMinFieldWidth, 240, 240},      // a zero viewport counts as 1 x 1
      {360, 640, qor::kMinFieldWidth, 240, 427},  // portrait: the width decides
      {10, 4000, qor::kMinFieldWidth, 240, 960},  // 1:4 of the narrow grid
      {640, 360, 400, 400, 225},                  // a wider minimum
      {96, 54, qor::kFieldWidth, 480, 270},       // the fixed grid
      {96, 54, 0, 240, 135},                      // minimums below 240 count as 240
      {640, 360, 10000, 480, 270},                // and above 480 as 480
  };
  for (const Case& c : cases) {
    const int fieldW = qor::FieldWidth(c.w, c.minWidth);
    EXPECT_EQ(fieldW, c.fieldW) << c.w << "x" << c.h << " min " << c.minWidth;
    EXPECT_EQ(qor::FieldHeight(c.w, c.h, fieldW), c.fieldH) << c.w << "x" << c.h << " min " << c.minWidth;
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
