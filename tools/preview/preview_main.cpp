// qor-preview: an FFGL effect plugin live in a window. The plugin is loaded
// through the reference host and called every frame through plugMain, as a
// VJ host calls it, over the renderer's frame sources (built-in clip, video
// file, PNG folder) looping at the clip's rate. A side panel shows every
// parameter the plugin lists as a control, the frame time and the per-pass
// times; with --effect-source the effect's shader file is watched and handed
// to the plugin's development entry on every save.
#include <GL/glew.h>
// GLFW after GLEW: GLEW's header must come first.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/DevEntry.h"
#include "preview/Controls.h"
#include "preview/FileWatch.h"
#include "preview/LogCapture.h"
#include "preview/PassTimes.h"
#include "preview/PreviewOptions.h"
#include "preview/Viewer.h"
#include "refhost/RefHost.h"
#include "render/Folders.h"
#include "render/FrameSource.h"
#include "render/RenderOptions.h"

#ifndef QOR_PREVIEW_DEFAULT_PLUGIN
#define QOR_PREVIEW_DEFAULT_PLUGIN "QorScrambloid.so"
#endif

namespace {

using namespace qorpreview;
using Clock = std::chrono::steady_clock;

// The usage code covers a bad command line and a --set that cannot be resolved; other failures,
// such as a plugin or input that will not open, give kExitFailed.
constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2;
constexpr double kMaxLoopRate = 60.0;  // frames per second of the window at most
constexpr size_t kLogLines = 200;      // plugin log lines the panel keeps

// Colours of the panel (the effect's purple family).
const ImVec4 kAccent(0.62f, 0.42f, 0.98f, 1.f);
const ImVec4 kAccentDim(0.42f, 0.28f, 0.70f, 1.f);
const ImVec4 kOk(0.40f, 0.85f, 0.55f, 1.f);
const ImVec4 kError(1.00f, 0.42f, 0.42f, 1.f);
const ImVec4 kDim(0.58f, 0.58f, 0.66f, 1.f);
const ImVec4 kWarn(1.00f, 0.75f, 0.30f, 1.f);

// Goes through stderr, so once the capture runs these messages reach the panel's log as well as
// the terminal.
void Err(const char* fmt, ...) {
  std::fputs("qor-preview: ", stderr);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// Events on stdout, one line each, for the terminal and for scripts.
void Event(const char* fmt, ...) {
  std::fputs("qor-preview: ", stdout);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stdout, fmt, args);
  va_end(args);
  std::fputc('\n', stdout);
  // Stdout is block-buffered when piped, so without the flush a script would see the events late
  // or only at exit.
  std::fflush(stdout);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TimeOfDay() {
  char buf[16];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

// Premultiplied -> straight alpha, as PNG files hold colour.
void Unpremultiply(std::vector<uint8_t>* rgba) {
  // Straight colour is colour * 255 / alpha, rounded by adding half the alpha: 64 at alpha 128
  // gives (16320 + 64) / 128 = 128. The clamp catches colour above its alpha, where 200 at alpha
  // 100 would give 510. Alpha 0 is skipped because it would divide by zero, and 255 because
  // nothing would change.
  for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
    const unsigned a = (*rgba)[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      (*rgba)[i + c] = static_cast<uint8_t>(std::min(255u, ((*rgba)[i + c] * 255u + a / 2) / a));
    }
  }
}

// A smoothed figure for the panel (frame times jitter).
struct Smoothed {
  double value = 0.0;
  bool primed = false;
  void Add(double v) {
    // The first sample is taken whole so that the figure does not climb slowly from 0; after that,
    // 10 followed by 20 shows 11.
    value = primed ? value * 0.9 + v * 0.1 : v;
    primed = true;
  }
};

// The clip, reopened at its end so that it loops.
class Playback {
 public:
  // Copies just the clip settings, so a reopening uses the same input, size and rate. Open must
  // succeed before Next or source() is used, as both dereference source_.
  explicit Playback(const PreviewOptions& o) {
    options_.input = o.input;
    options_.width = o.width;
    options_.height = o.height;
    options_.fps = o.fps;
  }
  bool Open(std::string* error) {
    source_ = qorrender::OpenFrameSource(options_, error);
    if (!source_) return false;
    index_ = -1;
    return true;
  }
  // The next frame of the loop into *frame.
  bool Next(std::vector<uint8_t>* frame, std::string* error) {
    // A false result with an empty error means the end of the clip, which is why the error is
    // cleared first; a filled one is a real failure and is passed on.
    error->clear();
    if (source_->Next(frame, error)) {
      ++index_;
      return true;
    }
    if (!error->empty()) return false;
    // Ending before a single frame was read means an empty input, and reopening it would not help.
    if (index_ < 0) {
      *error = "the input has no frames";
      return false;
    }
    if (!Open(error)) return false;
    if (!source_->Next(frame, error)) {
      if (error->empty()) *error = "the input has no frames";
      return false;
    }
    // The reopened source has just delivered its first frame, so the index goes from the last
    // frame back to 0.
    index_ = 0;
    return true;
  }
  const qorrender::FrameSource& source() const { return *source_; }
  long index() const { return index_; }

 private:
  qorrender::RenderOptions options_;
  std::unique_ptr<qorrender::FrameSource> source_;
  long index_ = -1;
};

// The effect's shader file and the plugin's development entry.
struct LiveShader {
  // Null without --effect-source. It is set after both functions below were found, so a non-null
  // watch also means that they can be called.
  std::unique_ptr<FileWatch> watch;
  QorDevSetEffectTextFn setText = nullptr;
  QorDevEffectStatusFn status = nullptr;
  bool waiting = false;  // a text was sent; its result comes after the next frame
  uint32_t state = kQorDevNone;
  std::string log;
  std::string when;  // time of day of the latest result
  // Counts the texts the plugin accepted, the one sent at start included.
  int reloads = 0;
};

// Fonts: DejaVu when it is installed (it has the few symbols the panel
// uses), ImGui's built-in font otherwise.
struct Fonts {
  ImFont* text = nullptr;
  ImFont* mono = nullptr;
  ImFont* title = nullptr;
  bool symbols = false;
};

Fonts LoadFonts() {
  Fonts f;
  ImGuiIO& io = ImGui::GetIO();
  static const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static const char* const kSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  static const char* const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  struct stat st;
  if (stat(kSans, &st) == 0 && stat(kMono, &st) == 0) {
    // The atlas keeps a pointer to the ranges and reads it when it is built, after this function
    // has returned, so the vector must outlive the call.
    static ImVector<ImWchar> ranges;
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
    builder.AddText("\u21BA\u25CF\u25B6\u2016\u00B7\u2014\u2026");
    builder.BuildRanges(&ranges);
    f.text = io.Fonts->AddFontFromFileTTF(kSans, 15.f, nullptr, ranges.Data);
    f.mono = io.Fonts->AddFontFromFileTTF(kMono, 13.f, nullptr, ranges.Data);
    // A missing bold file falls back to the regular one, so it does not cost the panel its
    // symbols.
    f.title = io.Fonts->AddFontFromFileTTF(stat(kSansBold, &st) == 0 ? kSansBold : kSans, 21.f, nullptr,
                                           ranges.Data);
    f.symbols = f.text && f.mono && f.title;
  }
  // If a font failed, those already added are cleared and all three uses share the built-in font.
  // symbols then stays false, and the panel writes plain ASCII such as "R" and "|" in their place.
  if (!f.symbols) {
    io.Fonts->Clear();
    f.text = f.mono = f.title = io.Fonts->AddFontDefault();
  }
  return f;
}

// Must run after CreateContext, since the style belongs to the current context. StyleColorsDark
// fills the whole colour table first, so the entries set below are overrides and the rest keep the
// dark theme.
void ApplyStyle() {
  ImGui::StyleColorsDark();
  ImGuiStyle& s = ImGui::GetStyle();
  s.WindowPadding = ImVec2(16, 14);
  s.FramePadding = ImVec2(8, 4);
  s.ItemSpacing = ImVec2(8, 6);
  s.ItemInnerSpacing = ImVec2(6, 4);
  s.ScrollbarSize = 12;
  s.GrabMinSize = 10;
  s.WindowRounding = 0;
  s.FrameRounding = 4;
  s.GrabRounding = 3;
  s.PopupRounding = 4;
  s.ScrollbarRounding = 6;
  s.TabRounding = 4;
  s.WindowBorderSize = 0;
  ImVec4* c = s.Colors;
  c[ImGuiCol_WindowBg] = ImVec4(0.085f, 0.08f, 0.11f, 1.f);
  c[ImGuiCol_ChildBg] = ImVec4(0.06f, 0.055f, 0.08f, 1.f);
  c[ImGuiCol_PopupBg] = ImVec4(0.10f, 0.09f, 0.13f, 0.98f);
  c[ImGuiCol_Border] = ImVec4(0.22f, 0.20f, 0.30f, 1.f);
  c[ImGuiCol_FrameBg] = ImVec4(0.15f, 0.14f, 0.20f, 1.f);
  c[ImGuiCol_FrameBgHovered] = ImVec4(0.21f, 0.19f, 0.29f, 1.f);
  c[ImGuiCol_FrameBgActive] = ImVec4(0.25f, 0.22f, 0.35f, 1.f);
  c[ImGuiCol_SliderGrab] = kAccent;
  c[ImGuiCol_SliderGrabActive] = ImVec4(0.76f, 0.62f, 1.f, 1.f);
  c[ImGuiCol_CheckMark] = kAccent;
  c[ImGuiCol_Button] = ImVec4(0.18f, 0.16f, 0.25f, 1.f);
  c[ImGuiCol_ButtonHovered] = ImVec4(0.30f, 0.24f, 0.45f, 1.f);
  c[ImGuiCol_ButtonActive] = kAccentDim;
  c[ImGuiCol_Header] = ImVec4(0.18f, 0.16f, 0.25f, 1.f);
  c[ImGuiCol_HeaderHovered] = ImVec4(0.28f, 0.23f, 0.42f, 1.f);
  c[ImGuiCol_HeaderActive] = kAccentDim;
  c[ImGuiCol_Separator] = ImVec4(0.22f, 0.20f, 0.30f, 1.f);
  c[ImGuiCol_PlotHistogram] = kAccent;
  c[ImGuiCol_Text] = ImVec4(0.90f, 0.89f, 0.94f, 1.f);
  c[ImGuiCol_TextDisabled] = ImVec4(0.45f, 0.44f, 0.52f, 1.f);
}

// Key presses since the last frame. Kept by our own callback (ImGui chains
// it): a quick tap whose press and release arrive between two frames would
// otherwise never be seen as pressed.
std::vector<int>& PressedKeys() {
  // Not a member, because the GLFW callback gets no pointer to the Preview. The callback fills the
  // list during glfwPollEvents and HandleKeys empties it later in the same pass, both on the main
  // thread.
  static std::vector<int> keys;
  return keys;
}

void KeyCallback(GLFWwindow*, int key, int, int action, int) {
  // Key repeats are ignored, so holding Space toggles the pause once.
  if (action == GLFW_PRESS) PressedKeys().push_back(key);
}

// Holds the whole session: clip, window, plugin instance and panel. Run calls Start, Loop and
// Shutdown in that order, and calls Shutdown also after a Start that stopped half way. The GL
// objects are released in Shutdown and not left to the member destructors, because releasing them
// needs the context that goes away with the window.
class Preview {
 public:
  explicit Preview(const PreviewOptions& o) : o_(o), playback_(o) {}
  int Run();

 private:
  bool Start();
  void Shutdown();
  void Loop();
  void AdvanceClip(double dt);
  void ProcessFrame();
  void PollShader();
  void CollectPluginLog();
  void HandleKeys();
  void DrawPanel(float panelX, float panelW, float height);
  void DrawHeader();
  void DrawTransport();
  void DrawShaderStatus();
  void DrawParameters();
  void DrawTiming();
  void DrawLog();
  void DrawPictureBadges(const Rect& picture);
  bool SetParam(const Control& c, float value);
  void ResetAll();
  void SavePNG();
  bool SaveWindow(const std::string& path);
  void PrintControls();

  PreviewOptions o_;
  Playback playback_;
  LogCapture logCapture_;
  GLFWwindow* window_ = nullptr;
  bool imguiReady_ = false;
  Fonts fonts_;
  Viewer viewer_;

  std::unique_ptr<refhost::PluginLibrary> lib_;
  // A borrowed pointer obtained from lib_; nothing here frees it.
  const refhost::PluginDescription* desc_ = nullptr;
  std::unique_ptr<refhost::Instance> inst_;
  refhost::HostTexture input_;
  // A mixer's second input: the built-in second picture (the clip is its
  // first); a source gets no input at all.
  refhost::HostTexture second_;
  refhost::HostTarget target_;
  // The output size, fixed at start from --size or the clip. The target, the plugin instance and
  // the saved PNGs all use it.
  uint32_t outW_ = 0, outH_ = 0;
  std::vector<Control> controls_;
  // The value the plugin last reported for each parameter. Start fills it by position and SetParam
  // writes it by c.index, so control i must carry index i.
  std::vector<float> values_;
  // Where each widget was last drawn, in the order of controls_, kept for PrintControls.
  std::vector<Rect> controlRects_;
  std::vector<uint8_t> frame_;
  LiveShader live_;

  bool paused_ = false;
  bool showInput_ = false;
  bool checker_ = true;
  double playTime_ = 0.0;   // host time, seconds; stops while paused
  // The play time at which the next clip frame is due.
  double nextClipTime_ = 0.0;
  long drawn_ = 0;          // frames drawn in the window
  long pluginFrames_ = 0;   // successful PROCESS_OPENGL calls
  // Set at the first failure and cleared by a success, so that a plugin failing frame after frame
  // prints one line per run of failures.
  bool processFailed_ = false;
  Smoothed frameMs_, pluginMs_;
  PassTimes passTimes_;
  bool havePassTimes_ = false;
  std::deque<std::string> pluginLog_;
  int savedCount_ = 0;
  std::string notice_;
  Clock::time_point noticeUntil_;
  int exitCode_ = kExitOk;
};

int Preview::Run() {
  if (!Start()) {
    Shutdown();
    // exitCode_ begins as kExitOk, so a failed Start that set no code of its own is reported as
    // kExitFailed.
    return exitCode_ == kExitOk ? kExitFailed : exitCode_;
  }
  Loop();
  Shutdown();
  return exitCode_;
}

bool Preview::Start() {
  std::string error;
  // The plugin reads FX_PASS_TIMES once, when it is loaded.
  if (o_.passTimes) setenv("FX_PASS_TIMES", "1", 1);
  // The plugin's shader clock follows the host time, which stops while the
  // preview is paused.
  setenv("FX_DEMO_CLOCK", "1", 1);

  // The clip is opened before the window exists, so a bad input fails without one flashing up. Its
  // size is also needed below for the textures and the default output.
  if (!playback_.Open(&error)) {
    Err("%s", error.c_str());
    return false;
  }
  const qorrender::FrameSource& src = playback_.source();
  // Both dimensions must be set for the option to count; otherwise the output follows the clip.
  const bool sizeGiven = o_.width > 0 && o_.height > 0;
  outW_ = sizeGiven ? o_.width : src.width;
  outH_ = sizeGiven ? o_.height : src.height;
  paused_ = o_.paused;

  glfwSetErrorCallback([](int code, const char* text) { Err("GLFW error 0x%X: %s", code, text); });
  if (!glfwInit()) {
    Err("cannot open a window: GLFW could not start (is DISPLAY set?)");
    return false;
  }
  // GL 4.1 core matches the "#version 410 core" used by the viewer's shaders and given to the
  // ImGui backend.
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
  window_ = glfwCreateWindow(static_cast<int>(o_.windowWidth), static_cast<int>(o_.windowHeight), "qor-preview",
                             nullptr, nullptr);
  if (!window_) {
    Err("cannot open a window with an OpenGL 4.1 core context");
    return false;
  }
  glfwMakeContextCurrent(window_);
  glfwSwapInterval(1);
  // Without a window manager (a bare X server) nothing gives the window the
  // input focus, and the panel follows the mouse only while it has it.
  glfwFocusWindow(window_);
  // GL functions are loaded for a current context, so this has to follow glfwMakeContextCurrent.
  if (!refhost::LoadHostGL(&error)) {
    Err("%s", error.c_str());
    return false;
  }

  // The plugin's messages (compiler logs, pass times) arrive on stderr.
  if (!logCapture_.Start()) Err("warning: cannot read the plugin's messages; the panel will not show them");

  // The capture was started before this point, so messages the plugin prints while loading are
  // caught too.
  const std::string pluginPath = o_.plugin.empty() ? QOR_PREVIEW_DEFAULT_PLUGIN : o_.plugin;
  lib_ = refhost::PluginLibrary::Load(pluginPath, &error);
  if (!lib_) {
    Err("cannot load plugin: %s", error.c_str());
    return false;
  }
  if (!lib_->Initialise()) {
    Err("plugin '%s': INITIALISE_V2 failed", pluginPath.c_str());
    return false;
  }
  desc_ = &lib_->Description();
  if (!desc_->hasInfo) {
    Err("plugin '%s' answered no plugin description", pluginPath.c_str());
    return false;
  }
  // The controls are built from the description alone, so they exist before there is an instance
  // to ask for values.
  controls_ = BuildControls(*desc_);
  controlRects_.assign(controls_.size(), Rect());

  struct Setting {
    uint32_t index;
    float value;
    std::string text;
  };
  // The --set pairs are resolved here, where a wrong name or value ends the program with the usage
  // code, and applied once the instance exists. The text is kept for the message in case the
  // plugin refuses a value.
  std::vector<Setting> settings;
  for (const auto& s : o_.sets) {
    Setting setting{0, 0.f, s.first + "=" + s.second};
    if (!ResolveSetting(*desc_, s.first, s.second, &setting.index, &setting.value, &error)) {
      Err("%s", error.c_str());
      exitCode_ = kExitUsage;
      return false;
    }
    settings.push_back(setting);
  }

  if (!o_.effectSource.empty()) {
    // Both entries are needed: one sends the text, the other reports the result. A plugin lacking
    // either stops the start, since live reload was asked for explicitly.
    live_.setText = reinterpret_cast<QorDevSetEffectTextFn>(lib_->FindExport(kQorDevSetEffectTextName));
    live_.status = reinterpret_cast<QorDevEffectStatusFn>(lib_->FindExport(kQorDevEffectStatusName));
    if (!live_.setText || !live_.status) {
      Err("--effect-source: '%s' has no live-reload entry (a release build, or not a QorFX plugin); "
          "build with -DQOR_DEV_ENTRY=ON",
          pluginPath.c_str());
      return false;
    }
    struct stat st;
    if (stat(o_.effectSource.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Err("--effect-source: no such file '%s'", o_.effectSource.c_str());
      return false;
    }
    // The watch has not looked yet, so its first poll counts as a change and the file is sent to
    // the plugin once at start, before any save.
    live_.watch.reset(new FileWatch(o_.effectSource));
  }

  // The input starts without pixels; AdvanceClip uploads the first clip frame before the first
  // ProcessFrame.
  input_ = refhost::CreateInputTexture(src.width, src.height, refhost::kDefaultPadX, refhost::kDefaultPadY, nullptr);
  target_ = refhost::CreateTarget(outW_, outH_, refhost::kRGBA8);
  // With any other input count second_.id stays 0, and ProcessFrame then passes no second texture.
  if (refhost::HostInputCount(*desc_) == 2) {
    const std::vector<uint8_t> picture = refhost::MakeSecondPicture(src.width, src.height);
    second_ = refhost::CreateInputTexture(src.width, src.height, refhost::kDefaultPadX, refhost::kDefaultPadY,
                                          picture.data());
    if (!second_.id) {
      Err("cannot create the mixer's second input (%ux%u)", src.width, src.height);
      return false;
    }
  }
  if (!input_.id || !target_.fbo) {
    Err("cannot create the host's textures (%ux%u input, %ux%u output)", src.width, src.height, outW_, outH_);
    return false;
  }
  inst_ = refhost::Instance::Create(*lib_, outW_, outH_);
  if (!inst_) {
    Err("plugin '%s': INSTANTIATE_GL at %ux%u failed", pluginPath.c_str(), outW_, outH_);
    return false;
  }
  for (const Setting& s : settings) {
    if (inst_->SetParam(s.index, s.value) != FF_SUCCESS) {
      Err("the plugin refused %s", s.text.c_str());
      return false;
    }
  }
  // Read after the settings were applied, so the panel starts with what the plugin holds and not
  // with its defaults.
  values_.resize(controls_.size());
  for (size_t i = 0; i < controls_.size(); ++i) values_[i] = inst_->GetParam(controls_[i].index);

  if (!viewer_.Create()) {
    Err("cannot build the viewer's shader");
    return false;
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini next to the user's files
  ApplyStyle();
  fonts_ = LoadFonts();
  glfwSetKeyCallback(window_, KeyCallback);  // before ImGui, which chains it
  if (!ImGui_ImplGlfw_InitForOpenGL(window_, true) || !ImGui_ImplOpenGL3_Init("#version 410 core")) {
    Err("cannot start the panel (Dear ImGui)");
    return false;
  }
  // Set only when both backends have started, because Shutdown ends both of them when it is true.
  imguiReady_ = true;

  glfwSetWindowTitle(window_, ("qor-preview \u2014 " + desc_->name + " over " + src.description).c_str());
  Event("%s over %s, %ux%u at %g fps, GL %s", desc_->name.c_str(), src.description.c_str(), outW_, outH_, src.fps,
        refhost::RendererString().c_str());
  return true;
}

// The order matters. ImGui's GL backend and the plugin instance need the context, so they go
// before the window. The instance goes before the library is deinitialised, and the capture stops
// after that, so the plugin's last messages still pass through it.
void Preview::Shutdown() {
  if (imguiReady_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    imguiReady_ = false;
  }
  if (window_) {
    glfwMakeContextCurrent(window_);
    if (inst_ && inst_->DeInstantiate() != FF_SUCCESS) Err("warning: DEINSTANTIATE_GL failed");
    inst_.reset();
    viewer_.Release();
    refhost::DestroyTexture(input_);
    if (second_.id) refhost::DestroyTexture(second_);
    refhost::DestroyTarget(target_);
  }
  if (lib_ && lib_->initialised()) lib_->Deinitialise();
  logCapture_.Stop();
  if (window_) glfwDestroyWindow(window_);
  window_ = nullptr;
  glfwTerminate();
}

// Moves the host clock on by dt and uploads the clip frame that is due. When none is due, input_
// keeps the last picture and the plugin is simply run on it again.
void Preview::AdvanceClip(double dt) {
  const double step = 1.0 / playback_.source().fps;
  std::string error;
  // The first frame is read even when paused, so that --paused starts with a picture. The clock
  // does not move here, and the second frame is due one step later.
  if (playback_.index() < 0) {
    if (!playback_.Next(&frame_, &error)) {
      Err("%s", error.c_str());
      exitCode_ = kExitFailed;
      glfwSetWindowShouldClose(window_, GLFW_TRUE);
      return;
    }
    refhost::UpdateInputTexture(input_, frame_.data());
    nextClipTime_ = playTime_ + step;
    return;
  }
  if (paused_) return;
  playTime_ += dt;
  if (playTime_ < nextClipTime_) return;
  // Behind (a slow machine): skip a few clip frames to keep the clip's rate;
  // far behind (a stall): drop the backlog instead of racing.
  if (playTime_ - nextClipTime_ > 0.5) nextClipTime_ = playTime_;
  // At 30 fps with playTime_ 10.1 and a frame due at 10.01, three frames are read while the due
  // time moves to 10.043, 10.077 and 10.11. Just the third is uploaded.
  for (int skipped = 0; playTime_ >= nextClipTime_ && skipped < 4; ++skipped) {
    if (!playback_.Next(&frame_, &error)) {
      Err("%s", error.c_str());
      exitCode_ = kExitFailed;
      glfwSetWindowShouldClose(window_, GLFW_TRUE);
      return;
    }
    nextClipTime_ += step;
  }
  // Four reads may not catch up: at 30 fps they cover 0.133 s, less than a dt of 0.25. What
  // remains is dropped by making the next frame due one step from now.
  if (playTime_ >= nextClipTime_) nextClipTime_ = playTime_ + step;
  refhost::UpdateInputTexture(input_, frame_.data());
}

// Runs in every pass of the loop, paused or not, so a changed parameter or shader shows even while
// the clock stands still.
void Preview::ProcessFrame() {
  if (desc_->capSetTime == FF_SUPPORTED) inst_->SetTime(playTime_);
  // The target starts transparent, so pixels the plugin leaves untouched show the background and
  // not the previous frame.
  refhost::ClearTarget(target_, 0.f, 0.f, 0.f, 0.f);
  const auto t0 = Clock::now();
  const uint32_t result = inst_->ProcessAsHost(input_, second_.id ? &second_ : nullptr, target_);
  glFinish();  // so that the plugin's time is its whole frame, GPU work included
  pluginMs_.Add(Seconds(Clock::now() - t0) * 1000.0);
  if (result == FF_SUCCESS) {
    ++pluginFrames_;
    processFailed_ = false;
  } else if (!processFailed_) {
    Err("PROCESS_OPENGL failed (frame %ld)", drawn_);
    processFailed_ = true;
  }
  // Emptying the GL error queue here ties an error to the frame that caused it; left queued, it
  // would surface after a later one.
  if (uint32_t e = refhost::DrainGLErrors()) Err("warning: %s queued after a frame", refhost::GLErrorName(e).c_str());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Works in two halves: fetch the result of a text sent earlier, then look for a new save. Loop
// calls this before ProcessFrame, so a text sent in one pass has had a plugin call before its
// result is asked for in the next.
void Preview::PollShader() {
  if (!live_.watch) return;
  if (live_.waiting) {
    char log[16384];
    live_.state = live_.status(inst_->id(), log, sizeof log);
    // While a result is pending the watch is not asked, so a save made meanwhile still counts as a
    // change once the result is in.
    if (live_.state == kQorDevPending) return;
    live_.waiting = false;
    live_.log = log;
    live_.when = TimeOfDay();
    const std::string name = BaseName(o_.effectSource);
    if (live_.state == kQorDevCompiled) {
      Event("reload %d ok: %s", live_.reloads, name.c_str());
    } else {
      // A text that changes the parameter list, the services or the
      // switches is not applied: the plugin must be rebuilt with it.
      Event(live_.state == kQorDevNeedsRebuild ? "reload %d needs a rebuild: %s" : "reload %d failed: %s",
            live_.reloads, name.c_str());
      // Prints the log indented and without its empty lines. A last line with no newline is taken
      // to end at the log's size, so it is not lost.
      size_t start = 0;
      while (start < live_.log.size()) {
        size_t nl = live_.log.find('\n', start);
        if (nl == std::string::npos) nl = live_.log.size();
        if (nl > start) std::printf("  %s\n", live_.log.substr(start, nl - start).c_str());
        start = nl + 1;
      }
      std::fflush(stdout);
    }
  }
  // Starts at the clock's epoch, so the first call looks at once. After that the file is checked
  // at most ten times a second, not in every frame.
  static Clock::time_point nextLook;
  const Clock::time_point now = Clock::now();
  if (now < nextLook) return;
  nextLook = now + std::chrono::milliseconds(100);
  if (!live_.watch->Changed()) return;
  std::string text, error;
  if (!ReadTextFile(o_.effectSource, &text, &error)) {
    Err("%s", error.c_str());
    return;
  }
  // An editor that truncates before writing shows an empty file for a
  // moment; the write that follows is another change.
  if (text.empty()) return;
  if (live_.setText(inst_->id(), text.c_str(), BaseName(o_.effectSource).c_str()) != FF_SUCCESS) {
    Err("the plugin refused the effect text of '%s'", o_.effectSource.c_str());
    return;
  }
  // Counted and marked as pending only after the plugin took the text, so a refusal leaves the
  // previous result on display.
  ++live_.reloads;
  live_.waiting = true;
  live_.state = kQorDevPending;
}

void Preview::CollectPluginLog() {
  for (std::string& line : logCapture_.TakeLines()) {
    PassTimes times;
    // Pass-time lines replace the latest figures and stay out of the log, where they would push
    // out other messages: beyond kLogLines the oldest line is dropped.
    if (ParsePassTimes(line, &times)) {
      passTimes_ = times;
      havePassTimes_ = true;
      continue;
    }
    if (line.empty()) continue;
    pluginLog_.push_back(std::move(line));
    if (pluginLog_.size() > kLogLines) pluginLog_.pop_front();
  }
}

bool Preview::SetParam(const Control& c, float value) {
  if (inst_->SetParam(c.index, value) != FF_SUCCESS) return false;
  // The value is read back because the plugin may keep something other than what it was sent; the
  // panel and the event both show what it kept.
  values_[c.index] = inst_->GetParam(c.index);
  if (c.kind == ControlKind::Combo) {
    // OptionIndex gives -1 for a control without options, which the event prints as "?".
    const int k = OptionIndex(c, values_[c.index]);
    Event("set %s = %s", c.label.c_str(), k >= 0 ? c.options[static_cast<size_t>(k)].c_str() : "?");
  } else {
    Event("set %s = %g", c.label.c_str(), static_cast<double>(values_[c.index]));
  }
  return true;
}

void Preview::ResetAll() {
  for (const Control& c : controls_) {
    // Only values that differ from the default are sent, so a reset prints one event per parameter
    // it really changes. Triggers and unsupported kinds have no setting to put back.
    if (c.kind != ControlKind::Unsupported && c.kind != ControlKind::Trigger && values_[c.index] != c.defaultValue) {
      SetParam(c, c.defaultValue);
    }
  }
}

void Preview::SavePNG() {
  std::string error;
  if (!qorrender::MakeDirs(o_.outDir, &error)) {
    Err("%s", error.c_str());
    return;
  }
  std::string path;
  struct stat st;
  // The counter rises before a name is tried, so the first is preview-0001.png, and names taken by
  // earlier runs are stepped over. It keeps its value, so the next save goes on from there.
  do {
    char name[64];
    std::snprintf(name, sizeof name, "/preview-%04d.png", ++savedCount_);
    path = o_.outDir + name;
  } while (stat(path.c_str(), &st) == 0 && savedCount_ < 100000);
  // Reads the plugin's target and not the window, so the PNG has the output size and no panel or
  // checkerboard, even while the input is on display.
  std::vector<uint8_t> pixels = refhost::ReadRGBA8(target_);
  Unpremultiply(&pixels);
  if (!refhost::WritePNG(path, outW_, outH_, pixels.data(), &error)) {
    Err("%s", error.c_str());
    return;
  }
  Event("saved %s (frame %ld)", path.c_str(), pluginFrames_);
  notice_ = "Saved " + path;
  noticeUntil_ = Clock::now() + std::chrono::seconds(3);
}

bool Preview::SaveWindow(const std::string& path) {
  int w = 0, h = 0;
  glfwGetFramebufferSize(window_, &w, &h);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // The back buffer holds the frame just drawn, and its content is undefined after a swap, so this
  // method must be called before glfwSwapBuffers.
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // The alpha left in the window's buffer has no meaning in a screenshot; 255 makes the PNG
  // opaque.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  std::string error;
  if (!refhost::WritePNG(path, static_cast<uint32_t>(w), static_cast<uint32_t>(h), pixels.data(), &error)) {
    Err("%s", error.c_str());
    return false;
  }
  Event("screenshot %s", path.c_str());
  return true;
}

// The rectangles come from DrawParameters, in window coordinates with y down, so frames must have
// been drawn first. A control that was not drawn prints zeros.
void Preview::PrintControls() {
  for (size_t i = 0; i < controls_.size(); ++i) {
    const Rect& r = controlRects_[i];
    std::printf("%s rect %d %d %d %d\n", DescribeControl(controls_[i]).c_str(), static_cast<int>(r.x),
                static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h));
  }
  std::printf("controls %zu\n", controls_.size());
  std::fflush(stdout);
}

void Preview::HandleKeys() {
  std::vector<int> keys;
  // Emptied even when the keys are then ignored; left in the list, typed letters would act as
  // shortcuts once the text field closes.
  keys.swap(PressedKeys());
  // Typing into a control (Ctrl+click on a slider) keeps its keys.
  if (ImGui::GetIO().WantTextInput) return;
  for (int key : keys) {
    switch (key) {
      case GLFW_KEY_ESCAPE: glfwSetWindowShouldClose(window_, GLFW_TRUE); break;
      case GLFW_KEY_SPACE: paused_ = !paused_; break;
      case GLFW_KEY_I: showInput_ = !showInput_; break;
      case GLFW_KEY_S: SavePNG(); break;
      case GLFW_KEY_R: ResetAll(); break;
      default: break;
    }
  }
}

void Preview::DrawHeader() {
  ImGui::PushFont(fonts_.title);
  ImGui::TextColored(kAccent, "%s", desc_->name.c_str());
  ImGui::PopFont();
  ImGui::TextColored(kDim, "FFGL %u.%u  %s  v%u.%u  %s  %zu parameters", desc_->apiMajor, desc_->apiMinor,
                     fonts_.symbols ? "\u00B7" : "|", desc_->pluginMajor, desc_->pluginMinor,
                     fonts_.symbols ? "\u00B7" : "|", controls_.size());
  ImGui::Spacing();
}

void Preview::DrawTransport() {
  // Three equal columns with two gaps: 368 pixels with a spacing of 8 give (368 - 16) / 3, about
  // 117 each.
  const float w = (ImGui::GetContentRegionAvail().x - 2 * ImGui::GetStyle().ItemSpacing.x) / 3.f;
  // Highlights the active choice. The push and the pop test the same argument, which a click
  // cannot change in between, so ImGui's colour stack stays balanced.
  auto toggle = [&](const char* label, bool on) {
    if (on) {
      ImGui::PushStyleColor(ImGuiCol_Button, kAccentDim);
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kAccentDim);
    }
    const bool pressed = ImGui::Button(label, ImVec2(w, 0));
    if (on) ImGui::PopStyleColor(2);
    return pressed;
  };
  if (toggle("Output", !showInput_)) showInput_ = false;
  ImGui::SameLine();
  if (toggle("Input", showInput_)) showInput_ = true;
  ImGui::SameLine();
  if (ImGui::Button(paused_ ? "Play" : "Pause", ImVec2(w, 0))) paused_ = !paused_;

  const qorrender::FrameSource& src = playback_.source();
  const long frames = src.frames;
  // The index is -1 until a frame has been read; the display adds 1, so the first frame reads
  // "frame 1".
  const long index = std::max(0L, playback_.index());
  char overlay[96];
  if (frames > 0) {
    std::snprintf(overlay, sizeof overlay, "frame %ld / %s%ld   %.1f s", index + 1, src.countExact ? "" : "~",
                  frames, playTime_);
  } else {
    std::snprintf(overlay, sizeof overlay, "frame %ld   %.1f s", index + 1, playTime_);
  }
  // An estimated frame count can be too low, so the fraction is held at 1. With an unknown count
  // the bar stays empty and shows just the text.
  ImGui::ProgressBar(frames > 0 ? std::min(1.f, static_cast<float>(index + 1) / static_cast<float>(frames)) : 0.f,
                     ImVec2(-1, 0), overlay);
  ImGui::TextColored(kDim, "%s  %ux%u  %g fps", src.description.c_str(), outW_, outH_, src.fps);
  // Taken from the smoothed frame time: 20 ms gives 50 fps, and 0 is shown until there is a
  // sample.
  const double fps = frameMs_.value > 0 ? 1000.0 / frameMs_.value : 0.0;
  ImGui::Text("%.1f fps", fps);
  ImGui::SameLine();
  ImGui::TextColored(kDim, "frame %.1f ms  %s  plugin %.1f ms", frameMs_.value, fonts_.symbols ? "\u00B7" : "|",
                     pluginMs_.value);
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("frame: the window's frame time\nplugin: the host call and its GPU work (glFinish)");
  }

  if (ImGui::Button("Save PNG", ImVec2(w, 0))) SavePNG();
  ImGui::SameLine();
  if (ImGui::Button("Reset all", ImVec2(w, 0))) ResetAll();
  ImGui::SameLine();
  ImGui::SetNextItemWidth(w);
  ImGui::Checkbox("Checker", &checker_);
}

void Preview::DrawShaderStatus() {
  if (!live_.watch) return;
  ImGui::Spacing();
  ImGui::Separator();
  const std::string name = BaseName(o_.effectSource);
  const char* dot = fonts_.symbols ? "\u25CF" : "*";
  // A compile error and a needed rebuild share this layout, with the plugin's log below; they
  // differ in colour and wording.
  if (live_.state == kQorDevFailed || live_.state == kQorDevNeedsRebuild) {
    const bool rebuild = live_.state == kQorDevNeedsRebuild;
    const ImVec4 colour = rebuild ? kWarn : kError;
    ImGui::TextColored(colour, "%s", dot);
    ImGui::SameLine();
    ImGui::Text("%s", name.c_str());
    ImGui::SameLine();
    ImGui::TextColored(colour, "%s  %s", rebuild ? "rebuild needed" : "compile error", live_.when.c_str());
    ImGui::PushStyleColor(ImGuiCol_Text, kDim);
    ImGui::TextWrapped("%s", rebuild ? "the parameters or settings changed: rebuild the plugin and restart "
                                       "the preview to apply them; the last good program keeps drawing"
                                     : "the last good program keeps drawing");
    ImGui::PopStyleColor();
    ImGui::PushFont(fonts_.mono);
    // Pushed before BeginChild, since a child window draws its background when it begins.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.14f, 0.06f, 0.08f, 1.f));
    // One line more than there are newlines, at most ten: a log with three newlines gets a box of
    // four lines, and a longer one scrolls.
    const float lines = std::min(10.f, 1.f + static_cast<float>(std::count(live_.log.begin(), live_.log.end(), '\n')));
    ImGui::BeginChild("compile-log", ImVec2(0, lines * ImGui::GetTextLineHeightWithSpacing() + 12), true,
                      ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.f, 0.78f, 0.78f, 1.f));
    ImGui::TextUnformatted(live_.log.c_str());
    ImGui::PopStyleColor();
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopFont();
  } else {
    const bool pending = live_.state == kQorDevPending;
    ImGui::TextColored(pending ? kDim : kOk, "%s", dot);
    ImGui::SameLine();
    ImGui::Text("%s", name.c_str());
    ImGui::SameLine();
    if (pending) {
      ImGui::TextColored(kDim, "compiling%s", fonts_.symbols ? "\u2026" : "...");
    } else if (live_.state == kQorDevCompiled) {
      ImGui::TextColored(kOk, "live  %s", live_.when.c_str());
      // The first accepted text was the one sent at start, so a count of 3 is shown here as
      // "reload 2".
      if (live_.reloads > 1) {
        ImGui::SameLine();
        ImGui::TextColored(kDim, "reload %d", live_.reloads - 1);
      }
    } else {
      ImGui::TextColored(kDim, "watching");
    }
  }
}

void Preview::DrawParameters() {
  ImGui::Spacing();
  if (!ImGui::CollapsingHeader("Parameters", ImGuiTreeNodeFlags_DefaultOpen)) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float labelW = 108.f;
  const float resetW = ImGui::GetFrameHeight();
  for (size_t i = 0; i < controls_.size(); ++i) {
    const Control& c = controls_[i];
    // A reference into values_, so a SetParam call further down in this row updates it in place.
    float& value = values_[c.index];
    // The small tolerance keeps a value that came back slightly rounded from being marked as
    // changed. The flag colours the label and enables the reset button.
    const bool changed = c.kind != ControlKind::Trigger && c.kind != ControlKind::Unsupported &&
                         std::fabs(value - c.defaultValue) > 1e-6f;
    // Gives each row its own ID scope; without it the "##v" widgets and the reset buttons of
    // different rows would collide.
    ImGui::PushID(static_cast<int>(i));
    ImGui::AlignTextToFramePadding();
    if (changed) {
      ImGui::TextColored(kAccent, "%s", c.label.c_str());
    } else {
      ImGui::TextUnformatted(c.label.c_str());
    }
    ImGui::SameLine(labelW);
    const float widgetW = ImGui::GetContentRegionAvail().x - resetW - style.ItemInnerSpacing.x;
    ImGui::SetNextItemWidth(widgetW);
    switch (c.kind) {
      case ControlKind::Slider: {
        // The slider moves a copy, so that the panel shows what SetParam reads back and not what
        // was dragged.
        float v = value;
        // AlwaysClamp holds values typed with Ctrl+click to the range too, not just dragged ones.
        if (ImGui::SliderFloat("##v", &v, c.min, c.max, "%.3f", ImGuiSliderFlags_AlwaysClamp)) SetParam(c, v);
        break;
      }
      case ControlKind::Combo: {
        const int selected = OptionIndex(c, value);
        const char* preview = selected >= 0 ? c.options[static_cast<size_t>(selected)].c_str() : "";
        if (ImGui::BeginCombo("##v", preview)) {
          for (size_t k = 0; k < c.options.size(); ++k) {
            const bool isSelected = static_cast<int>(k) == selected;
            // Choosing the current option again sends nothing to the plugin.
            if (ImGui::Selectable(c.options[k].c_str(), isSelected) && !isSelected) SetParam(c, c.optionValues[k]);
            if (isSelected) ImGui::SetItemDefaultFocus();
          }
          ImGui::EndCombo();
        }
        break;
      }
      case ControlKind::Toggle: {
        bool on = value != 0.f;
        if (ImGui::Checkbox("##v", &on)) SetParam(c, on ? 1.f : 0.f);
        break;
      }
      case ControlKind::Trigger:
        if (ImGui::Button("Fire", ImVec2(widgetW, 0))) SetParam(c, 1.f);
        break;
      default:
        ImGui::TextDisabled("(%s: not editable here)", c.typeName.c_str());
        break;
    }
    // ImGui's item queries refer to the last widget submitted, so the rectangle and the hover test
    // must come before the reset button is added.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    controlRects_[i] = Rect{a.x, a.y, b.x - a.x, b.y - a.y};
    if (ImGui::IsItemHovered() && c.kind == ControlKind::Slider) {
      ImGui::SetTooltip("%s: %g .. %g, default %g\nCtrl+click to type a value", c.label.c_str(),
                        static_cast<double>(c.min), static_cast<double>(c.max),
                        static_cast<double>(c.defaultValue));
    }
    ImGui::SameLine(0, style.ItemInnerSpacing.x);
    ImGui::BeginDisabled(!changed);
    if (ImGui::Button(fonts_.symbols ? "\u21BA" : "R", ImVec2(resetW, 0))) SetParam(c, c.defaultValue);
    ImGui::EndDisabled();
    // Without this flag a disabled button does not count as hovered, and the default could not be
    // looked up on an unchanged row.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Reset to %g", c.defaultValue);
    ImGui::PopID();
  }
}

void Preview::DrawTiming() {
  ImGui::Spacing();
  if (!ImGui::CollapsingHeader("Pass times", o_.passTimes ? ImGuiTreeNodeFlags_DefaultOpen : 0)) return;
  if (!o_.passTimes) {
    ImGui::TextColored(kDim, "per-pass GPU times: start with --pass-times");
    return;
  }
  if (!havePassTimes_) {
    ImGui::TextColored(kDim, "waiting for the plugin's pass times (every 30 frames)");
    return;
  }
  // Bars are shares of the sum: 0.12 ms of a 0.48 ms total fills a quarter. The floor avoids
  // dividing by zero when the slots add up to 0.
  const double total = std::max(1e-6, passTimes_.Total());
  for (const auto& slot : passTimes_.slots) {
    ImGui::Text("%s", slot.first.c_str());
    ImGui::SameLine(108.f);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", slot.second);
    ImGui::ProgressBar(static_cast<float>(slot.second / total), ImVec2(-1, 0), text);
  }
  if (passTimes_.frames >= 0) {
    ImGui::TextColored(kDim, "total %.3f ms GPU, averaged over %d frames", passTimes_.Total(), passTimes_.frames);
  } else {
    ImGui::TextColored(kDim, "total %.3f ms GPU", passTimes_.Total());
  }
}

void Preview::DrawLog() {
  ImGui::Spacing();
  char header[48];
  // ImGui forms the ID from the part starting at ###, so the section stays open while the count in
  // its title changes.
  std::snprintf(header, sizeof header, "Plugin messages (%zu)###log", pluginLog_.size());
  if (!ImGui::CollapsingHeader(header)) return;
  ImGui::PushFont(fonts_.mono);
  ImGui::BeginChild("plugin-log", ImVec2(0, 160), true, ImGuiWindowFlags_HorizontalScrollbar);
  for (const std::string& line : pluginLog_) ImGui::TextUnformatted(line.c_str());
  // Follows new lines only when the view is already at the bottom, so that scrolling up to read is
  // not undone.
  if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.f);
  ImGui::EndChild();
  ImGui::PopFont();
}

