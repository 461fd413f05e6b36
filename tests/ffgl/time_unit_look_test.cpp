// A host that sends its time in milliseconds must look like one that sends
// seconds within the first frames. Two instances of Qor Scrambloid see the
// same moving subject at 320x180, one host sending seconds and the other
// the same clock in milliseconds from its first frame; their pictures are
// compared frame by frame. "Scope" Person and "Inertia" 2 make the spring
// field carry the body; "Blocks", "Code" and "Shift" 0 leave out the
// randomised parts, so that what remains follows the host clock only
// through the physics step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TestHost.h"

namespace {

constexpr uint32_t kW = 320, kH = 180;
constexpr int kFrames = 20;
constexpr double kFps = 30.0;

// An opaque figure (a disc for the body, a smaller one for the head) that
// runs right for 10 frames, stops for 3 and runs back: the spring lags,
// overshoots and swings.
std::vector<uint8_t> Figure(int frame) {
  std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4, 0);
  const float step = 0.03f * kW;
  const int f = std::min(frame, 10) - std::max(0, frame - 13);
  const float cx = 0.3f * kW + step * static_cast<float>(f);
  const float cy = 0.42f * kH;
  auto cover = [](float d, float r) { return std::min(std::max(r - d, 0.f), 1.f); };
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float body = cover(std::hypot(px - cx, (py - cy) * 0.7f), 0.26f * kH);
      const float head = cover(std::hypot(px - cx, py - (cy + 0.36f * kH)), 0.1f * kH);
      const float a = std::max(body, head);
      if (a <= 0.f) continue;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kW + x) * 4];
      const float lum = 0.25f + 0.6f * py / kH;
      p[0] = static_cast<uint8_t>(std::lround(255.f * lum * a));
      p[1] = static_cast<uint8_t>(std::lround(200.f * lum * a));
      p[2] = static_cast<uint8_t>(std::lround(160.f * a * (1.f - 0.5f * lum)));
      p[3] = static_cast<uint8_t>(std::lround(255.f * a));
    }
  }
  return rgba;
}

// Pixels with a channel more than 4/255 apart.
long Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  long n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[i + c]) - int(b[i + c])));
    if (worst > 4) ++n;
  }
  return n;
}

std::unique_ptr<qortest::Rig> ScrambloidRig() {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_SCRAMBLOID_PATH);
  if (lib == nullptr) return nullptr;
  auto rig = std::make_unique<qortest::Rig>(*lib, kW, kH);
  if (!rig->ok()) return nullptr;
  std::string error;
  for (const auto& s : {std::make_pair("Scope", "Person"), std::make_pair("Inertia", "2"),
                        std::make_pair("Blocks", "0"), std::make_pair("Code", "0"), std::make_pair("Shift", "0")}) {
    if (!rig->instance().SetParamByText(s.first, s.second, &error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
  }
  return rig;
}

TEST(HostTimeUnit, MillisecondHostLooksLikeASecondsHostFromTheSixthFrame) {
  auto seconds = ScrambloidRig();
  auto millis = ScrambloidRig();
  ASSERT_TRUE(seconds && millis);
  // Twelve minutes into a show.
  const double start = 734.512;
  const long limit = static_cast<long>(kW) * kH / 200;  // 0.5 %
  std::vector<long> differing;
  for (int f = 0; f < kFrames; ++f) {
    const std::vector<uint8_t> picture = Figure(f);
    const double t = start + f / kFps;
    ASSERT_EQ(seconds->Frame(picture, t), FF_SUCCESS);
    ASSERT_EQ(millis->Frame(picture, t * 1000.0), FF_SUCCESS);
    differing.push_back(Differing(seconds->Read(), millis->Read()));
  }
  // The first frame (counted from 1, as the plugin counts) from which every
  // later frame agrees.
  int agreeFrom = kFrames + 1;
  for (int f = kFrames - 1; f >= 0 && differing[static_cast<size_t>(f)] <= limit; --f) agreeFrom = f + 1;
  std::string counts;
  for (long n : differing) counts += " " + std::to_string(n);
  std::printf("pixels more than 4/255 apart per frame:%s\nboth units agree from frame %d\n", counts.c_str(),
              agreeFrom);
  for (int f = 5; f < kFrames; ++f) {
    EXPECT_LE(differing[static_cast<size_t>(f)], limit) << "frame " << f + 1;
  }
}

}  // namespace
