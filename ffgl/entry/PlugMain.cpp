// plugMain: the one FFGL entry point. Metadata queries are answered from the
// registered description and from a prototype instance (construction makes
// no GL calls); per-instance codes are checked against the set of live
// instances, so a null or stale instance pointer is answered with FF_FAIL.
// Codes this 2.1 plugin does not implement answer FF_FAIL without reading
// their input.
//
// A host may drive instances from several threads (each with its own GL
// context): the set of live instances and the prototype are shared by all
// of them and guarded. Calls on one instance must not overlap; that is the
// host's part of the contract.
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "ffgl/FFGLAbi.h"
#include "ffgl/FFGLHostLog.h"
#include "ffgl/FFGLPlugin.h"
#include "ffgl/FFGLPluginInfo.h"

namespace {

struct LiveSet {
  std::mutex mutex;
  std::unordered_set<CFFGLPlugin*> instances;
};
LiveSet& LiveInstances() {
  static LiveSet live;
  return live;
}

CFFGLPlugin* NewPlugin() {
  const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
  if (info == nullptr || info->GetFactory() == nullptr) return nullptr;
  CFFGLPlugin* plugin = nullptr;
  try {
    if (info->GetFactory()(&plugin) != FF_SUCCESS) {
      delete plugin;
      return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
  return plugin;
}

// The instance whose parameter list answers the global queries. Kept for
// the life of the process: hosts may hold the returned name pointers.
CFFGLPlugin* Prototype() {
  static std::mutex mutex;
  static std::unique_ptr<CFFGLPlugin> prototype;
  std::lock_guard<std::mutex> lock(mutex);
  if (!prototype) prototype.reset(NewPlugin());
  return prototype.get();
}

CFFGLPlugin* Live(FFInstanceID instance) {
  auto* plugin = static_cast<CFFGLPlugin*>(instance);
  LiveSet& live = LiveInstances();
  std::lock_guard<std::mutex> lock(live.mutex);
  return live.instances.count(plugin) != 0 ? plugin : nullptr;
}

float AsFloat(FFUInt32 bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

FFMixed FromFloat(float f) {
  FFUInt32 bits;
  std::memcpy(&bits, &f, sizeof bits);
  return FFUInt(bits);
}

const FFMixed kFail = FFUInt(FF_FAIL);

FFMixed InstantiateGL(const FFGLViewportStruct* viewport) {
  if (viewport == nullptr) return kFail;
  CFFGLPlugin* plugin = NewPlugin();
  if (plugin == nullptr) return kFail;
  if (plugin->InitGL(viewport) != FF_SUCCESS) {
    delete plugin;
    return kFail;
  }
  {
    LiveSet& live = LiveInstances();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.instances.insert(plugin);
  }
  return FFPointer(plugin);
}

FFMixed DeInstantiateGL(CFFGLPlugin* plugin) {
  {
    LiveSet& live = LiveInstances();
    std::lock_guard<std::mutex> lock(live.mutex);
    // Only one of two racing calls for the same instance releases it.
    if (live.instances.erase(plugin) == 0) return kFail;
  }
  plugin->DeInitGL();
  delete plugin;
  return FFUInt(FF_SUCCESS);
}

FFMixed GlobalQuery(FFUInt32 code, FFMixed input) {
  const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
  if (info == nullptr) return kFail;
  switch (code) {
    case FF_GET_INFO:
      return FFPointer(info->GetPluginInfo());
    case FF_GET_EXTENDED_INFO:
      return FFPointer(info->GetPluginExtendedInfo());
    case FF_GET_PLUGIN_SHORT_NAME:
      return FFPointer(info->GetShortName());
    case FF_INITIALISE_V2:
    case FF_DEINITIALISE:
    case FF_SET_SAMPLERATE:
      return FFUInt(FF_SUCCESS);
    default:
      break;
  }

  CFFGLPlugin* proto = Prototype();
  if (proto == nullptr) return kFail;
  switch (code) {
    case FF_GET_NUM_PARAMETERS:
      return FFUInt(proto->GetNumParams());
    case FF_GET_PLUGIN_CAPS:
      switch (input.UIntValue) {
        case FF_CAP_SET_TIME:
          return FFUInt(proto->GetTimeSupported() ? FF_SUPPORTED : FF_UNSUPPORTED);
        case FF_CAP_MINIMUM_INPUT_FRAMES:
          return FFUInt(proto->GetMinInputs());
        case FF_CAP_MAXIMUM_INPUT_FRAMES:
          return FFUInt(proto->GetMaxInputs());
        case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
          return FFUInt(proto->GetTopLeftTextureOrientationSupported() ? FF_SUPPORTED : FF_UNSUPPORTED);
        default:
          return FFUInt(FF_UNSUPPORTED);
      }
    case FF_GET_PARAMETER_NAME: {
      ffglqs::Param* p = proto->GetParamAt(input.UIntValue);
      return p != nullptr ? FFPointer(p->GetDisplayName().c_str()) : kFail;
    }
    case FF_GET_PARAMETER_DEFAULT: {
      ffglqs::Param* p = proto->GetParamAt(input.UIntValue);
      return p != nullptr ? FromFloat(p->GetDefault()) : kFail;
    }
    case FF_GET_PARAMETER_TYPE: {
      ffglqs::Param* p = proto->GetParamAt(input.UIntValue);
      return p != nullptr ? FFUInt(p->GetType()) : kFail;
    }
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
      ffglqs::Param* p = proto->GetParamAt(input.UIntValue);
      return p != nullptr ? FFUInt(p->GetNumElements()) : kFail;
    }
    case FF_GET_PARAMETER_USAGE: {
      ffglqs::Param* p = proto->GetParamAt(input.UIntValue);
      return p != nullptr ? FFUInt(FF_USAGE_STANDARD) : kFail;
    }
    case FF_GET_PARAMETER_ELEMENT_NAME: {
      auto* q = static_cast<const GetParameterElementNameStruct*>(input.PointerValue);
      if (q == nullptr) return kFail;
      ffglqs::Param* p = proto->GetParamAt(q->ParameterNumber);
      if (p == nullptr || p->GetType() != FF_TYPE_OPTION) return kFail;
      const char* name = p->GetElementName(q->ElementNumber);
      return name != nullptr ? FFPointer(name) : kFail;
    }
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
      auto* q = static_cast<const GetParameterElementValueStruct*>(input.PointerValue);
      if (q == nullptr) return kFail;
      ffglqs::Param* p = proto->GetParamAt(q->ParameterNumber);
      if (p == nullptr || q->ElementNumber >= p->GetNumElements()) return kFail;
      return FromFloat(p->GetElementValue(q->ElementNumber));
    }
    case FF_GET_RANGE: {
      auto* q = static_cast<GetRangeStruct*>(input.PointerValue);
      if (q == nullptr) return kFail;
      ffglqs::Param* p = proto->GetParamAt(q->parameterNumber);
      if (p == nullptr || !p->HasRange()) return kFail;
      q->range = p->GetRange();
      return FFUInt(FF_SUCCESS);
    }
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS: {
      ffglqs::Param* p = proto->GetParamAt(input.UIntValue);
      return p != nullptr ? FFUInt(0) : kFail;
    }
    case FF_GET_PARAMETER_VISIBILITY:  // some hosts ask without an instance
      return proto->GetParamAt(input.UIntValue) != nullptr ? FFUInt(FF_TRUE) : kFail;
    default:
      return kFail;
  }
}

FFMixed InstanceCall(FFUInt32 code, FFMixed input, CFFGLPlugin* plugin) {
  switch (code) {
    case FF_GET_PARAMETER_DISPLAY: {
      const char* text = plugin->GetParameterDisplay(input.UIntValue);
      return text != nullptr ? FFPointer(text) : kFail;
    }
    case FF_SET_PARAMETER: {
      auto* s = static_cast<const SetParameterStruct*>(input.PointerValue);
      if (s == nullptr) return kFail;
      ffglqs::Param* p = plugin->GetParamAt(s->ParameterNumber);
      if (p == nullptr) return kFail;
      if (p->GetType() == FF_TYPE_TEXT || p->GetType() == FF_TYPE_FILE) {
        return FFUInt(plugin->SetTextParameter(s->ParameterNumber,
                                               static_cast<const char*>(s->NewParameterValue.PointerValue)));
      }
      return FFUInt(plugin->SetFloatParameter(s->ParameterNumber, AsFloat(s->NewParameterValue.UIntValue)));
    }
    case FF_GET_PARAMETER: {
      if (plugin->GetParamAt(input.UIntValue) == nullptr) return kFail;
      return FromFloat(plugin->GetFloatParameter(input.UIntValue));
    }
    case FF_GET_INPUT_STATUS:
      return FFUInt(plugin->GetInputStatus(input.UIntValue));
    case FF_PROCESS_OPENGL: {
      auto* pGL = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
      try {
        return FFUInt(plugin->ProcessOpenGL(pGL));
      } catch (...) {
        return kFail;
      }
    }
    case FF_DEINSTANTIATE_GL:
      return DeInstantiateGL(plugin);
    case FF_SET_TIME: {
      auto* t = static_cast<const double*>(input.PointerValue);
      if (t == nullptr) return kFail;
      return FFUInt(plugin->SetTime(*t));
    }
    case FF_CONNECT:
      return FFUInt(plugin->Connect(input.UIntValue));
    case FF_DISCONNECT:
      return FFUInt(plugin->Disconnect(input.UIntValue));
    case FF_RESIZE:
      return FFUInt(plugin->Resize(static_cast<const FFGLViewportStruct*>(input.PointerValue)));
    case FF_SET_BEATINFO: {
      auto* b = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
      if (b == nullptr) return kFail;
      plugin->SetBeatInfo(b->bpm, b->barPhase);
      return FFUInt(FF_SUCCESS);
    }
    case FF_SET_HOSTINFO: {
      auto* h = static_cast<const SetHostinfoStruct*>(input.PointerValue);
      if (h == nullptr) return kFail;
      plugin->SetHostInfo(h->name, h->version);
      return FFUInt(FF_SUCCESS);
    }
    case FF_GET_PARAMETER_VISIBILITY:
      return plugin->GetParamAt(input.UIntValue) != nullptr
                 ? FFUInt(plugin->IsParameterVisible(input.UIntValue) ? FF_TRUE : FF_FALSE)
                 : kFail;
    case FF_GET_PARAMETER_EVENTS: {
      // No parameter ever changes visibility: there are never events.
      auto* e = static_cast<GetParamEventsStruct*>(input.PointerValue);
      if (e == nullptr) return kFail;
      e->numEvents = 0;
      return FFUInt(FF_SUCCESS);
    }
    default:
      return kFail;
  }
}

bool IsInstanceCode(FFUInt32 code) {
  switch (code) {
    case FF_GET_PARAMETER_DISPLAY:
    case FF_SET_PARAMETER:
    case FF_GET_PARAMETER:
    case FF_GET_INPUT_STATUS:
    case FF_PROCESS_OPENGL:
    case FF_DEINSTANTIATE_GL:
    case FF_SET_TIME:
    case FF_CONNECT:
    case FF_DISCONNECT:
    case FF_RESIZE:
    case FF_SET_BEATINFO:
    case FF_GET_PARAMETER_EVENTS:
      return true;
    default:
      return false;
  }
}

FFMixed Dispatch(FFUInt32 code, FFMixed input, FFInstanceID instance) {
  switch (code) {
    // Retired codes, the thumbnail, element-value writes and everything
    // introduced after 2.1 are refused without touching the input.
    case FF_INITIALISE_RETIRED:
    case FF_PROCESSFRAME_RETIRED:
    case FF_INSTANTIATE_RETIRED:
    case FF_DEINSTANTIATE_RETIRED:
    case FF_PROCESSFRAMECOPY_RETIRED:
    case FF_GET_THUMBNAIL:
    case FF_GET_FILE_PARAMETER_EXTENSION:
    case FF_SET_PARAMETER_ELEMENT_VALUE:
      return kFail;
    case FF_INSTANTIATE_GL:
      return InstantiateGL(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    case FF_SET_HOSTINFO:
      // Hosts send it globally or per instance.
      if (CFFGLPlugin* plugin = Live(instance)) return InstanceCall(code, input, plugin);
      return input.PointerValue != nullptr ? FFUInt(FF_SUCCESS) : kFail;
    case FF_GET_PARAMETER_VISIBILITY:
      if (CFFGLPlugin* plugin = Live(instance)) return InstanceCall(code, input, plugin);
      return GlobalQuery(code, input);
    default:
      break;
  }
  if (code > FF_GET_PARAMETER_EVENTS) return kFail;
  if (IsInstanceCode(code)) {
    CFFGLPlugin* plugin = Live(instance);
    return plugin != nullptr ? InstanceCall(code, input, plugin) : kFail;
  }
  return GlobalQuery(code, input);
}

}  // namespace

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID) {
  // Nothing may throw across the plugin boundary.
  try {
    return Dispatch(functionCode, inputValue, instanceID);
  } catch (...) {
    return kFail;
  }
}

// Stores the host's logging function (ffgl/FFGLHostLog.h says what uses it).
FFGL_EXPORT void FFGL_CALL SetLogCallback(FFGLLogCallback callback) { ffglhost::SetLogCallback(callback); }

// The plugin behind a live instance id, or null: for the development entry
// of development builds, which must refuse stale ids exactly as plugMain does.
CFFGLPlugin* LiveInstanceOrNull(FFInstanceID instance) { return Live(instance); }
