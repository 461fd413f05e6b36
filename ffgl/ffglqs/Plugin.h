// The quick-start plugin: parameters as objects, one fragment text that the
// layer completes (prelude + one uniform per parameter) and compiles with the
// effect vertex stage at GL initialisation, the full-target quad, the clock,
// and the per-frame path that uploads the standard uniforms and every
// parameter before calling Render.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLPlugin.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"
#include "ffglqs/Param.h"
#include "ffglqs/TimeSource.h"

namespace ffglqs {

class Plugin : public CFFGLPlugin {
 public:
  Plugin();
  ~Plugin() override = default;

  // GL initialisation: stores the viewport, loads the GL entry points,
  // compiles the main program, creates the quad, then Init. Any failure
  // releases everything (DeInitGL) and answers FF_FAIL.
  FFResult InitGL(const FFGLViewportStruct* viewport) override;
  // Releases the main program and the quad, then Clean.
  FFResult DeInitGL() override;
  // The per-frame path: clock, standard uniforms, parameters, Update, Render.
  FFResult ProcessOpenGL(ProcessOpenGLStruct* pGL) override;

  // Hooks for the layers above.
  virtual FFResult Init() { return FF_SUCCESS; }
  virtual void Update() {}
  virtual FFResult Render(ProcessOpenGLStruct* pGL) = 0;
  virtual void Clean() {}

  // The main program's compiler log as it is reported; a layer that
  // composes the fragment text from an author's file names that file's
  // lines here.
  virtual std::string MapMainCompilerLog(const std::string& log) const { return log; }

  // Parameter lookup by uniform name (underscores kept); null when absent.
  std::shared_ptr<Param> GetParam(const std::string& name) const;

  // The fragment text handed to SetFragmentShader, completed with the
  // prelude, one uniform declaration per parameter (a float; 0 or 1 for
  // boolean and event parameters) and the lines added with
  // AddFragmentDeclaration.
  std::string CompleteFragmentText(const std::string& text) const;
  const std::string& GetFragmentShaderText() const { return fragmentShaderText; }

  const qor::ClockState& GetClock() const { return clock; }

 protected:
  void AddParam(std::shared_ptr<Param> param, bool hostVisible = true) {
    AddParameter(std::move(param), hostVisible);
  }
  // A line placed after the parameter uniforms in every completed text
  // (e.g. a #define that groups four parameters into one vec4).
  void AddFragmentDeclaration(std::string line) { fragmentDeclarations += line + "\n"; }
  void SetFragmentShader(std::string text) { fragmentShaderText = std::move(text); }
  // Writes time, deltaTime, frame, resolution, bpm and phase, then every
  // parameter, into the given (current) program.
  void SendDefaultUniforms(const ffglex::FFGLShader& program) const;
  void SendParams(const ffglex::FFGLShader& program) const;

  // The two ends of the per-frame path, for a layer that runs the frame
  // between them itself: the host time read into the clock and the
  // services' clock (then HostTimeRead), and the event parameters falling
  // back to 0 after the frame.
  void ReadHostClock();
  void EndEvents();

  // Called every frame right after the host time was read, before the
  // frame is drawn (also when it then fails), with the services' reading
  // (StepServiceClock): derived classes re-read the times they keep from
  // earlier frames when the unit changed, and take the frame's step from
  // the reading while the unit is not known.
  virtual void HostTimeRead(const qor::HostTimeReading& reading) {}

  ffglex::FFGLShader shader;
  ffglex::FFGLScreenQuad quad;
  qor::ClockState clock;
  qor::HostTimeUnit timeUnit;
  // The time the framework's own per-frame steps run on, in seconds: the
  // host's clock, or the steady clock while the host keeps none.
  qor::ServiceClock serviceClock;
  double serviceTime = 0.0;

  // Looks up, once after each compile of the main program, the locations
  // of the standard uniforms and of each parameter (in parameter order).
  void LocateStandardUniforms();

 private:
  std::string fragmentDeclarations;
  struct {
    GLint time = -1, deltaTime = -1, frame = -1, resolution = -1, bpm = -1, phase = -1;
  } standardUniforms;
  std::vector<GLint> paramUniforms;

  std::string fragmentShaderText;
};

}  // namespace ffglqs
