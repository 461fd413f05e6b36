// Debris: up to 96 pieces tear off the moving subject, fly with its
// momentum, tumble, bounce off the body, the floor and the frame sides, and
// fade. The simulation lives on the GPU: each piece is one texel in four
// 96 x 1 float state textures, advanced once per frame by four stage passes
// (one output texture each) that compute the same step. New pieces take a
// snapshot of the effect output into their tile of an atlas; the composite
// draws all pieces in front of and behind the effect output.
//
// Nothing here allocates on the heap or creates GL objects outside
// PrepareDebris's (re)allocation; uniform locations are looked up once per
// compiled program.
#include <cmath>
#include <initializer_list>

#include "DebrisShaders.h"
#include "ffglex/FFGLScopedBindings.h"
#include "framework/FXBase.h"

namespace qor {

// clang-format off
const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount] = {
  //  mG     mTau  mInh  mPop  mSpin mFlA  mFlW mStr  mExp mTw  mAdd mLife mSzMin  mSzMax mSpawn mDrip mQ mTurb mShape mSizeBy mRest mFric mColl
  { 0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.f,   0.f, 0.f,   0.f, 0.f,  0.f,  1.8f, 0.012f, 0.034f, 1.f,  0.f, 0.f, 0.f,   0, 0.3f,  0.25f, 0.4f,  1.f},  // Fragment
  { 4.9f,  2.5f,  1.2f, 0.35f, 6.f,  0.f,   0.f, 0.f,   0.f, 0.f,  0.f,  2.2f, 0.012f, 0.03f,  1.f,  0.f, 0.f, 0.f,   1, 1.f,   0.45f, 0.3f,  1.f},  // Solid
  { 4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f, 5.f, 0.f,   0.f, 0.f,  0.f,  3.f,  0.016f, 0.032f, 1.f,  0.f, 0.f, 0.f,   2, 0.5f,  0.1f,  0.6f,  1.f},  // Leaf Paper
  { 4.9f,  1.5f,  1.3f, 0.45f, 0.f,  0.f,   0.f, 0.12f, 0.f, 0.f,  0.f,  1.4f, 0.004f, 0.012f, 2.2f, 1.f, 0.f, 0.f,   3, -1.f,  0.05f, 0.25f, 1.f},  // Water
  { 4.9f,  0.9f,  0.9f, 0.15f, 0.f,  0.f,   0.f, 0.25f, 0.f, 0.f,  0.f,  1.6f, 0.008f, 0.022f, 1.f,  1.f, 0.f, 0.f,   3, -0.5f, 0.f,   0.9f,  1.f},  // Viscous
  {-0.9f,  0.45f, 0.8f, 0.1f,  0.8f, 0.f,   0.f, 0.f,   2.2f, 0.f, 0.5f, 2.f,  0.02f,  0.045f, 1.2f, 0.f, 0.f, 0.25f, 4, 1.f,   0.f,   0.05f, 1.f},  // Gas Fire
  { 0.f,   0.35f, 0.7f, 0.08f, 0.f,  0.f,   0.f, 0.f,   0.f, 1.f,  1.f,  1.f,  0.006f, 0.016f, 1.6f, 0.f, 0.f, 0.05f, 5, 0.f,   0.f,   0.f,   0.f},  // Light
  { 2.2f,  0.7f,  1.6f, 0.3f,  0.f,  0.f,   0.f, 0.35f, 0.f, 0.3f, 1.f,  0.9f, 0.004f, 0.01f,  2.f,  0.f, 0.f, 0.f,   6, -0.3f, 0.5f,  0.2f,  1.f},  // Sparks
  { 4.9f,  0.22f, 1.1f, 0.15f, 0.f,  0.f,   0.f, 0.05f, 0.f, 0.f,  0.f,  1.6f, 0.003f, 0.007f, 3.f,  0.f, 0.f, 0.02f, 7, 0.f,   0.2f,  0.5f,  1.f},  // Sand Dust
  { 3.f,   0.6f,  1.f,  0.12f, 0.f,  0.f,   0.f, 0.f,   0.f, 0.f,  0.f,  1.2f, 0.008f, 0.02f,  1.2f, 0.f, 1.f, 0.f,   8, 0.5f,  0.3f,  0.3f,  1.f},  // Digital
};
// clang-format on

