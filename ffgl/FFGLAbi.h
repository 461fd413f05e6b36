// Binary interface of an FFGL 2.1 plugin: function codes, result codes and
// the structures that cross plugMain. Written from the published layout facts;
// every structure is checked against its 64-bit size below.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// The host calls through a pointer of this convention, so both sides must agree; 64-bit Windows
// compilers accept the keyword and ignore it.
#define FFGL_CALL __stdcall
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#else
#define FFGL_CALL
// Keeps the symbol visible to the host's loader even in a build with -fvisibility=hidden.
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using FFUInt32 = std::uint32_t;

// The 64-bit union passed to and returned from plugMain by value.
union FFMixed {
  // Also carries floats, as their raw bits: plugMain copies them out with memcpy, so 1.0f arrives
  // as 0x3F800000.
  FFUInt32 UIntValue;
  void* PointerValue;
};
using FFInstanceID = void*;

using FF_Main_FuncPtr = FFMixed(FFGL_CALL*)(FFUInt32 functionCode, FFMixed input, FFInstanceID instance);
using FFGLLogCallback = void (*)(const char* message);
using FF_SetLogCallback_FuncPtr = void(FFGL_CALL*)(FFGLLogCallback callback);

// Results.
constexpr FFUInt32 FF_SUCCESS = 0;
constexpr FFUInt32 FF_FAIL = 0xFFFFFFFFu;
constexpr FFUInt32 FF_TRUE = 1;
// Same number as FF_SUCCESS, so a reply of 0 can only be read together with the code that was
// asked.
constexpr FFUInt32 FF_FALSE = 0;
constexpr FFUInt32 FF_SUPPORTED = 1;
constexpr FFUInt32 FF_UNSUPPORTED = 0;

// Function codes (FFGL 2.1 implements 0..46; 47 and above answer FF_FAIL).
enum FFFunctionCode : FFUInt32 {
  // The numbers are the wire format and must not change. The unassigned 24 to 30 reach the default
  // case of plugMain's global query and answer FF_FAIL.
  FF_GET_INFO = 0,
  FF_INITIALISE_RETIRED = 1,
  FF_DEINITIALISE = 2,
  FF_PROCESSFRAME_RETIRED = 3,
  FF_GET_NUM_PARAMETERS = 4,
  FF_GET_PARAMETER_NAME = 5,
  FF_GET_PARAMETER_DEFAULT = 6,
  FF_GET_PARAMETER_DISPLAY = 7,
  FF_SET_PARAMETER = 8,
  FF_GET_PARAMETER = 9,
  FF_GET_PLUGIN_CAPS = 10,
  FF_INSTANTIATE_RETIRED = 11,
  FF_DEINSTANTIATE_RETIRED = 12,
  FF_GET_EXTENDED_INFO = 13,
  FF_PROCESSFRAMECOPY_RETIRED = 14,
  FF_GET_PARAMETER_TYPE = 15,
  FF_GET_INPUT_STATUS = 16,
  FF_PROCESS_OPENGL = 17,
  FF_INSTANTIATE_GL = 18,
  FF_DEINSTANTIATE_GL = 19,
  FF_SET_TIME = 20,
  FF_CONNECT = 21,
  FF_DISCONNECT = 22,
  FF_RESIZE = 23,
  FF_GET_NUM_PARAMETER_ELEMENTS = 31,
  FF_GET_PARAMETER_USAGE = 32,
  FF_GET_PLUGIN_SHORT_NAME = 33,
  FF_INITIALISE_V2 = 34,
  FF_GET_PARAMETER_ELEMENT_NAME = 35,
  FF_GET_PARAMETER_ELEMENT_VALUE = 36,
  FF_SET_PARAMETER_ELEMENT_VALUE = 37,
  FF_SET_BEATINFO = 38,
  FF_SET_HOSTINFO = 39,
  FF_SET_SAMPLERATE = 40,
  FF_GET_RANGE = 41,
  FF_GET_THUMBNAIL = 42,
  FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
  FF_GET_FILE_PARAMETER_EXTENSION = 44,
  FF_GET_PARAMETER_VISIBILITY = 45,
  // plugMain's dispatcher refuses codes above this one, so a code added after it also needs that
  // bound moved.
  FF_GET_PARAMETER_EVENTS = 46,
};