void Preview::DrawPanel(float panelX, float panelW, float height) {
  // Position and size are set in every frame, so the panel follows when the window is resized.
  ImGui::SetNextWindowPos(ImVec2(panelX, 0));
  ImGui::SetNextWindowSize(ImVec2(panelW, height));
  ImGui::Begin("panel", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  DrawHeader();
  DrawTransport();
  DrawShaderStatus();
  DrawParameters();
  DrawTiming();
  DrawLog();
  ImGui::End();
}

void Preview::DrawPictureBadges(const Rect& picture) {
  // The background list lies beneath the panel, yet over the picture, because Loop renders ImGui
  // after the picture.
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  auto badge = [&](float x, float y, const char* text, ImU32 bg) {
    const ImVec2 size = ImGui::CalcTextSize(text);
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + size.x + 14, y + size.y + 8), bg, 4.f);
    dl->AddText(ImVec2(x + 7, y + 4), IM_COL32(240, 238, 250, 255), text);
    // The box is 14 wider than its text and the next badge begins 6 further on: text 50 wide at x
    // 10 fills 10 to 74 and returns 80.
    return x + size.x + 20;
  };
  float x = picture.x + 10, y = picture.y + 10;
  x = badge(x, y, showInput_ ? "INPUT" : "OUTPUT", showInput_ ? IM_COL32(40, 90, 120, 220) : IM_COL32(110, 70, 200, 220));
  if (paused_) x = badge(x, y, "PAUSED", IM_COL32(150, 110, 30, 220));
  if (live_.state == kQorDevFailed) badge(x, y, "SHADER ERROR", IM_COL32(170, 50, 60, 230));
  if (live_.state == kQorDevNeedsRebuild) badge(x, y, "REBUILD NEEDED", IM_COL32(160, 110, 20, 230));
  if (!notice_.empty() && Clock::now() < noticeUntil_) {
    badge(picture.x + 10, picture.y + picture.h - 34, notice_.c_str(), IM_COL32(30, 30, 40, 220));
  }
}

