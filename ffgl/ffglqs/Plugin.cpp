#include "ffglqs/Plugin.h"

#include "ffglex/FFGLLoader.h"
#include "ffglex/FFGLScopedBindings.h"
#include "platform/Platform.h"

namespace ffglqs {

Plugin::Plugin() { clock.startStamp = platform::WallClockNanos(); }

FFResult Plugin::InitGL(const FFGLViewportStruct* viewport) {
  if (viewport == nullptr) return FF_FAIL;
  currentViewport = *viewport;
  if (!ffglex::EnsureGLEntryPoints()) return FF_FAIL;
  const bool ok = shader.Compile(ffglex::kEffectVertexShader, CompleteFragmentText(fragmentShaderText)) &&
                  quad.Initialise() && Init() == FF_SUCCESS;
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
    const bool isBool = type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT;
    source += isBool ? "uniform bool " : "uniform float ";
    source += param->GetName();
    source += ";\n";
  }
  source += text;
  return source;
}

std::shared_ptr<Param> Plugin::GetParam(const std::string& name) const {
  for (const auto& param : GetParams()) {
    if (param->GetName() == name) return param;
  }
  return nullptr;
}

void Plugin::SendDefaultUniforms(const ffglex::FFGLShader& program) const {
  program.Set("time", clock.time);
  program.Set("deltaTime", clock.deltaTime);
  program.Set("frame", static_cast<int>(clock.frame));
  program.Set("resolution", static_cast<float>(currentViewport.width), static_cast<float>(currentViewport.height));
  program.Set("bpm", bpm);
  program.Set("phase", barPhase);
}

void Plugin::SendParams(const ffglex::FFGLShader& program) const {
  for (const auto& param : GetParams()) {
    const FFUInt32 type = param->GetType();
    if (type == FF_TYPE_BUFFER) continue;
    if (type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT) {
      program.Set(param->GetName().c_str(), param->GetValue() != 0.f ? 1 : 0);
    } else {
      program.Set(param->GetName().c_str(), param->GetValue());
    }
  }
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* pGL) {
  hostTime = qor::HostSeconds(timeUnit, hostTimeSent, static_cast<double>(platform::WallClockNanos()) * 1e-9);
  qor::AdvanceClock(clock, hostTime);
  if (pGL == nullptr || !shader.IsReady()) return FF_FAIL;
  ffglex::ScopedShaderBinding bindShader(shader.GetGLID());
  SendDefaultUniforms(shader);
  SendParams(shader);
  Update();
  const FFResult result = Render(pGL);
  // Event parameters fire once: they fall back to 0 after the frame.
  for (const auto& param : GetParams()) {
    if (param->GetType() == FF_TYPE_EVENT) param->SetValue(0.f);
  }
  return result;
}

}  // namespace ffglqs
