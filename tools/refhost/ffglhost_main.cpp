// ffglhost: a command-line FFGL 2.1 host.
//   ffglhost info PLUGIN      what a host lists for the plugin
//   ffglhost render PLUGIN    render frames of the built-in test picture to PNG
//   ffglhost smoke PLUGIN     load, instantiate, 5 frames, tear down; checks every step
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "refhost/RefHost.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

using namespace refhost;

namespace {

// Drives an FFGL plugin the way a host application does, to print its description, render frames
// with it, or check a short run step by step. main picks the command. Render and smoke create a GL
// context, load and initialise the library, read its description and create an instance, then pass
// input textures through it into a target and release things instance first, library last. The
// commands share g_step: SetStep has to run before a call into the plugin, because the crash
// handler can name only the step recorded last.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
// Covers more than a malformed command line: render also answers it when --set names an unknown
// parameter or gives a value that does not parse, which shows only once the plugin is loaded and
// described.
constexpr int kExitUsage = 2;
// Set by the crash handler on either platform, so that a calling script can tell a plugin that
// took the process down from one that merely reported a failure.
constexpr int kExitCrashed = 3;

// ------------------------------------------------------------------ output
// Every line is flushed at once: CI reads the output of runs that may crash
// inside the plugin, and msvcrt does not line-buffer.
void Out(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stdout, fmt, args);
  va_end(args);
  std::fflush(stdout);
}

void Err(const char* fmt, ...) {
  // Flushing stdout first keeps the two streams in order when both go to the same terminal or log.
  std::fflush(stdout);
  std::fputs("ffglhost: ", stderr);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Handed to the plugin as its log callback. It writes to stderr, which keeps the command's own
// stdout output separate, and it accepts a null message because printing one with %s would be
// undefined.
void LogFromPlugin(const char* message) {
  std::fprintf(stderr, "[plugin log] %s\n", message ? message : "(null)");
  std::fflush(stderr);
}

// ------------------------------------------------------------------ crashes
// The step in progress, reported if the plugin crashes the process.
char g_step[256] = "starting";

// Copies into a fixed buffer that the crash handler can read without allocating. Text beyond 255
// characters is cut, and the buffer stays terminated.
void SetStep(const std::string& step) {
  std::snprintf(g_step, sizeof g_step, "%s", step.c_str());
}

#if defined(_WIN32)
// Reports the last step on both streams, so the message is found whichever one is captured, then
// ends the process at once with the crash exit code instead of letting the system's own crash
// handling take over.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  char msg[400];
  std::snprintf(msg, sizeof msg, "ffglhost: crashed (exception 0x%08lX) during: %s\n",
                info && info->ExceptionRecord ? static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode) : 0ul,
                g_step);
  std::fputs(msg, stdout);
  std::fflush(stdout);
  std::fputs(msg, stderr);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), kExitCrashed);
  return EXCEPTION_EXECUTE_HANDLER;
}

void InstallCrashHandler() { SetUnhandledExceptionFilter(OnCrash); }
#else
void OnCrash(int sig) {
  char msg[400];
  int n = std::snprintf(msg, sizeof msg, "ffglhost: crashed (signal %d) during: %s\n", sig, g_step);
  if (n > 0) {
    // snprintf returns the length it wanted, not the length it stored, so the count is capped at
    // the 399 characters that msg can hold before its terminator.
    size_t len = std::min(static_cast<size_t>(n), sizeof msg - 1);
    // Goes straight to the descriptor, past stdio, whose buffers and locks may be in any state
    // when the signal arrives.
    ssize_t ignored = write(STDOUT_FILENO, msg, len);
    ignored = write(STDERR_FILENO, msg, len);
    (void)ignored;
  }
  // Unlike exit, this runs no atexit handlers or static destructors, which could run plugin code
  // again in a broken process.
  _exit(kExitCrashed);
}

void InstallCrashHandler() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnCrash;
  sigemptyset(&sa.sa_mask);
  // The default action is restored as the handler is entered, so the same signal raised again
  // inside OnCrash ends the process instead of re-entering it.
  sa.sa_flags = SA_RESETHAND;
  // SIGABRT is in the list so that a failed assert or an uncaught C++ exception in the plugin is
  // reported with its step too.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}
#endif

// ------------------------------------------------------------------ formatting
std::string Num(float v) {
  // Six significant digits without trailing zeros: 1.0 prints as 1 and 0.25 as 0.25.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v));
  return buf;
}

// For capabilities that answer yes or no. Another value is printed as a number, so an unexpected
// answer stays visible.
std::string Cap(uint32_t v) {
  if (v == FF_SUPPORTED) return "yes";
  if (v == FF_UNSUPPORTED) return "no";
  if (v == FF_FAIL) return "FF_FAIL";
  return std::to_string(v);
}