int DebrisMaterialRow(long materialIndex, int autoMaterial) {
  // Index 0 gives -1, which is no table row, so a caller has to test for it before passing a row
  // to the methods below; they index kDebrisMaterials without a check. Index 1 takes autoMaterial,
  // and from 2 on the rows follow in table order: 2 is row 0 (Fragment), 4 is row 2 (Leaf Paper).
  if (materialIndex == 0) return -1;
  const long row = materialIndex == 1 ? autoMaterial : materialIndex - 2;
  // The clamp covers autoMaterial too: a negative one becomes row 0 here and is never mistaken for
  // the -1 above.
  return static_cast<int>(row < 0 ? 0 : (row > kDebrisMaterialCount - 1 ? kDebrisMaterialCount - 1 : row));
}

namespace {

// Uniforms of each debris program, in the order of its location table.
// The samplers come first: sampler k reads texture unit k.
enum SimUniform {
  // Each enumerator is both an index into kSimNames and into the location table, so a new uniform
  // goes to the same position in both lists. A new sampler also goes to the same position in the
  // ScopedUnits list of SimulateDebris. s3Tex stands last among the samplers, on unit 7, not
  // beside s2Tex.
  kSimFxTex, kSimS0, kSimS1, kSimS2, kSimPhys, kSimField, kSimMotion, kSimS3,
  kSimUseMotion, kSimDt, kSimAmount, kSimInertia, kSimSeed, kSimStage, kSimAspect,
  kSimCollide, kSimFloor, kSimG, kSimTau, kSimInherit, kSimPop, kSimSpin, kSimLife, kSimSizeMin,
  kSimSizeMax, kSimSpawn, kSimDrip, kSimTurb, kSimSizeBy, kSimRest, kSimFric, kSimCount
};
// Equals the value of the first enumerator that is no sampler (kSimUseMotion is 8). PrepareDebris
// gives a fixed unit to the uniforms below this number only.
constexpr int kSimSamplers = 8;
// Too many names fail to compile, but a missing one leaves a null pointer at the end that would
// reach glGetUniformLocation.
const char* const kSimNames[kSimCount] = {
    "fxTex", "s0Tex", "s1Tex", "s2Tex", "physTex", "fieldTex", "motionTex", "s3Tex",
    "useMotion", "dt", "amount", "inertia", "seed", "stage", "aspect",
    "mCollide", "mFloor", "mG", "mTau", "mInherit", "mPop", "mSpin", "mLife", "mSizeMin",
    "mSizeMax", "mSpawn", "mDrip", "mTurb", "mSizeBy", "mRest", "mFric"};

enum RenderUniform {
  kRenFxTex, kRenAtlas, kRenS0, kRenS1, kRenS2, kRenS3, kRenTileTex,
  kRenLastDt, kRenAspect, kRenPtime, kRenLife, kRenStretch, kRenExpand, kRenTwinkle, kRenAdditive,
  kRenQuant, kRenFlutA, kRenFlutW, kRenShape, kRenTiles, kRenUseTiles, kRenCount
};
constexpr int kRenSamplers = 7;
const char* const kRenNames[kRenCount] = {
    "fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "tileTex",
    "lastDt", "aspect", "ptime", "mLife", "mStretch", "mExpand", "mTwinkle", "mAdditive",
    "mQuant", "mFlutA", "mFlutW", "mShape", "tiles", "useTiles"};

// The atlas pass needs only state textures 0 and 2, so here unit 3 belongs to s2Tex.
enum AtlasUniform { kAtlFxTex, kAtlPrev, kAtlS0, kAtlS2, kAtlAspect, kAtlCount };
constexpr int kAtlSamplers = 4;
const char* const kAtlNames[kAtlCount] = {"fxTex", "prevAtlas", "s0Tex", "s2Tex", "aspect"};

enum TilesUniform { kTilS0, kTilS1, kTilS2, kTilS3, kTilTiles, kTilLastDt, kTilAspect, kTilStretch, kTilExpand,
                    kTilFlutA, kTilCount };
constexpr int kTilSamplers = 4;
const char* const kTilNames[kTilCount] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex", "tiles", "lastDt", "aspect",
                                          "mStretch", "mExpand", "mFlutA"};

// Output pixels per side of a tile of the piece lists.
constexpr int kDebrisTilePixels = 16;

struct ProgramUniforms {
  const char* const* names;
  int count;
  int samplers;
};
// Indexed by the DebrisProgram value, like debrisPrograms and debrisUniforms, so the rows have to
// keep the order of that enumeration.
const ProgramUniforms kProgramUniforms[4] = {
    {kSimNames, kSimCount, kSimSamplers},
    {kRenNames, kRenCount, kRenSamplers},
    {kAtlNames, kAtlCount, kAtlSamplers},
    {kTilNames, kTilCount, kTilSamplers},
};

