// Debris through plugMain, on the debris probe (its own picture, motion
// analysis off, see tests/fixtures/debris_probe): the material switch, the
// simulation step against a CPU model, spawning, the composite's output on
// a float target, failures, and the GL objects debris frames leave behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestHost.h"
#include <GL/glew.h>
#include "framework/debris/debris.h"
#include "tests/fixtures/debris_probe/DebrisProbeCases.h"

namespace {

using qortest::Rig;

// The width must be at least the number of pieces, because the probe writes piece i into column i
// of the state rows.
constexpr uint32_t kW = 128, kH = 72;
// Option values of the "Material" parameter. Options from 2 upwards are actual materials; Auto
// leaves the choice to the effect.
constexpr float kNone = 0.f, kAuto = 1.f, kWater = 5.f, kSandDust = 10.f, kDigital = 11.f;
// The model's dt. The simulation test spaces its two frames by the same amount, so both sides
// integrate over equal time.
constexpr double kStep = 1.0 / 60.0;

const refhost::PluginLibrary& Probe() {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_DEBRIS_PROBE_PATH);
  // The function returns a reference and has nothing to return without the library, so it stops
  // the whole run instead of failing one test.
  if (lib == nullptr) std::abort();
  return *lib;
}

// An opaque grey square of 24 x 24 pixels at (x0, 24) on a transparent
// picture (premultiplied).
std::vector<uint8_t> Square(int x0) {
  std::vector<uint8_t> px(kW * kH * 4, 0);
  for (uint32_t y = 24; y < 48; ++y) {
    for (int x = x0; x < x0 + 24; ++x) {
      // Columns outside the picture are skipped, so a moving square may slide partly or wholly out
      // of view.
      if (x < 0 || x >= static_cast<int>(kW)) continue;
      uint8_t* p = &px[(y * kW + static_cast<uint32_t>(x)) * 4];
      // Each colour value stays below the alpha of 255, as premultiplied colour requires.
      p[0] = 200;
      p[1] = 150;
      p[2] = 90;
      p[3] = 255;
    }
  }
  return px;
}

// One piece as four state texels. s[0] is position and velocity (x, y, vx, vy); s[1] is life,
// gravity, angle and spin; s[2] is size, seed, the born-this-frame flag and the lifetime factor;
// s[3] is depth, depth speed, tilt and tilt speed. Positions are fractions of the frame with y
// upwards.
struct PieceState {
  float s[4][4];
};

// The current state set, as the probe writes it into rows 0..3.
std::vector<PieceState> ReadState(const Rig& rig) {
  // The rows hold state only if the last frame was drawn with "Show" at 1; otherwise this reads
  // picture pixels.
  const std::vector<float> px = refhost::ReadRGBA32F(rig.target());
  std::vector<PieceState> pieces(qor::kDebrisPieces);
  for (int i = 0; i < qor::kDebrisPieces; ++i) {
    for (int k = 0; k < 4; ++k) {
      // Texel k of piece i is at row k, column i. For piece 5, k = 2, c = 1 the index is (2 * 128
      // + 5) * 4 + 1 = 1045.
      for (int c = 0; c < 4; ++c) pieces[i].s[k][c] = px[(static_cast<size_t>(k) * kW + i) * 4 + c];
    }
  }
  return pieces;
}

// A failed ASSERT leaves this helper, not the calling test: the test is marked as failed but runs
// on.
void Set(Rig& rig, const char* name, float value) { ASSERT_TRUE(rig.instance().SetParamByName(name, value)) << name; }

// ------------------------------------------------------------------ CPU model
float Fract(float x) { return x - std::floor(x); }

// Hashes two numbers into the range 0 to 1. The turbulence draws its kicks from it, so a given
// slot and S give the same kick on every run, which makes the step predictable.
float H(float a, float b) {
  float px = Fract(a * 123.34f), py = Fract(b * 456.21f);
  const float d = px * (px + 45.32f) + py * (py + 45.32f);
  px += d;
  py += d;
  return Fract(px * py);
}