// For capabilities that are counts. Going through Cap would print an input count of 1 as "yes",
// because FF_SUPPORTED is 1.
std::string CapCount(uint32_t v) { return v == FF_FAIL ? std::string("FF_FAIL") : std::to_string(v); }

std::string PluginTypeName(uint32_t t) {
  switch (t) {
    case FF_EFFECT: return "effect";
    case FF_SOURCE: return "source";
    case FF_MIXER: return "mixer";
    default: return "type " + std::to_string(t);
  }
}

// The 4-byte ID as text; bytes that are not printable are shown as \xNN.
std::string PrintableId(const std::string& id) {
  std::string s;
  // The bytes are taken as unsigned so that one such as 0xE9 prints as \xE9; a negative char would
  // be widened to FFFFFFE9.
  for (unsigned char c : id) {
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}

std::string OrEmpty(const std::string& s) { return s.empty() ? "(empty)" : s; }

std::string RangeText(const ParamInfo& p) {
  // Text, file and buffer parameters have no numeric range to show. For the others, "(no range)"
  // marks limits that are printed although hasRange is not set.
  if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE || p.type == FF_TYPE_BUFFER) return "-";
  std::string s = Num(p.min) + ".." + Num(p.max);
  if (!p.hasRange) s += " (no range)";
  return s;
}

std::string DefaultText(const ParamInfo& p) {
  if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) return "\"" + p.defaultText + "\"";
  if (p.type == FF_TYPE_OPTION) {
    // Looks for the first element whose value equals the default exactly, and shows its name
    // beside the number. If none matches, the plain number below is used. The double bound guards
    // against name and value lists of different lengths.
    for (size_t e = 0; e < p.elementValues.size() && e < p.elementNames.size(); ++e) {
      if (p.elementValues[e] == p.defaultValue) return Num(p.defaultValue) + " (" + p.elementNames[e] + ")";
    }
  }
  return Num(p.defaultValue);
}

std::string ElementsText(const ParamInfo& p) {
  std::string s;
  // Pairs each value with its name, such as "0=Off 1=On", and stops at the shorter of the two
  // lists. A parameter without elements gives an empty string, which leaves the last table column
  // blank.
  for (size_t e = 0; e < p.elementNames.size() && e < p.elementValues.size(); ++e) {
    if (e) s += ' ';
    s += Num(p.elementValues[e]) + "=" + p.elementNames[e];
  }
  return s;
}

std::string DescribeLine(const PluginDescription& d) {
  return "'" + PrintableId(d.uniqueId) + "' \"" + d.name + "\" API " + std::to_string(d.apiMajor) + "." +
         std::to_string(d.apiMinor) + ", version " + std::to_string(d.pluginMajor) + "." +
         std::to_string(d.pluginMinor) + ", " + PluginTypeName(d.type) + ", " + std::to_string(d.params.size()) +
         " parameters, inputs " + CapCount(d.capMinInputs) + ".." + CapCount(d.capMaxInputs) + ", SetTime " +
         Cap(d.capSetTime);
}

bool ParseSize(const std::string& text, uint32_t* w, uint32_t* h) {
  unsigned long a = 0, b = 0;
  char x = 0, extra = 0;
  // The fourth conversion exists to catch trailing text: "640x360" converts three items,
  // "640x360p" four and "640x" two, and only three is accepted.
  if (std::sscanf(text.c_str(), "%lu%c%lu%c", &a, &x, &b, &extra) != 3) return false;
  // Both sides must be in 1..16384. The outputs are written after this test, so a rejected text
  // leaves the caller's size as it was.
  if ((x != 'x' && x != 'X') || a == 0 || b == 0 || a > 16384 || b > 16384) return false;
  *w = static_cast<uint32_t>(a);
  *h = static_cast<uint32_t>(b);
  return true;
}

bool ParseCount(const std::string& text, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // An empty text needs its own test, because strtol then stops at the terminator as it does after
  // a complete number. A number too big for long comes back as the largest long, which fails the
  // range test as long as hi is smaller.
  if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParsePositive(const std::string& text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // strtod also accepts "inf" and "nan", and turns an overflow such as 1e999 into infinity;
  // isfinite rejects them all. Zero is refused too, which keeps the division by fps in CmdRender
  // valid.
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v <= 0.0) return false;
  *out = v;
  return true;
}

