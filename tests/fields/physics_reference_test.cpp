// The physics field against a CPU reference of its definition, on a moving
// subject that crosses the picture's border. The reference evaluates the
// flow window the direct way: at every window sample it takes the signal's
// differences from bilinear, edge-clamped reads of the mask field and of the
// previous signal. The plugin computes the same sums from a precomputed
// derivative texture; the two must agree everywhere, border rows and
// columns included, where edge clamping decides what the window sees.
//
// The field probe runs at 480 x 270, so the field grid is 480 x 270 and
// every output pixel is one field texel. Two probe instances get the same
// frames: one shows the mask field (the physics input), the other the
// physics output. The reference keeps its own spring velocity and previous
// signal, takes the plugin's previous body velocity and displacement as its
// starting point each frame (so that differences do not pile up through
// the spring), and stores its results at half precision like the targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TestHost.h"

namespace {

constexpr int kW = 480;
constexpr int kH = 270;
constexpr double kStart = 20.0;
constexpr double kFrame = 1.0 / 60.0;

using Vec4 = std::array<float, 4>;

struct Grid {
  std::vector<Vec4> texels = std::vector<Vec4>(static_cast<size_t>(kW) * kH, Vec4{0, 0, 0, 0});
  Vec4 &At(int x, int y) { return texels[static_cast<size_t>(y) * kW + x]; }
  const Vec4 &At(int x, int y) const { return texels[static_cast<size_t>(y) * kW + x]; }
  // Bilinear read at texel-space position (px, py) (texel centres at
  // integers) with the indices clamped to the grid, as GL's linear
  // filtering with clamp-to-edge does.
  Vec4 Sample(float px, float py) const {
    const float fx0 = std::floor(px), fy0 = std::floor(py);
    const float fx = px - fx0, fy = py - fy0;
    auto cx = [](int i) { return std::min(std::max(i, 0), kW - 1); };
    auto cy = [](int i) { return std::min(std::max(i, 0), kH - 1); };
    const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    Vec4 out{};
    for (int c = 0; c < 4; ++c) {
      const float a = At(cx(x0), cy(y0))[c] * (1 - fx) + At(cx(x0 + 1), cy(y0))[c] * fx;
      const float b = At(cx(x0), cy(y0 + 1))[c] * (1 - fx) + At(cx(x0 + 1), cy(y0 + 1))[c] * fx;
      out[c] = a * (1 - fy) + b * fy;
    }
    return out;
  }
};

Grid FromReadback(const std::vector<float> &rgba) {
  Grid g;
  for (size_t i = 0; i < g.texels.size(); ++i) {
    g.texels[i] = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
  }
  return g;
}

// The nearest value a 16-bit float target stores.
float Half(float v) {
  if (v == 0.f || !std::isfinite(v)) return v;
  int e = 0;
  std::frexp(v, &e);
  const float quantum = std::ldexp(1.f, std::max(e - 11, -24));
  return std::nearbyint(v / quantum) * quantum;
}

float Smoothstep(float e0, float e1, float x) {
  const float t = std::min(std::max((x - e0) / (e1 - e0), 0.f), 1.f);
  return t * t * (3.f - 2.f * t);
}

// One physics step per texel. field: this frame's mask field; phys, physV:
// the previous results. Writes the new ones.
void ReferenceStep(const Grid &field, const Grid &phys, const Grid &physV, float dt, float warm, float inertia,
                   Grid &physOut, Grid &physVOut) {
  const float ex = 1.f / kW, ey = 1.f / kH;
  auto sig = [&](float px, float py) {
    const Vec4 f = field.Sample(px, py);
    return 0.75f * f[1] + 0.25f * f[3];
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const Vec4 F = field.At(x, y), P = phys.At(x, y), V = physV.At(x, y);
      float sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
      for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
          const float qx = x + 1.5f * i, qy = y + 1.5f * j;
          const float gx = (sig(qx + 1, qy) - sig(qx - 1, qy)) / (2.f * ex);
          const float gy = (sig(qx, qy + 1) - sig(qx, qy - 1)) / (2.f * ey);
          const Vec4 pv = physV.Sample(qx, qy);
          const float t = (sig(qx, qy) - (0.75f * pv[2] + 0.25f * pv[3])) / dt;
          const float w = std::exp(-static_cast<float>(i * i + j * j) * 0.25f);
          sxx += gx * gx * w;
          sxy += gx * gy * w;
          syy += gy * gy * w;
          sxt += gx * t * w;
          syt += gy * t * w;
        }
      }
      const float tr = sxx + syy;
      const float lambda = 0.02f * tr + 0.001f;
      const float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
      float vnx = -((syy + lambda) * sxt - sxy * syt) / std::max(det, 1e-6f);
      float vny = -((sxx + lambda) * syt - sxy * sxt) / std::max(det, 1e-6f);
      vnx = std::min(std::max(vnx, -4.f), 4.f);
      vny = std::min(std::max(vny, -4.f), 4.f);
      const float gate = Smoothstep(0.03f, 0.09f, std::sqrt(vnx * vnx + vny * vny));
      vnx *= gate;
      vny *= gate;
      const float wc = Smoothstep(20.f, 200.f, tr) * warm;