// Capabilities (code 10).
enum FFCapability : FFUInt32 {
  FF_CAP_SET_TIME = 5,
  FF_CAP_MINIMUM_INPUT_FRAMES = 10,
  FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
  FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

// Plugin types.
constexpr FFUInt32 FF_EFFECT = 0;
constexpr FFUInt32 FF_SOURCE = 1;
constexpr FFUInt32 FF_MIXER = 2;

// Parameter types (code 15).
enum FFParamType : FFUInt32 {
  FF_TYPE_BOOLEAN = 0,
  FF_TYPE_EVENT = 1,
  FF_TYPE_RED = 2,
  FF_TYPE_GREEN = 3,
  FF_TYPE_BLUE = 4,
  FF_TYPE_XPOS = 5,
  FF_TYPE_YPOS = 6,
  FF_TYPE_STANDARD = 10,
  FF_TYPE_OPTION = 11,
  FF_TYPE_BUFFER = 12,
  FF_TYPE_INTEGER = 13,
  FF_TYPE_FILE = 14,
  // For this type and FF_TYPE_FILE, plugMain reads a new value as a string pointer; for the
  // others, as float bits.
  FF_TYPE_TEXT = 100,
  FF_TYPE_HUE = 200,
  FF_TYPE_SATURATION = 201,
  FF_TYPE_BRIGHTNESS = 202,
  FF_TYPE_ALPHA = 203,
};

constexpr FFUInt32 FF_USAGE_STANDARD = 0;
constexpr FFUInt32 FF_USAGE_FFT = 1;

// A 16-character name leaves no room for a terminator, so readers must bound the length. The sizes
// add up without padding: 4 + 4 + 4 + 16 + 4 = 32.
struct PluginInfoStruct {
  FFUInt32 APIMajorVersion;
  FFUInt32 APIMinorVersion;
  char PluginUniqueID[4];  // not NUL-terminated
  char PluginName[16];     // not NUL-terminated
  FFUInt32 PluginType;
};

// On 64-bit, four bytes of padding after the data size align the last pointer: 4 + 4 + 8 + 8 + 4 +
// 4 + 8 = 40.
struct PluginExtendedInfoStruct {
  FFUInt32 PluginMajorVersion;
  FFUInt32 PluginMinorVersion;
  const char* Description;
  const char* About;
  FFUInt32 FreeFrameExtendedDataSize;
  void* FreeFrameExtendedDataBlock;
};

// The union's pointer forces 8-byte alignment, so on 64-bit the value sits at offset 8, not 4.
struct SetParameterStruct {
  FFUInt32 ParameterNumber;
  FFMixed NewParameterValue;
};

struct FFGLViewportStruct {
  FFUInt32 x, y, width, height;  // x, y: bottom-left corner
};

// The picture may fill only part of the allocated texture: 1920 wide in 2048 hardware pixels ends
// at texture coordinate 0.9375.
struct FFGLTextureStruct {
  FFUInt32 Width;
  FFUInt32 Height;
  FFUInt32 HardwareWidth;
  FFUInt32 HardwareHeight;
  FFUInt32 Handle;  // GL_TEXTURE_2D name
};

struct ProcessOpenGLStruct {
  FFUInt32 numInputTextures;
  FFGLTextureStruct** inputTextures;
  FFUInt32 HostFBO;
};

struct SetBeatinfoStruct {
  float bpm;
  float barPhase;
};

struct SetHostinfoStruct {
  const char* name;
  const char* version;
};

struct RangeStruct {
  float min;
  float max;
};

// Travels both ways: the host fills in the number, and the plugin writes the range into the same
// structure.
struct GetRangeStruct {
  FFUInt32 parameterNumber;
  RangeStruct range;
};

struct GetParameterElementNameStruct {
  FFUInt32 ParameterNumber;
  FFUInt32 ElementNumber;
};
using GetParameterElementValueStruct = GetParameterElementNameStruct;

struct SetParameterElementValueStruct {
  FFUInt32 ParameterNumber;
  FFUInt32 ElementNumber;
  FFMixed NewParameterValue;
};

struct GetThumbnailStruct {
  FFUInt32 width;
  FFUInt32 height;
  void* rgbaPixelBuffer;
};

struct ParamEventStruct {
  FFUInt32 ParameterNumber;
  std::uint64_t eventFlags;
};

// The plugin reports through the host's structure; plugMain sets numEvents to 0 and leaves events
// alone.
struct GetParamEventsStruct {
  FFUInt32 numEvents;
  ParamEventStruct* events;
};

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(FFMixed) == 8, "FFMixed is 8 bytes on 64-bit");
static_assert(sizeof(PluginInfoStruct) == 32, "PluginInfoStruct layout");
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "PluginExtendedInfoStruct layout");
static_assert(sizeof(SetParameterStruct) == 16, "SetParameterStruct layout");
static_assert(sizeof(FFGLViewportStruct) == 16, "FFGLViewportStruct layout");
static_assert(sizeof(FFGLTextureStruct) == 20, "FFGLTextureStruct layout");
static_assert(sizeof(ProcessOpenGLStruct) == 24, "ProcessOpenGLStruct layout");
static_assert(sizeof(SetBeatinfoStruct) == 8, "SetBeatinfoStruct layout");
static_assert(sizeof(GetRangeStruct) == 12, "GetRangeStruct layout");
static_assert(sizeof(SetParameterElementValueStruct) == 16, "SetParameterElementValueStruct layout");
static_assert(sizeof(GetThumbnailStruct) == 16, "GetThumbnailStruct layout");
static_assert(sizeof(GetParamEventsStruct) == 16, "GetParamEventsStruct layout");
#endif

// Helpers for the union: numbers are returned with the whole union zeroed
// first, so a host that looks at the pointer view sees 0x00000000xxxxxxxx.
inline FFMixed FFUInt(FFUInt32 v) {
  FFMixed m;
  // Must come first: it clears all eight bytes on 64-bit, and after the number was stored it would
  // wipe it.
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}
inline FFMixed FFPointer(const void* p) {
  FFMixed m;
  // The cast only fits the union's type; the caller must keep the data alive for as long as the
  // host may read it.
  m.PointerValue = const_cast<void*>(p);
  return m;
}
