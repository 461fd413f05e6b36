// The built-in input picture: a small figure that sways from frame to frame,
// so that effects with motion analysis and subject masks have a subject with
// a clean alpha edge, some texture inside and a half transparent part.
#include <algorithm>
#include <cmath>

#include "refhost/RefHost.h"

namespace refhost {
namespace {

struct Vec2 {
  float x, y;
};
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

struct Premul {
  float r = 0, g = 0, b = 0, a = 0;
};

// Source-over in premultiplied alpha.
void Over(Premul& dst, float r, float g, float b, float alpha) {
  const float k = 1.f - alpha;
  dst.r = r * alpha + dst.r * k;
  dst.g = g * alpha + dst.g * k;
  dst.b = b * alpha + dst.b * k;
  dst.a = alpha + dst.a * k;
}

// Signed distances, in units of the picture height.
float Circle(Vec2 p, Vec2 c, float r) { return Length(p - c) - r; }

float RoundBox(Vec2 p, Vec2 c, Vec2 half, float radius) {
  Vec2 q{std::fabs(p.x - c.x) - half.x + radius, std::fabs(p.y - c.y) - half.y + radius};
  Vec2 outside{std::max(q.x, 0.f), std::max(q.y, 0.f)};
  return Length(outside) + std::min(std::max(q.x, q.y), 0.f) - radius;
}

float Capsule(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  float h = std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y), 0.f, 1.f);
  return Length(Vec2{pa.x - ba.x * h, pa.y - ba.y * h}) - r;
}

float Ellipse(Vec2 p, Vec2 c, Vec2 radii) {
  Vec2 q{(p.x - c.x) / radii.x, (p.y - c.y) / radii.y};
  return (Length(q) - 1.f) * std::min(radii.x, radii.y);
}

// Anti-aliased coverage of a shape with signed distance d; pixel = one texel.
float Coverage(float d, float pixel) { return std::clamp(0.5f - d / pixel, 0.f, 1.f); }

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

}  // namespace

std::vector<uint8_t> MakeTestPicture(uint32_t width, uint32_t height, uint32_t frame) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4, 0);
  if (width == 0 || height == 0) return out;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float pixel = 1.f / static_cast<float>(height);
  const float f = static_cast<float>(frame);

  // Figure sizes are in units of the picture height, times k.
  constexpr float k = 1.5f;
  const Vec2 centre{aspect * (0.5f + 0.16f * std::sin(f * 0.23f)), 0.47f + 0.015f * std::sin(f * 0.41f)};
  const float armAngle = 0.6f + 0.5f * std::sin(f * 0.5f);
  const Vec2 shoulder{centre.x + 0.09f * k, centre.y + 0.08f * k};
  const Vec2 hand{shoulder.x + 0.16f * k * std::cos(armAngle), shoulder.y + 0.16f * k * std::sin(armAngle)};

  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const Vec2 p{(static_cast<float>(x) + 0.5f) * pixel, (static_cast<float>(y) + 0.5f) * pixel};
      Premul c;

      // Half transparent shadow under the figure.
      float cov = Coverage(Ellipse(p, {centre.x, centre.y - 0.27f * k}, {0.17f * k, 0.035f * k}), pixel);
      Over(c, 0.05f, 0.05f, 0.1f, 0.45f * cov);

      // Body: teal to orange from bottom to top, with darker stripes.
      cov = Coverage(RoundBox(p, {centre.x, centre.y - 0.03f * k}, {0.10f * k, 0.17f * k}, 0.05f * k), pixel);
      if (cov > 0.f) {
        const float t = std::clamp((p.y - (centre.y - 0.20f * k)) / (0.34f * k), 0.f, 1.f);
        const float shade = std::fmod((p.y - centre.y) * (25.f / k) + 100.f, 1.f) < 0.5f ? 0.78f : 1.f;
        Over(c, shade * (0.1f + 0.9f * t), shade * (0.7f - 0.15f * t), shade * (0.75f - 0.6f * t), cov);
      }

      // Waving arm, partly transparent.
      cov = Coverage(Capsule(p, shoulder, hand, 0.028f * k), pixel);
      Over(c, 0.95f, 0.3f, 0.45f, 0.85f * cov);

      // Head, and a blue marker at its upper left that shows any flip.
      cov = Coverage(Circle(p, {centre.x, centre.y + 0.24f * k}, 0.085f * k), pixel);
      Over(c, 1.f, 0.85f, 0.35f, cov);
      cov = Coverage(RoundBox(p, {centre.x - 0.05f * k, centre.y + 0.30f * k}, {0.018f * k, 0.018f * k}, 0.f), pixel);
      Over(c, 0.2f, 0.35f, 1.f, cov);

      uint8_t* px = &out[(static_cast<size_t>(y) * width + x) * 4];
      px[0] = ToByte(c.r);
      px[1] = ToByte(c.g);
      px[2] = ToByte(c.b);
      px[3] = ToByte(c.a);
    }
  }
  return out;
}

std::vector<uint8_t> MakeSecondPicture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  const float w = static_cast<float>(std::max(1u, width)), h = static_cast<float>(std::max(1u, height));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      const float d = 0.5f * (u + v);
      const float ring = 0.5f + 0.5f * std::cos(Length(Vec2{u - 0.5f, (v - 0.5f) * h / w}) * 40.f);
      const float r = (0.95f - 0.7f * d) * (0.8f + 0.2f * ring);
      const float g = (0.45f + 0.2f * ring) * (1.f - 0.3f * d);
      const float b = (0.15f + 0.75f * d) * (0.8f + 0.2f * ring);
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(std::lround(std::clamp(r, 0.f, 1.f) * 255.f));
      p[1] = static_cast<uint8_t>(std::lround(std::clamp(g, 0.f, 1.f) * 255.f));
      p[2] = static_cast<uint8_t>(std::lround(std::clamp(b, 0.f, 1.f) * 255.f));
      p[3] = 255;
    }
  }
  return rgba;
}

}  // namespace refhost