// One pass polls events, updates clip and shader, runs the plugin, builds the panel, draws both
// and swaps. The plugin runs before the panel is built, so a value changed in the panel reaches
// the picture in the next pass.
void Preview::Loop() {
  Clock::time_point last = Clock::now();
  bool printedControls = false;
  while (!glfwWindowShouldClose(window_)) {
    const Clock::time_point now = Clock::now();
    const double elapsed = Seconds(now - last);
    const double dt = std::min(0.25, elapsed);  // the clip does not jump after a stall
    last = now;
    // The first pass measures no more than the way into the loop and would seed the average with
    // nearly 0.
    if (drawn_ > 0) frameMs_.Add(elapsed * 1000.0);

    glfwPollEvents();
    AdvanceClip(dt);
    PollShader();
    ProcessFrame();
    CollectPluginLog();

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    // Called after NewFrame so that WantTextInput is up to date, and before the drawing so that a
    // switch to the input shows in this same frame.
    HandleKeys();

    int winW = 0, winH = 0, fbW = 0, fbH = 0;
    glfwGetWindowSize(window_, &winW, &winH);
    glfwGetFramebufferSize(window_, &fbW, &fbH);
    // 32% of the window, held between 300 and 400: a width of 1280 gives 409.6, so 400, and 800
    // gives 256, so 300.
    const float panelW = std::min(400.f, std::max(300.f, static_cast<float>(winW) * 0.32f));
    const float pictureAreaW = static_cast<float>(winW) - panelW;
    const Rect area{16.f, 16.f, pictureAreaW - 32.f, static_cast<float>(winH) - 32.f};
    // In a 1280x760 window the area is 848x728, and a 640x360 output fits it as 848x477, centred
    // vertically.
    const Rect picture = FitRect(area, showInput_ ? input_.width : outW_, showInput_ ? input_.height : outH_);
    DrawPanel(pictureAreaW, panelW, static_cast<float>(winH));
    DrawPictureBadges(picture);
    ImGui::Render();

    // The window: background, the picture, then the panel over it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbW, fbH);
    glClearColor(0.035f, 0.035f, 0.05f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    // ImGui lays out in window units and GL draws in pixels; where the framebuffer is twice the
    // window's width, the scale is 2.
    const float scale = winW > 0 ? static_cast<float>(fbW) / static_cast<float>(winW) : 1.f;
    const Rect fbPicture{picture.x * scale, picture.y * scale, picture.w * scale, picture.h * scale};
    if (showInput_) {
      // The clip covers just part of its padded texture, so used size over allocated size gives
      // the limit for sampling. The output target is used whole.
      viewer_.Draw(input_.id, static_cast<float>(input_.width) / static_cast<float>(input_.hwWidth),
                   static_cast<float>(input_.height) / static_cast<float>(input_.hwHeight), fbPicture, fbW, fbH,
                   checker_);
    } else {
      viewer_.Draw(target_.tex, 1.f, 1.f, fbPicture, fbW, fbH, checker_);
    }
    // Viewer::Draw leaves the viewport narrowed to the picture, so it is widened again for the
    // panel.
    glViewport(0, 0, fbW, fbH);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ++drawn_;

    // ImGui settles content size and scroll bars from the previous frame, so the rectangles are
    // taken from the second frame, not the first.
    if (o_.printControls && !printedControls && drawn_ >= 2) {
      PrintControls();
      printedControls = true;
    }
    const bool last_frame = o_.quitAfter > 0 && drawn_ >= o_.quitAfter;
    // A close requested in this pass is caught here before the loop ends, so Esc and the window's
    // close button give a screenshot as well as --quit-after. Clearing the name keeps it to one.
    if ((last_frame || glfwWindowShouldClose(window_)) && !o_.screenshot.empty()) {
      SaveWindow(o_.screenshot);
      o_.screenshot.clear();
    }
    glfwSwapBuffers(window_);
    // Tells a script that two frames have been presented and that the control list, if asked for,
    // has been printed.
    if (drawn_ == 2) Event("ready");
    if (last_frame) glfwSetWindowShouldClose(window_, GLFW_TRUE);

    // At most kMaxLoopRate frames a second (no vsync on virtual displays).
    const double spent = Seconds(Clock::now() - now);
    // A pass that took 5 ms sleeps for about 11.7 more; one longer than 16.7 ms goes straight on.
    if (spent < 1.0 / kMaxLoopRate) {
      std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / kMaxLoopRate - spent));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With the signal ignored, writing to a pipe whose reader has gone returns an error instead of
  // ending the process, so Shutdown can still run.
  std::signal(SIGPIPE, SIG_IGN);
  PreviewOptions options;
  std::string error;
  if (!ParsePreviewOptions(argc, argv, &options, &error)) {
    Err("%s", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(PreviewUsage("qor-preview", QOR_PREVIEW_DEFAULT_PLUGIN).c_str(), stdout);
    return kExitOk;
  }
  Preview preview(options);
  return preview.Run();
}
