// The common shader library on the GPU: the library probe plugin evaluates
// one function per pixel inside the real composed program, the reference
// host renders it into an RGBA32F target, and every texel is compared with
// the function's formula computed here in 32-bit float.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GlslReference.h"
#include "TestHost.h"
#include "refhost/RefHost.h"
#include "tests/fixtures/lib_probe/LibProbeCases.h"

#ifndef QOR_LIB_PROBE_PATH
#error "QOR_LIB_PROBE_PATH must name the library probe plugin"
#endif

namespace {

using libprobe::kPixels;
using libprobe::kWidth;
using libprobe::kHeight;

struct V4 {
  float v[4];
};

// ------------------------------------------------------------------ CPU formulas
using namespace qortest::glsl;  // Clamp, Mix, the hashes, the hex glyphs

float Smoothstep(float a, float b, float x) {
  const float d = b - a;
  const float t = std::fabs(d) < 1e-20f ? (x < a ? 0.f : 1.f) : Clamp((x - a) / d, 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}

template <int N>
void Normalize(const float* v, float* out, const float* fallback) {
  float s = 0.f;
  for (int i = 0; i < N; ++i) s += v[i] * v[i];
  const float l = std::sqrt(s);
  for (int i = 0; i < N; ++i) out[i] = l > 1e-20f ? v[i] / l : fallback[i];
}

float Pow(float x, float y) { return std::pow(std::max(x, 1e-30f), y); }
float Sqrt(float x) { return std::sqrt(std::max(x, 0.f)); }
float Log(float x) { return std::log(std::max(x, 1e-30f)); }
float Log2(float x) { return std::log2(std::max(x, 1e-30f)); }
float Atan2(float y, float x) { return (std::fabs(x) < 1e-20f && std::fabs(y) < 1e-20f) ? 0.f : std::atan2(y, x); }

// A NaN channel becomes 0 on its own, infinities clamp, then rgb <= alpha.
V4 SafePM(const float* in) {
  float c[4];
  for (int i = 0; i < 4; ++i) c[i] = std::isnan(in[i]) ? 0.f : Clamp(in[i], 0.f, 1.f);
  return {{std::min(c[0], c[3]), std::min(c[1], c[3]), std::min(c[2], c[3]), c[3]}};
}

float Glyph(float lx, float ly, int g) { return static_cast<float>(GlyphBit(lx, ly, g)); }

// ------------------------------------------------------------------ comparison
enum class Compare {
  kAbs,     // |gpu - cpu| <= tol
  kRel,     // |gpu - cpu| <= tol * |cpu| (plus a hair for zero), infinities equal
  kCyclic,  // hashes: distance on the 0..1 circle <= tol (fract may wrap)
};

bool Close(float gpu, float cpu, Compare how, float tol) {
  if (std::isnan(cpu)) return std::isnan(gpu);
  if (std::isinf(cpu)) return gpu == cpu;
  const float d = std::fabs(gpu - cpu);
  switch (how) {
    case Compare::kAbs: return d <= tol;
    case Compare::kRel: return d <= tol * std::fabs(cpu) + 1e-30f;
    case Compare::kCyclic: return std::min(d, 1.f - d) <= tol;
  }
  return false;
}

struct Expectation {
  const char* caseName;
  std::function<V4(int n, const libprobe::Row* row)> expected;
  Compare how;
  float tol;
  int components = 4;
};

// ------------------------------------------------------------------ host
class LibraryGpu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const refhost::PluginLibrary* lib = qortest::Plugin(QOR_LIB_PROBE_PATH);
    if (lib == nullptr) return;
    // No input padding: the analysis passes sample the input bilinearly, and
    // at the used part's last texel they would mix in the padding.
    rig_ = new qortest::Rig(*lib, kWidth, kHeight, 0, 0, refhost::kRGBA32F);
    // An even mid-grey input: the mask field of the full-frame subject is flat.
    grey_ = qortest::SolidRGBA(kWidth, kHeight, {128, 128, 128, 255});
  }

  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(rig_, nullptr) << "the probe plugin did not load";
    ASSERT_TRUE(rig_->ok()) << "the probe's GL initialisation failed (see the shader log above)";
  }

  // Renders one case and returns kPixels RGBA floats, pixel n at 4n.
  static std::vector<float> Render(int caseIndex, float resX = 0.f, float resY = 0.f) {
    refhost::Instance& instance = rig_->instance();
    EXPECT_TRUE(instance.SetParamByName("Case", static_cast<float>(caseIndex)));
    EXPECT_TRUE(instance.SetParamByName("ResX", resX));
    EXPECT_TRUE(instance.SetParamByName("ResY", resY));
    EXPECT_EQ(rig_->Frame(grey_), FF_SUCCESS);
    return refhost::ReadRGBA32F(rig_->target());
  }

  static void Check(const Expectation& e, float resX = 0.f, float resY = 0.f) {
    const int index = libprobe::CaseIndex(e.caseName);
    ASSERT_GT(index, 0) << e.caseName;
    const libprobe::Case& c = libprobe::Cases()[index - 1];
    const std::vector<float> out = Render(index, resX, resY);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(kPixels) * 4);
    int failures = 0;
    for (int n = 0; n < c.count; ++n) {
      const V4 want = e.expected(n, c.rows.empty() ? nullptr : &c.rows[n]);
      for (int k = 0; k < e.components; ++k) {
        const float got = out[n * 4 + k];
        if (!Close(got, want.v[k], e.how, e.tol) && ++failures <= 8) {
          ADD_FAILURE() << e.caseName << " pixel " << n << " component " << k << ": gpu " << got << ", formula "
                        << want.v[k];
        }
      }
    }
    EXPECT_EQ(failures, 0) << e.caseName << ": " << failures << " mismatching values";
  }

  static qortest::Rig* rig_;
  static std::vector<uint8_t> grey_;
};