      float nx = 0, ny = 0, nw = 0;
      for (int k = 0; k < 8; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / 8.f;
        const float qx = x + std::cos(a) * 2.5f, qy = y + std::sin(a) * 2.5f;
        const float m = 0.3f + field.Sample(qx, qy)[1];
        const Vec4 p = phys.Sample(qx, qy);
        nx += m * p[0];
        ny += m * p[1];
        nw += m;
      }
      nx /= nw;
      ny /= nw;

      const float inside = Smoothstep(0.3f, 0.7f, F[1]);
      const float keep = std::exp(-dt * (4.f + (1.5f - 4.f) * inside));
      const float cx = (nx + (P[0] - nx) * 0.35f) * keep, cy = (ny + (P[1] - ny) * 0.35f) * keep;
      const float vx = (cx + (vnx - cx) * 0.6f * wc) * warm, vy = (cy + (vny - cy) * 0.6f * wc) * warm;
      const float ax = std::min(std::max((vx - P[0]) / dt, -6.f), 6.f);
      const float ay = std::min(std::max((vy - P[1]) / dt, -6.f), 6.f);
      const float k = 101.f, c = 2.f * 0.35f * std::sqrt(k);
      const float svx = V[0] + (-k * P[2] - c * V[0] - 3.f * ax * inertia) * dt;
      const float svy = V[1] + (-k * P[3] - c * V[1] - 3.f * ay * inertia) * dt;
      const float dx = std::min(std::max(P[2] + svx * dt, -0.08f), 0.08f);
      const float dy = std::min(std::max(P[3] + svy * dt, -0.08f), 0.08f);
      physVOut.At(x, y) = {Half(svx * warm), Half(svy * warm), Half(F[1]), Half(F[3])};
      physOut.At(x, y) = {Half(vx), Half(vy), Half(dx * warm), Half(dy * warm)};
    }
  }
}

// Two soft-edged opaque squares with a luma ramp: one crosses the left and
// bottom border, one the top-right corner, each moving 6 pixels per frame.
std::vector<uint8_t> Subject(int frame) {
  std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4, 0);
  struct Square {
    float cx, cy, vx, vy;
  };
  const Square squares[] = {{30.f, 24.f, -6.f, -4.f}, {446.f, 250.f, 6.f, 3.f}};
  for (const Square &s : squares) {
    const float cx = s.cx + s.vx * frame, cy = s.cy + s.vy * frame;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const float d = std::max(std::fabs(x + 0.5f - cx), std::fabs(y + 0.5f - cy));
        const float a = std::min(std::max((40.f - d) / 6.f, 0.f), 1.f);
        if (a <= 0.f) continue;
        const float lum = 0.35f + 0.6f * static_cast<float>(x % 97) / 97.f;
        uint8_t *p = &rgba[(static_cast<size_t>(y) * kW + x) * 4];
        const uint8_t v = static_cast<uint8_t>(std::lround(255.f * lum * a));
        p[0] = p[1] = p[2] = v;
        p[3] = static_cast<uint8_t>(std::lround(255.f * a));
      }
    }
  }
  return rgba;
}

