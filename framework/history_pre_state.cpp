/*
 * Keeps an effect's memory between frames on the GPU: a ring of up to four earlier pictures, a
 * pre-pass target, and a pair of state targets that feed back into themselves. Each kind
 * recomputes its target size every frame and reallocates only when that size changes, storing an
 * empty size when allocation fails so that later steps skip or bind nothing. The state pass
 * samples the pre target, so the pre pass has to be drawn before it in a frame. The main draw then
 * comes between BindForMain and UnbindForMain, which must get the same config. Host time decides
 * when a picture is captured and when old memory is thrown away.
 */
#include "framework/history_pre_state.h"

#include <algorithm>
#include <cmath>

#include "PassShaders.h"
#include "ffglex/FFGLScopedBindings.h"
#include "framework/PassRunner.h"

namespace qor {

namespace {

// Smallest width or height of a computed target. A fixed pre size is used as given and skips this
// floor.
constexpr int kMinServiceSize = 8;
// Echo and state targets never hold more pixels than a 1920 x 1080 frame.
constexpr double kServicePixelCap = 1920.0 * 1080.0;
// Pre targets of large outputs keep at least this many rows.
constexpr int kPreMinRows = 720;

// A state step longer than this is a pause, a seek or a stall: the memory
// restarts rather than jumping.
constexpr double kStateRestartGap = 1.0;
// The echo ring refills every slot after a gap longer than this.
constexpr double kEchoRefillGap = 1.5;

// Takes a long because std::lround returns one. The floor is applied again after FitPixels has
// scaled, so for a very thin target it wins over the pixel budget.
int AtLeastMin(long v) { return static_cast<int>(std::max(static_cast<long>(kMinServiceSize), v)); }

// Scales (w, h) down by one factor so that w x h fits the pixel budget.
TargetSize FitPixels(TargetSize s, double budget) {
  // Doubles keep the product from overflowing an int. For 3840 x 2160 and a budget of 1920 x 1080
  // the ratio is 4, so each side is halved to give 1920 x 1080.
  const double ratio = static_cast<double>(s.w) * static_cast<double>(s.h) / budget;
  if (ratio > 1.0) {
    // Area shrinks with the square of the side factor, hence the root. Truncating the sides
    // afterwards, rather than rounding, keeps the product from creeping back over the budget.
    const double k = 1.0 / std::sqrt(ratio);
    s.w = AtLeastMin(static_cast<long>(std::trunc(s.w * k)));
    s.h = AtLeastMin(static_cast<long>(std::trunc(s.h * k)));
  }
  return s;
}

// Leaves `unit` as the active texture unit, so callers that hand control back select unit 0 again
// themselves.
void BindUnit(GLuint unit, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// The viewport is global GL state and the passes here set it to their target's size. Without this
// the next draw to the host's framebuffer would cover the wrong area.
void RestoreViewport(const FrameContext& frame) {
  glViewport(frame.hostViewport[0], frame.hostViewport[1], frame.hostViewport[2], frame.hostViewport[3]);
}

// The inputs every pre and state draw shares: the source picture on unit 0,
// the mask field on unit 1, the bar clock, and the motion and physics fields.
void BindAnalysis(const ffglex::FFGLShader& p, const FrameContext& frame, const ServiceInputs& in) {
  // A sampler uniform takes the unit index, not the texture name, so each texture is paired with a
  // Set of its unit. The callers have the program bound at this point.
  BindUnit(kUnitInput, frame.source);
  p.Set("inputTexture", static_cast<int>(kUnitInput));
  p.Set("maxUV", frame.maxUV[0], frame.maxUV[1]);
  BindUnit(kUnitMask, in.maskField);
  p.Set("maskField", static_cast<int>(kUnitMask));
  p.Set("fieldTexel", frame.fieldTexel[0], frame.fieldTexel[1]);
  p.Set("beatClock", in.beatClock);
  // Zero means there is no motion field: the unit and the sampler are then left alone.
  // UnbindAnalysis tests the same condition, so both must get the same inputs.
  if (in.motionField != 0) {
    BindUnit(kUnitMotion, in.motionField);
    p.Set("motionField", static_cast<int>(kUnitMotion));
  }
  BindUnit(kUnitPhys, in.physField);
  p.Set("physField", static_cast<int>(kUnitPhys));
}

void UnbindAnalysis(const ServiceInputs& in) {
  BindUnit(kUnitPhys, 0);
  if (in.motionField != 0) BindUnit(kUnitMotion, 0);
  BindUnit(kUnitMask, 0);
  BindUnit(kUnitInput, 0);
}

}  // namespace

// Applies the factor and the minimum side first, then the pixel cap, so a large output at factor 1
// still ends up within the cap.
TargetSize CappedServiceSize(int w, int h, float factor) {
  TargetSize s;
  s.w = AtLeastMin(std::lround(static_cast<float>(w) * factor));
  s.h = AtLeastMin(std::lround(static_cast<float>(h) * factor));
  return FitPixels(s, kServicePixelCap);
}

// A positive fixed width bypasses scale and budget. Above 720 rows the scale is raised until 720
// rows remain: 1920 x 1080 at 0.5 would give 540 rows, so the scale becomes 2/3 and the target
// 1280 x 720. At 720 rows or fewer a scale below 1 becomes 1. The pixel budget comes last and
// takes precedence over the row minimum.
TargetSize PreTargetSize(int renderW, int renderH, float preScale, double preMaxPixels, const int fixedSize[2]) {
  if (fixedSize != nullptr && fixedSize[0] > 0) return TargetSize{fixedSize[0], fixedSize[1]};
  const float H = static_cast<float>(renderH);
  float s = preScale;
  if (renderH > kPreMinRows) {
    if (H * s < static_cast<float>(kPreMinRows)) s = static_cast<float>(kPreMinRows) / H;
  } else if (s < 1.f) {
    s = 1.f;
  }
  TargetSize size;
  size.w = AtLeastMin(std::lround(s * static_cast<float>(renderW)));
  size.h = AtLeastMin(std::lround(H * s));
  // The lower bound of 4096 pixels keeps a zero or negative budget from reaching the division in
  // FitPixels.
  return FitPixels(size, std::max(4096.0, preMaxPixels));
}

// Maps age rank `i` (0 is the newest) to a ring slot. `cursor` is the slot written next, so the
// newest is one behind it; ranks past the end repeat the oldest. C++ remainders keep the sign,
// hence the second modulo: count 4, cursor 1, i 2 gives back = -2, then 2.
int EchoSlotFor(int i, int count, int cursor) {
  if (count <= 0) return 0;
  const int back = cursor - 1 - std::min(i, count - 1);
  return ((back % count) + count) % count;
}

bool HistoryPreState::CompileStateProgram(const std::string& completedText,
                                          const ffglex::FFGLShader::LogMapper& mapLog) {
  return stateProgram.Compile(ffglex::kEffectVertexShader, completedText, nullptr, mapLog);
}

bool HistoryPreState::CompilePreProgram(const std::string& completedText,
                                        const ffglex::FFGLShader::LogMapper& mapLog) {
  return preProgram.Compile(ffglex::kEffectVertexShader, completedText, nullptr, mapLog);
}

bool HistoryPreState::CompileCopyProgram() { return CompileFieldProgram(copyProgram, glsl::kEchoCopyFS); }

void HistoryPreState::ReleasePrograms() {
  copyProgram.FreeGLResources();
  preProgram.FreeGLResources();
  stateProgram.FreeGLResources();
}

// The negative times and empty sizes make the next frame allocate and start afresh. stateIndex can
// keep its value because both state targets are cleared after allocation, so either may be read
// first.
void HistoryPreState::ReleaseTargets() {
  for (ffglex::FFGLFBO& f : echoFrames) f.Release();
  preTarget.Release();
  stateTargets[0].Release();
  stateTargets[1].Release();
  echoSize = TargetSize{};
  preSize = TargetSize{};
  stateSize = TargetSize{};
  echoCursor = 0;
  lastEchoTime = -1.0;
  lastStateTime = -1.0;
}

void HistoryPreState::CaptureEcho(const ServiceConfig& config, const FrameContext& frame, float interval,
                                  const ffglex::FFGLScreenQuad& quad) {
  const int count = std::clamp(config.echoCount, 0, 4);
  if (count == 0 || !copyProgram.IsReady()) return;
  const TargetSize size = CappedServiceSize(frame.hostViewport[2], frame.hostViewport[3], config.echoScale);

  bool refill = false;
  if (size != echoSize || !echoFrames[0].Exists()) {
    for (ffglex::FFGLFBO& f : echoFrames) f.Release();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) ok = echoFrames[i].Initialise(size.w, size.h, GL_RGBA8);
    if (!ok) {
      // Nothing half-made stays allocated; the next frame tries again.
      for (ffglex::FFGLFBO& f : echoFrames) f.Release();
    }
    // The empty size differs from the wanted one, which triggers the retry, and it also stops this
    // call before it draws into missing targets.
    echoSize = ok ? size : TargetSize{};
    refill = true;
  }

