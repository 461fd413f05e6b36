// Debris: up to 96 pieces tear off the moving subject, fly with its
// momentum, tumble, bounce off the body, the floor and the frame sides, and
// fade. The materials (the constant record of one material's coefficients,
// the table of the ten materials and the rule that turns the material
// parameter's option into a table row) and the pass group that simulates and draws the
// pieces (qor::Debris). The simulation and composite shaders receive the
// material fields as uniforms of the same names.
#pragma once

#include <cstdint>

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLMultiTargetFBO.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"
#include "framework/passes/FrameContext.h"
#include "framework/passes/target_pool.h"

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

// The table row for a material option index (already rounded): -1 for 0
// ("None", no debris), the automatic material for 1 ("Auto"), index - 2
// otherwise; clamped to 0..9.
int DebrisMaterialRow(long materialIndex, int autoMaterial);

// The number of debris pieces: one texel each in the 96 x 1 state textures.
constexpr int kDebrisPieces = 96;
// The snapshot atlas: 12 x 8 tiles of 32 x 32 texels.
constexpr int kDebrisAtlasWidth = 384;
constexpr int kDebrisAtlasHeight = 256;

// The debris programs. The reach, the tile lists and the copy are
// optional: without them the composite draws every pixel and visits all 96
// pieces for each (the same pixels, slower). With them the copy draws the
// effect output, and the composite only the tiles that some piece can reach.
enum DebrisProgram {
  kDebrisSim = 0,
  kDebrisRender = 1,
  kDebrisAtlas = 2,
  kDebrisTiles = 3,
  kDebrisCopy = 4,
  kDebrisReach = 5
};
constexpr int kDebrisProgramCount = 6;

// The embedded fragment text of a debris program (the composite's vertex
// stage is DebrisCompositeVertexText).
const char* DebrisProgramText(DebrisProgram program);
const char* DebrisCompositeVertexText();

// What the owner of a Debris supplies: the fragment text of each program
// and the creation of the state, atlas and tile-list targets. Test fixtures
// supply faulty ones to exercise a failed compile or allocation.
class DebrisSupply {
 public:
  virtual const char* ProgramText(DebrisProgram program) const { return DebrisProgramText(program); }
  virtual bool CreateTarget(ffglex::FFGLFBO& target, int width, int height, GLenum format) const {
    return target.Initialise(width, height, format);
  }

 protected:
  ~DebrisSupply() = default;
};

// The values of one debris frame that come from the parameters.
struct DebrisSettings {
  int materialRow = 0;  // kDebrisMaterials row
  float amount = 0.f;   // the debris amount
  float collide = 1.f;  // the collision strength (the material's strength multiplies it)
  float ground = 1.f;   // the floor: on above 0.5
};

// The analysis fields the simulation reads.
struct DebrisInputs {
  GLuint maskField = 0;
  GLuint motionField = 0;  // 0 without motion analysis: the motion test then always passes
  GLuint physField = 0;
};

// The debris pass group: its programs (compiled on the first frame that
// wants debris), two sets of four 96 x 1 RGBA32F state textures (ping-pong,
// each set drawn by one framebuffer)
// with one snapshot atlas each, the per-tile piece lists, and the pooled
// offscreen target that the main pass draws into while debris is active.
// A frame runs Prepare before the main pass, then Simulate, CaptureAtlas,
// Flip, ListTiles and, with the host viewport set, Composite into the bound
// framebuffer. Every pass leaves the viewport for the caller to restore.
// Nothing here allocates on the heap or creates GL objects outside
// Prepare's (re)allocation; uniform locations are looked up once per
// compiled program.
class Debris {
 public:
  // Makes sure the programs, the state and atlas targets and the offscreen
  // target of width x height exist. False skips debris this frame (tried
  // again next frame); a failed compile of the simulation, composite or
  // atlas program stays off until Release, a failed compile of the tile
  // lists only makes the composite visit every piece.
  // The composite of each shape is a program of its own, compiled when a
  // material of that shape is first drawn.
  bool Prepare(int width, int height, int materialRow, const DebrisSupply& supply);

  // The offscreen target (after a successful Prepare) and its size.
  GLuint TargetFramebuffer() const;
  int Width() const { return size[0]; }
  int Height() const { return size[1]; }

  // One simulation step into the next set.
  void Simulate(const FrameContext& frame, const DebrisSettings& settings, const DebrisInputs& inputs,
                const ffglex::FFGLScreenQuad& quad);
  // Snapshots the pieces born this step into the next set's atlas.
  void CaptureAtlas(const ffglex::FFGLScreenQuad& quad);
  // The next set becomes the current one.
  void Flip() { current ^= 1; }
  // Lists, per 16 x 16-pixel tile of the render size, the pieces that can
  // touch it (after working out each piece's reach once); the composite
  // then skips the others (same pixels).
  void ListTiles(const FrameContext& frame, int materialRow, const ffglex::FFGLScreenQuad& quad);
  // Draws the pieces and the effect output into the bound framebuffer with
  // the current viewport: the frame's last drawing.
  void Composite(const FrameContext& frame, int materialRow, const ffglex::FFGLScreenQuad& quad);

  // Frees every debris GL object; the next Prepare starts from scratch
  // (the current set, the frame counter and the particle clock go on).
  void Release();

  // Off: the composite draws every pixel and visits all 96 pieces for each
  // (the same pixels, slower); tests compare both.
  void SetTileLists(bool on) { tileListsWanted = on; }
  bool UsesTileLists() const;
  // The per-piece reach texture is written each frame (it needs only its
  // own program): the composite's reach test reads it.
  bool UsesReach() const;
  // The state textures (k = 0..3) of set 0 or 1; CurrentSet names the one
  // the last step wrote.
  const ffglex::FFGLFBO& State(int set, int k) const { return state[set & 1][k & 3]; }
  int CurrentSet() const { return current; }

 private:
  static constexpr int kMaxUniforms = 32;
  static constexpr int kShapes = 9;  // shape codes 0..8
  // Program slots: the simulation, atlas, reach, tile lists and copy at their
  // DebrisProgram index, the composite of shape k at kDebrisProgramCount + k
  // (the kDebrisRender slot stays empty).
  static constexpr int kSlots = kDebrisProgramCount + kShapes;
  static int ShapeOf(int materialRow);
  static int Slot(DebrisProgram program, int shape);
  // Compiles one program and looks up its uniforms; false (nothing kept)
  // when it does not compile.
  bool Compile(DebrisProgram program, int shape, const DebrisSupply& supply);
  float Aspect() const { return static_cast<float>(size[0]) / static_cast<float>(size[1]); }

  ffglex::FFGLShader programs[kSlots];
  GLint uniforms[kSlots][kMaxUniforms] = {};
  bool compileFailed = false;       // simulation, composite or atlas
  bool tilesCompileFailed = false;  // the tile lists or the copy only
  bool tileListsWanted = true;
  ffglex::FFGLFBO tileLists;  // one texel per tile; missing: no skipping
  ffglex::FFGLFBO pieceReach;  // 96 x 2: each piece's centre, reach, shadow flag; drawn size and life
  ffglex::FFGLFBO state[2][4];
  ffglex::FFGLMultiTargetFBO stateFbo[2];  // draws the four state textures of a set at once
  void ReleaseStateFramebuffers();
  ffglex::FFGLFBO atlas[2];
  PoolSlot target = nullptr;
  int size[2] = {0, 0};
  int current = 0;
  uint32_t frames = 0;
  float ptime = 0.f;
};

}  // namespace qor
