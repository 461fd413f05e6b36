/*
 * Completes and compiles one fragment text, then on each frame advances the clocks, binds the
 * program, uploads uniforms and hands over to Update and Render. InitGL has to succeed first,
 * because the frame path gives up while the shader is not ready. Each successful compile there
 * refreshes a cache of uniform locations that the two Send methods use for the main program, while
 * any other program is looked up by name.
 */
#include "ffglqs/Plugin.h"

#include "ffglex/FFGLLoader.h"
#include "ffglex/FFGLScopedBindings.h"
#include "platform/Platform.h"

namespace ffglqs {

// Zero point for both the wall clock and the steady seconds of ReadHostClock.
Plugin::Plugin() { clock.startStamp = platform::MonotonicNanos(); }

FFResult Plugin::InitGL(const FFGLViewportStruct* viewport) {
  if (viewport == nullptr) return FF_FAIL;
  currentViewport = *viewport;
  if (!ffglex::EnsureGLEntryPoints()) return FF_FAIL;
  const bool compiled =
      shader.Compile(ffglex::kEffectVertexShader, CompleteFragmentText(fragmentShaderText), nullptr,
                     [this](const std::string& log) { return MapMainCompilerLog(log); });
  if (compiled) LocateStandardUniforms();
  // The chain stops at the first failure, so Init runs only with a compiled program and a ready
  // quad. DeInitGL below still calls Clean, so a Clean override must cope with an Init that never
  // ran.
  const bool ok = compiled && quad.Initialise() && Init() == FF_SUCCESS;
  if (!ok) {
    DeInitGL();
    return FF_FAIL;
  }
  return FF_SUCCESS;
}

FFResult Plugin::DeInitGL() {
  shader.FreeGLResources();
  quad.Release();
  Clean();
  return FF_SUCCESS;
}

std::string Plugin::CompleteFragmentText(const std::string& text) const {
  std::string source = ffglex::kFragmentPrelude;
  for (const auto& param : GetParams()) {
    const FFUInt32 type = param->GetType();
    if (type == FF_TYPE_BUFFER) continue;  // spectrum data is not a uniform
    if (!param->IsShaderUniform()) continue;
    // A parameter named Speed yields "uniform float Speed;", booleans and options included. These
    // lines precede the added declarations and the text because GLSL needs names declared before
    // use.
    source += "uniform float ";
    source += param->GetName();
    source += ";\n";
  }
  source += fragmentDeclarations;
  source += text;
  return source;
}

std::shared_ptr<Param> Plugin::GetParam(const std::string& name) const {
  for (const auto& param : GetParams()) {
    if (param->GetName() == name) return param;
  }
  return nullptr;
}

void Plugin::LocateStandardUniforms() {
  standardUniforms.time = shader.FindUniform("time");
  standardUniforms.deltaTime = shader.FindUniform("deltaTime");
  standardUniforms.frame = shader.FindUniform("frame");
  standardUniforms.resolution = shader.FindUniform("resolution");
  standardUniforms.bpm = shader.FindUniform("bpm");
  standardUniforms.phase = shader.FindUniform("phase");
  paramUniforms.clear();
  // Skipped parameters get an entry too, keeping index i aligned with GetParams for SendParams.
  for (const auto& param : GetParams()) paramUniforms.push_back(shader.FindUniform(param->GetName().c_str()));
}

void Plugin::SendDefaultUniforms(const ffglex::FFGLShader& program) const {
  if (&program != &shader) {
    program.Set("time", clock.time);
    program.Set("deltaTime", clock.deltaTime);
    program.Set("frame", static_cast<int>(clock.frame));
    program.Set("resolution", static_cast<float>(currentViewport.width), static_cast<float>(currentViewport.height));
    program.Set("bpm", bpm);
    program.Set("phase", barPhase);
    return;
  }
  // The main program: locations found once after its compile.
  glUniform1f(standardUniforms.time, clock.time);
  glUniform1f(standardUniforms.deltaTime, clock.deltaTime);
  glUniform1i(standardUniforms.frame, static_cast<GLint>(clock.frame));
  glUniform2f(standardUniforms.resolution, static_cast<float>(currentViewport.width),
              static_cast<float>(currentViewport.height));
  glUniform1f(standardUniforms.bpm, bpm);
  glUniform1f(standardUniforms.phase, barPhase);
}

void Plugin::SendParams(const ffglex::FFGLShader& program) const {
  const auto& params = GetParams();
  // The size check covers parameters added since the last compile: they fall back to lookup by
  // name instead of reading past the cache.
  const bool located = &program == &shader && paramUniforms.size() == params.size();
  for (size_t i = 0; i < params.size(); ++i) {
    const auto& param = params[i];
    const FFUInt32 type = param->GetType();
    if (type == FF_TYPE_BUFFER) continue;
    const GLint location = located ? paramUniforms[i] : program.FindUniform(param->GetName().c_str());
    glUniform1f(location, param->UniformValue());
  }
}

void Plugin::ReadHostClock() {
  // The time that passed between frames, for the host time's unit and the
  // services' own clock, comes from the monotonic clock: the system clock
  // can be stepped (NTP, a user changing it).
  const double steadySeconds = static_cast<double>(platform::MonotonicNanos() - clock.startStamp) * 1e-9;
  const qor::HostTimeReading reading = qor::ReadHostTime(timeUnit, hostTimeSent, steadySeconds);
  hostTime = reading.seconds;
  // Must precede AdvanceClock. If 33.3 was read as seconds and 66.6 now proves to be milliseconds,
  // lastTime becomes 0.0333 and deltaTime 0.0333; otherwise the step would be negative and clamp
  // to 0.
  if (reading.rescale != 1.0 && qor::HostClockMode()) qor::RereadHostClock(clock, reading.previousSeconds);
  qor::AdvanceClock(clock, hostTime);
  const qor::HostTimeReading services = qor::StepServiceClock(serviceClock, reading, steadySeconds);
  serviceTime = services.seconds;
  HostTimeRead(services);
}

void Plugin::EndEvents() {
  // Event parameters fire once: they fall back to 0 after the frame.
  for (const auto& param : GetParams()) {
    if (param->GetType() == FF_TYPE_EVENT) param->SetValue(0.f);
  }
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* pGL) {
  // Runs before the checks, so failed frames still advance the clocks. Events stay set on that
  // early return and fire on the next drawn frame.
  ReadHostClock();
  if (pGL == nullptr || !shader.IsReady()) return FF_FAIL;
  ffglex::ScopedShaderBinding bindShader(shader.GetGLID());
  SendDefaultUniforms(shader);
  SendParams(shader);
  // Parameters are already uploaded here, so a value changed in Update reaches the shader next
  // frame unless Update sends it itself.
  Update();
  const FFResult result = Render(pGL);
  bindShader.EndScope();
  EndEvents();
  return result;
}

}  // namespace ffglqs