// Binds textures on units 0, 1, 2, ... for one draw and unbinds them after,
// leaving unit 0 selected.
class ScopedUnits {
 public:
  // The position in the list is the unit number. A texture id of 0 still takes up its unit, which
  // lets CompositeDebris pass 0 for absent tile lists.
  ScopedUnits(std::initializer_list<GLuint> textures) {
    for (GLuint t : textures) {
      glActiveTexture(GL_TEXTURE0 + count);
      glBindTexture(GL_TEXTURE_2D, t);
      ++count;
    }
  }
  ~ScopedUnits() {
    // Counts down so that unit 0 comes last; testing before the decrement keeps the unsigned count
    // from wrapping. Units are set to 0, not to what was bound before.
    while (count > 0) {
      --count;
      glActiveTexture(GL_TEXTURE0 + count);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
  }
  // A copy would unbind the same units a second time, possibly in the middle of another draw.
  ScopedUnits(const ScopedUnits&) = delete;
  ScopedUnits& operator=(const ScopedUnits&) = delete;

 private:
  GLuint count = 0;
};

// Writes to the program currently in use, so the matching program has to be bound first. A
// location of -1, for a uniform the linked program does not have, is skipped.
void SetFloat(const GLint* locations, int which, float value) {
  if (locations[which] >= 0) glUniform1f(locations[which], value);
}

}  // namespace

}  // namespace qor

using qor::FrameContext;

const char* FXBase::DebrisProgramText(DebrisProgram program) const {
  switch (program) {
    case kDebrisSim:
      return qor::glsl::kDebrisSimFS;
    case kDebrisRender:
      return qor::glsl::kDebrisRenderFS;
    case kDebrisTiles:
      return qor::glsl::kDebrisTilesFS;
    case kDebrisAtlas:
    default:
      return qor::glsl::kDebrisAtlasFS;
  }
}

bool FXBase::CreateDebrisTarget(ffglex::FFGLFBO& target, int width, int height, GLenum format) {
  return target.Initialise(width, height, format);
}

// Gets programs, input target, tile lists and state ready, in that order. Once everything exists a
// call only checks and stores the size, so it can run every frame. The other debris passes rely on
// a true result: they dereference debrisTarget and divide by debrisSize[1], which the size test
// here keeps above zero.
bool FXBase::PrepareDebris(int width, int height) {
  if (width <= 0 || height <= 0) return false;

  if (!debrisPrograms[0].IsReady() || !debrisPrograms[1].IsReady() || !debrisPrograms[2].IsReady() ||
      !debrisPrograms[3].IsReady()) {
    // Without this flag a shader that does not compile would be compiled again on every call.
    // ReleaseDebris clears it.
    if (debrisCompileFailed) return false;
    bool ok = true;
    for (int p = 0; p < 4 && ok; ++p) {
      ok = qor::CompileFieldProgram(debrisPrograms[p], DebrisProgramText(static_cast<DebrisProgram>(p)));
    }
    if (!ok) {
      // Programs that did compile are freed as well, so the four are either all there or all gone.
      for (auto& program : debrisPrograms) program.FreeGLResources();
      debrisCompileFailed = true;
      return false;
    }
    // Locations once per compiled program; samplers point at fixed units.
    for (int p = 0; p < 4; ++p) {
      const qor::ProgramUniforms& u = qor::kProgramUniforms[p];
      const GLuint id = debrisPrograms[p].GetGLID();
      // glUniform1i acts on the bound program. The program object keeps the sampler units, so they
      // need no setting per draw.
      ffglex::ScopedShaderBinding bind(id);
      // Runs over the whole table, so entries past this program's own count become -1 and are
      // skipped later. kMaxDebrisUniforms must be at least the largest count, the simulation's 31;
      // uniforms beyond it would never be looked up.
      for (int k = 0; k < kMaxDebrisUniforms; ++k) {
        debrisUniforms[p][k] = k < u.count ? glGetUniformLocation(id, u.names[k]) : -1;
        if (k < u.samplers && debrisUniforms[p][k] >= 0) glUniform1i(debrisUniforms[p][k], k);
      }
    }
  }

  if (!qor::AcquirePooledTarget(debrisTarget, width, height)) return false;

  // The tile lists follow the render size. Without them the composite
  // visits every piece, so a failure here costs only speed.
  const int tilesX = (width + qor::kDebrisTilePixels - 1) / qor::kDebrisTilePixels;
  // Rounded up so that a partial tile at the edge has a list too: 1080 pixels give 1095 / 16 = 68
  // tiles, the last one covering 8 pixels.
  const int tilesY = (height + qor::kDebrisTilePixels - 1) / qor::kDebrisTilePixels;
  if (debrisTileLists && (!debrisTiles.Exists() || debrisTiles.GetWidth() != tilesX ||
                          debrisTiles.GetHeight() != tilesY)) {
    // After the release the Exists() tests in ListDebrisTiles and CompositeDebris choose the path
    // without lists, and the next call tries the allocation again.
    if (!CreateDebrisTarget(debrisTiles, tilesX, tilesY, GL_RGBA32F)) debrisTiles.Release();
  }

  bool allExist = debrisAtlas[0].Exists() && debrisAtlas[1].Exists();
  for (int set = 0; set < 2; ++set) {
    for (int k = 0; k < 4; ++k) allExist = allExist && debrisState[set][k].Exists();
  }
  // State and atlas sizes do not depend on the render size, so a resize keeps the flying pieces
  // and changes only the stored size, from which the passes take their aspect.
  if (allExist) {
    debrisSize[0] = width;
    debrisSize[1] = height;
    return true;
  }

  // (Re)create all ten targets; a partial failure leaves the set incomplete,
  // and the next call starts over.
  for (int set = 0; set < 2; ++set) {
    for (int k = 0; k < 4; ++k) {
      if (!CreateDebrisTarget(debrisState[set][k], qor::kDebrisPieces, 1, GL_RGBA32F)) return false;
    }
    if (!CreateDebrisTarget(debrisAtlas[set], qor::kDebrisAtlasWidth, qor::kDebrisAtlasHeight, GL_RGBA8)) {
      return false;
    }
  }
  // All pieces start as free slots, the atlases transparent.
  for (int set = 0; set < 2; ++set) {
    // Both sets are cleared because either may be the current one: debrisSet is not reset here.
    for (int k = 0; k < 4; ++k) qor::ClearTarget(debrisState[set][k]);
    qor::ClearTarget(debrisAtlas[set]);
  }
  debrisSize[0] = width;
  debrisSize[1] = height;
  return true;
}

