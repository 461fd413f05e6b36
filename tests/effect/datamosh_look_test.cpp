// Qor Datamosh through plugMain: a moving subject leaves pixels behind that
// hold once it stops, and a refresh repaints the live picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "TestHost.h"

namespace {

using qortest::Rig;

constexpr uint32_t kW = 96, kH = 32;

// A striped opaque square (the stripes give the motion analysis something
// to follow) over a transparent background, its left edge at x.
std::vector<uint8_t> StripedSquare(int x) {
  std::vector<uint8_t> px(kW * kH * 4, 0);
  for (uint32_t y = 8; y < 24; ++y) {
    for (int i = x; i < x + 16; ++i) {
      if (i < 0 || i >= static_cast<int>(kW)) continue;
      uint8_t* p = &px[(y * kW + i) * 4];
      const bool light = ((i - x) / 3 + y / 3) % 2 == 0;
      p[0] = light ? 240 : 40;
      p[1] = light ? 200 : 90;
      p[2] = 60;
      p[3] = 255;
    }
  }
  return px;
}

// Pixels whose coverage differs clearly from the live picture's.
int CoverageDiffers(const std::vector<uint8_t>& px, const std::vector<uint8_t>& live) {
  int n = 0;
  for (size_t i = 3; i < px.size(); i += 4) n += std::abs(px[i] - live[i]) > 64 ? 1 : 0;
  return n;
}

TEST(DatamoshLook, SmearHoldsWhenMotionStopsAndRefreshRepaints) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_DATAMOSH_PATH);
  ASSERT_NE(lib, nullptr);
  Rig rig(*lib, kW, kH);
  ASSERT_TRUE(rig.ok());
  // No random repaints and no keyframes: only motion changes the memory.
  for (const auto& [name, value] : {std::pair<const char*, float>{"Hold", 1.f}, {"Bleed", 0.f},
                                    {"Keyframes", 0.f}, {"Smear", 1.f}, {"Block", 4.f}}) {
    ASSERT_TRUE(rig.instance().SetParamByName(name, value)) << name;
  }

  // The first frame has no memory yet: it is the live picture.
  double t = 5.0;
  ASSERT_EQ(rig.Frame(StripedSquare(8), t), FF_SUCCESS);
  EXPECT_TRUE(qortest::PicturesNear(rig.Read(), StripedSquare(8), kW, 1));

  // The square moves right, one pixel per frame, then stops.
  int x = 8;
  for (int i = 0; i < 40; ++i, ++x) ASSERT_EQ(rig.Frame(StripedSquare(x), t += 1.0 / 30.0), FF_SUCCESS);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(rig.Frame(StripedSquare(x), t += 1.0 / 30.0), FF_SUCCESS);
  const std::vector<uint8_t> held = rig.Read();
  EXPECT_GT(CoverageDiffers(held, StripedSquare(x)), 20) << "the moving square left no smear";

  // Still frames change nothing: the smear holds.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(rig.Frame(StripedSquare(x), t += 1.0 / 30.0), FF_SUCCESS);
  EXPECT_TRUE(qortest::PicturesNear(rig.Read(), held, kW, 0));

  // A refresh repaints the live picture, and it stays repainted.
  ASSERT_TRUE(rig.instance().SetParamByName("Refresh", 1.f));
  ASSERT_EQ(rig.Frame(StripedSquare(x), t += 1.0 / 30.0), FF_SUCCESS);
  EXPECT_TRUE(qortest::PicturesNear(rig.Read(), StripedSquare(x), kW, 1));
  ASSERT_TRUE(rig.instance().SetParamByName("Refresh", 0.f));
  ASSERT_EQ(rig.Frame(StripedSquare(x), t += 1.0 / 30.0), FF_SUCCESS);
  EXPECT_TRUE(qortest::PicturesNear(rig.Read(), StripedSquare(x), kW, 1));
  EXPECT_TRUE(qortest::NoGLError());
}

}  // namespace