void Usage(FILE* to) {
  std::fputs(
      "usage:\n"
      "  ffglhost info PLUGIN\n"
      "      list what a host shows: description, capabilities and parameters\n"
      "  ffglhost render PLUGIN [--out FILE.png] [--size WxH] [--frames N] [--fps F]\n"
      "                  [--set NAME=VALUE ...] [--input FILE.png] [--env NAME=VALUE ...]\n"
      "                  [--seconds S]\n"
      "      render N frames (default 1) of the built-in moving test picture (or of\n"
      "      FILE.png) at WxH (default 640x360) and write the last frame (when --out\n"
      "      is given; PNG needs a build with libpng); host time\n"
      "      advances by 1/F seconds per frame (default F = 60). --set: NAME is the\n"
      "      listed name or the same with underscores, VALUE a number or an option\n"
      "      name. --env sets a variable before the plugin loads; the output repeats\n"
      "      exactly only if the plugin follows host time (for QorFX plugins:\n"
      "      --env FX_DEMO_CLOCK=1); --seconds: keep rendering frames (at least N)\n"
      "      until S seconds of wall time have passed\n"
      "  ffglhost smoke PLUGIN\n"
      "      load, describe, instantiate at 64x36, 5 frames, read back, tear down,\n"
      "      with numeric arguments carrying a garbage upper half as on Win64 hosts;\n"
      "      exit 0 only if every step succeeded without GL errors, state changes or\n"
      "      leaked GL objects\n",
      to);
  std::fflush(to);
}

// Loads the plugin the way a host does: SetLogCallback when exported, then
// INITIALISE_V2.
std::unique_ptr<PluginLibrary> LoadAndInitialise(const std::string& path, bool* initialised) {
  // Returns null, with the reason already printed, when the library cannot be loaded. In that case
  // *initialised is not written, so callers set it to false beforehand. A failed INITIALISE_V2
  // still returns the library, because info goes on with a warning where render gives up.
  std::string error;
  SetStep("loading " + path);
  std::unique_ptr<PluginLibrary> lib = PluginLibrary::Load(path, &error);
  if (!lib) {
    Err("%s", error.c_str());
    return nullptr;
  }
  // The callback is installed before INITIALISE_V2 so that messages logged during initialisation
  // are seen as well.
  if (lib->HasSetLogCallback()) {
    SetStep("SetLogCallback");
    lib->SetLogCallback(LogFromPlugin);
  }
  SetStep("INITIALISE_V2");
  *initialised = lib->Initialise();
  return lib;
}