// Advances the pieces by one step, reading set debrisSet and writing the other. The flip of
// debrisSet is left to the caller and has to wait until CaptureDebrisAtlas has run, since that
// pass reads the new state as the other set. ListDebrisTiles and CompositeDebris read the current
// set, so they see the new step only after the flip.
void FXBase::SimulateDebris(const FrameContext& frame, int materialRow) {
  const qor::DebrisMaterial& mat = qor::kDebrisMaterials[materialRow];
  const float aspect = static_cast<float>(debrisSize[0]) / static_cast<float>(debrisSize[1]);
  const float dt = frame.frameStep;
  debrisFrames += 1u;
  // Wrapped because a float loses resolution as it grows; in an ever larger sum the small frame
  // step would finally round away. 4095.99 plus 0.02 continues at about 0.01.
  ptime = std::fmod(ptime + dt, 4096.f);
  // Changes by about 0.618 from frame to frame and stays between 1 and about 6164, again to keep
  // the float precise. It is computed once, outside the loop, because the four stages must work
  // with the same seed to arrive at the same step.
  const float seed = static_cast<float>(debrisFrames % 9973u) * 0.61803f + 1.f;
  const float amount = ParamOr("Debris", 0.f);
  // A material can veto collisions: Light has mCollide 0, so its pieces pass through whatever the
  // parameter says. The floor switch below has no such factor.
  const float collide = ParamOr("Collide", 1.f) * mat.mCollide;
  const float floorOn = ParamOr("Ground", 1.f);

  const int cur = debrisSet;
  const int next = debrisSet ^ 1;
  const GLint* loc = debrisUniforms[kDebrisSim];
  // Without motion analysis the mask field merely fills the motion unit, so that the sampler has a
  // texture; useMotion is 0 then.
  const GLuint motionTex = motionAnalysis ? motion.MotionField() : mask.Field();
  for (int stage = 0; stage < 4; ++stage) {
    const ffglex::FFGLFBO& target = debrisState[next][stage];
    ffglex::ScopedFBOBinding bindTarget(target.GetGLID());
    glViewport(0, 0, qor::kDebrisPieces, 1);
    ffglex::ScopedShaderBinding bindProgram(debrisPrograms[kDebrisSim].GetGLID());
    // Same order as the samplers in SimUniform. All state inputs come from the current set while
    // the target is in the other one, as sampling a texture while rendering to it is undefined in
    // OpenGL.
    qor::ScopedUnits units{debrisTarget->fbo.GetTextureID(),      debrisState[cur][0].GetTextureID(),
                           debrisState[cur][1].GetTextureID(),    debrisState[cur][2].GetTextureID(),
                           inertia.PhysField(),                   mask.Field(),
                           motionTex,                             debrisState[cur][3].GetTextureID()};
    SetFloat(loc, qor::kSimUseMotion, motionAnalysis ? 1.f : 0.f);
    SetFloat(loc, qor::kSimDt, dt);
    SetFloat(loc, qor::kSimAmount, amount);
    SetFloat(loc, qor::kSimInertia, frame.inertia);
    SetFloat(loc, qor::kSimSeed, seed);
    // The only uniform that differs between the four passes; it tells the shader which state
    // texture it is writing.
    SetFloat(loc, qor::kSimStage, static_cast<float>(stage));
    SetFloat(loc, qor::kSimAspect, aspect);
    SetFloat(loc, qor::kSimCollide, collide);
    SetFloat(loc, qor::kSimFloor, floorOn);
    SetFloat(loc, qor::kSimG, mat.mG);
    SetFloat(loc, qor::kSimTau, mat.mTau);
    SetFloat(loc, qor::kSimInherit, mat.mInherit);
    SetFloat(loc, qor::kSimPop, mat.mPop);
    SetFloat(loc, qor::kSimSpin, mat.mSpin);
    SetFloat(loc, qor::kSimLife, mat.mLife);
    SetFloat(loc, qor::kSimSizeMin, mat.mSizeMin);
    SetFloat(loc, qor::kSimSizeMax, mat.mSizeMax);
    SetFloat(loc, qor::kSimSpawn, mat.mSpawn);
    SetFloat(loc, qor::kSimDrip, mat.mDrip);
    SetFloat(loc, qor::kSimTurb, mat.mTurb);
    SetFloat(loc, qor::kSimSizeBy, mat.mSizeBy);
    SetFloat(loc, qor::kSimRest, mat.mRest);
    SetFloat(loc, qor::kSimFric, mat.mFric);
    quad.Draw();
  }
}