qortest::Rig* LibraryGpu::rig_ = nullptr;
std::vector<uint8_t> LibraryGpu::grey_;

V4 Make(float x, float y = 0.f, float z = 0.f, float w = 0.f) { return {{x, y, z, w}}; }

// ------------------------------------------------------------------ groups
// The hashes take the fract of a product of order 1e4 (1e3 for hash11), so
// their last step is quantised to about 2e-3 (2e-4): the GPU's own rounding
// of the dot product (contracted multiply-adds) moves results by one or two
// such steps. A wrong constant or swizzle gives errors spread over 0..0.5,
// which no value of the 1024-pixel sweeps passes by chance.
TEST_F(LibraryGpu, Hashes) {
  const Expectation table[] = {
      {"hash11",
       [](int n, const libprobe::Row*) {
         return Make(Hash11(static_cast<float>(n) * 0.375f - 150.f), Hash11(static_cast<float>(n) * 8.5f + 0.125f),
                     Hash11(-static_cast<float>(n) * 0.0625f));
       },
       Compare::kCyclic, 2e-3f, 3},
      {"hash21",
       [](int n, const libprobe::Row*) {
         float p1[2], p2[2];
         libprobe::HashArgs(n, p1, p2);
         return Make(Hash21(p1[0], p1[1]), Hash21(p2[0], p2[1]));
       },
       Compare::kCyclic, 8e-3f, 2},
      {"hash22",
       [](int n, const libprobe::Row*) {
         float p1[2], p2[2];
         libprobe::HashArgs(n, p1, p2);
         const std::array<float, 2> a = Hash22(p1[0], p1[1]);
         const std::array<float, 2> b = Hash22(p2[0], p2[1]);
         return Make(a[0], a[1], b[0], b[1]);
       },
       Compare::kCyclic, 8e-3f},
      {"hash32",
       [](int n, const libprobe::Row*) {
         float p1[2], p2[2];
         libprobe::HashArgs(n, p1, p2);
         const std::array<float, 3> h = Hash32(p1[0], p1[1]);
         return Make(h[0], h[1], h[2]);
       },
       Compare::kCyclic, 8e-3f, 3},
      {"hash32b",
       [](int n, const libprobe::Row*) {
         float p1[2], p2[2];
         libprobe::HashArgs(n, p1, p2);
         const std::array<float, 3> h = Hash32(p2[0], p2[1]);
         return Make(h[0], h[1], h[2]);
       },
       Compare::kCyclic, 8e-3f, 3},
  };
  for (const Expectation& e : table) Check(e);
}

