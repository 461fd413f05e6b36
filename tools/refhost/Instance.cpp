// One plugin instance: the per-instance calls, and the frame call made the
// way a host makes it (its own FBO bound, viewport set to the output).
#include <GL/glew.h>

#include <cstring>

#include "refhost/RefHost.h"

namespace refhost {
namespace {

// Float parameters travel as raw bits in the integer member, so 1.0f is sent as 0x3F800000 and not
// as the integer 1. memcpy does this without breaking the aliasing rules.
FFMixed FloatArg(float value) {
  FFMixed m = FFUInt(0);
  std::memcpy(&m.UIntValue, &value, sizeof value);
  return m;
}

// The reverse of FloatArg, for values that a plugin returns.
float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

// Leaves its bindings in place: the plugin is meant to be called with this framebuffer and
// viewport current.
void BindTarget(const HostTarget& target) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
}

std::unique_ptr<Instance> Instance::Create(const PluginLibrary& lib, uint32_t width, uint32_t height) {
  FFGLViewportStruct viewport{0, 0, width, height};
  return Create(lib, viewport);
}

// Returns null when the plugin gives no instance. The instance keeps the address of lib, which
// must therefore outlive it, since even the destructor calls through it.
std::unique_ptr<Instance> Instance::Create(const PluginLibrary& lib, const FFGLViewportStruct& viewport) {
  FFGLViewportStruct copy = viewport;  // the plugin must copy it; ours dies after the call
  FFMixed r = lib.CallP(FF_INSTANTIATE_GL, &copy);
  // Overwrites the struct at once, so a plugin that kept the pointer sees garbage rather than
  // values that happen to look right.
  std::memset(&copy, 0xCD, sizeof copy);
  const void* id = ResultPointer(r);
  if (!id) return nullptr;
  std::unique_ptr<Instance> inst(new Instance());
  inst->lib_ = &lib;
  inst->id_ = const_cast<void*>(id);
  return inst;
}

Instance::~Instance() {
  if (id_) DeInstantiate();
}

// Can be called early to obtain the plugin's result. Any later call, the destructor's included,
// finds no id.
uint32_t Instance::DeInstantiate() {
  if (!id_) return FF_FAIL;
  FFInstanceID id = id_;
  // Cleared before the call, so this id can never be released twice.
  id_ = nullptr;
  return lib_->CallU(FF_DEINSTANTIATE_GL, 0, id).UIntValue;
}

uint32_t Instance::SetParam(uint32_t index, float value) {
  SetParameterStruct s;
  s.ParameterNumber = index;
  s.NewParameterValue = FloatArg(value);
  return lib_->CallP(FF_SET_PARAMETER, &s, id_).UIntValue;
}

// False covers both an unknown name and a refusal by the plugin. SetParamByText tells the two
// apart.
bool Instance::SetParamByName(const std::string& nameOrDisplayName, float value) {
  const ParamInfo* p = FindParam(lib_->Description(), nameOrDisplayName);
  return p && SetParam(p->index, value) == FF_SUCCESS;
}

bool Instance::SetParamByText(const std::string& name, const std::string& valueText, std::string* error) {
  const ParamInfo* p = FindParam(lib_->Description(), name);
  if (!p) {
    if (error) *error = "no parameter named '" + name + "'";
    return false;
  }
  float value = 0.f;
  // ParseParamValue has already written the reason to error.
  if (!ParseParamValue(*p, valueText, &value, error)) return false;
  if (SetParam(p->index, value) != FF_SUCCESS) {
    if (error) *error = "the plugin refused " + p->name + " = " + valueText;
    return false;
  }
  return true;
}

float Instance::GetParam(uint32_t index) const {
  return FloatFromBits(lib_->CallU(FF_GET_PARAMETER, index, id_).UIntValue);
}

// The text is copied out of the plugin's memory, and a null pointer gives an empty string.
std::string Instance::GetParamDisplay(uint32_t index) const {
  const char* s = static_cast<const char*>(ResultPointer(lib_->CallU(FF_GET_PARAMETER_DISPLAY, index, id_)));
  if (!s) return {};
  // The scan stops at 4096 characters in case the plugin's string has no terminator.
  size_t n = 0;
  while (n < 4096 && s[n] != '\0') ++n;
  return std::string(s, n);
}

// A double does not go through the 32-bit value slot, so its address is passed. It is valid only
// during the call.
uint32_t Instance::SetTime(double seconds) {
  double t = seconds;
  return lib_->CallP(FF_SET_TIME, &t, id_).UIntValue;
}

uint32_t Instance::SetBeatInfo(float bpm, float barPhase) {
  SetBeatinfoStruct s{bpm, barPhase};
  return lib_->CallP(FF_SET_BEATINFO, &s, id_).UIntValue;
}

uint32_t Instance::Resize(uint32_t width, uint32_t height) {
  FFGLViewportStruct viewport{0, 0, width, height};
  return lib_->CallP(FF_RESIZE, &viewport, id_).UIntValue;
}

// The record and the list live on this stack frame, so a plugin may use them only until the call
// returns.
uint32_t Instance::Process(const HostTexture& input, const HostTarget& target) {
  FFGLTextureStruct record = input.Record();
  FFGLTextureStruct* list[1] = {&record};
  ProcessOpenGLStruct frame;
  frame.numInputTextures = 1;
  frame.inputTextures = list;
  frame.HostFBO = target.fbo;
  return ProcessRaw(&frame, target);
}

uint32_t Instance::ProcessInputs(const HostTexture* const* inputs, uint32_t count, const HostTarget& target) {
  constexpr uint32_t kMaxInputs = 4;
  // Inputs past the fourth are dropped silently. The first count entries must not be null.
  if (count > kMaxInputs) count = kMaxInputs;
  FFGLTextureStruct records[kMaxInputs];
  FFGLTextureStruct* list[kMaxInputs] = {nullptr};
  for (uint32_t i = 0; i < count; ++i) {
    records[i] = inputs[i]->Record();
    list[i] = &records[i];
  }
  ProcessOpenGLStruct frame;
  frame.numInputTextures = count;
  // With no inputs the plugin gets a null list, not a pointer to an empty one.
  frame.inputTextures = count > 0 ? list : nullptr;
  frame.HostFBO = target.fbo;
  return ProcessRaw(&frame, target);
}

uint32_t HostInputCount(const PluginDescription& d) {
  if (d.type == FF_SOURCE) return 0;
  if (d.type == FF_MIXER) return 2;
  return 1;
}

uint32_t Instance::ProcessAsHost(const HostTexture& input, const HostTexture* second, const HostTarget& target) {
  // A mixer without a second input gets the first one twice. For a source neither entry is used,
  // because the count is 0.
  const HostTexture* inputs[2] = {&input, second != nullptr ? second : &input};
  return ProcessInputs(inputs, HostInputCount(lib_->Description()), target);
}

// Passes the record on unchanged, so a test can hand over one it built itself. Binding comes
// immediately before the call, and a released instance fails before any GL state is touched.
uint32_t Instance::ProcessRaw(ProcessOpenGLStruct* record, const HostTarget& target) {
  if (!id_) return FF_FAIL;
  BindTarget(target);
  return lib_->CallP(FF_PROCESS_OPENGL, record, id_).UIntValue;
}

}  // namespace refhost
