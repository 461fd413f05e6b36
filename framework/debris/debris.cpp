// Debris: up to 96 pieces tear off the moving subject, fly with its
// momentum, tumble, bounce off the body, the floor and the frame sides, and
// fade. The simulation lives on the GPU: each piece is one texel in four
// 96 x 1 float state textures, advanced once per frame by one draw that
// writes all four. New pieces take a
// snapshot of the effect output into their tile of an atlas; the composite
// draws all pieces in front of and behind the effect output.
//
// Nothing here allocates on the heap or creates GL objects outside
// Prepare's (re)allocation; uniform locations are looked up once per
// compiled program.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "DebrisShaders.h"
#include "ffglex/FFGLScopedBindings.h"
#include "framework/debris/debris.h"
#include "framework/passes/PassRunner.h"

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
  if (materialIndex == 0) return -1;
  const long row = materialIndex == 1 ? autoMaterial : materialIndex - 2;
  return static_cast<int>(row < 0 ? 0 : (row > kDebrisMaterialCount - 1 ? kDebrisMaterialCount - 1 : row));
}

namespace {

// Uniforms of each debris program, in the order of its location table.
// The samplers come first: sampler k reads texture unit k.
enum SimUniform {
  kSimFxTex, kSimS0, kSimS1, kSimS2, kSimPhys, kSimField, kSimMotion, kSimS3,
  kSimUseMotion, kSimDt, kSimAmount, kSimInertia, kSimSeed, kSimAspect,
  kSimCollide, kSimFloor, kSimG, kSimTau, kSimInherit, kSimPop, kSimSpin, kSimLife, kSimSizeMin,
  kSimSizeMax, kSimSpawn, kSimDrip, kSimTurb, kSimSizeBy, kSimRest, kSimFric, kSimCount
};
constexpr int kSimSamplers = 8;
const char* const kSimNames[kSimCount] = {
    "fxTex", "s0Tex", "s1Tex", "s2Tex", "physTex", "fieldTex", "motionTex", "s3Tex",
    "useMotion", "dt", "amount", "inertia", "seed", "aspect",
    "mCollide", "mFloor", "mG", "mTau", "mInherit", "mPop", "mSpin", "mLife", "mSizeMin",
    "mSizeMax", "mSpawn", "mDrip", "mTurb", "mSizeBy", "mRest", "mFric"};

enum RenderUniform {
  kRenFxTex, kRenAtlas, kRenS0, kRenS1, kRenS2, kRenS3, kRenTileTex, kRenReachTex,
  kRenLastDt, kRenAspect, kRenPtime, kRenLife, kRenStretch, kRenExpand, kRenTwinkle, kRenAdditive,
  kRenQuant, kRenFlutA, kRenFlutW, kRenTiles, kRenUseTiles, kRenOutRect, kRenTileQuads, kRenUseReach, kRenCount
};
constexpr int kRenSamplers = 8;
const char* const kRenNames[kRenCount] = {
    "fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "tileTex", "reachTex",
    "lastDt", "aspect", "ptime", "mLife", "mStretch", "mExpand", "mTwinkle", "mAdditive",
    "mQuant", "mFlutA", "mFlutW", "tiles", "useTiles", "outRect", "tileQuads", "useReach"};

enum AtlasUniform { kAtlFxTex, kAtlPrev, kAtlS0, kAtlS2, kAtlAspect, kAtlCount };
constexpr int kAtlSamplers = 4;
const char* const kAtlNames[kAtlCount] = {"fxTex", "prevAtlas", "s0Tex", "s2Tex", "aspect"};

enum ReachUniform { kReaS0, kReaS1, kReaS2, kReaS3, kReaLastDt, kReaAspect, kReaStretch, kReaExpand, kReaFlutA,
                    kReaCount };
constexpr int kReaSamplers = 4;
const char* const kReaNames[kReaCount] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex", "lastDt", "aspect",
                                          "mStretch", "mExpand", "mFlutA"};

enum TilesUniform { kTilReach, kTilTiles, kTilAspect, kTilCount };
constexpr int kTilSamplers = 1;
const char* const kTilNames[kTilCount] = {"reachTex", "tiles", "aspect"};

enum CopyUniform { kCopyFxTex, kCopyOutRect, kCopyCount };
constexpr int kCopySamplers = 1;
const char* const kCopyNames[kCopyCount] = {"fxTex", "outRect"};

// Output pixels per side of a tile of the piece lists.
constexpr int kDebrisTilePixels = 16;