TEST_F(LibraryGpu, Colour) {
  const Expectation table[] = {
      {"safePM", [](int, const libprobe::Row* r) { return SafePM(r->a); }, Compare::kAbs, 0.f},
      {"over",
       [](int, const libprobe::Row* r) {
         V4 o;
         for (int k = 0; k < 4; ++k) o.v[k] = r->a[k] + r->b[k] * (1.f - r->a[3]);
         return o;
       },
       Compare::kAbs, 1e-6f},
      {"hex",
       [](int, const libprobe::Row* r) {
         const int h = static_cast<int>(r->a[0]);
         return Make(((h >> 16) & 255) / 255.f, ((h >> 8) & 255) / 255.f, (h & 255) / 255.f);
       },
       Compare::kAbs, 1e-6f},
      {"grad4",
       [](int n, const libprobe::Row*) {
         const float a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 1}, d[3] = {0.25f, 0.5f, 0.75f};
         float t = Clamp(static_cast<float>(n) * 0.046875f - 0.5f, 0.f, 1.f) * 3.f;
         const float *x = a, *y = b;
         if (t >= 2.f) {
           x = c, y = d, t -= 2.f;
         } else if (t >= 1.f) {
           x = b, y = c, t -= 1.f;
         }
         return Make(Mix(x[0], y[0], t), Mix(x[1], y[1], t), Mix(x[2], y[2], t));
       },
       Compare::kAbs, 1e-6f},
  };
  for (const Expectation& e : table) Check(e);
}

// The guarded built-ins, reached through the rewrite of ordinary calls in
// the probe's text.
TEST_F(LibraryGpu, SafeMath) {
  const Expectation table[] = {
      {"smoothstep",
       [](int, const libprobe::Row* r) {
         return Make(Smoothstep(r->a[0], r->a[1], r->a[2]), Smoothstep(r->a[0], r->a[1], r->a[2]),
                     Smoothstep(r->a[0], r->a[1], r->a[2]), Smoothstep(r->b[0], r->b[1], r->b[2]));
       },
       Compare::kAbs, 1e-6f},
      {"normalize3",
       [](int, const libprobe::Row* r) {
         const float up[3] = {0, 0, 1};
         V4 o{};
         Normalize<3>(r->a, o.v, up);
         return o;
       },
       Compare::kAbs, 1e-6f},
      {"normalize2and4",
       [](int, const libprobe::Row* r) {
         const float zero[4] = {0, 0, 0, 0};
         float two[2], four[4];
         Normalize<2>(r->a, two, zero);
         Normalize<4>(r->a, four, zero);
         return Make(two[0], two[1], four[0], four[3]);
       },
       Compare::kAbs, 1e-6f},
      {"pow",
       [](int, const libprobe::Row* r) {
         return Make(Pow(r->a[0], r->b[0]), Pow(r->a[1], r->b[1]), Pow(r->a[2], r->b[2]), Pow(r->a[3], r->b[3]));
       },
       Compare::kRel, 2e-5f},
      {"sqrtLog",
       [](int, const libprobe::Row* r) { return Make(Sqrt(r->a[0]), Sqrt(r->a[1]), Log(r->a[2]), Log2(r->a[3])); },
       Compare::kRel, 2e-6f},
      {"logVec3",
       [](int, const libprobe::Row* r) { return Make(Log(r->a[0]), Log(r->a[1]), Log(r->a[2]), Log2(r->a[1])); },
       Compare::kRel, 2e-6f},
      {"sqrtVec", [](int, const libprobe::Row* r) { return Make(Sqrt(r->a[2]), Sqrt(r->a[3])); }, Compare::kRel,
       2e-6f},
      {"atan", [](int, const libprobe::Row* r) { return Make(Atan2(r->a[0], r->a[1]), std::atan(r->a[2])); },
       Compare::kAbs, 2e-5f},
  };
  for (const Expectation& e : table) Check(e);
}

TEST_F(LibraryGpu, CoordinatesFollowResolution) {
  struct Res {
    float x, y;
  };
  // A zero height counts as one pixel: the aspect is the width itself.
  const Res sizes[] = {{640.f, 360.f}, {640.f, 0.f}, {100.f, 0.5f}, {64.f, 16.f}};
  for (const Res& s : sizes) {
    const float aspect = s.x / std::max(s.y, 1.f);
    const float px = 1.f / std::max(s.y, 1.f);
    const Expectation e{"coords",
                        [aspect, px](int, const libprobe::Row* r) {
                          return Make(r->a[0] * aspect, r->a[2] / aspect, aspect, px);
                        },
                        Compare::kRel, 1e-6f};
    SCOPED_TRACE(std::to_string(s.x) + " x " + std::to_string(s.y));
    Check(e, s.x, s.y);
  }
}