// Runs after SimulateDebris and before the flip: the previous atlas comes from the current set,
// the piece state from the set just written. The target is the other atlas, so the old tiles can
// be read while the new atlas is drawn.
void FXBase::CaptureDebrisAtlas() {
  const int cur = debrisSet;
  const int next = debrisSet ^ 1;
  const float aspect = static_cast<float>(debrisSize[0]) / static_cast<float>(debrisSize[1]);
  ffglex::ScopedFBOBinding bindTarget(debrisAtlas[next].GetGLID());
  glViewport(0, 0, qor::kDebrisAtlasWidth, qor::kDebrisAtlasHeight);
  ffglex::ScopedShaderBinding bindProgram(debrisPrograms[kDebrisAtlas].GetGLID());
  // Unit 3 carries state texture 2 here, following AtlasUniform.
  qor::ScopedUnits units{debrisTarget->fbo.GetTextureID(), debrisAtlas[cur].GetTextureID(),
                         debrisState[next][0].GetTextureID(), debrisState[next][2].GetTextureID()};
  SetFloat(debrisUniforms[kDebrisAtlas], qor::kAtlAspect, aspect);
  quad.Draw();
}

// Has to run before CompositeDebris in each frame. The composite checks only that the lists exist,
// so it would otherwise draw moved pieces with the lists of an earlier step.
void FXBase::ListDebrisTiles(const FrameContext& frame, int materialRow) {
  if (!debrisTileLists || !debrisTiles.Exists()) return;
  const qor::DebrisMaterial& mat = qor::kDebrisMaterials[materialRow];
  const int cur = debrisSet;
  const float aspect = static_cast<float>(debrisSize[0]) / static_cast<float>(debrisSize[1]);
  const GLint* loc = debrisUniforms[kDebrisTiles];
  ffglex::ScopedFBOBinding bindTarget(debrisTiles.GetGLID());
  glViewport(0, 0, debrisTiles.GetWidth(), debrisTiles.GetHeight());
  ffglex::ScopedShaderBinding bindProgram(debrisPrograms[kDebrisTiles].GetGLID());
  qor::ScopedUnits units{debrisState[cur][0].GetTextureID(), debrisState[cur][1].GetTextureID(),
                         debrisState[cur][2].GetTextureID(), debrisState[cur][3].GetTextureID()};
  if (loc[qor::kTilTiles] >= 0) {
    glUniform2f(loc[qor::kTilTiles], static_cast<float>(debrisTiles.GetWidth()),
                static_cast<float>(debrisTiles.GetHeight()));
  }
  // Frame step, aspect, stretch, expansion and flutter amount are the same values CompositeDebris
  // passes. They have to stay equal, or a list could miss a piece that the composite draws in that
  // tile.
  SetFloat(loc, qor::kTilLastDt, frame.frameStep);
  SetFloat(loc, qor::kTilAspect, aspect);
  SetFloat(loc, qor::kTilStretch, mat.mStretch);
  SetFloat(loc, qor::kTilExpand, mat.mExpand);
  SetFloat(loc, qor::kTilFlutA, mat.mFlutA);
  quad.Draw();
}