// ------------------------------------------------------------------ info
int CmdInfo(const std::string& path) {
  // Needs no GL context, since it creates no instance; it can list a plugin on a machine where
  // render cannot start.
  bool initialised = false;
  std::unique_ptr<PluginLibrary> lib = LoadAndInitialise(path, &initialised);
  if (!lib) return kExitFailed;
  // Not a reason to stop: the description is still printed to help find the cause, and the exit
  // code at the end reports the failure.
  if (!initialised) Err("warning: INITIALISE_V2 failed; a host would not list this plugin");
  SetStep("describing the plugin");
  const PluginDescription d = lib->Describe();
  if (!d.hasInfo) {
    Err("'%s': GET_INFO answered no plugin record", path.c_str());
    return kExitFailed;
  }

  Out("Plugin       %s\n", path.c_str());
  Out("ID           %s\n", PrintableId(d.uniqueId).c_str());
  Out("Name         %s\n", d.name.c_str());
  Out("API version  %u.%u\n", d.apiMajor, d.apiMinor);
  if (d.hasExtendedInfo) {
    Out("Version      %u.%u\n", d.pluginMajor, d.pluginMinor);
  } else {
    Out("Version      (no extended info)\n");
  }
  Out("Type         %s\n", PluginTypeName(d.type).c_str());
  Out("Description  %s\n", OrEmpty(d.description).c_str());
  Out("About        %s\n", OrEmpty(d.about).c_str());
  Out("Caps         SetTime: %s, top-left textures: %s, inputs: %s..%s\n", Cap(d.capSetTime).c_str(),
      Cap(d.capTopLeft).c_str(), CapCount(d.capMinInputs).c_str(), CapCount(d.capMaxInputs).c_str());
  Out("Parameters   %zu\n", d.params.size());

  if (!d.params.empty()) {
    struct Row {
      std::string cells[6];
    };
    std::vector<Row> rows;
    // The header is an ordinary row, so the width pass below counts it and a column is at least as
    // wide as its title.
    rows.push_back({{"#", "name", "type", "range", "default", "elements"}});
    for (const ParamInfo& p : d.params) {
      rows.push_back({{std::to_string(p.index), p.name, ParamTypeName(p.type), RangeText(p), DefaultText(p),
                       ElementsText(p)}});
    }
    size_t width[6] = {0};
    for (const Row& r : rows) {
      // Takes the longest cell of each column. With the names "Mix" and "Brightness" the name
      // column grows from the header's 4 to 10.
      for (int c = 0; c < 6; ++c) width[c] = std::max(width[c], r.cells[c].size());
    }
    Out("\n");
    for (const Row& r : rows) {
      std::string line = "  ";
      // Each cell is padded to its column width, except in the last column, and two spaces
      // separate the columns. Where the elements cell is empty, the padding and separator before
      // it would be left at the end of the line, so they are trimmed afterwards.
      for (int c = 0; c < 6; ++c) {
        std::string cell = r.cells[c];
        if (c == 0) cell = std::string(width[c] - cell.size(), ' ') + cell;  // right-align the index
        else if (c < 5) cell += std::string(width[c] - cell.size(), ' ');
        line += cell;
        if (c < 5) line += "  ";
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      Out("%s\n", line.c_str());
    }
  }
  for (const ParamInfo& p : d.params) {
    if (p.name.size() > 16) {
      Out("note: parameter %u name \"%s\" is longer than the 16-character FFGL name field\n", p.index,
          p.name.c_str());
    }
  }
  SetStep("DEINITIALISE");
  lib->Deinitialise();
  // A plugin that was described but failed to initialise still counts as a failure.
  return initialised ? kExitOk : kExitFailed;
}

// ------------------------------------------------------------------ render
struct RenderOptions {
  std::string plugin, out, input;
  uint32_t width = 640, height = 360;
  // Records that --size was given, which the numbers alone cannot show: an explicit 640x360 equals
  // the default, but has to win over the size of an --input picture.
  bool sizeGiven = false;
  // A minimum rather than an exact count when seconds is above 0.
  long frames = 1;
  double seconds = 0.0;  // keep rendering until this much wall time has passed
  double fps = 60.0;
  // Kept in command-line order and applied in that order, so when a name is repeated the last
  // value is the one that stays. The same holds for env.
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::pair<std::string, std::string>> env;
};

// Sets a variable in this process's environment before the plugin loads
// (plugins read switches such as their clock mode from it).
bool SetEnv(const std::string& name, const std::string& value) {
#if defined(_WIN32)
  auto widen = [](const std::string& s) {
    // The length counts the terminating zero, because -1 asks for the whole string with its end:
    // "ab" gives 3, so the string gets 2 characters. A result of 0 means the conversion failed and
    // gives an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    return w;
  };
  // Both the Win32 environment and the C runtime's copy of it.
  return SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str()) != 0 &&
         _putenv_s(name.c_str(), value.c_str()) == 0;
#else
  // The final 1 makes setenv replace a variable that already exists.
  return setenv(name.c_str(), value.c_str(), 1) == 0;
#endif
}

