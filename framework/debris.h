// Debris materials: the constant record of one material's coefficients, the
// table of the ten materials, and the rule that turns the "Material" option
// into a table row. The simulation and composite shaders receive the fields
// as uniforms of the same names.
#pragma once

#include <cstdint>

namespace qor {

struct DebrisMaterial {
  float mG;         // gravity of a newborn piece (0 <= mG < 0.5 floats, < 0 rises)
  float mTau;       // air-drag time constant of a middle-sized piece, seconds
  float mInherit;   // share of the body's velocity taken over at birth
  float mPop;       // push along the body's normal at birth, and depth speed
  float mSpin;      // spin at birth, radians per second
  float mFlutA;     // flutter amplitude (sideways sway)
  float mFlutW;     // flutter angular frequency
  float mStretch;   // how much speed stretches drops, streaks and reach
  float mExpand;    // growth over the piece's life
  float mTwinkle;   // twinkle depth of glints and sparks
  float mAdditive;  // glowing share of the gas shape
  float mLife;      // nominal lifetime, seconds
  float mSizeMin;   // smallest typical half-extent, frame heights
  float mSizeMax;   // largest typical half-extent, frame heights
  float mSpawn;     // birth-rate factor
  float mDrip;      // above 0: a still body drips from its underside
  float mQuant;     // above 0.5: pieces snap to a grid of their own size
  float mTurb;      // random turbulence
  int32_t mShape;   // shape code 0..8
  float mSizeBy;    // violent moves give bigger (> 0) or smaller (< 0) pieces
  float mRest;      // restitution off body, floor and walls
  float mFric;      // friction against body and floor
  float mCollide;   // collision strength; 0 switches off body, floor and walls
};

constexpr int kDebrisMaterialCount = 10;

// Rows in the order of the option labels after "None" and "Auto":
// Fragment, Solid, Leaf Paper, Water, Viscous, Gas Fire, Light, Sparks,
// Sand Dust, Digital.
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];

// The table row for a "Material" option index (already rounded): -1 for 0
// ("None", no debris), the automatic material for 1 ("Auto"), index - 2
// otherwise; clamped to 0..9.
int DebrisMaterialRow(long materialIndex, int autoMaterial);

// The number of debris pieces: one texel each in the 96 x 1 state textures.
constexpr int kDebrisPieces = 96;
// The snapshot atlas: 12 x 8 tiles of 32 x 32 texels.
constexpr int kDebrisAtlasWidth = 384;
constexpr int kDebrisAtlasHeight = 256;

}  // namespace qor
