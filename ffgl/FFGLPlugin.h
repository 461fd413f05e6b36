// One plugin instance as the host sees it: the per-instance host state
// (viewport, host time, beat) and the operations plugMain dispatches to.
// GL work happens only in InitGL, DeInitGL and ProcessOpenGL, where the host
// guarantees a current context.
#pragma once

#include <string>

#include "ffgl/FFGLAbi.h"
#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/FFGLPluginManager.h"

class CFFGLPlugin : public CFFGLPluginManager {
 public:
  CFFGLPlugin() = default;
  ~CFFGLPlugin() override = default;

  virtual FFResult InitGL(const FFGLViewportStruct* viewport) = 0;
  virtual FFResult DeInitGL() = 0;
  // The selected value as text; the buffer belongs to this instance.
  virtual const char* GetParameterDisplay(unsigned index);
  virtual FFResult SetFloatParameter(unsigned index, float value);
  virtual FFResult SetTextParameter(unsigned index, const char* value);
  virtual float GetFloatParameter(unsigned index);
  virtual const char* GetTextParameter(unsigned index);
  virtual FFResult ProcessOpenGL(ProcessOpenGLStruct* pGL) = 0;
  virtual FFResult SetTime(double time);
  // Keeps the beat within what a shader can use: a bpm in kMinBpm..kMaxBpm
  // (others ignored) and a bar phase in 0..1 (wrapped).
  virtual void SetBeatInfo(float bpm, float barPhase);
  static constexpr float kMinBpm = 1.f;
  static constexpr float kMaxBpm = 999.f;
  virtual void SetHostInfo(const char* name, const char* version);
  virtual void SetSampleRate(unsigned rate);
  virtual FFUInt32 GetInputStatus(FFUInt32 index);
  virtual bool IsParameterVisible(unsigned index);
  virtual FFResult Connect(FFUInt32 input);
  virtual FFResult Disconnect(FFUInt32 input);
  virtual FFResult Resize(const FFGLViewportStruct* viewport);

  const FFGLViewportStruct& GetViewport() const { return currentViewport; }
  double GetHostTime() const { return hostTime; }
  float GetBpm() const { return bpm; }
  float GetBarPhase() const { return barPhase; }
  const std::string& GetHostName() const { return hostName; }

 protected:
  FFGLViewportStruct currentViewport{0, 0, 0, 0};
  // The latest SET_TIME value as the host sent it, and the host time in
  // seconds as of the current frame (converted once per frame by the
  // per-frame path; some hosts send milliseconds).
  double hostTimeSent = 0.0;
  double hostTime = 0.0;
  float bpm = 120.f;
  float barPhase = 0.f;
  unsigned sampleRate = 0;
  std::string hostName;
  std::string hostVersion;

 private:
  std::string displayBuffer;
};