// One step of a live piece away from the body (the probe's picture is
// transparent in these cases, so no body collision and no spawning).
PieceState StepLivePiece(int i, const PieceState& in, const qor::DebrisMaterial& m, float dt, float aspect,
                         float S, float collide, float floorOn) {
  float px = in.s[0][0], py = in.s[0][1], vx = in.s[0][2], vy = in.s[0][3];
  float life = in.s[1][0], grav = in.s[1][1], angle = in.s[1][2], spin = in.s[1][3];
  const float size = in.s[2][0], pseed = in.s[2][1], lifeS = in.s[2][3];
  float z = in.s[3][0], vz = in.s[3][1], tilt = in.s[3][2], tiltSpeed = in.s[3][3];
  // A lifetime factor of 0.1 or less counts as unset and becomes 1, which keeps the division by
  // life span further down well away from zero.
  const float L = lifeS > 0.1f ? lifeS : 1.f;
  const float fi = static_cast<float>(i);
  // Zero here switches off the floor and both side walls together.
  const float mCollide = m.mCollide * collide;

  const float sizeMid = 0.5f * (m.mSizeMin + m.mSizeMax);
  // The drag time grows with size: a piece twice the middle size keeps its speed twice as long.
  // The clamp limits the factor to 0.35 to 2.8, and 1e-4 guards against a middle size of zero.
  const float tau = m.mTau * std::clamp(size / std::max(sizeMid, 1e-4f), 0.35f, 2.8f);
  // The share of speed left after the step. With tau = 0.5 s and dt = 1/60 s it is exp(-0.033),
  // about 0.967.
  const float k = std::exp(-dt / tau);
  // The terminal fall speed, at which drag balances gravity. Negative gravity makes it positive,
  // so such a piece rises.
  const float gvy = -grav * tau;
  // The position update needs the speeds from before drag and turbulence, so they are saved first.
  const float ux = vx, uy = vy;
  vx = ux * k;
  // The exact solution of drag plus constant gravity: the speed closes in on gvy and cannot
  // overshoot it, however long dt is.
  vy = gvy + (uy - gvy) * k;
  // Subtracting 0.5 centres the kick on zero. The square root of dt makes the spread of many
  // random kicks independent of the frame rate, and dividing by aspect gives x, measured in frame
  // widths, the same reach as y.
  vx += (H(fi, S) - 0.5f) * m.mTurb / aspect * std::sqrt(dt) * 4.f;
  vy += (H(S, fi + 5.f) - 0.5f) * m.mTurb * std::sqrt(dt) * 4.f;
  // The integral of the decaying speed over the step. It starts from ux, so this step's turbulence
  // moves the piece from the next step on.
  px += ux * tau * (1.f - k);
  py += gvy * dt + (uy - gvy) * tau * (1.f - k);

  // Pieces with little or negative gravity, such as gas, pass through the floor even when their
  // material collides.
  if (floorOn > 0.5f && mCollide > 0.f && grav > 0.05f) {
    // The centre rests half a size above the floor line: a piece of size 0.04 stops at 0.05.
    const float fy = 0.03f + size * 0.5f;
    if (py < fy) {
      py = fy;
      // Only a falling piece bounces; one already on its way up is just lifted to the floor.
      if (vy < 0.f) {
        vy = -vy * m.mRest;
        // Ends endless tiny bounces. A fall at 0.15 with restitution 0.3 would rebound at 0.045,
        // which is below 0.06 and becomes 0.
        if (vy < 0.06f) vy = 0.f;
        vx *= 1.f - m.mFric * 0.7f;
        spin *= 0.4f;
        tiltSpeed *= 0.3f;
      }
      // Sliding friction for each step in floor contact, scaled by dt, on top of the one-off loss
      // at impact above.
      vx *= std::exp(-dt * 6.f * m.mFric);
      // Moves the tilt a quarter of the way to the nearest multiple of pi, so that a resting piece
      // settles flat. From 2.0 the target is 3.14159 and the new tilt about 2.285.
      tilt += (std::floor(tilt / 3.14159f + 0.5f) * 3.14159f - tilt) * 0.25f;
    }
  }
  if (mCollide > 0.f) {
    // The direction test keeps a piece that has already been turned round from being reversed
    // again.
    if (px < 0.f && vx < 0.f) {
      px = 0.f;
      vx = -vx * m.mRest;
    }
    if (px > 1.f && vx > 0.f) {
      px = 1.f;
      vx = -vx * m.mRest;
    }
  }
  vz *= k;
  // Depth is limited here, but the depth speed is not reset at the limit.
  z = std::clamp(z + vz * dt, -1.1f, 3.f);
  // Angle and tilt advance with the speeds left after floor damping, and those speeds decay
  // afterwards. Swapping the order would change the result.
  angle += spin * dt;
  spin *= std::exp(-dt / 1.5f);
  tilt += tiltSpeed * dt;
  tiltSpeed *= std::exp(-dt / 2.f);
  // Life runs from 1 at birth to 0 over mLife * L seconds: with mLife = 2 and L = 1.4 that is 2.8
  // s.
  life -= dt / (m.mLife * L);
  // The margins let a piece leave the view completely before its slot is freed, with more room
  // above than at the other sides.
  if (px < -0.2f || px > 1.2f || py < -0.2f || py > 1.35f) life = 0.f;

  // The third value of the third texel is the born-this-frame flag, which is 0 for a piece that
  // was already alive.
  return PieceState{{{px, py, vx, vy}, {std::max(life, 0.f), grav, angle, spin}, {size, pseed, 0.f, L},
                     {z, vz, tilt, tiltSpeed}}};
}