TEST_F(LibraryGpu, GlyphsMatchTheHexBitmaps) {
  const Expectation table[] = {
      {"glyph",
       [](int n, const libprobe::Row*) {
         const int cell = n % libprobe::kGlyphCells;
         const float lx = (static_cast<float>(cell % 6) + 0.5f) / 6.f;
         const float ly = (static_cast<float>(cell / 6) + 0.5f) / 7.f;
         return Make(Glyph(lx, ly, kHexGlyphs[n / libprobe::kGlyphCells]));
       },
       Compare::kAbs, 0.f, 1},
      {"glyphBounds", [](int, const libprobe::Row* r) { return Make(Glyph(r->a[0], r->a[1], 33554431)); },
       Compare::kAbs, 0.f, 1},
  };
  for (const Expectation& e : table) Check(e);
}

// On a flat field (full-frame subject over an even picture, at rest) every
// gradient vanishes: vol3D returns its colour exactly, and make3DPM lights a
// surface facing the viewer, lays no tube (the field is nowhere near the
// tube's contour) and a drop shadow under what the colour leaves uncovered.
TEST_F(LibraryGpu, StudioLightOnAFlatField) {
  const auto colour = [](int n, const libprobe::Row*) {
    return Make(static_cast<float>(n % 8) * 0.125f, static_cast<float>(n / 8 % 8) * 0.125f,
                static_cast<float>(n / 64) * 0.0625f, 1.f);
  };
  Check({"vol3DFlat", colour, Compare::kAbs, 0.f, 3});
  Check({"vol3DFlatHalf", colour, Compare::kAbs, 0.f, 3});

  // Relief 0.9 with N = (0, 0, 1), body velocity 0 and full occlusion light.
  const auto lit = [colour](int n, const libprobe::Row* row) {
    const V4 c = colour(n, row);
    const auto norm = [](float x, float y, float z, float out[3]) {
      const float l = std::sqrt(x * x + y * y + z * z);
      out[0] = x / l, out[1] = y / l, out[2] = z / l;
    };
    float lk[3], lr[3], lf[3], hk[3];
    norm(-0.45f, 0.62f, 0.62f, lk);
    norm(0.75f, 0.25f, -0.35f, lr);
    norm(0.5f, -0.3f, 0.8f, lf);
    norm(lk[0], lk[1], lk[2] + 1.f, hk);
    const float dk = std::max(lk[2], 0.f), df = std::max(lf[2], 0.f);
    const float coat = std::pow(hk[2], 110.f), broad = std::pow(hk[2], 14.f);
    const float key[3] = {1.f, 0.96f, 0.9f}, fill[3] = {0.75f, 0.85f, 1.f}, coatTint[3] = {1.f, 0.97f, 0.92f};
    float l[3];
    for (int k = 0; k < 3; ++k) {
      l[k] = c.v[k] * (key[k] * dk + fill[k] * df * 0.28f + 0.4f) + coatTint[k] * (0.95f * coat + 0.18f * broad);
      l[k] = 1.f - std::exp(-1.7f * l[k]);
    }
    const float grey = 0.299f * l[0] + 0.587f * l[1] + 0.114f * l[2];
    V4 o;
    // The saturation push is kept within 0..1 (saturated colours leave it).
    for (int k = 0; k < 3; ++k) {
      o.v[k] = Mix(c.v[k], std::min(std::max(grey + (l[k] - grey) * 1.18f, 0.f), 1.f), 0.99f);
    }
    o.v[3] = 1.f;
    return o;
  };
  Check({"make3DFlat", lit, Compare::kAbs, 2e-5f});

  // Relief 0: the colour itself, over a shadow of 0.9 x 0.7 under the half
  // that it leaves uncovered.
  const auto shadowed = [](int n, const libprobe::Row*) {
    const float shadow = std::min((0.55f + 0.35f) * 0.7f, 0.9f) * (1.f - 0.5f);
    return Make(static_cast<float>(n % 8) * 0.0625f, static_cast<float>(n / 8 % 8) * 0.0625f,
                static_cast<float>(n / 64) * 0.03125f, 0.5f + shadow * 0.5f);
  };
  Check({"make3DFlatNoRelief", shadowed, Compare::kAbs, 1e-6f});
}

}  // namespace