// Binds no framebuffer and sets no viewport: it draws into whatever the caller has set up. The
// simulation, atlas and tile passes change the viewport, so the caller needs its own in place
// again before this call.
void FXBase::CompositeDebris(const FrameContext& frame, int materialRow) {
  const qor::DebrisMaterial& mat = qor::kDebrisMaterials[materialRow];
  const int cur = debrisSet;
  const float aspect = static_cast<float>(debrisSize[0]) / static_cast<float>(debrisSize[1]);
  const GLint* loc = debrisUniforms[kDebrisRender];
  ffglex::ScopedShaderBinding bindProgram(debrisPrograms[kDebrisRender].GetGLID());
  // Same condition as in ListDebrisTiles, so lists are used only where that pass could write them.
  // Otherwise unit 6 gets texture 0 and useTiles tells the shader to visit every piece.
  const bool useTiles = debrisTileLists && debrisTiles.Exists();
  qor::ScopedUnits units{debrisTarget->fbo.GetTextureID(),   debrisAtlas[cur].GetTextureID(),
                         debrisState[cur][0].GetTextureID(), debrisState[cur][1].GetTextureID(),
                         debrisState[cur][2].GetTextureID(), debrisState[cur][3].GetTextureID(),
                         useTiles ? debrisTiles.GetTextureID() : 0};
  SetFloat(loc, qor::kRenUseTiles, useTiles ? 1.f : 0.f);
  if (loc[qor::kRenTiles] >= 0) {
    glUniform2f(loc[qor::kRenTiles], static_cast<float>(debrisTiles.GetWidth()),
                static_cast<float>(debrisTiles.GetHeight()));
  }
  SetFloat(loc, qor::kRenLastDt, frame.frameStep);
  SetFloat(loc, qor::kRenAspect, aspect);
  SetFloat(loc, qor::kRenPtime, ptime);
  SetFloat(loc, qor::kRenLife, mat.mLife);
  SetFloat(loc, qor::kRenStretch, mat.mStretch);
  SetFloat(loc, qor::kRenExpand, mat.mExpand);
  SetFloat(loc, qor::kRenTwinkle, mat.mTwinkle);
  SetFloat(loc, qor::kRenAdditive, mat.mAdditive);
  SetFloat(loc, qor::kRenQuant, mat.mQuant);
  SetFloat(loc, qor::kRenFlutA, mat.mFlutA);
  SetFloat(loc, qor::kRenFlutW, mat.mFlutW);
  // An integer uniform, which glUniform1f would reject with an error, hence not SetFloat.
  if (loc[qor::kRenShape] >= 0) glUniform1i(loc[qor::kRenShape], mat.mShape);
  quad.Draw();
}

// Needs the GL context current. The state textures go too, so pieces in flight are lost and the
// next PrepareDebris starts with empty slots.
void FXBase::ReleaseDebris() {
  for (auto& program : debrisPrograms) program.FreeGLResources();
  for (auto& table : debrisUniforms) {
    // Locations belong to one linked program; old ones could address other uniforms after a new
    // compile.
    for (GLint& location : table) location = -1;
  }
  qor::ReleasePooledTarget(debrisTarget);
  for (int set = 0; set < 2; ++set) {
    for (auto& state : debrisState[set]) state.Release();
    debrisAtlas[set].Release();
  }
  debrisTiles.Release();
  debrisSize[0] = debrisSize[1] = 0;
  // Lets the next PrepareDebris try the compile again, for instance in a new context.
  debrisCompileFailed = false;
}