// ------------------------------------------------------------------ tests

TEST(DebrisSimulation, OneStepMatchesTheModel) {
  const auto& cases = debrisprobe::Cases();
  for (size_t n = 0; n < cases.size(); ++n) {
    const debrisprobe::SeedCase& c = cases[n];
    SCOPED_TRACE(c.name);
    Rig rig(Probe(), kW, kH, 1, 1, refhost::kRGBA32F);
    ASSERT_TRUE(rig.ok());
    // Set before the first frame, so that the clear frame already counts as a debris frame and the
    // seeded one is the second.
    Set(rig, "Material", c.material);
    Set(rig, "Debris", 0.35f);
    Set(rig, "Ground", c.ground);
    Set(rig, "Inertia", 0.f);
    const auto clear = qortest::SolidRGBA(kW, kH, {0, 0, 0, 0});
    ASSERT_EQ(rig.Frame(clear, 1.0), FF_SUCCESS);  // allocates; nothing spawns on a clear picture
    // Cases are numbered from 1 in the parameter, so case index 0 is selected by 1.
    Set(rig, "Seed", static_cast<float>(n + 1));
    Set(rig, "Show", 1.f);
    ASSERT_EQ(rig.Frame(clear, 1.0 + kStep), FF_SUCCESS);
    const auto state = ReadState(rig);

    const qor::DebrisMaterial& m = qor::kDebrisMaterials[qor::DebrisMaterialRow(std::lround(c.material), 9)];
    // Comes to 2.23606. It feeds the turbulence hash, so an extra or missing debris frame before
    // this point would change every expected kick.
    const float S = 2.f * 0.61803f + 1.f;  // the second debris frame
    const float aspect = static_cast<float>(kW) / static_cast<float>(kH);
    std::vector<bool> seeded(qor::kDebrisPieces, false);
    for (const debrisprobe::Piece& p : c.pieces) {
      seeded[p.index] = true;
      PieceState in;
      // The 4 x 4 state is contiguous, so 16 floats are copied in one go.
      std::copy(&p.s[0][0], &p.s[0][0] + 16, &in.s[0][0]);
      const PieceState want = StepLivePiece(p.index, in, m, static_cast<float>(kStep), aspect, S, 1.f, c.ground);
      for (int k = 0; k < 4; ++k) {
        for (int ch = 0; ch < 4; ++ch) {
          const float w = want.s[k][ch];
          // An absolute plus a relative tolerance, because GPU and CPU round differently: a value
          // of 0.5 may be off by 3e-4, a value near 0 by 2e-4.
          EXPECT_NEAR(state[p.index].s[k][ch], w, 2e-4f + 2e-4f * std::fabs(w))
              << "piece " << p.index << " state " << k << " channel " << ch;
        }
      }
      EXPECT_GE(state[p.index].s[1][0], 0.f) << "life is never stored below 0";
    }
    for (int i = 0; i < qor::kDebrisPieces; ++i) {
      if (!seeded[i]) {
        // Compared exactly: a free slot is marked by a life of 0, so any residue would be a live
        // piece.
        EXPECT_EQ(state[i].s[1][0], 0.f) << "free slot " << i << " stays free on a clear picture";
      }
    }
    EXPECT_TRUE(qortest::NoGLError());
  }
}