struct ProgramUniforms {
  const char* const* names;
  int count;
  int samplers;
};
const ProgramUniforms kProgramUniforms[kDebrisProgramCount] = {
    {kSimNames, kSimCount, kSimSamplers},
    {kRenNames, kRenCount, kRenSamplers},
    {kAtlNames, kAtlCount, kAtlSamplers},
    {kTilNames, kTilCount, kTilSamplers},
    {kCopyNames, kCopyCount, kCopySamplers},
    {kReaNames, kReaCount, kReaSamplers},
};

// Binds textures on units 0, 1, 2, ... for one draw and unbinds them after,
// leaving unit 0 selected.
class ScopedUnits {
 public:
  ScopedUnits(std::initializer_list<GLuint> textures) {
    for (GLuint t : textures) {
      glActiveTexture(GL_TEXTURE0 + count);
      glBindTexture(GL_TEXTURE_2D, t);
      ++count;
    }
  }
  ~ScopedUnits() {
    while (count > 0) {
      --count;
      glActiveTexture(GL_TEXTURE0 + count);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
  }
  ScopedUnits(const ScopedUnits&) = delete;
  ScopedUnits& operator=(const ScopedUnits&) = delete;

 private:
  GLuint count = 0;
};

void SetFloat(const GLint* locations, int which, float value) {
  if (locations[which] >= 0) glUniform1f(locations[which], value);
}

}  // namespace

const char* DebrisProgramText(DebrisProgram program) {
  switch (program) {
    case kDebrisSim:
      return glsl::kDebrisSimFS;
    case kDebrisRender:
      return glsl::kDebrisRenderFS;
    case kDebrisTiles:
      return glsl::kDebrisTilesFS;
    case kDebrisCopy:
      return glsl::kDebrisCopyFS;
    case kDebrisReach:
      return glsl::kDebrisReachFS;
    case kDebrisAtlas:
    default:
      return glsl::kDebrisAtlasFS;
  }
}

const char* DebrisCompositeVertexText() { return glsl::kDebrisTileQuadsVS; }

GLuint Debris::TargetFramebuffer() const { return target != nullptr ? target->fbo.GetGLID() : 0; }

bool Debris::UsesTileLists() const {
  return tileListsWanted && programs[kDebrisTiles].IsReady() && programs[kDebrisCopy].IsReady() &&
         programs[kDebrisReach].IsReady() && tileLists.Exists() && pieceReach.Exists();
}

int Debris::ShapeOf(int materialRow) {
  if (materialRow < 0 || materialRow >= kDebrisMaterialCount) return kShapes - 1;
  const int shape = kDebrisMaterials[materialRow].mShape;
  return shape < 0 ? 0 : (shape >= kShapes ? kShapes - 1 : shape);
}

int Debris::Slot(DebrisProgram program, int shape) {
  return program == kDebrisRender ? kDebrisProgramCount + shape : static_cast<int>(program);
}

bool Debris::Compile(DebrisProgram program, int shape, const DebrisSupply& supply) {
  const int slot = Slot(program, shape);
  // The reach pass and the composite project pieces with one shared text.
  const bool projects = program == kDebrisRender || program == kDebrisReach;
  std::string text = FieldProgramText(supply.ProgramText(program), projects ? glsl::kDebrisProject : nullptr);
  if (program == kDebrisRender) {
    // The shape's program: its code alone, the other shapes' left out.
    const size_t line = text.find('\n');
    if (line != std::string::npos) text.insert(line + 1, "#define FX_SHAPE " + std::to_string(shape) + "\n");
  }
  // The composite draws the whole output or instanced tile quads.
  const std::string vertexText =
      program == kDebrisRender ? std::string(DebrisCompositeVertexText()) : std::string(ffglex::kFieldVertexShader);
  if (!programs[slot].Compile(vertexText, text)) {
    programs[slot].FreeGLResources();
    return false;
  }
  // Locations once per compiled program; samplers point at fixed units:
  // sampler k reads unit k.
  const ProgramUniforms& u = kProgramUniforms[program];
  const GLuint id = programs[slot].GetGLID();
  ffglex::ScopedShaderBinding bind(id);
  for (int k = 0; k < kMaxUniforms; ++k) {
    uniforms[slot][k] = k < u.count ? glGetUniformLocation(id, u.names[k]) : -1;
    if (k < u.samplers && uniforms[slot][k] >= 0) glUniform1i(uniforms[slot][k], k);
  }
  return true;
}

