// Three services an effect can switch on while it is constructed, each run
// once per frame after the analysis passes and read by the main pass:
//   - the echo ring: up to four past input frames, captured at a reduced
//     size at a steady interval, bound as echoTex0..3 (newest first) with
//     their ages;
//   - the pre pass: the effect's fxPre drawn into a smaller float target
//     (the smooth, expensive part of a look, which may also read the echo
//     ring), bound as preTex;
//   - the state pass: the effect's fxState drawn into a ping-pong float
//     target that keeps its content from frame to frame (trails, growth),
//     optionally several steps per frame, bound as stateTex.
// A target that cannot be allocated skips its pass for that frame and is
// tried again in the next; the main pass then does not see it.
#pragma once

#include <limits>
#include <string>

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"
#include "framework/passes/FrameContext.h"
#include "framework/passes/HostUniforms.h"
#include "framework/passes/TextureUnits.h"

namespace qor {

// "No time yet" for the times the services keep.
constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();

// What the effect switched on; fixed before the host's GL initialisation.
struct ServiceConfig {
  int echoCount = 0;             // 0: off; 1..4 frames
  float echoScale = 0.5f;        // echo frame size relative to the host viewport
  float echoInterval = 0.1f;     // seconds between captures (a "Delay" parameter overrides it)
  double echoMaxPixels = 1920.0 * 1080.0;  // pixel budget of one echo frame
  bool pre = false;
  float preScale = 0.5f;         // relative to the render size
  double preMaxPixels = 1036800.0;
  int preFixedSize[2] = {0, 0};  // width > 0: exactly this size, 32-bit float
  bool state = false;
  float stateScale = 1.0f;       // relative to the host viewport
  int stateIterations = 1;       // state draws per frame
  double stateMaxPixels = 1920.0 * 1080.0;  // pixel budget of the state targets
};

struct TargetSize {
  int w = 0;
  int h = 0;
  bool operator==(const TargetSize& o) const { return w == o.w && h == o.h; }
  bool operator!=(const TargetSize& o) const { return !(*this == o); }
  bool Empty() const { return w <= 0; }
};

// Size of an echo or state target for a viewport of w x h and a factor:
// round-half-away(w x f) and (h x f), at least 8, then scaled down to at
// most maxPixels (1920 x 1080 at most, 4096 at least).
TargetSize CappedServiceSize(int w, int h, float factor, double maxPixels = 1920.0 * 1080.0);

// Size of the pre target for a render size: never below 720 rows on large
// outputs, never reduced on outputs of 720 rows or less, within the pixel
// budget (at least 4096), at least 8 x 8; a fixed size wins.
TargetSize PreTargetSize(int renderW, int renderH, float preScale, double preMaxPixels, const int fixedSize[2]);

// The echo slot that the name echoTex<i> shows, for a ring of `count`
// frames whose next capture goes to `cursor`: newest first, names beyond
// the available frames repeat the oldest.
int EchoSlotFor(int i, int count, int cursor);

// The analysis results and clocks the pre and state passes read.
struct ServiceInputs {
  GLuint maskField = 0;
  GLuint motionField = 0;  // 0 when motion analysis is off
  GLuint physField = 0;
  GLuint subjectMotion = 0;  // one texel: the subject's held overall velocity
  float beatClock = 0.f;     // host bars elapsed, fractional: the main pass's clock of this frame
  const HostUniformWriter* uniforms = nullptr;
};

// Where the main program reads the services' results; looked up once after
// each compile of a main program (LocateServiceUniforms).
struct ServiceMainUniforms {
  GLint echoTex[4] = {-1, -1, -1, -1};
  GLint echoAge = -1, echoCount = -1;
  GLint stateTex = -1, stateTexel = -1, stateDt = -1;
  GLint preTex = -1, preTexel = -1;
};
ServiceMainUniforms LocateServiceUniforms(const ffglex::FFGLShader& main);

enum class ServiceTarget { Echo, Pre, State };

// Creates one service target (FFGLFBO::Initialise by default). The effect
// object provides it so that test fixtures can make an allocation fail.
class ServiceTargetMaker {
 public:
  virtual bool CreateServiceTarget(ServiceTarget which, ffglex::FFGLFBO& target, int width, int height,
                                   GLenum format) = 0;

 protected:
  ~ServiceTargetMaker() = default;
};

class HistoryPreState {
 public:
  // Where the targets come from; without a maker they are created directly.
  void SetTargetMaker(ServiceTargetMaker* maker) { targetMaker = maker; }