int CmdRender(const RenderOptions& o) {
  std::string error;
  // Checked before any other work, so that a long run does not end with a picture that cannot be
  // written.
  if (!o.out.empty() && !PNGSupported()) {
    Err("this build of ffglhost cannot write PNG files (no libpng); use the Linux build to render");
    return kExitFailed;
  }
  // Has to come before LoadAndInitialise, because a plugin may read its switches as early as its
  // static initialisers.
  for (const auto& e : o.env) {
    if (!SetEnv(e.first, e.second)) {
      Err("cannot set %s in the environment", e.first.c_str());
      return kExitFailed;
    }
  }
  SetStep("creating the GL context");
  // Declared before the library and the instance, and therefore destroyed after them: locals are
  // destroyed in reverse order, so the context object outlives both on every return path.
  std::unique_ptr<GLContext> ctx = GLContext::Create(&error);
  if (!ctx) {
    Err("no OpenGL 4.1 core context: %s", error.c_str());
    return kExitFailed;
  }

  // An input picture from a file sets the size unless --size is given; the
  // input texture always has the picture's own size.
  std::vector<uint8_t> filePicture;
  // The input and output sizes start equal and part only with --input. A 1920x1080 file with
  // --size 640x360 gives a 1920x1080 input texture and a 640x360 target; without --size both are
  // 1920x1080.
  uint32_t inW = o.width, inH = o.height, outW = o.width, outH = o.height;
  if (!o.input.empty()) {
    if (!ReadPNG(o.input, &inW, &inH, &filePicture, &error)) {
      Err("%s", error.c_str());
      return kExitFailed;
    }
    if (!o.sizeGiven) {
      outW = inW;
      outH = inH;
    }
  }

  bool initialised = false;
  std::unique_ptr<PluginLibrary> lib = LoadAndInitialise(o.plugin, &initialised);
  if (!lib) return kExitFailed;
  if (!initialised) {
    Err("'%s': INITIALISE_V2 failed", o.plugin.c_str());
    return kExitFailed;
  }
  SetStep("describing the plugin");
  // A reference to the description that the library object holds, so lib has to stay alive while d
  // is used.
  const PluginDescription& d = lib->Description();
  if (!d.hasInfo) {
    Err("'%s': GET_INFO answered no plugin record", o.plugin.c_str());
    return kExitFailed;
  }

  struct Setting {
    uint32_t index;
    float value;
    std::string text;
  };
  // Names and values are resolved once, before textures or an instance exist. A typing error is
  // thus reported as a usage error with nothing to release, and the frame loop needs just an index
  // and a number.
  std::vector<Setting> settings;
  for (const auto& s : o.sets) {
    const ParamInfo* p = FindParam(d, s.first);
    if (!p) {
      std::string names;
      // Lists the names the plugin does have, so the user can correct --set without running info.
      for (const ParamInfo& q : d.params) names += (names.empty() ? "" : ", ") + q.name;
      Err("no parameter named '%s' (parameters: %s)", s.first.c_str(), names.c_str());
      return kExitUsage;
    }
    float value = 0.f;
    if (!ParseParamValue(*p, s.second, &value, &error)) {
      Err("%s", error.c_str());
      return kExitUsage;
    }
    settings.push_back({p->index, value, p->name + "=" + s.second});
  }

  SetStep("creating the host textures");
  std::vector<uint8_t> picture = filePicture.empty() ? MakeTestPicture(inW, inH, 0) : filePicture;
  HostTexture input = CreateInputTexture(inW, inH, kDefaultPadX, kDefaultPadY, picture.data());
  HostTarget target = CreateTarget(outW, outH, kRGBA8);
  // A mixer's second input is the built-in second picture; a source gets
  // no input (ProcessAsHost).
  HostTexture second;
  // The temporary picture lives until the end of the whole statement, so its data pointer is valid
  // throughout the call. For other input counts second keeps id 0, which later code reads as "no
  // second input".
  if (HostInputCount(d) == 2)
    second = CreateInputTexture(inW, inH, kDefaultPadX, kDefaultPadY, MakeSecondPicture(inW, inH).data());
  int rc = kExitOk;
  // From here on a failure sets rc instead of returning, so that control reaches the teardown at
  // the end.
  if (!input.id || !target.fbo || (HostInputCount(d) == 2 && !second.id)) {
    Err("cannot create the host's %ux%u textures", outW, outH);
    rc = kExitFailed;
  }

  std::unique_ptr<Instance> inst;
  if (rc == kExitOk) {
    SetStep("INSTANTIATE_GL");
    inst = Instance::Create(*lib, outW, outH);
    if (!inst) {
      Err("INSTANTIATE_GL %ux%u failed", outW, outH);
      rc = kExitFailed;
    }
  }
  // Started after instantiation, so that --seconds measures rendering and not loading or setup.
  const auto started = std::chrono::steady_clock::now();
  auto wallSeconds = [&]() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  long framesDone = 0;
  // Goes on while either the frame count or the wall time is unfinished. With --frames 10
  // --seconds 2, ten frames done in 0.2 s are followed by more until 2 s have passed; with the
  // default of 0 seconds the frame count alone decides. A failure lets the current pass finish and
  // then stops the loop.
  for (long frame = 0; rc == kExitOk && (frame < o.frames || wallSeconds() < o.seconds); ++frame) {
    framesDone = frame + 1;
    // The settings are sent again before every frame, not just once after instantiation.
    for (const Setting& s : settings) {
      SetStep("SET_PARAMETER " + s.text);
      if (inst->SetParam(s.index, s.value) != FF_SUCCESS) {
        Err("the plugin refused %s", s.text.c_str());
        rc = kExitFailed;
      }
    }
    if (d.capSetTime == FF_SUPPORTED) {
      SetStep("SET_TIME");
      // Host time comes from the frame number and not from the clock: at 60 fps, frame index 30 is
      // 0.5 s however long the rendering took.
      inst->SetTime(static_cast<double>(frame) / o.fps);
    }
    // Frame 0 was uploaded when the texture was created, and a picture from a file stays the same,
    // so neither needs an upload here.
    if (filePicture.empty() && frame > 0) {
      picture = MakeTestPicture(inW, inH, static_cast<uint32_t>(frame));
      UpdateInputTexture(input, picture.data());
    }
    // Starts each frame from transparent black, so that nothing of the previous frame shows where
    // the plugin does not draw.
    ClearTarget(target, 0.f, 0.f, 0.f, 0.f);
    SetStep("PROCESS_OPENGL frame " + std::to_string(frame + 1));
    if (inst->ProcessAsHost(input, second.id ? &second : nullptr, target) != FF_SUCCESS) {
      Err("PROCESS_OPENGL failed on frame %ld", frame + 1);
      rc = kExitFailed;
    }
    // Draining after each frame ties an error to the frame that caused it. Here it is just a
    // warning; smoke treats the same condition as a failure.
    if (uint32_t e = DrainGLErrors()) {
      Err("warning: %s queued after frame %ld", GLErrorName(e).c_str(), frame + 1);
    }
  }
  if (rc == kExitOk && o.out.empty()) {
    Out("rendered %ux%u, %ld frame%s at %g fps\n", outW, outH, framesDone, framesDone == 1 ? "" : "s", o.fps);
  } else if (rc == kExitOk) {
    SetStep("reading back and writing " + o.out);
    // The target holds the last frame alone, since it was cleared before each one.
    std::vector<uint8_t> pixels = ReadRGBA8(target);
    if (!WritePNG(o.out, outW, outH, pixels.data(), &error)) {
      Err("%s", error.c_str());
      rc = kExitFailed;
    } else {
      Out("wrote %s: %ux%u, %ld frame%s at %g fps\n", o.out.c_str(), outW, outH, framesDone,
          framesDone == 1 ? "" : "s", o.fps);
    }
  }
  // Runs after a failure too. The instance goes first, while its library is still initialised and
  // the host's textures still exist.
  if (inst) {
    SetStep("DEINSTANTIATE_GL");
    if (inst->DeInstantiate() != FF_SUCCESS) Err("warning: DEINSTANTIATE_GL failed");
  }
  DestroyTexture(input);
  if (second.id) DestroyTexture(second);
  DestroyTarget(target);
  SetStep("DEINITIALISE");
  lib->Deinitialise();
  return rc;
}

