// Reference FFGL 2.1 host: loads a plugin file, talks to it only through its
// exported plugMain (and SetLogCallback), inside a headless OpenGL 4.1 core
// context it creates itself. Used by the command-line host, the renderer,
// the tests and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLAbi.h"

namespace refhost {

// ------------------------------------------------------------------ context
// A headless OpenGL 4.1 core context: EGL surfaceless on Linux, WGL on a
// hidden window on Windows. Made current on creation. Without a default
// framebuffer: the host renders into FBOs of its own.
class GLContext {
 public:
  // Creates and makes current a 4.1 core context; on failure returns null and
  // writes the reason to *error.
  static std::unique_ptr<GLContext> Create(std::string* error);
  ~GLContext();
  bool MakeCurrent();
  // Leaves the calling thread with no current context, so that another
  // thread can make this one current.
  static bool ReleaseCurrent();
  std::string Renderer() const;  // "4.5 (Core Profile) Mesa ..., llvmpipe ..."
  struct Impl;

 private:
  explicit GLContext(Impl* impl);
  Impl* impl_;
};

// Loads the GL entry points for host-side GL calls (call once a context is
// current). Returns false if they cannot be loaded.
bool LoadHostGL(std::string* error);
// "GL_VERSION, GL_RENDERER" of the current context.
std::string RendererString();

// Internal formats for targets, so callers need no GL header.
constexpr uint32_t kRGBA8 = 0x8058;    // GL_RGBA8
constexpr uint32_t kRGBA16F = 0x881A;  // GL_RGBA16F
constexpr uint32_t kRGBA32F = 0x8814;  // GL_RGBA32F

// ------------------------------------------------------------------ plugin
struct ParamInfo {
  uint32_t index = 0;
  std::string name;          // as the host lists it (code 5)
  uint32_t type = 0;         // FF_TYPE_*
  float defaultValue = 0.f;  // code 6
  float min = 0.f, max = 1.f;  // code 41 (0..1 when the plugin has no range)
  bool hasRange = false;
  std::vector<std::string> elementNames;   // option parameters: code 35
  std::vector<float> elementValues;        // option parameters: code 36
  std::string defaultText;                 // text/file parameters: code 6 as a string
};

struct PluginDescription {
  uint32_t apiMajor = 0, apiMinor = 0;
  std::string uniqueId;  // exactly the 4 bytes of the ID field
  std::string name;      // the 16-byte name field up to its first NUL
  uint32_t type = 0;
  uint32_t pluginMajor = 0, pluginMinor = 0;
  std::string description, about;
  uint32_t extendedDataSize = 0;
  uint32_t capSetTime = 0, capTopLeft = 0, capMinInputs = 0, capMaxInputs = 0;
  std::vector<ParamInfo> params;
  bool hasInfo = false;          // GET_INFO answered a record
  bool hasExtendedInfo = false;  // GET_EXTENDED_INFO answered a record
};

// Name lookup as a host user types it: the listed name ("Render Scale") or
// the same with underscores ("Render_Scale"); exact match first, then
// case-insensitive. Null when no parameter matches.
const ParamInfo* FindParam(const PluginDescription& d, const std::string& name);
// Parses a value typed for a parameter: a number, or for option parameters
// also an element name ("Red", case-insensitive) which gives that element's
// value. Booleans also take on/off/true/false.
bool ParseParamValue(const ParamInfo& p, const std::string& text, float* value, std::string* error);
// "standard", "option", ... ("type 77" for unknown codes).
std::string ParamTypeName(uint32_t type);
// The pointer a pointer-returning call answered, or null when it answered
// null or FF_FAIL.
const void* ResultPointer(FFMixed result);

// A loaded plugin library. Global (null-instance) calls live here.
class PluginLibrary {
 public:
  static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);
  ~PluginLibrary();  // calls DEINITIALISE if initialised; does not unload (like real hosts)

  // The raw entry: every other call goes through it.
  FFMixed Call(uint32_t code, FFMixed input, FFInstanceID instance = nullptr) const;
  // Numbers go in UIntValue; the upper half of the 64-bit union is zero
  // unless SetGarbageHighBits(true), which fills it with 0xDEADBEEF as real
  // Win64 hosts leave it (they set only the 32-bit field).
  FFMixed CallU(uint32_t code, uint32_t input, FFInstanceID instance = nullptr) const;
  void SetGarbageHighBits(bool on) const { garbageHighBits_ = on; }
  FFMixed CallP(uint32_t code, const void* input, FFInstanceID instance = nullptr) const;
  bool HasSetLogCallback() const;
  void SetLogCallback(FFGLLogCallback cb) const;
  // Another function the library exports, by name; null when it has none.
  void* FindExport(const std::string& name) const;

  bool Initialise();    // INITIALISE_V2
  uint32_t Deinitialise();  // DEINITIALISE (always sent); returns the plugin's answer
  bool initialised() const { return initialised_; }
  // GET_INFO, GET_EXTENDED_INFO, caps, and the whole parameter table.
  PluginDescription Describe() const;
  // Describe() once, cached for the life of the library (name lookups).
  const PluginDescription& Description() const;
  const std::string& path() const { return path_; }

