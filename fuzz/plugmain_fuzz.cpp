// libFuzzer target for plugMain. The plugin is linked into this program and
// driven like a host would drive it, in a real OpenGL 4.1 core context (EGL
// surfaceless, Mesa llvmpipe), with byte-decoded sequences of calls.
//
// Input format: a sequence of calls, each
//   code:u8 (taken modulo 61, so every function code 0..60 is reachable)
//   instance:u8 (which instance pointer: a live one, null, a stale one, junk)
//   payload bytes, read by the decoder of that code (see Payload* below)
// A byte past the end of the input reads as 0; decoding stops there. Every
// input starts with no instance; a call sequence creates what it needs with
// INSTANTIATE_GL (code 18) and whatever is left alive at the end is
// de-instantiated by the harness. One more instance lives across inputs
// (compiling the programs of a new instance costs far more than a frame):
// it is always the first live instance, its parameters and size are reset
// before each input, and an input may de-instantiate it like any other.
//
// After every call the harness checks, and traps (a crash for libFuzzer)
// when one fails:
//   - no GL error is queued and the host's GL state is as before the call;
//   - strings and records the plugin returned can be read (ASan checks);
//   - a frame that answered FF_SUCCESS wrote only finite, valid
//     premultiplied colour (0 <= rgb <= a <= 1) into the host target;
// and whenever no instance is left (after an input that de-instantiated the
// long-lived instance, and every kRecycle inputs, when the harness replaces
// it): the GL objects alive equal those before the first instance (no GL
// object leaked), besides ASan's and LeakSanitizer's own checks.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "ffgl/FFGLAbi.h"
#include "refhost/RefHost.h"

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID);