// The seeded cases cover what they claim (a change of the seeds that
// loses a branch shows up here, not as a silent pass).
TEST(DebrisSimulation, SeededCasesReachTheirBranches) {
  const auto& cases = debrisprobe::Cases();
  const float aspect = static_cast<float>(kW) / static_cast<float>(kH);
  const float S = 2.f * 0.61803f + 1.f;
  // Runs the model alone, without rendering, using the step, aspect and S of the test above. The
  // second argument is a position in the case's list, not a slot number.
  auto step = [&](size_t n, size_t piece) {
    const auto& c = cases[n];
    const auto& p = c.pieces[piece];
    PieceState in;
    std::copy(&p.s[0][0], &p.s[0][0] + 16, &in.s[0][0]);
    const auto& m = qor::kDebrisMaterials[qor::DebrisMaterialRow(std::lround(c.material), 9)];
    return StepLivePiece(p.index, in, m, static_cast<float>(kStep), aspect, S, 1.f, c.ground);
  };
  EXPECT_EQ(step(0, 1).s[0][3], 0.f) << "a slow floor bounce settles";
  // Any rebound up to 0.06 would have been cut to 0, so a larger speed shows that the bounce
  // branch ran and kept it.
  EXPECT_GT(step(0, 2).s[0][3], 0.06f) << "a fast floor bounce bounces";
  EXPECT_EQ(step(0, 3).s[1][0], 0.f) << "above the frame: dead";
  EXPECT_EQ(step(0, 4).s[1][0], 0.f) << "out of life: 0, not negative";
  EXPECT_GT(step(0, 5).s[0][2], 0.f) << "the side wall turns the piece";
  // A caught piece would have been lifted to 0.03 plus half its size, so a height below 0.03 rules
  // that out.
  EXPECT_LT(step(1, 0).s[0][1], 0.03f) << "gas below the floor line is not caught";
  EXPECT_NE(step(1, 0).s[0][2], 0.f) << "gas drifts with its turbulence";
  EXPECT_LT(step(2, 0).s[0][1], 0.01f) << "light passes the floor";
  // A negative x would have been set back to 0 by the wall, given an outward speed.
  EXPECT_LT(step(2, 1).s[0][0], 0.f) << "light passes the wall";
  EXPECT_EQ(step(2, 2).s[1][0], 0.f) << "light leaving the frame dies";
  EXPECT_EQ(step(3, 0).s[1][0], 0.f) << "no ground: falls out and dies";
}

