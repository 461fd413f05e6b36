/*
 * Keeps three kinds of picture for the effect's programs: a ring of past input frames (echo), a
 * picture drawn ahead of the main pass (pre), and a ping-pong pair fed back from frame to frame
 * (state). Each one allocates its targets on first use or when its size changes, and an empty size
 * means it has none. Within a frame the echo capture comes first because the pre pass reads the
 * ring, and the pre pass comes before the state pass, which reads its result. BindForMain then
 * offers all three to the main program, and UnbindForMain clears those units after the draw. Ages
 * and steps are differences of frame.serviceTime, so stored times must stay on that clock.
 */
#include "framework/services/history_pre_state.h"

#include <algorithm>
#include <cmath>

#include "ServiceShaders.h"
#include "ffglex/FFGLScopedBindings.h"
#include "framework/passes/PassRunner.h"

namespace qor {

namespace {

constexpr int kMinServiceSize = 8;
// Echo and state targets never hold more pixels than a 1920 x 1080 frame.
constexpr double kServicePixelCap = 1920.0 * 1080.0;
// Pre targets of large outputs keep at least this many rows.
constexpr int kPreMinRows = 720;

// A state step longer than this is a pause, a seek or a stall: the memory
// restarts rather than jumping.
constexpr double kStateRestartGap = 1.0;
// The echo ring refills every slot after a gap between two frames longer
// than this (a pause of the frames, or a seek): the pause is measured from
// frame to frame, not from the last capture, so that captures of any
// interval, also longer than this, keep their frames apart.
constexpr double kEchoRefillGap = 1.5;

// Lower bound for each side of a computed size: a 3-pixel side becomes 8, so no computed target is
// degenerate or zero-sized.
int AtLeastMin(long v) { return static_cast<int>(std::max(static_cast<long>(kMinServiceSize), v)); }

// Scales (w, h) down by one factor so that w x h fits the pixel budget.
TargetSize FitPixels(TargetSize s, double budget) {
  // Both sides shrink by the square root of the excess, which keeps the aspect. For example, 3840
  // x 2160 against a budget of 2073600 gives ratio 4, k 0.5 and 1920 x 1080. Truncation keeps the
  // product from rounding up past the budget, but the 8-pixel floor can still lift a very thin
  // target above it.
  const double ratio = static_cast<double>(s.w) * static_cast<double>(s.h) / budget;
  if (ratio > 1.0) {
    const double k = 1.0 / std::sqrt(ratio);
    s.w = AtLeastMin(static_cast<long>(std::trunc(s.w * k)));
    s.h = AtLeastMin(static_cast<long>(std::trunc(s.h * k)));
  }
  return s;
}

void BindUnit(GLuint unit, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// The passes leave the viewport on their own target. The host's may start away from 0, 0, so its
// origin is restored along with its size.
void RestoreViewport(const FrameContext& frame) {
  glViewport(frame.hostViewport[0], frame.hostViewport[1], frame.hostViewport[2], frame.hostViewport[3]);
}

// Undoes BindAnalysis in reverse and needs the same `in`: the motion unit is touched only when a
// motion field was bound there. Unit 0 is the active one afterwards.
void UnbindAnalysis(const ServiceInputs& in) {
  BindUnit(kUnitSubject, 0);
  BindUnit(kUnitPhys, 0);
  if (in.motionField != 0) BindUnit(kUnitMotion, 0);
  BindUnit(kUnitMask, 0);
  BindUnit(kUnitInput, 0);
}

}  // namespace

TargetSize CappedServiceSize(int w, int h, float factor, double maxPixels) {
  TargetSize s;
  s.w = AtLeastMin(std::lround(static_cast<float>(w) * factor));
  s.h = AtLeastMin(std::lround(static_cast<float>(h) * factor));
  // The caller's budget is held between 4096 pixels and the service cap, so a budget of 0 still
  // yields a small usable target and a huge one cannot exceed the cap.
  return FitPixels(s, std::clamp(maxPixels, 4096.0, kServicePixelCap));
}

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
  return FitPixels(size, std::max(4096.0, preMaxPixels));
}

// Maps echo i (0 is the newest) to a ring slot, where cursor is the slot to be written next. With
// count 3 and cursor 1, echoes 0, 1 and 2 are slots 0, 2 and 1, and echo 3 repeats the oldest,
// slot 1.
int EchoSlotFor(int i, int count, int cursor) {
  if (count <= 0) return 0;
  const int back = cursor - 1 - std::min(i, count - 1);
  // The remainder of a negative number is negative or zero in C++, so count is added before the
  // second remainder: back -1 with count 3 gives slot 2.
  return ((back % count) + count) % count;
}

ServiceMainUniforms LocateServiceUniforms(const ffglex::FFGLShader& main) {
  ServiceMainUniforms at;
  static const char* const kEchoNames[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
  for (int i = 0; i < 4; ++i) at.echoTex[i] = main.FindUniform(kEchoNames[i]);
  at.echoAge = main.FindUniform("echoAge");
  at.echoCount = main.FindUniform("echoCount");
  at.stateTex = main.FindUniform("stateTex");
  at.stateTexel = main.FindUniform("stateTexel");
  at.stateDt = main.FindUniform("stateDt");
  at.preTex = main.FindUniform("preTex");
  at.preTexel = main.FindUniform("preTexel");
  return at;
}

void HistoryPreState::LocatePass(const ffglex::FFGLShader& p, const HostUniformWriter& host, PassLocations& out) {
  // Reset before the readiness test, so that a program which is not ready does not keep the
  // locations of an earlier one.
  out = PassLocations{};
  if (!p.IsReady()) return;
  out.inputTexture = p.FindUniform("inputTexture");
  out.maxUV = p.FindUniform("maxUV");
  out.maskField = p.FindUniform("maskField");
  out.fieldTexel = p.FindUniform("fieldTexel");
  out.beatClock = p.FindUniform("beatClock");
  out.motionField = p.FindUniform("motionField");
  out.physField = p.FindUniform("physField");
  out.subjectTex = p.FindUniform("subjectTex");
  out.resolution = p.FindUniform("resolution");
  out.preTex = p.FindUniform("preTex");
  out.preTexel = p.FindUniform("preTexel");
  out.stateTex = p.FindUniform("stateTex");
  out.stateTexel = p.FindUniform("stateTexel");
  out.stateDt = p.FindUniform("stateDt");
  out.stateIter = p.FindUniform("stateIter");
  static const char* const kEchoNames[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
  for (int i = 0; i < 4; ++i) out.echoTex[i] = p.FindUniform(kEchoNames[i]);
  out.echoAge = p.FindUniform("echoAge");
  out.echoCount = p.FindUniform("echoCount");
  host.Locate(p, HostUniformSet::Effect, out.host);
}

// The inputs every pre and state draw shares: the source picture on unit 0,
// the mask field on unit 1, the bar clock, and the motion and physics fields.
void HistoryPreState::BindAnalysis(const PassLocations& at, const FrameContext& frame, const ServiceInputs& in) {
  // The pass's program must already be current, since each glUniform call below writes into it.
  // The resolution is left to the callers because pre and state give different values.
  BindUnit(kUnitInput, frame.source);
  glUniform1i(at.inputTexture, static_cast<GLint>(kUnitInput));
  glUniform2f(at.maxUV, frame.maxUV[0], frame.maxUV[1]);
  BindUnit(kUnitMask, in.maskField);
  glUniform1i(at.maskField, static_cast<GLint>(kUnitMask));
  glUniform2f(at.fieldTexel, frame.fieldTexel[0], frame.fieldTexel[1]);
  glUniform1f(at.beatClock, in.beatClock);
  // Without a motion field neither the unit nor the sampler uniform is touched, and UnbindAnalysis
  // skips the unit under the same test.
  if (in.motionField != 0) {
    BindUnit(kUnitMotion, in.motionField);
    glUniform1i(at.motionField, static_cast<GLint>(kUnitMotion));
  }
  BindUnit(kUnitPhys, in.physField);
  glUniform1i(at.physField, static_cast<GLint>(kUnitPhys));
  BindUnit(kUnitSubject, in.subjectMotion);
  glUniform1i(at.subjectTex, static_cast<GLint>(kUnitSubject));
}

bool HistoryPreState::CompileStateProgram(const std::string& completedText, const HostUniformWriter& host,
                                          const ffglex::FFGLShader::LogMapper& mapLog) {
  const bool ok = stateProgram.Compile(ffglex::kEffectVertexShader, completedText, nullptr, mapLog);
  // Looked up after a failed compile too: LocatePass then decides by IsReady whether there is
  // anything to find. The pre program follows the same pattern.
  LocatePass(stateProgram, host, stateAt);
  return ok;
}

bool HistoryPreState::CompilePreProgram(const std::string& completedText, const HostUniformWriter& host,
                                        const ffglex::FFGLShader::LogMapper& mapLog) {
  const bool ok = preProgram.Compile(ffglex::kEffectVertexShader, completedText, nullptr, mapLog);
  LocatePass(preProgram, host, preAt);
  return ok;
}

bool HistoryPreState::CompileCopyProgram() {
  const bool ok = CompileFieldProgram(copyProgram, glsl::kEchoCopyFS);
  copyMaxUV = copyProgram.FindUniform("maxUV");
  if (ok) {
    // The copy reads unit 0 in every frame.
    ffglex::ScopedShaderBinding bind(copyProgram.GetGLID());
    // A sampler uniform is stored in the program, so setting it once after the compile is enough.
    // This is why CaptureEcho passes a null sampler name to RunPass.
    glUniform1i(copyProgram.FindUniform("inputTexture"), 0);
  }
  return ok;
}

void HistoryPreState::ReleasePrograms() {
  copyProgram.FreeGLResources();
  preProgram.FreeGLResources();
  stateProgram.FreeGLResources();
  // Locations belong to the program they were looked up in and mean nothing once it is freed.
  copyMaxUV = -1;
  preAt = PassLocations{};
  stateAt = PassLocations{};
}

void HistoryPreState::ReleaseTargets() {
  for (ffglex::FFGLFBO& f : echoFrames) f.Release();
  preTarget.Release();
  stateTargets[0].Release();
  stateTargets[1].Release();
  // Empty sizes make the next draws allocate again, and the cleared times make the echo ring
  // refill and the state restart. echoTimes needs no reset, because BindEchoes reports age 0 while
  // the ring has no size.
  echoSize = TargetSize{};
  preSize = TargetSize{};
  stateSize = TargetSize{};
  echoCursor = 0;
  lastEchoTime = kNoTime;
  lastEchoFrame = kNoTime;
  lastStateTime = kNoTime;
}

bool HistoryPreState::Create(ServiceTarget which, ffglex::FFGLFBO& target, TargetSize size, GLenum format) const {
  // An installed target maker replaces the plain allocation entirely, and its result is handled
  // like that of Initialise: false means no target.
  if (targetMaker != nullptr) return targetMaker->CreateServiceTarget(which, target, size.w, size.h, format);
  return target.Initialise(size.w, size.h, format);
}

void HistoryPreState::CaptureEcho(const ServiceConfig& config, const FrameContext& frame, float interval,
                                  const ffglex::FFGLScreenQuad& quad) {
  const int count = std::clamp(config.echoCount, 0, 4);
  if (count == 0 || !copyProgram.IsReady()) return;
  const TargetSize size = CappedServiceSize(frame.hostViewport[2], frame.hostViewport[3], config.echoScale, config.echoMaxPixels);

  bool refill = false;
  // Testing slot 0 stands for the whole ring, because a failed allocation releases every slot.
  if (size != echoSize || !echoFrames[0].Exists()) {
    for (ffglex::FFGLFBO& f : echoFrames) f.Release();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) ok = Create(ServiceTarget::Echo, echoFrames[i], size, GL_RGBA8);
    if (!ok) {
      // Nothing half-made stays allocated; the next frame tries again.
      for (ffglex::FFGLFBO& f : echoFrames) f.Release();
    }
    echoSize = ok ? size : TargetSize{};
    refill = true;
  }

  const double now = frame.serviceTime;
  const double elapsed = now - lastEchoTime;
  const double sinceFrame = now - lastEchoFrame;
  // Updated on each frame that gets here, also when nothing is captured. With an interval of 2 s
  // at 60 frames a second, the frame gap stays near 1/60 s and triggers no refill, while elapsed
  // grows to 2 s and triggers one capture.
  lastEchoFrame = now;
  // No capture yet (NaN), a clock that went back or a gap between frames.
  if (!(elapsed >= 0.0) || !(sinceFrame >= 0.0 && sinceFrame <= kEchoRefillGap)) refill = true;
  // Nothing has been drawn at this point, so the viewport needs no restoring. lastEchoTime is left
  // alone, which lets elapsed keep growing towards the interval.
  if (echoSize.Empty() || (!refill && elapsed < static_cast<double>(interval))) return;

  auto copyInto = [&](int slot) {
    RunPass(echoFrames[slot], copyProgram, {{nullptr, frame.source}},
            [&](const ffglex::FFGLShader&) { glUniform2f(copyMaxUV, frame.maxUV[0], frame.maxUV[1]); }, quad);
    echoTimes[slot] = now;
  };
  if (refill) {
    // After a start, a resize or a pause every slot shows the current frame.
    for (int slot = 0; slot < count; ++slot) copyInto(slot);
    echoCursor = 0;
  } else {
    copyInto(echoCursor);
    // The cursor moves on to the oldest slot, which the next capture overwrites: with count 3 the
    // writes go 0, 1, 2, 0.
    echoCursor = (echoCursor + 1) % count;
  }
  lastEchoTime = now;
  RestoreViewport(frame);
}

void HistoryPreState::DrawPre(const ServiceConfig& config, const FrameContext& frame, const ServiceInputs& in,
                              const ffglex::FFGLScreenQuad& quad) {
  if (!config.pre || !preProgram.IsReady()) return;
  const TargetSize size =
      PreTargetSize(frame.renderW, frame.renderH, config.preScale, config.preMaxPixels, config.preFixedSize);
  // preSize is the size last allocated, or empty after a failure, so a failed allocation is tried
  // again on the next frame.
  if (size != preSize || !preTarget.Exists()) {
    preTarget.Release();
    // A fixed-size target gets 32-bit float channels, one that follows the output 16-bit ones.
    const GLenum format = config.preFixedSize[0] > 0 ? GL_RGBA32F : GL_RGBA16F;
    preSize = Create(ServiceTarget::Pre, preTarget, size, format) ? size : TargetSize{};
  }
  if (preSize.Empty()) return;

  {
    ffglex::ScopedFBOBinding bindTarget(preTarget.GetGLID());
    glViewport(0, 0, preSize.w, preSize.h);
    ffglex::ScopedShaderBinding bindProgram(preProgram.GetGLID());
    // The host values go first because they can include a resolution too. The render size written
    // after them is the one this draw sees.
    if (in.uniforms != nullptr) in.uniforms->Write(preAt.host);
    glUniform2f(preAt.resolution, static_cast<float>(frame.renderW), static_cast<float>(frame.renderH));
    BindAnalysis(preAt, frame, in);
    glUniform2f(preAt.preTexel, 1.f / static_cast<float>(preSize.w), 1.f / static_cast<float>(preSize.h));
    // The echo ring, captured earlier in the frame: an effect can lay its
    // echoes together here, once per pre texel, instead of per output pixel.
    const bool withEchoes = config.echoCount > 0;
    if (withEchoes) BindEchoes(config, preAt.echoTex, preAt.echoAge, preAt.echoCount, frame.serviceTime);
    glActiveTexture(GL_TEXTURE0 + kUnitMask);
    quad.Draw();
    if (withEchoes) {
      // BindEchoes fills all four units whatever the count is, so all four are cleared.
      for (GLuint i = 0; i < 4; ++i) BindUnit(kUnitEcho0 + i, 0);
    }
    UnbindAnalysis(in);
  }
  RestoreViewport(frame);
}

void HistoryPreState::DrawState(const ServiceConfig& config, const FrameContext& frame, const ServiceInputs& in,
                                const ffglex::FFGLScreenQuad& quad) {
  if (!config.state || !stateProgram.IsReady()) return;
  const TargetSize size = CappedServiceSize(frame.hostViewport[2], frame.hostViewport[3], config.stateScale, config.stateMaxPixels);

  bool allocated = false;
  if (size != stateSize || !stateTargets[0].Exists()) {
    stateTargets[0].Release();
    stateTargets[1].Release();
    // The second target is not attempted when the first fails. Either failure releases both, so
    // the pair exists as a whole or not at all.
    const bool ok = Create(ServiceTarget::State, stateTargets[0], size, GL_RGBA16F) &&
                    Create(ServiceTarget::State, stateTargets[1], size, GL_RGBA16F);
    if (!ok) {
      stateTargets[0].Release();
      stateTargets[1].Release();
    }
    stateSize = ok ? size : TargetSize{};
    allocated = ok;
  }

  const double now = frame.serviceTime;
  const double elapsed = now - lastStateTime;
  // No previous step (NaN), a clock that went back, a gap or new targets.
  if (!(elapsed >= 0.0) || elapsed > kStateRestartGap || allocated) {
    // After a restart there is no usable elapsed time, so one nominal 60 Hz step is taken from
    // cleared memory. Both targets are cleared, so it does not matter which one stateIndex names.
    stateStep = 1.f / 60.f;
    if (!stateSize.Empty()) {
      ClearTarget(stateTargets[0]);
      ClearTarget(stateTargets[1]);
    }
  } else {
    // Limits the step both ways: a gap of 0.5 s advances the state by 1/15 s, and a repeated time
    // of 0 s still advances it by 1/240 s. The same value goes to the main program as stateDt.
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
  // A count of 0 or less still runs one step. Each iteration receives the full stateStep,
  // undivided, and can tell itself apart by stateIter.
  const int iterations = std::max(1, config.stateIterations);
  for (int iter = 0; iter < iterations; ++iter) {
    {
      // Draws into the target that stateIndex does not name while reading the one it does.
      // Sampling a texture that is also being drawn to is undefined in GL, hence the pair.
      ffglex::ScopedFBOBinding bindTarget(stateTargets[stateIndex ^ 1].GetGLID());
      glViewport(0, 0, stateSize.w, stateSize.h);
      ffglex::ScopedShaderBinding bindProgram(stateProgram.GetGLID());
      glUniform1i(stateAt.stateIter, iter);
      if (in.uniforms != nullptr) in.uniforms->Write(stateAt.host);
      // The state program is told the host viewport's size, not that of its own target, which it
      // can get from stateTexel.
      glUniform2f(stateAt.resolution, static_cast<float>(frame.hostViewport[2]),
                  static_cast<float>(frame.hostViewport[3]));
      BindAnalysis(stateAt, frame, in);
      BindUnit(kUnitState, stateTargets[stateIndex].GetTextureID());
      glUniform1i(stateAt.stateTex, static_cast<GLint>(kUnitState));
      glUniform2f(stateAt.stateTexel, texelX, texelY);
      glUniform1f(stateAt.stateDt, stateStep);
      // Without a pre result the state pass reads it as empty (texel size
      // 0), never as whatever unit 0 holds; the uniform keeps its value
      // between frames, so it is written either way.
      glUniform1i(stateAt.preTex, static_cast<GLint>(kUnitPre));
      if (withPre) {
        BindUnit(kUnitPre, preTarget.GetTextureID());
        glUniform2f(stateAt.preTexel, 1.f / static_cast<float>(preSize.w), 1.f / static_cast<float>(preSize.h));
      } else {
        BindUnit(kUnitPre, 0);
        glUniform2f(stateAt.preTexel, 0.f, 0.f);
      }
      glActiveTexture(GL_TEXTURE0 + kUnitMask);
      quad.Draw();
      if (withPre) BindUnit(kUnitPre, 0);
      BindUnit(kUnitState, 0);
      UnbindAnalysis(in);
    }
    // From here stateIndex names the target just written, so the next iteration, the next frame
    // and BindForMain read the newest result. Three iterations from index 0 end on index 1.
    stateIndex ^= 1;
  }
  RestoreViewport(frame);
}

void HistoryPreState::BindEchoes(const ServiceConfig& config, const GLint echoTex[4], GLint echoAge,
                                  GLint echoCount, double now) const {
  const int count = std::clamp(config.echoCount, 0, 4);
  const bool have = !echoSize.Empty() && echoFrames[0].Exists();
  float ages[4] = {0.f, 0.f, 0.f, 0.f};
  for (int i = 0; i < 4; ++i) {
    const int slot = EchoSlotFor(i, count, echoCursor);
    // Units beyond the echo count repeat the oldest echo, and without a ring every unit gets
    // texture 0, so no sampler reads a leftover binding.
    BindUnit(kUnitEcho0 + static_cast<GLuint>(i), have ? echoFrames[slot].GetTextureID() : 0);
    glUniform1i(echoTex[i], static_cast<GLint>(kUnitEcho0) + i);
    const double age = now - echoTimes[slot];
    // An age is held at 0 when the stored time lies ahead of `now` or there is no ring.
    ages[i] = have && age > 0.0 ? static_cast<float>(age) : 0.f;
  }
  glUniform4f(echoAge, ages[0], ages[1], ages[2], ages[3]);
  glUniform1i(echoCount, have ? count : 0);
}

// The main program must be current. A missing state or pre result is bound as texture 0 with a
// texel size of 0, which the shader can test. The units are set by what the config asks for, not
// by what exists, so UnbindForMain needs only the same config.
void HistoryPreState::BindForMain(const ServiceConfig& config, const ServiceMainUniforms& at,
                                  double now) const {
  if (config.echoCount > 0) BindEchoes(config, at.echoTex, at.echoAge, at.echoCount, now);
  if (config.state) {
    const bool have = !stateSize.Empty() && stateTargets[stateIndex].Exists();
    BindUnit(kUnitState, have ? stateTargets[stateIndex].GetTextureID() : 0);
    glUniform1i(at.stateTex, static_cast<GLint>(kUnitState));
    glUniform2f(at.stateTexel, have ? 1.f / static_cast<float>(stateSize.w) : 0.f,
                have ? 1.f / static_cast<float>(stateSize.h) : 0.f);
    glUniform1f(at.stateDt, stateStep);
  }
  if (config.pre) {
    const bool have = !preSize.Empty() && preTarget.Exists();
    BindUnit(kUnitPre, have ? preTarget.GetTextureID() : 0);
    glUniform1i(at.preTex, static_cast<GLint>(kUnitPre));
    glUniform2f(at.preTexel, have ? 1.f / static_cast<float>(preSize.w) : 0.f,
                have ? 1.f / static_cast<float>(preSize.h) : 0.f);
  }
  glActiveTexture(GL_TEXTURE0);
}

// Moves every stored time onto a changed clock with t x factor + shift. With factor 1 and shift
// -100, a capture at 130 becomes 30, and its age stays 2 s as `now` goes from 132 to 32. Left at
// 130 it would lie in the future, and the next capture would refill the ring. All the times must
// move together, and before they are next compared with the new clock.
void HistoryPreState::RebaseTimes(double factor, double shift) {
  // NaN stays NaN.
  for (double* t : {&echoTimes[0], &echoTimes[1], &echoTimes[2], &echoTimes[3], &lastEchoTime, &lastEchoFrame,
                    &lastStateTime}) {
    *t = *t * factor + shift;
  }
}

void HistoryPreState::UnbindForMain(const ServiceConfig& config) const {
  if (config.pre) BindUnit(kUnitPre, 0);
  if (config.state) BindUnit(kUnitState, 0);
  if (config.echoCount > 0) {
    for (GLuint i = 0; i < 4; ++i) BindUnit(kUnitEcho0 + i, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace qor