bool Debris::Prepare(int width, int height, int materialRow, const DebrisSupply& supply) {
  if (width <= 0 || height <= 0) return false;

  // Programs on first need: the composite's for each shape when a material
  // of that shape is first drawn.
  const int shape = ShapeOf(materialRow);
  const int required[3] = {Slot(kDebrisSim, 0), Slot(kDebrisRender, shape), Slot(kDebrisAtlas, 0)};
  for (int slot : required) {
    if (programs[slot].IsReady()) continue;
    if (compileFailed) return false;
    const DebrisProgram program = slot >= kDebrisProgramCount ? kDebrisRender : static_cast<DebrisProgram>(slot);
    if (!Compile(program, shape, supply)) {
      // Stays off until Release.
      for (auto& p : programs) p.FreeGLResources();
      compileFailed = true;
      return false;
    }
  }
  // The reach, the tile lists and the copy only save time: without them the
  // composite draws every pixel and visits every piece, so a failed compile
  // leaves debris on. The reach is compiled first and kept when the tile
  // lists fail: the composite's reach test reads it either way.
  if ((!programs[kDebrisTiles].IsReady() || !programs[kDebrisCopy].IsReady() || !programs[kDebrisReach].IsReady()) &&
      !tilesCompileFailed) {
    const bool reachReady = programs[kDebrisReach].IsReady() || Compile(kDebrisReach, 0, supply);
    tilesCompileFailed = !reachReady || !Compile(kDebrisTiles, 0, supply) || !Compile(kDebrisCopy, 0, supply);
  }

  if (!AcquirePooledTarget(target, width, height)) return false;

  // The tile lists follow the render size. Without them the composite
  // visits every piece, so a failure here costs only speed.
  const int tilesX = (width + kDebrisTilePixels - 1) / kDebrisTilePixels;
  const int tilesY = (height + kDebrisTilePixels - 1) / kDebrisTilePixels;
  if (tileListsWanted && programs[kDebrisTiles].IsReady() &&
      (!tileLists.Exists() || tileLists.GetWidth() != tilesX || tileLists.GetHeight() != tilesY)) {
    if (!supply.CreateTarget(tileLists, tilesX, tilesY, GL_RGBA32F)) tileLists.Release();
  }
  if (programs[kDebrisReach].IsReady() && !pieceReach.Exists()) {
    if (!supply.CreateTarget(pieceReach, kDebrisPieces, 2, GL_RGBA32F)) pieceReach.Release();
  }

  bool allExist = atlas[0].Exists() && atlas[1].Exists() && stateFbo[0].Exists() && stateFbo[1].Exists();
  for (int set = 0; set < 2; ++set) {
    for (int k = 0; k < 4; ++k) allExist = allExist && state[set][k].Exists();
  }
  if (allExist) {
    size[0] = width;
    size[1] = height;
    return true;
  }

  // (Re)create all ten targets and the two framebuffers that draw a whole
  // set; a partial failure leaves the set incomplete, and the next call
  // starts over.
  ReleaseStateFramebuffers();
  for (int set = 0; set < 2; ++set) {
    for (int k = 0; k < 4; ++k) {
      if (!supply.CreateTarget(state[set][k], kDebrisPieces, 1, GL_RGBA32F)) return false;
    }
    if (!supply.CreateTarget(atlas[set], kDebrisAtlasWidth, kDebrisAtlasHeight, GL_RGBA8)) return false;
    const GLuint colours[4] = {state[set][0].GetTextureID(), state[set][1].GetTextureID(),
                               state[set][2].GetTextureID(), state[set][3].GetTextureID()};
    if (!stateFbo[set].Initialise(colours, 4)) return false;
  }
  // All pieces start as free slots, the atlases transparent.
  for (int set = 0; set < 2; ++set) {
    for (int k = 0; k < 4; ++k) ClearTarget(state[set][k]);
    ClearTarget(atlas[set]);
  }
  size[0] = width;
  size[1] = height;
  return true;
}

