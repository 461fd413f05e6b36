#include "render/DefaultClip.h"

#include <algorithm>
#include <cmath>

namespace qorrender {
namespace {

constexpr float kPi = 3.14159265f;

struct V2 {
  float x, y;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float k) { return {a.x * k, a.y * k}; }
float Length(V2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A direction at angle a from straight down, turning towards +x.
V2 Dir(float a) { return {std::sin(a), -std::cos(a)}; }

float Smooth(float u) {
  u = std::clamp(u, 0.f, 1.f);
  return u * u * (3.f - 2.f * u);
}

// Signed distances in picture-height units.
float Circle(V2 p, V2 c, float r) { return Length(p - c) - r; }
float Capsule(V2 p, V2 a, V2 b, float r) {
  const V2 pa = p - a, ba = b - a;
  const float h = std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y + 1e-12f), 0.f, 1.f);
  return Length(pa - ba * h) - r;
}
float Ellipse(V2 p, V2 c, V2 radii) {
  const V2 q{(p.x - c.x) / radii.x, (p.y - c.y) / radii.y};
  return (Length(q) - 1.f) * std::min(radii.x, radii.y);
}

// Cheap value noise, so that cloth texture sticks to the body as it moves.
float Hash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.f;
}
float Noise(V2 p) {
  const float fx = std::floor(p.x), fy = std::floor(p.y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float u = Smooth(p.x - fx), v = Smooth(p.y - fy);
  const float a = Hash(ix, iy), b = Hash(ix + 1, iy), c = Hash(ix, iy + 1), d = Hash(ix + 1, iy + 1);
  return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

struct Colour {
  float r, g, b;
};
Colour operator*(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

struct Premul {
  float r = 0, g = 0, b = 0, a = 0;
  void Over(Colour c, float alpha) {
    const float k = 1.f - alpha;
    r = c.r * alpha + r * k;
    g = c.g * alpha + g * k;
    b = c.b * alpha + b * k;
    a = alpha + a * k;
  }
};

// Rounded-limb shading: brighter along the middle of a part of radius r.
float Shade(float d, float r) { return 0.62f + 0.38f * std::sqrt(std::clamp(-d / r, 0.f, 1.f)); }

struct Pose {
  V2 hip, neck, head;
  V2 hipL, kneeL, ankleL, toeL;  // back leg
  V2 hipR, kneeR, ankleR, toeR;  // front leg
  V2 shoulderL, elbowL, handL;   // swinging arm (behind the torso)
  V2 shoulderR, elbowR, handR;   // waving arm (in front)
  float ground, jump;            // jump 0..1
};

// The figure's pose on its 4-second loop: walk right (0 .. 2.2 s), dash
// back with a hop (2.2 .. 2.9 s), stand and wave (2.9 .. 4 s).
Pose PoseAt(double seconds, float aspect) {
  const float loop = static_cast<float>(kDefaultClipLoopSeconds);
  float t = static_cast<float>(std::fmod(seconds, kDefaultClipLoopSeconds));
  if (t < 0.f) t += loop;
  const float xA = 0.3f * aspect, xB = 0.7f * aspect, strideLen = 0.32f;

  float x, walk = 0.f, jump = 0.f, bob = 0.f, facing = 1.f, raise = 0.f;
  if (t < 2.2f) {
    const float u = t / 2.2f;
    x = xA + (xB - xA) * Smooth(u);
    walk = std::sqrt(std::sin(kPi * u));
  } else if (t < 2.9f) {
    const float u = (t - 2.2f) / 0.7f;
    x = xB + (xA - xB) * Smooth(u);
    jump = std::sin(kPi * u);
    facing = -1.f;
    raise = std::sin(kPi * std::min(1.f, u * 1.3f));
  } else {
    const float u = t - 2.9f;
    x = xA + 0.012f * std::sin(2.f * kPi * u / (loop - 2.9f));  // one sway, back at xA for the loop
    bob = -0.025f * std::exp(-u * 9.f) * std::sin(std::min(u * 14.f, kPi));  // landing squash
  }
  const float phase = (x - xA) / strideLen * 2.f * kPi;
  bob += walk * 0.012f * std::fabs(std::sin(phase));

  Pose p;
  p.ground = 0.1f;
  p.jump = jump;
  const float thigh = 0.13f, shin = 0.13f;
  p.hip = {x, p.ground + 0.27f + bob + 0.16f * jump - 0.03f * jump * jump};
  const float lean = 0.035f * facing * (walk + jump);
  p.neck = p.hip + V2{lean, 0.19f};
  p.head = p.neck + V2{lean * 0.3f, 0.085f};

  // Legs: swing with the stride; tucked while in the air.
  auto leg = [&](float side, float swing, V2* hipJ, V2* knee, V2* ankle, V2* toe) {
    *hipJ = p.hip + V2{0.03f * side, 0.f};
    const float a = facing * (walk * 0.42f * swing + 0.35f * jump * side * facing);
    const float bend = walk * 0.55f * std::max(0.f, -swing) + 1.1f * jump;
    *knee = *hipJ + Dir(a + facing * 0.5f * jump) * thigh;
    *ankle = *knee + Dir(a - facing * bend) * shin;
    *toe = *ankle + V2{0.035f * facing, 0.f};
  };
  leg(-1.f, std::sin(phase + kPi), &p.hipL, &p.kneeL, &p.ankleL, &p.toeL);
  leg(1.f, std::sin(phase), &p.hipR, &p.kneeR, &p.ankleR, &p.toeR);

  // Swinging arm, raised in the dash.
  p.shoulderL = p.neck + V2{-0.06f, -0.025f};
  const float swingL = (1.f - raise) * (0.15f + walk * 0.45f * std::sin(phase)) + raise * 2.5f;
  p.elbowL = p.shoulderL + V2{-Dir(swingL).x, Dir(swingL).y} * 0.1f;
  const float foreL = swingL + (1.f - raise) * 0.35f + raise * 0.3f;
  p.handL = p.elbowL + V2{-Dir(foreL).x, Dir(foreL).y} * 0.095f;

  // Waving arm: upper arm out to the side, forearm swinging about upright.
  p.shoulderR = p.neck + V2{0.06f, -0.025f};
  const float upperR = 1.85f + 0.6f * raise;
  p.elbowR = p.shoulderR + Dir(upperR) * 0.1f;
  // 7 waves per loop, so that the loop joins without a jump.
  const float foreR = 2.95f + 0.55f * std::sin(2.f * kPi * 1.75f * t);
  p.handR = p.elbowR + Dir(foreR) * 0.095f;
  return p;
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

}  // namespace

std::vector<uint8_t> MakeFigureFrame(uint32_t width, uint32_t height, double seconds) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4, 0);
  if (width == 0 || height == 0) return out;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float pixel = 1.f / static_cast<float>(height);
  const float edge = 1.5f * pixel;  // soft, anti-aliased edges
  const Pose pose = PoseAt(seconds, aspect);

  const Colour skin{0.93f, 0.72f, 0.56f}, shirtA{0.95f, 0.42f, 0.14f}, shirtB{0.99f, 0.84f, 0.26f};
  const Colour denim{0.17f, 0.29f, 0.62f}, shoe{0.16f, 0.12f, 0.12f}, hair{0.24f, 0.14f, 0.09f};
  const Colour dark{0.06f, 0.05f, 0.07f};

  // Only the figure's neighbourhood needs work; the rest stays transparent.
  const float x0 = pose.hip.x - 0.36f, x1 = pose.hip.x + 0.36f;
  const float y0 = pose.ground - 0.06f, y1 = pose.head.y + 0.12f;
  const uint32_t px0 = static_cast<uint32_t>(std::clamp(std::floor(x0 / pixel), 0.f, static_cast<float>(width)));
  const uint32_t px1 = static_cast<uint32_t>(std::clamp(std::ceil(x1 / pixel), 0.f, static_cast<float>(width)));
  const uint32_t py0 = static_cast<uint32_t>(std::clamp(std::floor(y0 / pixel), 0.f, static_cast<float>(height)));
  const uint32_t py1 = static_cast<uint32_t>(std::clamp(std::ceil(y1 / pixel), 0.f, static_cast<float>(height)));

  for (uint32_t y = py0; y < py1; ++y) {
    for (uint32_t x = px0; x < px1; ++x) {
      const V2 p{(x + 0.5f) * pixel, (y + 0.5f) * pixel};
      const V2 local = p - pose.hip;  // body coordinates: textures move with the figure
      Premul c;
      auto part = [&](float d, float radius, Colour col, float opacity = 1.f) {
        const float cov = std::clamp(0.5f - d / edge, 0.f, 1.f);
        if (cov > 0.f) c.Over(col * Shade(d, radius), cov * opacity);
      };

      // Soft shadow on the ground; smaller and fainter in the air.
      {
        const float k = 1.f - 0.5f * pose.jump;
        const float d = Ellipse(p, {pose.hip.x, pose.ground}, {0.14f * k, 0.022f * k});
        const float cov = std::clamp(0.5f - d / (6.f * pixel), 0.f, 1.f);
        c.Over(dark, 0.45f * k * cov);
      }

      // Back arm and back leg, a little darker.
      const float back = 0.8f;
      part(Capsule(p, pose.shoulderL, pose.elbowL, 0.023f), 0.023f, shirtA * back);
      part(Capsule(p, pose.elbowL, pose.handL, 0.019f), 0.019f, skin * back);
      part(Circle(p, pose.handL, 0.024f), 0.024f, skin * back);
      const float jeans = 0.85f + 0.3f * Noise(local * 90.f);
      part(Capsule(p, pose.hipL, pose.kneeL, 0.03f), 0.03f, denim * (back * jeans));
      part(Capsule(p, pose.kneeL, pose.ankleL, 0.026f), 0.026f, denim * (back * jeans));
      part(Capsule(p, pose.ankleL, pose.toeL, 0.018f), 0.018f, shoe);

      // Front leg.
      part(Capsule(p, pose.hipR, pose.kneeR, 0.03f), 0.03f, denim * jeans);
      part(Capsule(p, pose.kneeR, pose.ankleR, 0.026f), 0.026f, denim * jeans);
      part(Capsule(p, pose.ankleR, pose.toeR, 0.018f), 0.018f, shoe);

      // Torso in a striped shirt; neck; head with hair, eyes and mouth.
      {
        const float d = Capsule(p, pose.hip + V2{0.f, 0.02f}, pose.neck, 0.064f);
        const bool stripe = std::fmod(local.y * 24.f + 100.f, 1.f) < 0.5f;
        part(d, 0.064f, stripe ? shirtA : shirtB);
      }
      part(Capsule(p, pose.neck, pose.head, 0.021f), 0.021f, skin * 0.85f);
      part(Circle(p, pose.head, 0.053f), 0.053f, skin);
      part(std::max(Circle(p, pose.head + V2{0.f, 0.006f}, 0.056f), pose.head.y + 0.012f - p.y), 0.03f, hair);
      part(Circle(p, pose.head + V2{-0.019f, -0.004f}, 0.0075f), 0.0075f, dark);
      part(Circle(p, pose.head + V2{0.019f, -0.004f}, 0.0075f), 0.0075f, dark);
      part(Capsule(p, pose.head + V2{-0.014f, -0.027f}, pose.head + V2{0.014f, -0.027f}, 0.004f), 0.004f,
           Colour{0.55f, 0.12f, 0.12f});

      // Waving arm in front.
      part(Capsule(p, pose.shoulderR, pose.elbowR, 0.023f), 0.023f, shirtB);
      part(Capsule(p, pose.elbowR, pose.handR, 0.019f), 0.019f, skin);
      part(Circle(p, pose.handR, 0.025f), 0.025f, skin);

      uint8_t* o = &out[(static_cast<size_t>(y) * width + x) * 4];
      o[0] = ToByte(c.r);
      o[1] = ToByte(c.g);
      o[2] = ToByte(c.b);
      o[3] = ToByte(c.a);
    }
  }
  return out;
}

}  // namespace qorrender