std::unique_ptr<qortest::Rig> ProbeRig(const char *show) {
  const refhost::PluginLibrary *lib = qortest::Plugin(QOR_FIELD_PROBE_PATH);
  if (lib == nullptr) return nullptr;
  auto rig =
      std::make_unique<qortest::Rig>(*lib, kW, kH, refhost::kDefaultPadX, refhost::kDefaultPadY, refhost::kRGBA32F);
  if (!rig->ok()) return nullptr;
  std::string error;
  for (const auto &s : {std::make_pair("Show", show), std::make_pair("Scope", "Person"), std::make_pair("Inertia", "2"),
                        std::make_pair("Motion", "0.002")}) {
    if (!rig->instance().SetParamByText(s.first, s.second, &error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
  }
  return rig;
}

TEST(PhysicsReference, MatchesTheDirectWindowAcrossTheBorder) {
  auto maskRig = ProbeRig("Mask");
  auto physRig = ProbeRig("Phys");
  ASSERT_TRUE(maskRig && physRig);

  Grid phys, physV;  // the targets start cleared
  int warmCount = 2;
  double lastTime = -1.0;
  float borderSpeed = 0.f;
  for (int frame = 0; frame < 9; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const std::vector<uint8_t> picture = Subject(frame);
    const double time = kStart + frame * kFrame;
    ASSERT_EQ(maskRig->Frame(picture, time), FF_SUCCESS);
    ASSERT_EQ(physRig->Frame(picture, time), FF_SUCCESS);
    const Grid field = FromReadback(refhost::ReadRGBA32F(maskRig->target()));
    const Grid gpu = FromReadback(refhost::ReadRGBA32F(physRig->target()));

    double step = 1.0 / 60.0;
    if (lastTime >= 0.0 && lastTime < time) step = std::min(std::max(time - lastTime, 1.0 / 240.0), 1.0 / 15.0);
    lastTime = time;
    const float warm = warmCount < 1 ? 1.f : 0.f;
    if (warmCount > 0) --warmCount;

    Grid ref, refV;
    ReferenceStep(field, phys, physV, static_cast<float>(step), warm, 2.f, ref, refV);
    // The largest differences of velocity and displacement, and where.
    float dv = 0.f, dd = 0.f;
    int vx = 0, vy = 0, dx = 0, dy = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const Vec4 a = gpu.At(x, y), b = ref.At(x, y);
        const float v = std::max(std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]));
        const float d = std::max(std::fabs(a[2] - b[2]), std::fabs(a[3] - b[3]));
        if (v > dv) dv = v, vx = x, vy = y;
        if (d > dd) dd = d, dx = x, dy = y;
        if (x < 3 || y < 3 || x >= kW - 3 || y >= kH - 3)
          borderSpeed = std::max(borderSpeed, std::fabs(b[0]) + std::fabs(b[1]));
      }
    }
    EXPECT_LE(dv, 0.02f) << "body velocity at (" << vx << ", " << vy << "): plugin (" << gpu.At(vx, vy)[0] << ", "
                         << gpu.At(vx, vy)[1] << "), reference (" << ref.At(vx, vy)[0] << ", " << ref.At(vx, vy)[1]
                         << ")";
    EXPECT_LE(dd, 1e-3f) << "displacement at (" << dx << ", " << dy << "): plugin (" << gpu.At(dx, dy)[2] << ", "
                         << gpu.At(dx, dy)[3] << "), reference (" << ref.At(dx, dy)[2] << ", " << ref.At(dx, dy)[3]
                         << ")";
    // Continue from the plugin's body velocity and displacement; the spring
    // velocity and the signal stay the reference's own.
    phys = gpu;
    physV = refV;
  }
  // The subject really moves where the border clamps the window.
  EXPECT_GT(borderSpeed, 0.2f);
}

}  // namespace