void Debris::Simulate(const FrameContext& frame, const DebrisSettings& settings, const DebrisInputs& inputs,
                      const ffglex::FFGLScreenQuad& quad) {
  const DebrisMaterial& mat = kDebrisMaterials[settings.materialRow];
  const float aspect = Aspect();
  const float dt = frame.frameStep;
  frames += 1u;
  ptime = std::fmod(ptime + dt, 4096.f);
  const float seed = static_cast<float>(frames % 9973u) * 0.61803f + 1.f;
  const float collide = settings.collide * mat.mCollide;
  const bool useMotion = inputs.motionField != 0;

  const int next = current ^ 1;
  const GLint* loc = uniforms[kDebrisSim];
  const GLuint motionTex = useMotion ? inputs.motionField : inputs.maskField;
  {
    ffglex::ScopedFBOBinding bindTarget(stateFbo[next].GetGLID());
    glViewport(0, 0, kDebrisPieces, 1);
    ffglex::ScopedShaderBinding bindProgram(programs[kDebrisSim].GetGLID());
    ScopedUnits units{target->fbo.GetTextureID(),       state[current][0].GetTextureID(),
                      state[current][1].GetTextureID(), state[current][2].GetTextureID(),
                      inputs.physField,                 inputs.maskField,
                      motionTex,                        state[current][3].GetTextureID()};
    SetFloat(loc, kSimUseMotion, useMotion ? 1.f : 0.f);
    SetFloat(loc, kSimDt, dt);
    SetFloat(loc, kSimAmount, settings.amount);
    SetFloat(loc, kSimInertia, frame.inertia);
    SetFloat(loc, kSimSeed, seed);
    SetFloat(loc, kSimAspect, aspect);
    SetFloat(loc, kSimCollide, collide);
    SetFloat(loc, kSimFloor, settings.ground);
    SetFloat(loc, kSimG, mat.mG);
    SetFloat(loc, kSimTau, mat.mTau);
    SetFloat(loc, kSimInherit, mat.mInherit);
    SetFloat(loc, kSimPop, mat.mPop);
    SetFloat(loc, kSimSpin, mat.mSpin);
    SetFloat(loc, kSimLife, mat.mLife);
    SetFloat(loc, kSimSizeMin, mat.mSizeMin);
    SetFloat(loc, kSimSizeMax, mat.mSizeMax);
    SetFloat(loc, kSimSpawn, mat.mSpawn);
    SetFloat(loc, kSimDrip, mat.mDrip);
    SetFloat(loc, kSimTurb, mat.mTurb);
    SetFloat(loc, kSimSizeBy, mat.mSizeBy);
    SetFloat(loc, kSimRest, mat.mRest);
    SetFloat(loc, kSimFric, mat.mFric);
    quad.Draw();
  }
}

void Debris::CaptureAtlas(const ffglex::FFGLScreenQuad& quad) {
  const int next = current ^ 1;
  ffglex::ScopedFBOBinding bindTarget(atlas[next].GetGLID());
  glViewport(0, 0, kDebrisAtlasWidth, kDebrisAtlasHeight);
  ffglex::ScopedShaderBinding bindProgram(programs[kDebrisAtlas].GetGLID());
  ScopedUnits units{target->fbo.GetTextureID(), atlas[current].GetTextureID(), state[next][0].GetTextureID(),
                    state[next][2].GetTextureID()};
  SetFloat(uniforms[kDebrisAtlas], kAtlAspect, Aspect());
  quad.Draw();
}

bool Debris::UsesReach() const { return programs[kDebrisReach].IsReady() && pieceReach.Exists(); }

void Debris::ListTiles(const FrameContext& frame, int materialRow, const ffglex::FFGLScreenQuad& quad) {
  if (!UsesReach()) return;
  const DebrisMaterial& mat = kDebrisMaterials[materialRow];
  {
    // What the tile lists and the composite's reach test need of each
    // piece, once.
    const GLint* loc = uniforms[kDebrisReach];
    ffglex::ScopedFBOBinding bindTarget(pieceReach.GetGLID());
    glViewport(0, 0, kDebrisPieces, 2);
    ffglex::ScopedShaderBinding bindProgram(programs[kDebrisReach].GetGLID());
    ScopedUnits units{state[current][0].GetTextureID(), state[current][1].GetTextureID(),
                      state[current][2].GetTextureID(), state[current][3].GetTextureID()};
    SetFloat(loc, kReaLastDt, frame.frameStep);
    SetFloat(loc, kReaAspect, Aspect());
    SetFloat(loc, kReaStretch, mat.mStretch);
    SetFloat(loc, kReaExpand, mat.mExpand);
    SetFloat(loc, kReaFlutA, mat.mFlutA);
    quad.Draw();
  }
  if (!UsesTileLists()) return;
  const GLint* loc = uniforms[kDebrisTiles];
  ffglex::ScopedFBOBinding bindTarget(tileLists.GetGLID());
  glViewport(0, 0, tileLists.GetWidth(), tileLists.GetHeight());
  ffglex::ScopedShaderBinding bindProgram(programs[kDebrisTiles].GetGLID());
  ScopedUnits units{pieceReach.GetTextureID()};
  if (loc[kTilTiles] >= 0) {
    glUniform2f(loc[kTilTiles], static_cast<float>(tileLists.GetWidth()), static_cast<float>(tileLists.GetHeight()));
  }
  SetFloat(loc, kTilAspect, Aspect());
  quad.Draw();
}