// Runs `frames` frames of a square moving by `dx` pixels per frame, the
// first `warm` of them without debris, and returns every piece spawned on a
// debris frame (the state is read after each one).
struct SpawnRun {
  int debrisFrames = 0;
  std::vector<PieceState> spawned;
};
SpawnRun RunSquare(float material, float debris, float outAlpha, int dx, int warm, int frames) {
  SpawnRun run;
  Rig rig(Probe(), kW, kH, 1, 1, refhost::kRGBA32F);
  // ASSERT macros need a void function; here EXPECT records the failure and the next line returns
  // an empty run.
  EXPECT_TRUE(rig.ok());
  if (!rig.ok()) return run;
  rig.instance().SetParamByName("Out_Alpha", outAlpha);
  rig.instance().SetParamByName("Debris", debris);
  rig.instance().SetParamByName("Show", 1.f);
  for (int f = 0; f < frames; ++f) {
    // Switching from None to the material starts debris on frame `warm`, with the body's motion
    // already under way.
    rig.instance().SetParamByName("Material", f < warm ? kNone : material);
    EXPECT_EQ(rig.Frame(Square(8 + dx * f), 1.0 + f / 30.0), FF_SUCCESS);
    if (f < warm) continue;
    ++run.debrisFrames;
    for (const PieceState& p : ReadState(rig)) {
      // The flag marks pieces born in this very frame, so a piece that lives on is not collected
      // again.
      if (p.s[2][2] > 0.5f) run.spawned.push_back(p);
    }
  }
  return run;
}

TEST(DebrisSpawning, NearTheMovingOpaqueBodyOnly) {
  // A body moving 4 px per frame at 30 fps: about 1.7 frame heights per
  // second once the physics has followed it for a few frames.
  const SpawnRun moving = RunSquare(kSandDust, 1.f, 1.f, 4, 8, 9);
  // Frames 0 to 7 are warm-up and frame 8 is the single debris frame, so every piece here is newly
  // born and not yet stepped.
  EXPECT_GT(moving.spawned.size(), 0u) << "free slots spawn on the first debris frame";
  for (const PieceState& p : moving.spawned) {
    EXPECT_EQ(p.s[1][0], 1.f);
    EXPECT_EQ(p.s[3][0], 0.f) << "born at the body's depth";
    EXPECT_GE(p.s[0][0], 0.f);
    EXPECT_LE(p.s[0][0], 1.f);
    EXPECT_GE(p.s[2][3], 0.6f);
    EXPECT_LE(p.s[2][3], 1.4f);
  }
  // The same run as above except for the effect's alpha, so the missing pieces can be put down to
  // that alone.
  EXPECT_EQ(RunSquare(kSandDust, 1.f, 0.5f, 4, 8, 9).spawned.size(), 0u) << "effect alpha below 0.6";
  // No warm-up: all 10 frames run debris, which gives a still body ample chance to shed by
  // mistake.
  EXPECT_EQ(RunSquare(kSandDust, 1.f, 1.f, 0, 0, 10).spawned.size(), 0u) << "a still body sheds nothing";
}

TEST(DebrisSpawning, StillBodyDripsWater) {
  const SpawnRun still = RunSquare(kWater, 1.f, 1.f, 0, 0, 12);
  ASSERT_GT(still.spawned.size(), 0u) << "drips from the underside";
  for (const PieceState& p : still.spawned) {
    // Drips start with fixed speeds, and birth values are read before any drag or turbulence acts
    // on them.
    EXPECT_EQ(p.s[0][2], 0.f);
    EXPECT_FLOAT_EQ(p.s[0][3], -0.05f);
    EXPECT_EQ(p.s[3][1], 0.f) << "drips keep to the body's plane";
    // The body covers rows 24 to 47, so its top edge is at 48 / 72, about 0.667 of the height.
    EXPECT_LT(p.s[0][1], 48.f / kH) << "below the top of the body";
  }
}