 private:
  PluginLibrary() = default;
  void* handle_ = nullptr;
  FF_Main_FuncPtr main_ = nullptr;
  FF_SetLogCallback_FuncPtr setLog_ = nullptr;
  bool initialised_ = false;
  mutable bool garbageHighBits_ = false;
  std::string path_;
  mutable std::unique_ptr<PluginDescription> description_;
};

// ------------------------------------------------------------------ textures
// The loud colour in the unused part of every input texture (opaque magenta).
constexpr uint8_t kPaddingRGBA[4] = {255, 0, 255, 255};
// Default padding of input textures (texels added right and top).
constexpr uint32_t kDefaultPadX = 3, kDefaultPadY = 5;

// A host-side RGBA texture with a larger allocation than its used part, as
// real hosts pass them (HardwareWidth/Height > Width/Height).
struct HostTexture {
  uint32_t id = 0;
  uint32_t width = 0, height = 0;        // used part
  uint32_t hwWidth = 0, hwHeight = 0;    // allocation
  FFGLTextureStruct Record() const { return {width, height, hwWidth, hwHeight, id}; }
};
// Creates an RGBA8 texture of hw size and uploads rgba (width*height*4 bytes,
// bottom row first) into its lower-left used part; the padding is filled with
// a loud colour so that reading it shows up. Restores the host's bindings.
HostTexture CreateInputTexture(uint32_t width, uint32_t height, uint32_t padX, uint32_t padY,
                               const uint8_t* rgba);
void UpdateInputTexture(const HostTexture& t, const uint8_t* rgba);
void DestroyTexture(HostTexture& t);
// Reads a whole RGBA texture level 0 of the given size (bottom row first),
// e.g. an input texture including its padding. Restores the host's bindings.
std::vector<uint8_t> ReadTextureRGBA8(uint32_t texture, uint32_t width, uint32_t height);

// The host's output: an FBO with one colour texture (GL_RGBA8 or GL_RGBA32F).
struct HostTarget {
  uint32_t fbo = 0, tex = 0;
  uint32_t width = 0, height = 0;
  uint32_t internalFormat = 0;
};
// Returns fbo == 0 when the texture or framebuffer cannot be made. Restores
// the host's bindings.
HostTarget CreateTarget(uint32_t width, uint32_t height, uint32_t internalFormat /* GL_RGBA8 */);
void DestroyTarget(HostTarget& t);
void ClearTarget(const HostTarget& t, float r, float g, float b, float a);
// Binds the target's FBO (GL_FRAMEBUFFER) and sets the viewport to it, as the
// host does before a frame call (Instance::Process does this itself).
void BindTarget(const HostTarget& t);
std::vector<uint8_t> ReadRGBA8(const HostTarget& t);  // bottom row first
std::vector<float> ReadRGBA32F(const HostTarget& t);  // bottom row first

// ------------------------------------------------------------------ instance
// One plugin instance: InstantiateGL .. DeInstantiateGL.
class Instance {
 public:
  // INSTANTIATE_GL with the viewport (0, 0, w, h). Null on FF_FAIL.
  static std::unique_ptr<Instance> Create(const PluginLibrary& lib, uint32_t width, uint32_t height);
  // The same with any viewport record.
  static std::unique_ptr<Instance> Create(const PluginLibrary& lib, const FFGLViewportStruct& viewport);
  ~Instance();  // DEINSTANTIATE_GL if still alive

  FFInstanceID id() const { return id_; }
  uint32_t DeInstantiate();
  uint32_t SetParam(uint32_t index, float value);
  bool SetParamByName(const std::string& nameOrDisplayName, float value);  // host-listed names; underscores allowed
  // Name as for SetParamByName, value as for ParseParamValue ("Palette=Red").
  bool SetParamByText(const std::string& name, const std::string& valueText, std::string* error);
  float GetParam(uint32_t index) const;
  std::string GetParamDisplay(uint32_t index) const;
  uint32_t SetTime(double seconds);
  uint32_t SetBeatInfo(float bpm, float barPhase);
  uint32_t Resize(uint32_t width, uint32_t height);
  // PROCESS_OPENGL with one input into the target: binds the target's FBO,
  // sets the viewport to the target, calls the plugin, and leaves the
  // bindings as the plugin left them (tests check them).
  uint32_t Process(const HostTexture& input, const HostTarget& target);
  // The same with `count` inputs (a source takes none, a mixer two); no
  // inputs send a null list.
  uint32_t ProcessInputs(const HostTexture* const* inputs, uint32_t count, const HostTarget& target);
  // PROCESS_OPENGL as a host sends it to a plugin of this one's type (the
  // maximum input count it reports): a source gets no input, a mixer
  // `input` and `second` (`input` twice without a second), an effect
  // `input`.
  uint32_t ProcessAsHost(const HostTexture& input, const HostTexture* second, const HostTarget& target);
  // Full control over the record (zero inputs, null list, any HostFBO); the
  // target is bound and the viewport set as in Process.
  uint32_t ProcessRaw(ProcessOpenGLStruct* record, const HostTarget& target);