  const double now = frame.hostTime;
  const double elapsed = now - lastEchoTime;
  // A negative last time means nothing was captured yet; a negative elapsed time means the host
  // clock jumped back.
  if (lastEchoTime < 0.0 || elapsed < 0.0 || elapsed > kEchoRefillGap) refill = true;
  // With an interval of 0.1 and the last capture at 2.00, a frame at 2.05 returns and one at 2.12
  // captures. The next wait then counts from 2.12, so lateness is not made up.
  if (echoSize.Empty() || (!refill && elapsed < static_cast<double>(interval))) return;

  auto copyInto = [&](int slot) {
    RunPass(echoFrames[slot], copyProgram, {{"inputTexture", frame.source}},
            [&frame](const ffglex::FFGLShader& p) { p.Set("maxUV", frame.maxUV[0], frame.maxUV[1]); }, quad);
    echoTimes[slot] = now;
  };
  if (refill) {
    // After a start, a resize or a pause every slot shows the current frame.
    for (int slot = 0; slot < count; ++slot) copyInto(slot);
    echoCursor = 0;
  } else {
    copyInto(echoCursor);
    // Advancing after the write leaves the cursor on the oldest slot, the one to overwrite next.
    echoCursor = (echoCursor + 1) % count;
  }
  lastEchoTime = now;
  RestoreViewport(frame);
}

void HistoryPreState::DrawPre(const ServiceConfig& config, const FrameContext& frame, const ServiceInputs& in,
                              const ffglex::FFGLScreenQuad& quad) {
  if (!config.pre || !preProgram.IsReady()) return;
  // The target size follows the render size, while the shader's `resolution` stays the full render
  // size and `preTexel` describes the target.
  const TargetSize size =
      PreTargetSize(frame.renderW, frame.renderH, config.preScale, config.preMaxPixels, config.preFixedSize);
  if (size != preSize || !preTarget.Exists()) {
    preTarget.Release();
    const GLenum format = config.preFixedSize[0] > 0 ? GL_RGBA32F : GL_RGBA16F;
    preSize = preTarget.Initialise(size.w, size.h, format) ? size : TargetSize{};
  }
  if (preSize.Empty()) return;

  {
    ffglex::ScopedFBOBinding bindTarget(preTarget.GetGLID());
    glViewport(0, 0, preSize.w, preSize.h);
    ffglex::ScopedShaderBinding bindProgram(preProgram.GetGLID());
    // Written before the values below, so a later Set of the same uniform wins.
    if (in.uniforms != nullptr) in.uniforms->Write(preProgram);
    preProgram.Set("resolution", static_cast<float>(frame.renderW), static_cast<float>(frame.renderH));
    BindAnalysis(preProgram, frame, in);
    preProgram.Set("preTexel", 1.f / static_cast<float>(preSize.w), 1.f / static_cast<float>(preSize.h));
    glActiveTexture(GL_TEXTURE0 + kUnitMask);
    quad.Draw();
    UnbindAnalysis(in);
  }
  RestoreViewport(frame);
}

void HistoryPreState::DrawState(const ServiceConfig& config, const FrameContext& frame, const ServiceInputs& in,
                                const ffglex::FFGLScreenQuad& quad) {
  if (!config.state || !stateProgram.IsReady()) return;
  const TargetSize size = CappedServiceSize(frame.hostViewport[2], frame.hostViewport[3], config.stateScale);

  bool allocated = false;
  if (size != stateSize || !stateTargets[0].Exists()) {
    stateTargets[0].Release();
    stateTargets[1].Release();
    // The pair is usable only as a whole: if either allocation fails, both are released.
    const bool ok = stateTargets[0].Initialise(size.w, size.h, GL_RGBA16F) &&
                    stateTargets[1].Initialise(size.w, size.h, GL_RGBA16F);
    if (!ok) {
      stateTargets[0].Release();
      stateTargets[1].Release();
    }
    stateSize = ok ? size : TargetSize{};
    allocated = ok;
  }

  const double now = frame.hostTime;
  const double elapsed = now - lastStateTime;
  // Both targets are cleared because the first iteration reads whichever one stateIndex names. The
  // step falls back to 1/60 s, as the measured gap means nothing here.
  if (lastStateTime < 0.0 || elapsed < 0.0 || elapsed > kStateRestartGap || allocated) {
    stateStep = 1.f / 60.f;
    if (!stateSize.Empty()) {
      ClearTarget(stateTargets[0]);
      ClearTarget(stateTargets[1]);
    }
  } else {
    // Bounds the step for the simulation: a gap of 0.5 s advances it by only 1/15 s, and a
    // repeated host time still advances it by 1/240 s.
    stateStep = std::clamp(static_cast<float>(elapsed), 1.f / 240.f, 1.f / 15.f);
  }
  lastStateTime = now;
  if (stateSize.Empty()) {
    RestoreViewport(frame);
    return;
  }

  const bool withPre = config.pre && !preSize.Empty() && preTarget.Exists();
  const float texelX = 1.f / static_cast<float>(stateSize.w);
  const float texelY = 1.f / static_cast<float>(stateSize.h);
  const int iterations = std::max(1, config.stateIterations);
  for (int iter = 0; iter < iterations; ++iter) {
    {
      // Reads one target and writes the other, since sampling a texture while rendering into it is
      // undefined in GL.
      ffglex::ScopedFBOBinding bindTarget(stateTargets[stateIndex ^ 1].GetGLID());
      glViewport(0, 0, stateSize.w, stateSize.h);
      ffglex::ScopedShaderBinding bindProgram(stateProgram.GetGLID());
      stateProgram.Set("stateIter", iter);
      if (in.uniforms != nullptr) in.uniforms->Write(stateProgram);
      stateProgram.Set("resolution", static_cast<float>(frame.hostViewport[2]),
                       static_cast<float>(frame.hostViewport[3]));
      BindAnalysis(stateProgram, frame, in);
      BindUnit(kUnitState, stateTargets[stateIndex].GetTextureID());
      stateProgram.Set("stateTex", static_cast<int>(kUnitState));
      stateProgram.Set("stateTexel", texelX, texelY);
      // Each iteration gets the whole step, not a share of it: four iterations at 1/60 s pass 1/60
      // four times.
      stateProgram.Set("stateDt", stateStep);
      if (withPre) {
        BindUnit(kUnitPre, preTarget.GetTextureID());
        stateProgram.Set("preTex", static_cast<int>(kUnitPre));
        stateProgram.Set("preTexel", 1.f / static_cast<float>(preSize.w), 1.f / static_cast<float>(preSize.h));
      }
      glActiveTexture(GL_TEXTURE0 + kUnitMask);
      quad.Draw();
      if (withPre) BindUnit(kUnitPre, 0);
      BindUnit(kUnitState, 0);
      UnbindAnalysis(in);
    }
    // Flipping after every iteration keeps stateIndex on the latest result, which the next
    // iteration and BindForMain read.
    stateIndex ^= 1;
  }
  RestoreViewport(frame);
}

void HistoryPreState::BindForMain(const ServiceConfig& config, const ffglex::FFGLShader& main,
                                  double hostTime) const {
  const int count = std::clamp(config.echoCount, 0, 4);
  if (count > 0) {
    const bool have = !echoSize.Empty() && echoFrames[0].Exists();
    float ages[4] = {0.f, 0.f, 0.f, 0.f};
    static const char* const kNames[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
    // All four samplers are set even for a shorter ring. With three captures at 2.0, 2.1 and 2.2
    // and a host time of 2.25, the ages are 0.05, 0.15, 0.25 and again 0.25.
    for (int i = 0; i < 4; ++i) {
      const int slot = EchoSlotFor(i, count, echoCursor);
      BindUnit(kUnitEcho0 + static_cast<GLuint>(i), have ? echoFrames[slot].GetTextureID() : 0);
      main.Set(kNames[i], static_cast<int>(kUnitEcho0) + i);
      const double age = hostTime - echoTimes[slot];
      ages[i] = have && age > 0.0 ? static_cast<float>(age) : 0.f;
    }
    main.Set("echoAge", ages[0], ages[1], ages[2], ages[3]);
    // A count of 0 tells the shader that the ring holds no pictures, although the samplers are
    // set.
    main.Set("echoCount", have ? count : 0);
  }
  if (config.state) {
    // Without a target the texture is 0 and the texel size is zero too, which avoids dividing by
    // an empty size.
    const bool have = !stateSize.Empty() && stateTargets[stateIndex].Exists();
    BindUnit(kUnitState, have ? stateTargets[stateIndex].GetTextureID() : 0);
    main.Set("stateTex", static_cast<int>(kUnitState));
    main.Set("stateTexel", have ? 1.f / static_cast<float>(stateSize.w) : 0.f,
             have ? 1.f / static_cast<float>(stateSize.h) : 0.f);
    main.Set("stateDt", stateStep);
  }
  if (config.pre) {
    const bool have = !preSize.Empty() && preTarget.Exists();
    BindUnit(kUnitPre, have ? preTarget.GetTextureID() : 0);
    main.Set("preTex", static_cast<int>(kUnitPre));
    main.Set("preTexel", have ? 1.f / static_cast<float>(preSize.w) : 0.f,
             have ? 1.f / static_cast<float>(preSize.h) : 0.f);
  }
  glActiveTexture(GL_TEXTURE0);
}

void HistoryPreState::UnbindForMain(const ServiceConfig& config) const {
  if (config.pre) BindUnit(kUnitPre, 0);
  if (config.state) BindUnit(kUnitState, 0);
  if (config.echoCount > 0) {
    // Clears four units whatever the count, matching the four that BindForMain fills.
    for (GLuint i = 0; i < 4; ++i) BindUnit(kUnitEcho0 + i, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace qor