// The composite on a float target: valid premultiplied colour everywhere
// for every material, with pieces in flight; the pieces visibly drawn; and
// the per-tile piece lists give exactly the pixels of the plain loop over
// all 96 pieces.
TEST(DebrisComposite, ValidPremultipliedAndTileListsMatchThePlainLoop) {
  for (float material = 2.f; material <= 11.f; material += 1.f) {
    SCOPED_TRACE("material option " + std::to_string(static_cast<int>(material)));
    Rig tiles(Probe(), kW, kH, 1, 1, refhost::kRGBA32F);
    Rig plain(Probe(), kW, kH, 1, 1, refhost::kRGBA32F);
    ASSERT_TRUE(tiles.ok() && plain.ok());
    Set(plain, "Loop", 1.f);
    int alive = 0, differing = 0;
    for (int f = 0; f < 12; ++f) {
      for (Rig* rig : {&tiles, &plain}) {
        Set(*rig, "Debris", 1.f);
        Set(*rig, "Material", f < 6 ? kNone : material);
        Set(*rig, "Show", f % 2 == 0 ? 1.f : 0.f);
        ASSERT_EQ(rig->Frame(Square(8 + 5 * f), 1.0 + f / 30.0), FF_SUCCESS);
      }
      if (f % 2 == 0) {
        if (f >= 6) {
          for (const PieceState& p : ReadState(tiles)) alive += p.s[1][0] > 0.f ? 1 : 0;
        }
        continue;
      }
      const std::vector<float> px = refhost::ReadRGBA32F(tiles.target());
      const std::vector<float> ref = refhost::ReadRGBA32F(plain.target());
      ASSERT_EQ(px.size(), ref.size());
      // Exact bounds: the composite clamps its own output.
      const size_t bad = refhost::FirstInvalidPremultiplied(px, 0.f);
      ASSERT_EQ(bad, refhost::kNoPixel) << "pixel " << bad << ": " << px[bad * 4] << " " << px[bad * 4 + 1] << " "
                                        << px[bad * 4 + 2] << " " << px[bad * 4 + 3];
      for (size_t i = 0; i < px.size(); ++i) {
        if (px[i] != ref[i]) ++differing;
      }
    }
    EXPECT_GT(alive, 0) << "pieces were in flight";
    EXPECT_EQ(differing, 0) << "tile lists against the plain loop";
    EXPECT_TRUE(qortest::NoGLError());
  }
}

// "None" (and "Debris" at 0) run no debris pass and make no debris objects;
// with every slot free the debris frame equals the frame without debris;
// "Auto" is the effect's automatic material (Digital for the probe).
TEST(DebrisMaterialSwitch, NoneAutoAndFreeSlots) {
  const auto still = Square(50);
  auto render = [&](float material, float debris, int* texturesAdded) {
    Rig rig(Probe(), kW, kH);
    EXPECT_TRUE(rig.ok());
    rig.instance().SetParamByName("Material", kNone);
    EXPECT_EQ(rig.Frame(still, 1.0), FF_SUCCESS);
    // Taken after a frame with None, so the effect's ordinary textures exist already and the
    // difference holds debris textures alone.
    const int before = refhost::GLObjectCounts::Capture().textures;
    rig.instance().SetParamByName("Material", material);
    rig.instance().SetParamByName("Debris", debris);
    for (int f = 1; f < 4; ++f) EXPECT_EQ(rig.Frame(still, 1.0 + f / 30.0), FF_SUCCESS);
    *texturesAdded = refhost::GLObjectCounts::Capture().textures - before;
    return rig.Read();
  };
  int added = 0;
  const auto none = render(kNone, 1.f, &added);
  EXPECT_EQ(added, 0) << "Material None";
  // An amount this small is expected to act like 0: no pass, no objects, the same picture.
  const auto zero = render(kDigital, 0.001f, &added);
  EXPECT_EQ(added, 0) << "Debris 0.001";
  EXPECT_TRUE(qortest::PicturesNear(zero, none, kW));
  const auto digital = render(kDigital, 1.f, &added);
  EXPECT_EQ(added, 13) << "8 state textures, 2 atlases, the pieces' reach, the tile lists and the offscreen target";
  EXPECT_TRUE(qortest::PicturesNear(digital, none, kW, 1)) << "a still body sheds nothing: the effect output";

  // Auto and Digital: the same pieces, the same pixels.
  auto moving = [&](float material) {
    Rig rig(Probe(), kW, kH);
    EXPECT_TRUE(rig.ok());
    rig.instance().SetParamByName("Debris", 1.f);
    for (int f = 0; f < 14; ++f) {
      rig.instance().SetParamByName("Material", f < 6 ? kNone : material);
      EXPECT_EQ(rig.Frame(Square(8 + 5 * f), 1.0 + f / 30.0), FF_SUCCESS);
    }
    return rig.Read();
  };
  const auto autoPx = moving(kAuto);
  const auto digitalPx = moving(kDigital);
  EXPECT_TRUE(qortest::PicturesNear(autoPx, digitalPx, kW));
  // Without this check, two runs that both drew no pieces would pass the comparison above.
  EXPECT_FALSE(qortest::PicturesNear(digitalPx, moving(kNone), kW, 2)) << "the pieces show";
}