  // Programs. The pre and state texts arrive completed (prelude and
  // parameter uniforms) and use the effect vertex stage; the locations of
  // what the passes set, the host's uniforms included, are looked up once
  // after each compile. mapLog rewrites their compiler logs (see
  // FFGLShader::Compile).
  bool CompileStateProgram(const std::string& completedText, const HostUniformWriter& host,
                           const ffglex::FFGLShader::LogMapper& mapLog = nullptr);
  bool CompilePreProgram(const std::string& completedText, const HostUniformWriter& host,
                         const ffglex::FFGLShader::LogMapper& mapLog = nullptr);
  // Live editing: a candidate compiled from a replaced effect text takes
  // the program's place (its locations are looked up again); the candidate
  // is left with the old program.
  void SwapStateProgram(ffglex::FFGLShader& candidate, const HostUniformWriter& host) {
    stateProgram.Swap(candidate);
    LocatePass(stateProgram, host, stateAt);
  }
  void SwapPreProgram(ffglex::FFGLShader& candidate, const HostUniformWriter& host) {
    preProgram.Swap(candidate);
    LocatePass(preProgram, host, preAt);
  }
  bool CompileCopyProgram();
  void ReleasePrograms();
  // Releases every target and forgets sizes, cursor and times.
  void ReleaseTargets();

  // Each pass leaves the host viewport set when it has drawn.
  void CaptureEcho(const ServiceConfig& config, const FrameContext& frame, float interval,
                   const ffglex::FFGLScreenQuad& quad);
  void DrawPre(const ServiceConfig& config, const FrameContext& frame, const ServiceInputs& in,
               const ffglex::FFGLScreenQuad& quad);
  void DrawState(const ServiceConfig& config, const FrameContext& frame, const ServiceInputs& in,
                 const ffglex::FFGLScreenQuad& quad);

  // Binds the results of the enabled services on their units of the main
  // program (current) and sets its uniforms at `at`; a service whose target
  // is missing this frame gets texture 0, a zero texel size and no echoes.
  // `now` is the frame's service time (the echo ages).
  void BindForMain(const ServiceConfig& config, const ServiceMainUniforms& at, double now) const;
  // Binds texture 0 on every unit BindForMain used; leaves unit 0 active.
  void UnbindForMain(const ServiceConfig& config) const;

  // The services' clock changed its unit (the host's time unit) or its
  // source (host or steady clock): the times kept from earlier frames become
  // time x factor + shift, so that the echo ring and the state memory carry
  // on instead of restarting.
  void RebaseTimes(double factor, double shift);

  TargetSize EchoSize() const { return echoSize; }
  TargetSize PreSize() const { return preSize; }
  TargetSize StateSize() const { return stateSize; }

 private:
  // Locations in the pre or state program.
  struct PassLocations {
    GLint inputTexture = -1, maxUV = -1, maskField = -1, fieldTexel = -1, beatClock = -1, motionField = -1,
          physField = -1, subjectTex = -1, resolution = -1;
    GLint preTex = -1, preTexel = -1;  // pre: its own texel; state: also the pre result
    GLint echoTex[4] = {-1, -1, -1, -1};  // pre: the echo ring, as the main pass sees it
    GLint echoAge = -1, echoCount = -1;
    GLint stateTex = -1, stateTexel = -1, stateDt = -1, stateIter = -1;
    HostLocations host;
  };
  static void LocatePass(const ffglex::FFGLShader& program, const HostUniformWriter& host, PassLocations& out);
  static void BindAnalysis(const PassLocations& at, const FrameContext& frame, const ServiceInputs& in);
  // Binds the echo ring on units kUnitEcho0.. of the current program and
  // sets its ages and count (no frames while the ring has no targets).
  void BindEchoes(const ServiceConfig& config, const GLint echoTex[4], GLint echoAge, GLint echoCount,
                  double now) const;

  bool Create(ServiceTarget which, ffglex::FFGLFBO& target, TargetSize size, GLenum format) const;

  ServiceTargetMaker* targetMaker = nullptr;
  ffglex::FFGLShader copyProgram;
  ffglex::FFGLShader preProgram;
  ffglex::FFGLShader stateProgram;
  GLint copyMaxUV = -1;
  PassLocations preAt;
  PassLocations stateAt;

  ffglex::FFGLFBO echoFrames[4];
  TargetSize echoSize;
  int echoCursor = 0;
  // Times on the frame's service clock, which may be negative; NaN: none.
  double echoTimes[4] = {0.0, 0.0, 0.0, 0.0};
  double lastEchoTime = kNoTime;   // the last capture
  double lastEchoFrame = kNoTime;  // the previous frame of the echo ring

  ffglex::FFGLFBO preTarget;
  TargetSize preSize;

  ffglex::FFGLFBO stateTargets[2];
  TargetSize stateSize;
  int stateIndex = 0;
  double lastStateTime = kNoTime;
  float stateStep = 1.f / 60.f;
};

}  // namespace qor