// ------------------------------------------------------------------ smoke
int CmdSmoke(const std::string& path) {
  constexpr uint32_t kW = 64, kH = 36, kFrames = 5;
  int failures = 0;
  // Prints one result line and counts failures without stopping, so a single run shows every step
  // that went wrong. The %-5s pads "ok" to the width that lines up with "FAIL" and "skip".
  auto step = [&](bool ok, const std::string& text) {
    Out("%-5s %s\n", ok ? "ok" : "FAIL", text.c_str());
    if (!ok) ++failures;
  };
  auto glErrorSuffix = [](uint32_t e) { return e ? "; " + GLErrorName(e) + " queued" : std::string(); };
  // Prints the verdict as the last line and turns the failure count into the exit code; the early
  // returns go through it as well.
  auto finish = [&]() {
    Out("smoke: %s\n", failures ? "FAIL" : "PASS");
    return failures ? kExitFailed : kExitOk;
  };

  std::string error;
  SetStep("creating the GL context");
  std::unique_ptr<GLContext> ctx = GLContext::Create(&error);
  if (!ctx) {
    step(false, "OpenGL 4.1 core context: " + error);
    return finish();
  }
  Out("renderer: %s\n", ctx->Renderer().c_str());

  // Loads by hand instead of through LoadAndInitialise, because each stage needs its own result
  // line and the garbage upper halves have to be switched on before the first call that passes a
  // number.
  SetStep("loading " + path);
  std::unique_ptr<PluginLibrary> lib = PluginLibrary::Load(path, &error);
  if (!lib) {
    step(false, "load: " + error);
    return finish();
  }
  step(true, "load " + path);
  // As on real Win64 hosts, numbers passed in the 64-bit argument union have
  // an undefined upper half; the plugin must read only the 32-bit field.
  lib->SetGarbageHighBits(true);
  if (lib->HasSetLogCallback()) {
    SetStep("SetLogCallback");
    lib->SetLogCallback(LogFromPlugin);
    step(true, "SetLogCallback");
  } else {
    Out("skip  SetLogCallback (not exported)\n");
  }
  SetStep("INITIALISE_V2");
  step(lib->Initialise(), "INITIALISE_V2");
  SetStep("describing the plugin");
  const PluginDescription& d = lib->Description();
  // Errors are drained after each stage, so one left by loading or describing is not blamed on a
  // later step.
  uint32_t e = DrainGLErrors();
  step(d.hasInfo && e == 0, (d.hasInfo ? "describe: " + DescribeLine(d) : "describe: GET_INFO answered no record") +
                                glErrorSuffix(e));

  // The baseline is taken after initialising and describing but before the host's own textures.
  // Those are destroyed again before the second count, so they cancel out and what remains was
  // left by the instance. Creating host objects above this line would upset the comparison.
  const GLObjectCounts objectsBefore = GLObjectCounts::Capture();
  std::vector<uint8_t> picture = MakeTestPicture(kW, kH, 0);
  HostTexture input = CreateInputTexture(kW, kH, kDefaultPadX, kDefaultPadY, picture.data());
  HostTarget target = CreateTarget(kW, kH, kRGBA8);
  HostTexture second;
  if (HostInputCount(d) == 2)
    second = CreateInputTexture(kW, kH, kDefaultPadX, kDefaultPadY, MakeSecondPicture(kW, kH).data());
  if (!input.id || !target.fbo) step(false, "host textures and FBO");

  SetStep("INSTANTIATE_GL");
  std::unique_ptr<Instance> inst;
  if (input.id && target.fbo) inst = Instance::Create(*lib, kW, kH);
  e = DrainGLErrors();
  // Also fails when no instance was tried because the host objects were missing. The frames are
  // then skipped, but the object count and DEINITIALISE still run.
  step(inst && e == 0, "INSTANTIATE_GL " + std::to_string(kW) + "x" + std::to_string(kH) + glErrorSuffix(e));

  if (inst) {
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
      if (d.capSetTime == FF_SUPPORTED) {
        SetStep("SET_TIME");
        inst->SetTime(frame / 60.0);
      }
      picture = MakeTestPicture(kW, kH, frame);
      UpdateInputTexture(input, picture.data());
      ClearTarget(target, 0.f, 0.f, 0.f, 0.f);
      // The target is bound before the first snapshot, so that the state the plugin is expected to
      // restore includes the host's own framebuffer.
      BindTarget(target);
      const GLStateSnapshot before = GLStateSnapshot::Capture();
      SetStep("PROCESS_OPENGL frame " + std::to_string(frame + 1));
      const uint32_t r = inst->ProcessAsHost(input, second.id ? &second : nullptr, target);
      // Taken straight after the call, before any other host GL work can alter the state being
      // compared.
      const GLStateSnapshot after = GLStateSnapshot::Capture();
      e = DrainGLErrors();
      std::string diff = after.DiffFrom(before);
      std::string text = "frame " + std::to_string(frame + 1) + ": PROCESS_OPENGL";
      if (r != FF_SUCCESS) text += " answered " + (r == FF_FAIL ? std::string("FF_FAIL") : std::to_string(r));
      text += glErrorSuffix(e);
      if (!diff.empty()) {
        // The differences come one per line. Joining them with semicolons keeps the result on a
        // single line, and the last character is dropped because it is the separator left by the
        // final newline.
        for (char& c : diff) {
          if (c == '\n') c = ';';
        }
        diff.pop_back();
        text += "; GL state changed: " + diff;
      }
      // A frame passes only if the answer, the error queue and the GL state are all in order; one
      // difference in state is enough to fail it.
      step(r == FF_SUCCESS && e == 0 && diff.empty(), text);
    }

    SetStep("reading back");
    std::vector<uint8_t> pixels = ReadRGBA8(target);
    // Both counts are information and do not affect the verdict, since an effect may rightly
    // output transparency. Padding-coloured pixels hint that the plugin sampled outside the used
    // part of the input texture. The loop reads four bytes per pixel, so a 64x36 readback gives
    // 2304 pixels.
    size_t visible = 0, padding = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
      if (pixels[i + 3] != 0) ++visible;
      if (std::memcmp(&pixels[i], kPaddingRGBA, 4) == 0) ++padding;
    }
    e = DrainGLErrors();
    std::string text = "readback " + std::to_string(kW) + "x" + std::to_string(kH) + ": " + std::to_string(visible) +
                       " of " + std::to_string(kW * kH) + " pixels not transparent";
    if (padding) text += "; " + std::to_string(padding) + " pixels have the input padding colour";
    // Checks the readback itself: 64 * 36 * 4 = 9216 bytes and no GL error.
    step(pixels.size() == static_cast<size_t>(kW) * kH * 4 && e == 0, text + glErrorSuffix(e));

    SetStep("DEINSTANTIATE_GL");
    const uint32_t r = inst->DeInstantiate();
    e = DrainGLErrors();
    step(r == FF_SUCCESS && e == 0, "DEINSTANTIATE_GL" + glErrorSuffix(e));
  }
  DestroyTexture(input);
  if (second.id) DestroyTexture(second);
  DestroyTarget(target);

  SetStep("counting GL objects");
  // Compared after both the instance and the host's objects are gone but before DEINITIALISE, so
  // an object that the plugin frees only in DEINITIALISE is reported as left behind if it was
  // created after the baseline.
  const std::string leaked = GLObjectCounts::Capture().DiffFrom(objectsBefore);
  step(leaked.empty(), leaked.empty() ? "GL objects released" : "GL objects left behind: " + leaked);

  SetStep("DEINITIALISE");
  const uint32_t r = lib->Deinitialise();
  step(r == FF_SUCCESS, "DEINITIALISE");
  e = DrainGLErrors();
  step(e == 0, e ? GLErrorName(e) + " queued at the end" : "no GL error queued");
  return finish();
}