 private:
  Instance() = default;
  const PluginLibrary* lib_ = nullptr;
  FFInstanceID id_ = nullptr;
};

// ------------------------------------------------------------------ GL checks
// A snapshot of the GL state a host cares about, for before/after checks.
struct GLStateSnapshot {
  int drawFbo = 0, readFbo = 0;
  int viewport[4] = {0, 0, 0, 0};
  int program = 0, vao = 0, activeTexture = 0;
  int arrayBuffer = 0;
  int texture2D[16] = {0};
  bool blend = false, depthTest = false, scissorTest = false, cullFace = false;
  int blendSrcRGB = 0, blendDstRGB = 0, blendSrcA = 0, blendDstA = 0;
  int scissor[4] = {0, 0, 0, 0};
  float clearColor[4] = {0, 0, 0, 0};
  // More state a plugin could leave changed.
  int elementArrayBuffer = 0, pixelPackBuffer = 0, pixelUnpackBuffer = 0, uniformBuffer = 0;
  int renderbuffer = 0;
  int sampler[16] = {0};
  int blendEqRGB = 0, blendEqA = 0;
  bool colorMask[4] = {true, true, true, true};
  bool depthMask = true, stencilTest = false, framebufferSRGB = false, rasterizerDiscard = false;
  bool polygonOffsetFill = false, sampleAlphaToCoverage = false;
  int packAlignment = 4, unpackAlignment = 4, packRowLength = 0, unpackRowLength = 0;
  static GLStateSnapshot Capture();
  // Empty when equal; otherwise one line per differing field.
  std::string DiffFrom(const GLStateSnapshot& before) const;
};

// Live GL object names of each kind (textures, framebuffers, programs,
// shaders, buffers, vertex arrays, renderbuffers, samplers, queries), found
// by probing names 1..limit with glIs*. A generated name counts once it has
// been bound or, for queries, first begun or stamped (programs, shaders and
// samplers once created).
struct GLObjectCounts {
  int textures = 0, framebuffers = 0, programs = 0, shaders = 0, buffers = 0, vertexArrays = 0;
  int renderbuffers = 0, samplers = 0, queries = 0;
  static GLObjectCounts Capture(uint32_t limit = 4096);
  int Total() const {
    return textures + framebuffers + programs + shaders + buffers + vertexArrays + renderbuffers + samplers +
           queries;
  }
  // Empty when equal; otherwise "textures 3 -> 5, programs 1 -> 2".
  std::string DiffFrom(const GLObjectCounts& before) const;
};

// First queued GL error (0 when none); drains the queue.
uint32_t DrainGLErrors();
// "GL_INVALID_OPERATION", ... ("0x1234" for unknown codes).
std::string GLErrorName(uint32_t error);

// ------------------------------------------------------------------ pixels
// Whether one RGBA float pixel is finite, valid premultiplied colour:
// 0 <= rgb <= a <= 1, each bound within `tolerance` (float rounding; 0 for
// exact bounds).
bool ValidPremultipliedPixel(const float* rgba, float tolerance = 1e-6f);
constexpr size_t kNoPixel = static_cast<size_t>(-1);
// The index of the first pixel of `rgba` (RGBA floats, e.g. from
// ReadRGBA32F) that is not, or kNoPixel when every pixel is.
size_t FirstInvalidPremultiplied(const std::vector<float>& rgba, float tolerance = 1e-6f);

// ------------------------------------------------------------------ images
// Pixels are written as they are (premultiplied output stays premultiplied).
// Builds without libpng (Windows) return false with an error.
bool WritePNG(const std::string& path, uint32_t width, uint32_t height,
              const uint8_t* rgba /* bottom row first */, std::string* error);
// False in builds without libpng (WritePNG / ReadPNG then always fail).
bool PNGSupported();
// Reads any PNG as 8-bit RGBA, bottom row first.
bool ReadPNG(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba,
             std::string* error);

// ------------------------------------------------------------------ test picture
// The built-in input picture: a coloured figure (soft edges, a half
// transparent shadow, a marker at its upper left) over a transparent
// background, premultiplied RGBA, bottom row first. It moves a little with
// every frame number and is the same for the same (width, height, frame).
std::vector<uint8_t> MakeTestPicture(uint32_t width, uint32_t height, uint32_t frame);
// The built-in second picture, a mixer's other input: opaque, a warm to
// cool diagonal gradient with soft rings, so that a transition shows both
// pictures apart. Premultiplied RGBA, bottom row first, the same for the
// same size.
std::vector<uint8_t> MakeSecondPicture(uint32_t width, uint32_t height);
// How many inputs a host passes to a plugin of this description: 0 for a
// source, 2 for a mixer, 1 for an effect.
uint32_t HostInputCount(const PluginDescription& d);

}  // namespace refhost