TEST(DebrisFailures, CompileFailureStaysOffUntilReleaseAllocationFailureRetries) {
  const auto still = Square(50);
  {
    Rig rig(Probe(), kW, kH);
    ASSERT_TRUE(rig.ok());
    Set(rig, "Material", kNone);
    ASSERT_EQ(rig.Frame(still, 1.0), FF_SUCCESS);
    // The square stands still, so this one picture is the reference for all later frames without
    // debris.
    const auto noDebris = rig.Read();
    const auto before = refhost::GLObjectCounts::Capture();
    Set(rig, "Material", kDigital);
    // Set before the first debris frame, because that is when the program is compiled.
    Set(rig, "Fault", 1.f);
    // Captured so that the compile error can be searched for.
    testing::internal::CaptureStderr();
    ASSERT_EQ(rig.Frame(still, 1.0 + kStep), FF_SUCCESS);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Fragment Shader error:"), std::string::npos) << log;
    EXPECT_TRUE(qortest::PicturesNear(rig.Read(), noDebris, kW));
    Set(rig, "Fault", 0.f);  // the program could compile now, but is not tried again
    for (int f = 2; f < 4; ++f) {
      ASSERT_EQ(rig.Frame(still, 1.0 + f * kStep), FF_SUCCESS);
      EXPECT_TRUE(qortest::PicturesNear(rig.Read(), noDebris, kW));
    }
    // The failed attempt must leave no shader, program or texture behind, even while the instance
    // lives on.
    EXPECT_TRUE(qortest::SameObjects(before, refhost::GLObjectCounts::Capture()));
    EXPECT_TRUE(qortest::NoGLError());
  }
  {
    // A new instance, since the one above has given up on debris for good.
    Rig rig(Probe(), kW, kH);
    ASSERT_TRUE(rig.ok());
    Set(rig, "Material", kNone);
    ASSERT_EQ(rig.Frame(still, 1.0), FF_SUCCESS);
    const auto noDebris = rig.Read();
    Set(rig, "Material", kDigital);
    Set(rig, "Fault", 2.f);
    ASSERT_EQ(rig.Frame(still, 1.0 + kStep), FF_SUCCESS);
    EXPECT_TRUE(qortest::PicturesNear(rig.Read(), noDebris, kW)) << "the frame draws without debris";
    const int texturesAfterFailure = refhost::GLObjectCounts::Capture().textures;
    Set(rig, "Fault", 0.f);
    ASSERT_EQ(rig.Frame(still, 1.0 + 2 * kStep), FF_SUCCESS);
    // The material switch test counts 13 new textures from a start without debris. This count
    // starts after the failed frame and expects 12 more.
    EXPECT_EQ(refhost::GLObjectCounts::Capture().textures, texturesAfterFailure + 12) << "retried next frame";
    EXPECT_TRUE(qortest::NoGLError());
  }
}