// ------------------------------------------------------------------ arguments
std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
#if defined(_WIN32)
  // The wide command line, so that plugin paths keep their Unicode names.
  (void)argc;
  (void)argv;
  int n = 0;
  wchar_t** wargs = CommandLineToArgvW(GetCommandLineW(), &n);
  // When the command line cannot be split, wargs is null and the list stays empty, which main
  // answers with the usage text.
  for (int i = 0; wargs && i < n; ++i) {
    int len = WideCharToMultiByte(CP_UTF8, 0, wargs[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(len > 0 ? static_cast<size_t>(len - 1) : 0, '\0');
    if (len > 1) WideCharToMultiByte(CP_UTF8, 0, wargs[i], -1, &s[0], len, nullptr, nullptr);
    args.push_back(s);
  }
  // The array and its strings are one allocation, so a single LocalFree releases them all.
  if (wargs) LocalFree(wargs);
#else
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
#endif
  return args;
}

int ParseRender(const std::vector<std::string>& args, RenderOptions* o) {
  // Relies on main having checked that at least three arguments exist. Options start at index 3,
  // after the program, the command and the plugin path.
  o->plugin = args[2];
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it as an option. Whatever follows is taken, even if it begins with dashes.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) {
        Err("%s needs a value", a.c_str());
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--out") {
      if (!value(&o->out)) return kExitUsage;
    } else if (a == "--input") {
      if (!value(&o->input)) return kExitUsage;
    } else if (a == "--size") {
      if (!value(&v)) return kExitUsage;
      if (!ParseSize(v, &o->width, &o->height)) {
        Err("--size wants WxH with both in 1..16384, not '%s'", v.c_str());
        return kExitUsage;
      }
      o->sizeGiven = true;
    } else if (a == "--frames") {
      if (!value(&v)) return kExitUsage;
      if (!ParseCount(v, 1, 1000000, &o->frames)) {
        Err("--frames wants a whole number from 1, not '%s'", v.c_str());
        return kExitUsage;
      }
    } else if (a == "--seconds") {
      if (!value(&v)) return kExitUsage;
      if (!ParsePositive(v, &o->seconds)) {
        Err("--seconds wants a number above 0, not '%s'", v.c_str());
        return kExitUsage;
      }
    } else if (a == "--fps") {
      if (!value(&v)) return kExitUsage;
      if (!ParsePositive(v, &o->fps)) {
        Err("--fps wants a number above 0, not '%s'", v.c_str());
        return kExitUsage;
      }
    } else if (a == "--set") {
      if (!value(&v)) return kExitUsage;
      const size_t eq = v.find('=');
      // The split is at the first '=', so the value may contain more of them: "a=b=c" gives the
      // name "a" and the value "b=c". An empty value is accepted, an empty name is not.
      if (eq == std::string::npos || eq == 0) {
        Err("--set wants NAME=VALUE, not '%s'", v.c_str());
        return kExitUsage;
      }
      o->sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--env") {
      if (!value(&v)) return kExitUsage;
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) {
        Err("--env wants NAME=VALUE, not '%s'", v.c_str());
        return kExitUsage;
      }
      o->env.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else {
      Err("unknown option '%s'", a.c_str());
      return kExitUsage;
    }
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // Binary mode stops the C runtime from turning \n into \r\n, so the output has the same line
  // ends on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // Installed before the arguments are read, and so ahead of any plugin code.
  InstallCrashHandler();
  const std::vector<std::string> args = Arguments(argc, argv);
  // Tested before the argument count, because a request for help has just two arguments and would
  // otherwise print to stderr and answer the usage error code.
  if (args.size() >= 2 && (args[1] == "-h" || args[1] == "--help" || args[1] == "help")) {
    Usage(stdout);
    return kExitOk;
  }
  if (args.size() < 3) {
    Usage(stderr);
    return kExitUsage;
  }
  const std::string& command = args[1];
  if (command == "info" || command == "smoke") {
    if (args.size() != 3) {
      Err("%s takes exactly one plugin path", command.c_str());
      return kExitUsage;
    }
    return command == "info" ? CmdInfo(args[2]) : CmdSmoke(args[2]);
  }
  if (command == "render") {
    RenderOptions o;
    int rc = ParseRender(args, &o);
    // Rendering starts only when every option has parsed; otherwise ParseRender has already
    // printed the reason.
    return rc == kExitOk ? CmdRender(o) : rc;
  }
  Err("unknown command '%s'", command.c_str());
  Usage(stderr);
  return kExitUsage;
}