void Debris::Composite(const FrameContext& frame, int materialRow, const ffglex::FFGLScreenQuad& quad) {
  const DebrisMaterial& mat = kDebrisMaterials[materialRow];
  const int slot = Slot(kDebrisRender, ShapeOf(materialRow));
  const GLint* loc = uniforms[slot];
  const bool useTiles = UsesTileLists();
  const bool useReach = UsesReach();
  // Both programs place a pixel by its window position in the output.
  const float outRect[4] = {static_cast<float>(frame.hostViewport[0]), static_cast<float>(frame.hostViewport[1]),
                            static_cast<float>(std::max(1, frame.hostViewport[2])),
                            static_cast<float>(std::max(1, frame.hostViewport[3]))};
  if (useTiles) {
    // Every pixel first gets the effect output as the composite gives it
    // where no piece reaches; the composite then draws the listed tiles.
    ffglex::ScopedShaderBinding bindCopy(programs[kDebrisCopy].GetGLID());
    ScopedUnits units{target->fbo.GetTextureID()};
    const GLint* copyLoc = uniforms[kDebrisCopy];
    if (copyLoc[kCopyOutRect] >= 0) glUniform4fv(copyLoc[kCopyOutRect], 1, outRect);
    quad.Draw();
  }
  ffglex::ScopedShaderBinding bindProgram(programs[slot].GetGLID());
  ScopedUnits units{target->fbo.GetTextureID(),       atlas[current].GetTextureID(),
                    state[current][0].GetTextureID(), state[current][1].GetTextureID(),
                    state[current][2].GetTextureID(), state[current][3].GetTextureID(),
                    useTiles ? tileLists.GetTextureID() : 0,
                    useReach ? pieceReach.GetTextureID() : 0};
  SetFloat(loc, kRenUseTiles, useTiles ? 1.f : 0.f);
  SetFloat(loc, kRenUseReach, useReach ? 1.f : 0.f);
  SetFloat(loc, kRenTileQuads, useTiles ? 1.f : 0.f);
  if (loc[kRenOutRect] >= 0) glUniform4fv(loc[kRenOutRect], 1, outRect);
  if (loc[kRenTiles] >= 0) {
    glUniform2f(loc[kRenTiles], static_cast<float>(tileLists.GetWidth()), static_cast<float>(tileLists.GetHeight()));
  }
  SetFloat(loc, kRenLastDt, frame.frameStep);
  SetFloat(loc, kRenAspect, Aspect());
  SetFloat(loc, kRenPtime, ptime);
  SetFloat(loc, kRenLife, mat.mLife);
  SetFloat(loc, kRenStretch, mat.mStretch);
  SetFloat(loc, kRenExpand, mat.mExpand);
  SetFloat(loc, kRenTwinkle, mat.mTwinkle);
  SetFloat(loc, kRenAdditive, mat.mAdditive);
  SetFloat(loc, kRenQuant, mat.mQuant);
  SetFloat(loc, kRenFlutA, mat.mFlutA);
  SetFloat(loc, kRenFlutW, mat.mFlutW);
  if (useTiles) {
    quad.DrawInstanced(tileLists.GetWidth() * tileLists.GetHeight());
  } else {
    quad.Draw();
  }
}

void Debris::ReleaseStateFramebuffers() {
  for (ffglex::FFGLMultiTargetFBO& fbo : stateFbo) fbo.Release();
}

void Debris::Release() {
  for (auto& program : programs) program.FreeGLResources();
  ReleaseStateFramebuffers();
  for (auto& table : uniforms) {
    for (GLint& location : table) location = -1;
  }
  ReleasePooledTarget(target);
  for (int set = 0; set < 2; ++set) {
    for (auto& s : state[set]) s.Release();
    atlas[set].Release();
  }
  tileLists.Release();
  pieceReach.Release();
  size[0] = size[1] = 0;
  compileFailed = false;
  tilesCompileFailed = false;
}

}  // namespace qor
