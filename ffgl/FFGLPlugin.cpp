#include "ffgl/FFGLPlugin.h"

#include <cmath>

const char* CFFGLPlugin::GetParameterDisplay(unsigned index) {
  ffglqs::Param* param = GetParamAt(index);
  if (param == nullptr) return nullptr;
  displayBuffer = param->GetDisplayText();
  return displayBuffer.c_str();
}

FFResult CFFGLPlugin::SetFloatParameter(unsigned index, float value) {
  ffglqs::Param* param = GetParamAt(index);
  if (param == nullptr) return FF_FAIL;
  return param->SetValue(value) ? FF_SUCCESS : FF_FAIL;
}

FFResult CFFGLPlugin::SetTextParameter(unsigned, const char*) { return FF_FAIL; }

float CFFGLPlugin::GetFloatParameter(unsigned index) {
  ffglqs::Param* param = GetParamAt(index);
  return param != nullptr ? param->GetValue() : 0.f;
}

const char* CFFGLPlugin::GetTextParameter(unsigned) { return nullptr; }

FFResult CFFGLPlugin::SetTime(double time) {
  // A host clock that is not a number would poison every time value after it.
  if (!std::isfinite(time)) return FF_FAIL;
  hostTimeSent = time;
  return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
  // Hosts have sent uninitialised memory here (-107374176 for both). A
  // tempo outside 1..999 bpm or not a number is ignored, and the last good
  // one kept. A bar phase within one bar of 0..1 (above -1, below 2) is
  // wrapped into 0..1; one further out, or not a number, is ignored like a
  // bad tempo: wrapping garbage would fake a bar every time it arrives.
  if (std::isfinite(newBpm) && newBpm >= kMinBpm && newBpm <= kMaxBpm) bpm = newBpm;
  if (std::isfinite(newBarPhase) && newBarPhase > -1.f && newBarPhase < 2.f) {
    float phase = newBarPhase;
    if (phase < 0.f || phase > 1.f) phase -= std::floor(phase);
    // Wrapping a tiny negative phase can round up to exactly 1.
    if (phase >= 0.f && phase <= 1.f) barPhase = phase;
  }
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
  hostName = name != nullptr ? name : "";
  hostVersion = version != nullptr ? version : "";
}

void CFFGLPlugin::SetSampleRate(unsigned rate) { sampleRate = rate; }

FFUInt32 CFFGLPlugin::GetInputStatus(FFUInt32 index) {
  return index < GetMaxInputs() ? 1u : 0u;
}

bool CFFGLPlugin::IsParameterVisible(unsigned index) { return index < GetNumParams(); }

FFResult CFFGLPlugin::Connect(FFUInt32) { return FF_SUCCESS; }

FFResult CFFGLPlugin::Disconnect(FFUInt32) { return FF_SUCCESS; }

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
  if (viewport == nullptr) return FF_FAIL;
  currentViewport = *viewport;
  return FF_SUCCESS;
}