// A tile-list program that does not compile leaves debris on: the composite
// then visits every piece, so the frames are those of the plain loop.
TEST(DebrisFailures, TileListCompileFailureFallsBackToThePlainLoop) {
  Rig broken(Probe(), kW, kH, 1, 1, refhost::kRGBA32F);
  Rig plain(Probe(), kW, kH, 1, 1, refhost::kRGBA32F);
  Rig none(Probe(), kW, kH, 1, 1, refhost::kRGBA32F);
  ASSERT_TRUE(broken.ok() && plain.ok() && none.ok());
  Set(broken, "Fault", 3.f);
  Set(plain, "Loop", 1.f);
  testing::internal::CaptureStderr();
  std::vector<float> last[3];
  for (int f = 0; f < 12; ++f) {
    // Follows the order of the list below: last[0] is the broken instance, last[1] the plain loop
    // and last[2] the one without debris.
    int k = 0;
    for (Rig* rig : {&broken, &plain, &none}) {
      Set(*rig, "Debris", 1.f);
      Set(*rig, "Material", f < 6 || rig == &none ? kNone : kDigital);
      ASSERT_EQ(rig->Frame(Square(8 + 5 * f), 1.0 + f / 30.0), FF_SUCCESS);
      last[k++] = refhost::ReadRGBA32F(rig->target());
    }
    // Bit-exact on every frame, warm-up included, since both composites should do the same
    // arithmetic in the same order.
    EXPECT_EQ(last[0], last[1]) << "frame " << f;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Fragment Shader error:"), std::string::npos) << log;
  // Makes sure the equality above was tested on frames that contain pieces.
  EXPECT_NE(last[0], last[2]) << "the pieces show";
  EXPECT_TRUE(qortest::NoGLError());
}

// Debris frames leave the host's GL state as they found it, and releasing
// the instance releases every debris object.
TEST(DebrisResources, HostStateKeptAndNothingLeftAfterRelease) {
  Probe();  // loaded before the count
  const auto objectsBefore = refhost::GLObjectCounts::Capture();
  {
    Rig rig(Probe(), kW, kH);
    ASSERT_TRUE(rig.ok());
    Set(rig, "Debris", 1.f);
    // Host settings a plugin must not disturb.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    // Values that differ from GL's defaults, so a plugin that resets state to the defaults instead
    // of restoring it is caught.
    glScissor(1, 2, 3, 4);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    struct Kind {
      const char* what;
      float material, renderScale;
    };
    // The order matters: each entry continues from the one before, covering creation of the debris
    // objects, their reuse, a change of render scale, switching off and starting again.
    const Kind kinds[] = {{"warm-up", kNone, 1.f},     {"first debris frame", kSandDust, 1.f},
                          {"debris frame", kSandDust, 1.f}, {"reduced-scale debris frame", kSandDust, 3.f},
                          {"back to none", kNone, 1.f}, {"debris again", kDigital, 2.f}};
    int f = 0;
    for (const Kind& k : kinds) {
      Set(rig, "Material", k.material);
      Set(rig, "Render_Scale", k.renderScale);
      const auto picture = Square(8 + 5 * f);
      // The steps of a frame are done by hand, so that the snapshot can be taken after the upload
      // and the target binding and cover Process alone.
      refhost::UpdateInputTexture(rig.input(), picture.data());
      rig.instance().SetTime(1.0 + f / 30.0);
      refhost::BindTarget(rig.target());
      const auto before = refhost::GLStateSnapshot::Capture();
      EXPECT_EQ(rig.instance().Process(rig.input(), rig.target()), FF_SUCCESS) << k.what;
      EXPECT_TRUE(qortest::SameState(before, refhost::GLStateSnapshot::Capture())) << k.what;
      EXPECT_TRUE(qortest::NoGLError()) << k.what;
      ++f;
    }
  }
  // Counted after the block has closed, because the instance is released when rig goes out of
  // scope.
  EXPECT_TRUE(qortest::SameObjects(objectsBefore, refhost::GLObjectCounts::Capture()));
}

}  // namespace