namespace {

// ------------------------------------------------------------------ decoding
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return pos_ < size_; }
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  uint64_t U64() { return static_cast<uint64_t>(U32()) | (static_cast<uint64_t>(U32()) << 32); }
  template <typename T, size_t N>
  T Pick(const T (&table)[N]) {
    return table[U8() % N];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kNaND = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfD = std::numeric_limits<double>::infinity();

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "plugmain_fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

// ------------------------------------------------------------------ host side
constexpr uint32_t kW = 32, kH = 18;  // host target and input texture size
// The usual GL-initialisation viewport: wide and low, so that the analysis
// grid (480 texels wide, as high as the viewport's shape asks, at least 16)
// stays small and frames stay fast on a software rasteriser.
constexpr uint32_t kInitW = 120, kInitH = 4;

struct Host {
  std::unique_ptr<refhost::GLContext> context;
  refhost::HostTexture input8;            // RGBA8 test picture, padded
  uint32_t inputFloat = 0;                // RGBA32F texture holding NaN, inf, negative and huge values
  uint32_t texture3D = 0;                 // a texture of another target
  uint32_t deletedTexture = 0;            // a name that was a texture once
  uint32_t renderbuffer = 0;              // a name that is no texture
  uint32_t emptyTexture = 0;              // a 2D texture without an image
  refhost::HostTarget target8, targetFloat;
  refhost::GLObjectCounts baseline;
};

Host* g_host = nullptr;
constexpr uint32_t kObjectProbe = 2048;  // GL names probed for live objects
constexpr int kRecycle = 64;             // inputs per long-lived instance
// QOR_FUZZ_TIMES set: the time of every call goes to stderr.
const bool g_printTimes = std::getenv("QOR_FUZZ_TIMES") != nullptr;

uint32_t MakeFloatInput() {
  std::vector<float> px(kW * kH * 4);
  const float values[] = {kNaN, kInf, -kInf, -1.f, 0.f, 0.5f, 1.f, 2.f, 1e30f, -1e30f, 1e-42f};
  for (size_t i = 0; i < px.size(); ++i) px[i] = values[(i * 7 + i / 5) % (sizeof(values) / sizeof(values[0]))];
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kW, kH, 0, GL_RGBA, GL_FLOAT, px.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

void SetUpHost() {
  static Host host;
  std::string error;
  host.context = refhost::GLContext::Create(&error);
  if (!host.context) Fail("no OpenGL 4.1 core context: " + error);
  const std::vector<uint8_t> picture = refhost::MakeTestPicture(kW, kH, 3);
  host.input8 = refhost::CreateInputTexture(kW, kH, refhost::kDefaultPadX, refhost::kDefaultPadY, picture.data());
  host.inputFloat = MakeFloatInput();
  glGenTextures(1, &host.texture3D);
  glBindTexture(GL_TEXTURE_3D, host.texture3D);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_3D, 0);
  glGenTextures(1, &host.deletedTexture);
  glBindTexture(GL_TEXTURE_2D, host.deletedTexture);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &host.deletedTexture);
  glGenRenderbuffers(1, &host.renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, host.renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenTextures(1, &host.emptyTexture);
  glBindTexture(GL_TEXTURE_2D, host.emptyTexture);
  glBindTexture(GL_TEXTURE_2D, 0);
  host.target8 = refhost::CreateTarget(kW, kH, refhost::kRGBA8);
  host.targetFloat = refhost::CreateTarget(kW, kH, refhost::kRGBA32F);
  if (host.input8.id == 0 || host.target8.fbo == 0 || host.targetFloat.fbo == 0) Fail("host resources");
  while (glGetError() != GL_NO_ERROR) {
  }
  if (plugMain(FF_INITIALISE_V2, FFUInt(0), nullptr).UIntValue != FF_SUCCESS) Fail("INITIALISE_V2 failed");
  host.baseline = refhost::GLObjectCounts::Capture(kObjectProbe);
  g_host = &host;
}

// ------------------------------------------------------------------ one input
constexpr size_t kMaxLive = 3;
constexpr int kMaxCalls = 48;
constexpr int kMaxFrames = 12;

struct Session {
  std::vector<FFInstanceID> live;
  std::vector<FFInstanceID> stale;  // de-instantiated: freed addresses
  double clock = 10.0;              // a host clock that advances per frame
  int frames = 0;
};

// Returned FF_FAIL or null: nothing to read.
const void* Returned(FFMixed r) {
  if (r.PointerValue == nullptr || r.UIntValue == FF_FAIL) return nullptr;
  return r.PointerValue;
}

FFInstanceID PickInstance(Bytes& in, Session& s) {
  static int onStack = 0;
  const uint8_t k = in.U8();
  switch (k % 8) {
    case 4:
      return nullptr;
    case 5:
      if (!s.stale.empty()) return s.stale[k / 8 % s.stale.size()];
      return reinterpret_cast<FFInstanceID>(static_cast<uintptr_t>(0x10));
    case 6: {
      const FFInstanceID junk[] = {&onStack, reinterpret_cast<FFInstanceID>(~uintptr_t(0)),
                                   reinterpret_cast<FFInstanceID>(uintptr_t(FF_FAIL)), &s};
      return junk[k / 8 % 4];
    }
    default:
      if (s.live.empty()) return nullptr;
      return s.live[k / 8 % s.live.size()];
  }
}

float PickFloat(Bytes& in) {
  constexpr float kMax = std::numeric_limits<float>::max();
  const float table[] = {kNaN, -kNaN, kInf, -kInf, kMax, -kMax, 1e-42f, -0.f, 0.f, 1.f,
                         0.5f, 2.f,   3.f,  7.f,   -1.f, 100.f, 0.001f, 0.999f, 4.f, 9.f};
  const uint8_t k = in.U8();
  if (k >= 240) {
    const uint32_t bits = in.U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  return table[k % (sizeof(table) / sizeof(table[0]))];
}

uint32_t PickIndex(Bytes& in) {
  const uint8_t k = in.U8();
  if (k < 200) return k % 32;  // 23 parameters, a few past the end
  const uint32_t table[] = {0xFFFFFFFFu, 0x80000000u, 23u, 24u, 1000u, 0x7FFFFFFFu};
  if (k < 250) return table[k % 6];
  return in.U32();
}

FFGLViewportStruct PickViewport(Bytes& in) {
  const FFGLViewportStruct table[] = {
      {0, 0, kInitW, kInitH}, {0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 2, 3000}, {0, 0, 3000, 2}, {0, 0, 4096, 2304},
      {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu, kW, kH}, {0, 0, 0, 100}, {0, 0, 16, 9}};
  const uint8_t k = in.U8();
  if (k >= 250) return {in.U32(), in.U32(), in.U32(), in.U32()};
  return table[k % (sizeof(table) / sizeof(table[0]))];
}

double PickTime(Bytes& in, Session& s) {
  const uint8_t k = in.U8();
  switch (k % 16) {
    case 0: return kNaND;
    case 1: return kInfD;
    case 2: return -kInfD;
    case 3: return 0.0;
    case 4: return -1.0;
    case 5: return s.clock += 1e9;
    case 6: return 1e300;
    case 7: return s.clock - 0.5;  // backwards
    case 8: return s.clock;        // standing still
    case 9: return s.clock * 1000.0 + 16.0 * s.frames;  // a millisecond host
    case 10: {
      const uint64_t bits = in.U64();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    default: return s.clock += 1.0 / 60.0;
  }
}

// The host's GL state for a call: its target bound and the viewport set, as
// a host leaves them, everything else at the defaults FFGL hosts call with
// (texture, program and vertex-array bindings are 0 on entry, and the
// plugin returns them to 0); some calls run with another viewport or clear
// colour.
void PrepareHostState(Bytes& in, const refhost::HostTarget& target) {
  refhost::BindTarget(target);
  const uint8_t k = in.U8();
  if (k % 4 == 1) {
    const int vps[][2] = {{0, 0}, {1, 1}, {2, 3000}, {3000, 2}, {4096, 2304}, {16, 9}};
    glViewport(0, 0, vps[k / 4 % 6][0], vps[k / 4 % 6][1]);
  }
  if (k % 8 == 3) glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
}

void ResetHostState() { glClearColor(0.f, 0.f, 0.f, 0.f); }

void CheckPixels(const refhost::HostTarget& target, uint32_t code) {
  const std::vector<float> px = refhost::ReadRGBA32F(target);
  const float eps = target.internalFormat == refhost::kRGBA8 ? 0.5f / 255.f : 1e-6f;
  for (size_t i = 0; i < px.size(); i += 4) {
    const float a = px[i + 3];
    bool ok = std::isfinite(a) && a >= 0.f && a <= 1.f + eps;
    for (int c = 0; c < 3; ++c) {
      const float v = px[i + c];
      ok = ok && std::isfinite(v) && v >= -eps && v <= a + eps;
    }
    if (!ok) {
      char text[200];
      std::snprintf(text, sizeof text, "code %u: invalid pixel %zu (%g, %g, %g, %g) on a %s target", code, i / 4,
                    px[i], px[i + 1], px[i + 2], a, target.internalFormat == refhost::kRGBA8 ? "RGBA8" : "RGBA32F");
      Fail(text);
    }
  }
}

// Reads what a pointer-returning call answered, so that ASan sees a dangling
// or short buffer.
void TouchResult(uint32_t code, FFMixed r) {
  const void* p = Returned(r);
  if (p == nullptr) return;
  volatile size_t sink = 0;
  switch (code) {
    case FF_GET_INFO: {
      PluginInfoStruct info;
      std::memcpy(&info, p, sizeof info);
      sink = info.APIMajorVersion;
      break;
    }
    case FF_GET_EXTENDED_INFO: {
      PluginExtendedInfoStruct info;
      std::memcpy(&info, p, sizeof info);
      if (info.Description != nullptr) sink = std::strlen(static_cast<const char*>(info.Description));
      if (info.About != nullptr) sink = std::strlen(static_cast<const char*>(info.About));
      break;
    }
    case FF_GET_PARAMETER_NAME:
    case FF_GET_PARAMETER_DISPLAY:
    case FF_GET_PLUGIN_SHORT_NAME:
    case FF_GET_PARAMETER_ELEMENT_NAME:
      sink = std::strlen(static_cast<const char*>(p));
      break;
    default:
      break;
  }
  (void)sink;
}

// Runs one call: builds its payload from the input, sets up the host state,
// calls plugMain and checks the result.
void RunCall(Bytes& in, Session& s) {
  const uint32_t code = in.U8() % 61;
  FFInstanceID instance = PickInstance(in, s);
  const bool floatTarget = in.U8() & 1;
  const refhost::HostTarget& target = floatTarget ? g_host->targetFloat : g_host->target8;

  // Payload storage, alive for the call.
  union Scratch {
    uint8_t bytes[64];
    uint64_t align;
  } scratch;
  SetParameterStruct setParam{};
  FFGLViewportStruct viewport{};
  double time = 0.0;
  SetBeatinfoStruct beat{};
  SetHostinfoStruct hostInfo{};
  char hostName[16] = {}, hostVersion[16] = {};
  GetRangeStruct range{};
  GetParameterElementNameStruct element{};
  SetParameterElementValueStruct setElement{};
  GetThumbnailStruct thumbnail{};
  uint8_t thumbnailPixels[16 * 16 * 4];
  GetParamEventsStruct events{};
  ParamEventStruct eventSlots[32];
  FFGLTextureStruct texture{};
  FFGLTextureStruct* list[4] = {};
  ProcessOpenGLStruct frame{};

  FFMixed input = FFUInt(0);
  const bool nullPayload = in.U8() % 16 == 0;
  switch (code) {
    case FF_SET_PARAMETER:
      setParam.ParameterNumber = PickIndex(in);
      {
        const float f = PickFloat(in);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        setParam.NewParameterValue = FFUInt(bits);
      }
      input = FFPointer(nullPayload ? nullptr : &setParam);
      break;
    case FF_INSTANTIATE_GL:
    case FF_RESIZE:
    case FF_INITIALISE_V2:
      viewport = PickViewport(in);
      input = FFPointer(nullPayload ? nullptr : &viewport);
      if (code == FF_INITIALISE_V2 && in.U8() & 1) input = FFUInt(in.U32());
      break;
    case FF_SET_TIME:
      time = PickTime(in, s);
      input = FFPointer(nullPayload ? nullptr : &time);
      break;
    case FF_SET_BEATINFO:
      beat.bpm = PickFloat(in);
      beat.barPhase = PickFloat(in);
      input = FFPointer(nullPayload ? nullptr : &beat);
      break;
    case FF_SET_HOSTINFO: {
      const uint8_t k = in.U8();
      for (size_t i = 0; i + 1 < sizeof hostName; ++i) hostName[i] = static_cast<char>(in.U8() | 1);
      std::snprintf(hostVersion, sizeof hostVersion, "%u", in.U32());
      hostInfo.name = k & 1 ? hostName : nullptr;
      hostInfo.version = k & 2 ? hostVersion : nullptr;
      input = FFPointer(nullPayload ? nullptr : &hostInfo);
      break;
    }
    case FF_GET_RANGE:
      range.parameterNumber = PickIndex(in);
      input = FFPointer(nullPayload ? nullptr : &range);
      break;
    case FF_GET_PARAMETER_ELEMENT_NAME:
    case FF_GET_PARAMETER_ELEMENT_VALUE:
    case FF_GET_FILE_PARAMETER_EXTENSION:
      element.ParameterNumber = PickIndex(in);
      element.ElementNumber = PickIndex(in);
      input = FFPointer(nullPayload ? nullptr : &element);
      break;
    case FF_SET_PARAMETER_ELEMENT_VALUE:
      setElement.ParameterNumber = PickIndex(in);
      setElement.ElementNumber = PickIndex(in);
      setElement.NewParameterValue = FFUInt(in.U32());
      input = FFPointer(nullPayload ? nullptr : &setElement);
      break;
    case FF_GET_THUMBNAIL:
      thumbnail.width = in.U8();
      thumbnail.height = in.U8();
      thumbnail.rgbaPixelBuffer = in.U8() & 1 ? thumbnailPixels : nullptr;
      input = FFPointer(nullPayload ? nullptr : &thumbnail);
      break;
    case FF_GET_PARAMETER_EVENTS:
      events.numEvents = in.U8() % 33;
      events.events = in.U8() & 1 ? eventSlots : nullptr;
      input = FFPointer(nullPayload ? nullptr : &events);
      break;
    case FF_PROCESS_OPENGL: {
      const uint32_t counts[] = {1, 1, 1, 0, 2, 0xFFFFFFFFu};
      frame.numInputTextures = in.Pick(counts);
      const uint8_t shape = in.U8();
      const bool realSize = shape % 4 != 0;
      const uint32_t sizes[] = {0, 1, 7, kW, kW + 3, 65535, 0xFFFFFFFFu, 3};
      texture.Width = realSize ? kW : in.Pick(sizes);
      texture.Height = realSize ? kH : in.Pick(sizes);
      texture.HardwareWidth = realSize ? kW + refhost::kDefaultPadX : in.Pick(sizes);
      texture.HardwareHeight = realSize ? kH + refhost::kDefaultPadY : in.Pick(sizes);
      const uint32_t handles[] = {g_host->input8.id,  g_host->input8.id,     g_host->input8.id, g_host->inputFloat,
                                  0,                   g_host->texture3D,     g_host->deletedTexture,
                                  g_host->renderbuffer, g_host->emptyTexture, 0xFFFFFFFFu,        target.tex,
                                  4095};
      texture.Handle = in.Pick(handles);
      list[0] = shape & 16 ? nullptr : &texture;
      list[1] = &texture;
      list[2] = nullptr;
      list[3] = &texture;
      frame.inputTextures = shape & 32 ? nullptr : list;
      frame.HostFBO = shape & 64 ? 0 : target.fbo;
      input = FFPointer(nullPayload ? nullptr : &frame);
      if (++s.frames > kMaxFrames) return;  // keeps an input's cost bounded
      break;
    }
    case FF_GET_PARAMETER_NAME:
    case FF_GET_PARAMETER_DEFAULT:
    case FF_GET_PARAMETER_DISPLAY:
    case FF_GET_PARAMETER:
    case FF_GET_PARAMETER_TYPE:
    case FF_GET_INPUT_STATUS:
    case FF_GET_NUM_PARAMETER_ELEMENTS:
    case FF_GET_PARAMETER_USAGE:
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
    case FF_GET_PARAMETER_VISIBILITY:
    case FF_GET_PLUGIN_CAPS: {
      // Numbers: as Win64 hosts do, only the low half may be set.
      const uint32_t index = PickIndex(in);
      input = FFUInt(index);
      if (in.U8() & 1) input.PointerValue = reinterpret_cast<void*>((uintptr_t(0xDEADBEEF) << 32) | index);
      break;
    }
    default:
      // Everything else: a number, or a buffer of bytes (codes this plugin
      // refuses must not read it; others take no pointer).
      if (in.U8() & 1) {
        for (uint8_t& b : scratch.bytes) b = in.U8();
        input = FFPointer(&scratch);
      } else {
        input = FFUInt(in.U32());
      }
      break;
  }

  if (code == FF_INSTANTIATE_GL && s.live.size() >= kMaxLive) return;
  if (code == FF_PROCESS_OPENGL) refhost::ClearTarget(target, 0.f, 0.f, 0.f, 0.f);
  PrepareHostState(in, target);
  const refhost::GLStateSnapshot before = refhost::GLStateSnapshot::Capture();

  const auto start = std::chrono::steady_clock::now();
  const FFMixed r = plugMain(code, input, instance);
  if (g_printTimes) {
    std::fprintf(stderr, "code %2u: %6.1f ms\n", code,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }

  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) Fail("code " + std::to_string(code) + " left " + refhost::GLErrorName(error));
  const std::string diff = refhost::GLStateSnapshot::Capture().DiffFrom(before);
  if (!diff.empty()) Fail("code " + std::to_string(code) + " changed host state: " + diff);
  TouchResult(code, r);

  if (code == FF_INSTANTIATE_GL && Returned(r) != nullptr) s.live.push_back(r.PointerValue);
  if (code == FF_DEINSTANTIATE_GL && r.UIntValue == FF_SUCCESS) {
    for (size_t i = 0; i < s.live.size(); ++i) {
      if (s.live[i] == instance) {
        s.live.erase(s.live.begin() + static_cast<long>(i));
        s.stale.push_back(instance);
        break;
      }
    }
  }
  if (code == FF_PROCESS_OPENGL && r.UIntValue == FF_SUCCESS) CheckPixels(target, code);
  ResetHostState();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpHost();
  return 0;
}

namespace {

FFInstanceID g_longLived = nullptr;
int g_inputsOnLongLived = 0;

void DeInstantiate(FFInstanceID id) {
  refhost::BindTarget(g_host->target8);
  if (plugMain(FF_DEINSTANTIATE_GL, FFUInt(0), id).UIntValue != FF_SUCCESS) Fail("DEINSTANTIATE_GL failed");
  if (glGetError() != GL_NO_ERROR) Fail("DEINSTANTIATE_GL left a GL error");
}

void CheckNoGLObjectsLeft() {
  const std::string leaked = refhost::GLObjectCounts::Capture(kObjectProbe).DiffFrom(g_host->baseline);
  if (!leaked.empty()) Fail("GL objects left with no instance alive: " + leaked);
}

// The long-lived instance, created when missing, with every parameter at
// its default and its GL-initialisation size.
void PrepareLongLived() {
  if (g_longLived != nullptr && ++g_inputsOnLongLived >= kRecycle) {
    DeInstantiate(g_longLived);
    g_longLived = nullptr;
    CheckNoGLObjectsLeft();
  }
  refhost::BindTarget(g_host->target8);
  FFGLViewportStruct vp{0, 0, kInitW, kInitH};
  if (g_longLived == nullptr) {
    g_inputsOnLongLived = 0;
    const FFMixed r = plugMain(FF_INSTANTIATE_GL, FFPointer(&vp), nullptr);
    if (Returned(r) == nullptr) Fail("INSTANTIATE_GL of the long-lived instance failed");
    g_longLived = r.PointerValue;
  }
  const uint32_t count = plugMain(FF_GET_NUM_PARAMETERS, FFUInt(0), nullptr).UIntValue;
  for (uint32_t i = 0; i < count; ++i) {
    SetParameterStruct set{i, plugMain(FF_GET_PARAMETER_DEFAULT, FFUInt(i), nullptr)};
    plugMain(FF_SET_PARAMETER, FFPointer(&set), g_longLived);
  }
  plugMain(FF_RESIZE, FFPointer(&vp), g_longLived);
  if (glGetError() != GL_NO_ERROR) Fail("resetting the long-lived instance left a GL error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrepareLongLived();
  Bytes in(data, size);
  Session s;
  s.live.push_back(g_longLived);
  for (int call = 0; call < kMaxCalls && in.more(); ++call) RunCall(in, s);
  bool longLivedAlive = false;
  for (FFInstanceID id : s.live) {
    if (id == g_longLived) {
      longLivedAlive = true;
    } else {
      DeInstantiate(id);
    }
  }
  if (!longLivedAlive) {
    g_longLived = nullptr;
    CheckNoGLObjectsLeft();
  }
  return 0;
}
