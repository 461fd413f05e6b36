// Whole-frame cost of the effect, measured through the reference host the
// way a host calls the plugin, next to the plain-copy baseline at the same
// size, in one run.
//
// Cases (one row of kPlugins per size of kSizes, in that order, so that the
// baseline and the framework fixture of a size are measured before the
// effect and its ratios can be reported as counters):
//   copy        QorPassThrough, "Probe" Off: the FFGL layer's frame path and
//               one full-screen copy. The baseline.
//   fxbase      QorTrivialFX: FXBase with a main that only copies the
//               source; the framework's capture, mask field, motion field,
//               physics and inertia passes run in full for it.
//   scrambloid  QorScrambloid with its default parameters. "Render Scale"
//               is "Auto", which keeps full resolution up to 4K, so every
//               size here renders its main pass at full size. "Material" is
//               "None": no debris.
//   debris      QorScrambloid with "Material" Digital and "Debris" 0.35: the
//               same frame plus the debris simulation, atlas and composite
//               (640x360 and 1280x720 only). Its Scope is Full Frame, which
//               has no outline: no piece is born, so this is the debris
//               passes' cost with every slot free.
//   debris-96   Scope Person, "Material" Digital and "Debris" 1, after 90
//               warm-up frames: nearly every piece in flight over the moving
//               figure. Paired with the same settings and Material None.
//               The pass-clock module counts the live pieces.
//   echotrail   QorEchotrail with its default parameters: the framework's
//               echo ring, pre pass (its echoes laid together) and state
//               pass (one step) run too.
//   datamosh    QorDatamosh with its default parameters: no motion
//               analysis, one state step per frame at half the viewport's
//               size in each direction.
//   isf-copy    a single-pass ISF filter that copies its input
//               (bench/fixtures/isf_copy), Full Frame: the input copy and
//               its one pass.
//   isf-tear    Qor Tear (effects/tear/tear.fs, three passes, a float
//               target, a persistent target) with its defaults: its own
//               passes and the input copy only.
//   isf-tear-person  the same with Scope Person and Inertia 1: the
//               framework's analysis and main pass around the file's passes.
//   diag        the same frame with both diagnostics on: a second copy of
//               the library loaded with FX_PASS_TIMES set (the pass times
//               are fixed when a library loads), whose performance log is
//               switched on by a "perf_on" entry in a scratch documents
//               folder. Each timed frame follows the same frame in an
//               instance of the plain library, and the medians of the two
//               give the ratio x_off; the pass times go to stderr every 30
//               frames.
//   <effect>@base  with --base=DIR: fxbase, scrambloid, debris, echotrail
//               and datamosh once more from the libraries of another build
//               tree, each right after the same frame of this build, for
//               before/after figures from one run (and the trivial effect's
//               pass-clock module of that tree for its analysis passes).
//
// Timing: llvmpipe renders on its own worker threads, so the main thread's
// CPU time says nothing, and GL timer queries do not measure it either. Each
// frame is timed with the host's steady clock between two glFinish calls:
// the input upload and SetTime happen before the first glFinish and are not
// counted; the frame call and all the GPU work it queued are. The figures
// are reported as manual time; the counters use the median frame.
//
// Input: the reference host's test picture (a figure with alpha over a
// transparent background that moves with the frame number), four frames
// cycled, host time advancing 1/60 s per frame. FX_DEMO_CLOCK is set so that
// the shaders' clock follows the host time: every run draws the same frames.
// A few warm-up frames first (the first frame call compiles the shaders and
// the framework's memory passes need two frames to fill their history).
//
// Per-pass figures: fxbase, scrambloid, debris and echotrail once more,
// from modules built with the pass clock (framework/diagnostics/pass_clock.h), which
// calls glFinish at every pass mark and books the host-clock time on the
// pass before it. Waiting for the GPU
// between passes costs a little itself, so their whole frame is somewhat
// slower than the plain one; the table gives each pass in ms and as a
// multiple of the plain copy's whole frame at the same size. The analysis
// passes are also given per field texel against the copy's cost per pixel,
// with the trivial effect's main pass (the framework's wrapper) beside the
// copy.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "refhost/RefHost.h"

namespace {

struct PluginCase {
  const char* label;
  std::string path;
  // Parameters set once per instance (host-listed name, value text).
  std::vector<std::pair<const char*, const char*>> settings;
  bool diagnostics = false;
  // Warm-up frames before timing, when more than kWarmupFrames: the debris
  // row with every piece in flight needs a second of frames to fill.
  int warmup = 0;
};

const PluginCase kPlugins[] = {
    {"copy", QOR_PASSTHROUGH_PATH, {{"Probe", "Off"}}},
    {"fxbase", QOR_TRIVIALFX_PATH, {}},
    {"scrambloid", QOR_SCRAMBLOID_PATH, {}},
    {"debris", QOR_SCRAMBLOID_PATH, {{"Material", "Digital"}, {"Debris", "0.35"}}},
    {"debris-96", QOR_SCRAMBLOID_PATH, {{"Scope", "Person"}, {"Material", "Digital"}, {"Debris", "1"}}, false, 90},
    // What each part of the look costs per pixel: the default frame with
    // one part switched on or off (1280x720 only).
    {"+code", QOR_SCRAMBLOID_PATH, {{"Code", "0.6"}}},
    {"-blocks/lines", QOR_SCRAMBLOID_PATH, {{"Blocks", "0"}}},
    {"-shift", QOR_SCRAMBLOID_PATH, {{"Shift", "0"}}},
    {"+volume 3D", QOR_SCRAMBLOID_PATH, {{"Volume 3D", "0.5"}}},
    {"+studio 3D", QOR_SCRAMBLOID_PATH, {{"Studio 3D", "0.5"}}},
    {"-inertia", QOR_SCRAMBLOID_PATH, {{"Inertia", "0"}}},
    {"echotrail", QOR_ECHOTRAIL_PATH, {}},
    {"datamosh", QOR_DATAMOSH_PATH, {}},
    // Imported ISF filters on their own (Full Frame, Inertia 0, no debris:
    // the input copy and the file's passes only), and Qor Tear with the
    // subject and inertia on (the whole framework frame around its passes).
    {"isf-copy", QOR_ISFCOPY_PATH, {}},
    {"isf-tear", QOR_TEAR_PATH, {}},
    {"isf-tear-person", QOR_TEAR_PATH, {{"Scope", "Person"}, {"Inertia", "1"}}},
    {"diag", QOR_SCRAMBLOID_PATH, {}, true},
};

// The same frames from the pass-clock modules, timed per pass.
const PluginCase kPassPlugins[] = {
    {"fxbase", QOR_TRIVIALFX_PASS_CLOCK_PATH, {}},
    {"scrambloid", QOR_SCRAMBLOID_PASS_CLOCK_PATH, {}},
    {"debris", QOR_SCRAMBLOID_PASS_CLOCK_PATH, {{"Material", "Digital"}, {"Debris", "0.35"}}},
    {"debris-96", QOR_SCRAMBLOID_PASS_CLOCK_PATH, {{"Scope", "Person"}, {"Material", "Digital"}, {"Debris", "1"}}, false, 90},
    {"echotrail", QOR_ECHOTRAIL_PASS_CLOCK_PATH, {}},
};

// Before/after in one run: with --base=DIR the trivial effect, the default
// Scrambloid, debris, Echotrail and Datamosh frames are also measured from
// the plugin libraries of another build tree (DIR/QorScrambloid.so, ...,
// DIR/bench/QorTrivialFX.so), each right after the same frame of this
// build. Their labels end in "@base".
std::string& BaseDir() {
  static std::string dir;
  return dir;
}
std::vector<PluginCase>& BaselinePlugins() {
  static std::vector<PluginCase> cases;
  return cases;
}
// The libraries of the other tree, per label of kPlugins.
const char* BaseLibrary(const std::string& label) {
  if (label == "scrambloid" || label == "debris") return "/QorScrambloid.so";
  if (label == "echotrail") return "/QorEchotrail.so";
  if (label == "datamosh") return "/QorDatamosh.so";
  if (label == "fxbase") return "/bench/QorTrivialFX.so";
  return nullptr;
}
// "<label>@base"; the strings live as long as the run.
const char* BaseLabel(const std::string& label) {
  static std::vector<std::unique_ptr<std::string>> labels;
  labels.push_back(std::make_unique<std::string>(label + "@base"));
  return labels.back()->c_str();
}
void AddBasePlugins(const std::string& dir) {
  BaseDir() = dir;
  for (const PluginCase& p : kPlugins) {
    const std::string label = p.label;
    const char* library = BaseLibrary(label);
    if (library == nullptr) continue;
    PluginCase c = p;
    c.label = BaseLabel(label);
    c.path = dir + library;
    BaselinePlugins().push_back(c);
  }
}
// The base tree's pass-clock module of the trivial effect, for the analysis
// passes before and after (empty without --base).
std::vector<PluginCase>& BasePassPlugins() {
  static std::vector<PluginCase> cases;
  return cases;
}

// Scratch folders for the diagnostics: documents folders with and without
// a "perf_on" entry. Every library finds its log folders once, at its first
// frame; the diagnostics copy is the only one that finds the entry.
namespace fs = std::filesystem;
fs::path ScratchRoot() {
  static const fs::path root = fs::temp_directory_path() / ("qor-bench-" + std::to_string(::getpid()));
  return root;
}
void UseDocuments(bool withSwitch) {
  const fs::path docs = ScratchRoot() / (withSwitch ? "on" : "off");
  fs::create_directories(docs / "QorFX");
  if (withSwitch) std::ofstream(docs / "QorFX" / "perf_on") << "";
  setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
}

struct SizeCase {
  uint32_t width, height;
  int iterations;  // timed frames per plugin; few at large sizes (llvmpipe)
};

const SizeCase kSizes[] = {
    {640, 360, 12},
    {1280, 720, 6},
    {1920, 1080, 4},
};

constexpr int kWarmupFrames = 3;
constexpr int kInputFrames = 4;

// Median frame time in seconds, per (plugin label, size).
std::map<std::pair<std::string, uint32_t>, double>& Results() {
  static std::map<std::pair<std::string, uint32_t>, double> results;
  return results;
}
uint32_t SizeKey(uint32_t w, uint32_t h) { return w * 65536u + h; }

const double* Result(const std::string& label, uint32_t w, uint32_t h) {
  auto it = Results().find({label, SizeKey(w, h)});
  return it == Results().end() ? nullptr : &it->second;
}

// Plugin libraries stay loaded for the whole run (hosts do not unload them
// either); every benchmark makes its own instance. Released by main while
// the GL context still exists.
std::map<std::string, std::unique_ptr<refhost::PluginLibrary>>& Libraries() {
  static std::map<std::string, std::unique_ptr<refhost::PluginLibrary>> libraries;
  return libraries;
}

refhost::PluginLibrary* Library(const std::string& sourcePath, bool diagnostics, std::string* error) {
  std::string path = sourcePath;
  if (diagnostics) {
    // A copy under another name is a library of its own, with its own
    // process-wide state, loaded while FX_PASS_TIMES is set.
    path = (ScratchRoot() / ("diag-" + fs::path(sourcePath).filename().string())).string();
  }
  auto& libraries = Libraries();
  auto it = libraries.find(path);
  if (it != libraries.end()) return it->second.get();
  if (diagnostics) {
    std::error_code ec;
    fs::create_directories(ScratchRoot(), ec);
    fs::copy_file(sourcePath, path, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = "cannot copy " + sourcePath + ": " + ec.message();
      return nullptr;
    }
    setenv("FX_PASS_TIMES", "1", 1);
  }
  std::unique_ptr<refhost::PluginLibrary> lib = refhost::PluginLibrary::Load(path, error);
  if (diagnostics) unsetenv("FX_PASS_TIMES");
  if (!lib) return nullptr;
  if (!lib->Initialise()) {
    *error = "INITIALISE_V2 failed for " + path;
    return nullptr;
  }
  return (libraries[path] = std::move(lib)).get();
}

// GPU memory held in 2D textures by everything alive in the context, in
// bytes: every texture name is probed and its level 0 measured. Taken
// before an instance exists and after its warm-up frames, the difference is
// what the instance allocated for itself (pooled targets it shares with
// other instances count once, when it creates them).
double TextureBytes() {
  GLint prevUnit = 0, prevTexture = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &prevUnit);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTexture);
  double bytes = 0.0;
  for (GLuint id = 1; id < 8192; ++id) {
    if (!glIsTexture(id)) continue;
    glBindTexture(GL_TEXTURE_2D, id);
    if (glGetError() != GL_NO_ERROR) continue;  // not a 2D texture
    GLint w = 0, h = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    const double texel = format == GL_RGBA32F ? 16.0 : format == GL_RGBA16F ? 8.0 : 4.0;
    bytes += static_cast<double>(w) * static_cast<double>(h) * texel;
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prevTexture));
  glActiveTexture(static_cast<GLenum>(prevUnit));
  return bytes;
}

// Per-pass medians in seconds, per (plugin label, size), in the module's
// pass order; with the pass names and the whole frame's median.
struct PassResult {
  std::vector<std::string> names;
  std::vector<double> seconds;
  double frame = 0.0;
  int pieces = -1;  // live debris pieces after the last frame, -1 when not counted
};
std::map<std::pair<std::string, uint32_t>, PassResult>& PassResults() {
  static std::map<std::pair<std::string, uint32_t>, PassResult> results;
  return results;
}

// The pass-clock functions of a loaded pass-clock module.
using PassClockTakeFn = int (*)(double*, int);
using PassClockNameFn = const char* (*)(int);
using PassClockPiecesFn = int (*)();
struct PassClock {
  PassClockTakeFn take = nullptr;
  PassClockNameFn name = nullptr;
  PassClockPiecesFn pieces = nullptr;  // live debris pieces after the last frame
};
PassClock FindPassClock(const std::string& path) {
  PassClock clock;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return clock;
  clock.take = reinterpret_cast<PassClockTakeFn>(dlsym(handle, "QorPassClockTake"));
  clock.name = reinterpret_cast<PassClockNameFn>(dlsym(handle, "QorPassClockName"));
  clock.pieces = reinterpret_cast<PassClockPiecesFn>(dlsym(handle, "QorPassClockPiecesAlive"));
  dlclose(handle);  // drops only the reference NOLOAD added
  return clock;
}

// Texture bytes the instance of a (plugin label, size) held.
std::map<std::pair<std::string, uint32_t>, double>& MemoryResults() {
  static std::map<std::pair<std::string, uint32_t>, double> results;
  return results;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The share of the effect's frame that the framework's analysis passes
// take. The three frames of a size contain:
//   copy        = host path + copy
//   fxbase      = host path + analysis + wrapper around a copy
//   scrambloid  = host path + analysis + wrapper around the effect's shader
// so fxbase - copy is the analysis (and the wrapper's own small cost), and
// scrambloid - copy is everything the effect adds over a plain copy. Their
// quotient is the analysis share of the effect's cost.
double AnalysisShare(double copy, double fxbase, double effect) {
  const double added = effect - copy;
  return added > 0.0 ? (fxbase - copy) / added : 0.0;
}

void FrameBenchmark(benchmark::State& state, const PluginCase& plugin, const SizeCase& size, bool perPass) {
  std::string error;
  refhost::PluginLibrary* lib = Library(plugin.path, plugin.diagnostics, &error);
  if (!lib) {
    state.SkipWithError(error.c_str());
    return;
  }
  const uint32_t w = size.width, h = size.height;
  std::vector<std::vector<uint8_t>> inputs;
  for (int i = 0; i < kInputFrames; ++i) inputs.push_back(refhost::MakeTestPicture(w, h, static_cast<uint32_t>(i)));
  refhost::HostTexture input =
      refhost::CreateInputTexture(w, h, refhost::kDefaultPadX, refhost::kDefaultPadY, inputs[0].data());
  refhost::HostTarget target = refhost::CreateTarget(w, h, refhost::kRGBA8);
  const double bytesBefore = TextureBytes();
  std::unique_ptr<refhost::Instance> inst;
  if (input.id && target.fbo) inst = refhost::Instance::Create(*lib, w, h);
  if (!inst) {
    state.SkipWithError("cannot create the textures or the plugin instance");
  } else {
    for (const auto& s : plugin.settings) {
      if (!inst->SetParamByText(s.first, s.second, &error)) {
        state.SkipWithError(error.c_str());
        inst.reset();
        break;
      }
    }
  }

  PassClock clock;
  if (inst && perPass) {
    clock = FindPassClock(plugin.path);
    if (clock.take == nullptr || clock.name == nullptr) {
      state.SkipWithError("the module has no pass clock");
      inst.reset();
    }
  }

  if (inst) {
    long frame = 0;
    bool failed = false;
    auto timeFrame = [&](refhost::Instance& instance, long f) {
      refhost::UpdateInputTexture(input, inputs[static_cast<size_t>(f % kInputFrames)].data());
      instance.SetTime(static_cast<double>(f) / 60.0);
      glFinish();
      const auto t0 = std::chrono::steady_clock::now();
      failed = failed || instance.Process(input, target) != FF_SUCCESS;
      glFinish();
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    if (plugin.diagnostics) UseDocuments(true);
    const int warmup = std::max(kWarmupFrames, plugin.warmup);
    for (int i = 0; i < warmup; ++i) timeFrame(*inst, frame++);
    UseDocuments(false);
    const double instanceBytes = TextureBytes() - bytesBefore;

    // With the diagnostics on, the same frame with them off runs right
    // before each timed frame, in an instance of the plain library: the
    // ratio of the two then does not drift with the machine's load. A
    // debris frame is paired the same way with the frame without debris (an
    // instance of the same library with its default parameters).
    const std::string label = plugin.label;
    const bool debrisCase = label.rfind("debris", 0) == 0;
    std::unique_ptr<refhost::Instance> offInst;
    if (plugin.diagnostics || (debrisCase && !perPass)) {
      refhost::PluginLibrary* offLib = Library(plugin.path, false, &error);
      if (offLib) offInst = refhost::Instance::Create(*offLib, w, h);
      // A debris frame's pair has the same settings without the debris.
      for (const auto& s : plugin.settings) {
        const std::string name = s.first;
        if (offInst && debrisCase && name != "Material" && name != "Debris" && !offInst->SetParamByText(s.first, s.second, &error)) {
          offInst.reset();
        }
      }
      if (offInst) {
        for (int i = 0; i < warmup; ++i) timeFrame(*offInst, i);
      }
    }

    const int passCount = perPass ? clock.take(nullptr, 0) : 0;
    std::vector<std::vector<double>> passTimes(static_cast<size_t>(passCount));
    std::vector<double> times, offTimes;
    for (auto _ : state) {
      if (offInst) offTimes.push_back(timeFrame(*offInst, frame));
      const double t = timeFrame(*inst, frame++);
      state.SetIterationTime(t);
      times.push_back(t);
      if (perPass) {
        std::vector<double> split(static_cast<size_t>(passCount), 0.0);
        clock.take(split.data(), passCount);
        for (int i = 0; i < passCount; ++i) passTimes[static_cast<size_t>(i)].push_back(split[static_cast<size_t>(i)]);
      }
    }
    offInst.reset();
    if (failed) {
      state.SkipWithError("PROCESS_OPENGL failed");
    } else if (perPass) {
      PassResult result;
      for (int i = 0; i < passCount; ++i) {
        result.names.push_back(clock.name(i));
        result.seconds.push_back(Median(passTimes[static_cast<size_t>(i)]));
      }
      result.frame = Median(times);
      if (clock.pieces != nullptr) result.pieces = clock.pieces();
      if (result.pieces >= 0) state.counters["pieces"] = result.pieces;
      PassResults()[{plugin.label, SizeKey(w, h)}] = result;
      state.counters["median_ms"] = result.frame * 1e3;
    } else {
      const double median = Median(times);
      Results()[{plugin.label, SizeKey(w, h)}] = median;
      MemoryResults()[{plugin.label, SizeKey(w, h)}] = instanceBytes;
      state.counters["median_ms"] = median * 1e3;
      state.counters["gpu_mib"] = instanceBytes / (1024.0 * 1024.0);
      const double* copy = Result("copy", w, h);
      if (copy && std::string(plugin.label) != "copy") state.counters["x_copy"] = median / *copy;
      const double* fxbase = Result("fxbase", w, h);
      if (copy && fxbase && std::string(plugin.label) == "scrambloid") {
        state.counters["analysis_share"] = AnalysisShare(*copy, *fxbase, median);
      }
      if (debrisCase && !offTimes.empty()) {
        // The paired frames without debris ("debris-off", "debris-off@base").
        const double off = Median(offTimes);
        Results()[{"debris-off" + label.substr(6), SizeKey(w, h)}] = off;
        state.counters["x_no_debris"] = median / off;
      } else if (!offTimes.empty()) {
        const double off = Median(offTimes);
        Results()[{"diag-off", SizeKey(w, h)}] = off;
        state.counters["x_off"] = median / off;
      }
      if (plugin.diagnostics) {
        // Lines of the log so far: shows that the log really was on.
        std::ifstream log(ScratchRoot() / "on" / "QorFX" / "perf.log");
        int lines = 0;
        for (std::string line; std::getline(log, line);) ++lines;
        state.counters["log_lines"] = lines;
      }
    }
  }

  inst.reset();  // DEINSTANTIATE_GL: the plugin releases its GL objects
  refhost::DestroyTexture(input);
  refhost::DestroyTarget(target);
}

// One table per size: each pass of the default frame in ms and as a
// multiple of the plain copy's whole frame at that size.
void PrintPassTables() {
  for (const SizeCase& s : kSizes) {
    const double* copy = Result("copy", s.width, s.height);
    std::vector<const PassResult*> columns;
    std::vector<const char*> labels;
    for (const PluginCase& p : kPassPlugins) {
      auto it = PassResults().find({p.label, SizeKey(s.width, s.height)});
      if (it == PassResults().end()) continue;
      columns.push_back(&it->second);
      labels.push_back(p.label);
    }
    if (columns.empty()) continue;
    std::printf("\nPer pass at %ux%u, median ms (multiple of the plain copy", s.width, s.height);
    if (copy) std::printf(", %.2f ms", *copy * 1e3);
    std::printf("), glFinish after every pass\n%-18s", "pass");
    for (const char* label : labels) std::printf(" %20s", label);
    std::printf("\n");
    auto cell = [&](double v) {
      char buf[48];
      if (copy) std::snprintf(buf, sizeof buf, "%.1f (x%.1f)", v * 1e3, v / *copy);
      else std::snprintf(buf, sizeof buf, "%.1f", v * 1e3);
      return std::string(buf);
    };
    const size_t passes = columns[0]->names.size();
    for (size_t i = 0; i < passes; ++i) {
      std::printf("%-18s", columns[0]->names[i].c_str());
      for (const PassResult* c : columns) std::printf(" %20s", i < c->seconds.size() ? cell(c->seconds[i]).c_str() : "-");
      std::printf("\n");
    }
    std::printf("%-18s", "sum of passes");
    for (const PassResult* c : columns) {
      double sum = 0.0;
      for (double v : c->seconds) sum += v;
      std::printf(" %20s", cell(sum).c_str());
    }
    std::printf("\n%-18s", "whole frame");
    for (const PassResult* c : columns) std::printf(" %20s", cell(c->frame).c_str());
    std::printf("\n");
  }
  std::printf("The whole frame also holds the host's frame path and the uniform upload; the sum of the\n"
              "medians of the passes need not equal the median of the frames.\n");
}

void PrintSummary() {
  std::printf("\nFrame cost, median ms (ratio to the plain copy at the same size)\n");
  std::printf("%-10s %10s %18s %18s %18s %18s %15s\n", "size", "copy", "fxbase", "scrambloid", "echotrail",
              "datamosh", "analysis share");
  for (const SizeCase& s : kSizes) {
    const double* copy = Result("copy", s.width, s.height);
    const double* fxbase = Result("fxbase", s.width, s.height);
    const double* effect = Result("scrambloid", s.width, s.height);
    const double* echotrail = Result("echotrail", s.width, s.height);
    const double* datamosh = Result("datamosh", s.width, s.height);
    if (!copy && !fxbase && !effect && !echotrail && !datamosh) continue;
    auto cell = [&](const double* v) {
      char buf[48];
      if (!v) std::snprintf(buf, sizeof buf, "-");
      else if (copy) std::snprintf(buf, sizeof buf, "%.1f (x%.1f)", *v * 1e3, *v / *copy);
      else std::snprintf(buf, sizeof buf, "%.1f", *v * 1e3);
      return std::string(buf);
    };
    char share[32] = "-";
    if (copy && fxbase && effect) {
      std::snprintf(share, sizeof share, "%.0f %%", 100.0 * AnalysisShare(*copy, *fxbase, *effect));
    }
    char size[24];
    std::snprintf(size, sizeof size, "%ux%u", s.width, s.height);
    std::printf("%-10s %10s %18s %18s %18s %18s %15s\n", size, cell(copy).c_str(), cell(fxbase).c_str(),
                cell(effect).c_str(), cell(echotrail).c_str(), cell(datamosh).c_str(), share);
  }
  std::printf("analysis share = (fxbase - copy) / (scrambloid - copy): the framework's analysis passes\n"
              "as a part of what the effect costs over a plain copy.\n");

  if (!BaselinePlugins().empty()) {
    std::printf("\nBefore (%s) and after, median ms (ratio to the plain copy at the same size)\n",
                BaseDir().c_str());
    const char* const labels[] = {"fxbase", "scrambloid", "echotrail", "datamosh"};
    std::printf("%-10s", "size");
    for (const char* label : labels) std::printf(" %17s %17s", (std::string(label) + " before").c_str(), label);
    std::printf("\n");
    for (const SizeCase& s : kSizes) {
      const double* copy = Result("copy", s.width, s.height);
      auto cell = [&](const std::string& label) {
        const double* v = Result(label, s.width, s.height);
        char buf[48] = "-";
        if (v && copy) std::snprintf(buf, sizeof buf, "%.1f (x%.1f)", *v * 1e3, *v / *copy);
        else if (v) std::snprintf(buf, sizeof buf, "%.1f", *v * 1e3);
        return std::string(buf);
      };
      char size[24];
      std::snprintf(size, sizeof size, "%ux%u", s.width, s.height);
      std::printf("%-10s", size);
      for (const char* label : labels) {
        std::printf(" %17s %17s", cell(std::string(label) + "@base").c_str(), cell(label).c_str());
      }
      std::printf("\n");
    }
  }

  // Debris: the frame with "Material" Digital next to the same frame with
  // "None", timed right before it. What debris adds is a size-independent
  // part (the 96-texel simulation step, the 384x256 atlas) plus the tile
  // lists and the composite, which grow with the output: fitted through the
  // two sizes, added = fixed + composite(pixels).
  std::printf("\nDebris (Material Digital) against Material None, median ms; pieces = live pieces after\n"
              "the last frame, counted in the pass-clock module on the same frames\n");
  std::printf("%-10s %-16s %12s %12s %10s %10s %16s %7s\n", "size", "case", "none", "debris", "ratio", "x_copy",
              "composite share", "pieces");
  const SizeCase& small = kSizes[0];
  const SizeCase& large = kSizes[1];
  struct DebrisRow {
    const char* suffix;  // of the result labels: "debris<suffix>", "debris-off<suffix>"
    const char* what;
  };
  const DebrisRow rows[] = {{"", "Debris 0.35"}, {"@base", "Debris 0.35 base"}, {"-96", "Debris 1"}};
  for (const DebrisRow& row : rows) {
    const std::string none = std::string("debris-off") + row.suffix;
    const std::string with = std::string("debris") + row.suffix;
    const double* n0 = Result(none, small.width, small.height);
    const double* d0 = Result(with, small.width, small.height);
    const double* n1 = Result(none, large.width, large.height);
    const double* d1 = Result(with, large.width, large.height);
    double fixed = -1.0;
    if (n0 && d0 && n1 && d1) {
      const double p0 = static_cast<double>(small.width) * small.height;
      const double p1 = static_cast<double>(large.width) * large.height;
      fixed = std::max(0.0, ((*d0 - *n0) * p1 - (*d1 - *n1) * p0) / (p1 - p0));
    }
    for (const SizeCase& s : {small, large}) {
      const double* off = Result(none, s.width, s.height);
      const double* on = Result(with, s.width, s.height);
      const double* copy = Result("copy", s.width, s.height);
      if (!off || !on) continue;
      char size[24], share[24] = "-", xcopy[24] = "-", pieces[16] = "-";
      std::snprintf(size, sizeof size, "%ux%u", s.width, s.height);
      if (fixed >= 0.0) std::snprintf(share, sizeof share, "%.0f %%", 100.0 * (*on - *off - fixed) / *on);
      if (copy) std::snprintf(xcopy, sizeof xcopy, "x%.1f", *on / *copy);
      auto passes = PassResults().find({with, SizeKey(s.width, s.height)});
      if (passes != PassResults().end() && passes->second.pieces >= 0) {
        std::snprintf(pieces, sizeof pieces, "%d", passes->second.pieces);
      }
      std::printf("%-10s %-16s %12.1f %12.1f %9.2fx %10s %16s %7s\n", size, row.what, *off * 1e3, *on * 1e3,
                  *on / *off, xcopy, share, pieces);
    }
  }
  std::printf("composite share = the composite's part of the whole debris frame, from a fit of the added\n"
              "cost over the two sizes; base = the build named by --base, in the same run.\n");
  std::printf("\nParts of the Scrambloid's look at 1280x720: the default frame with one part switched,\n"
              "median ms and the change per million pixels against the default frame\n");
  {
    const SizeCase& m = kSizes[1];
    const double* base = Result("scrambloid", m.width, m.height);
    const double mpix = static_cast<double>(m.width) * m.height / 1e6;
    for (const PluginCase& p : kPlugins) {
      if (p.label[0] != '+' && p.label[0] != '-') continue;
      const double* v = Result(p.label, m.width, m.height);
      if (!v || !base) continue;
      std::printf("%-16s %10.1f %+10.2f ms/Mpx\n", p.label, *v * 1e3, (*v - *base) * 1e3 / mpix);
    }
  }
  std::printf("\nDiagnostics on (pass times and performance log), median ms (ratio to the same frame off)\n");
  std::printf("%-10s %12s %18s\n", "size", "off", "diagnostics on");
  for (const SizeCase& s : kSizes) {
    const double* off = Result("diag-off", s.width, s.height);
    const double* on = Result("diag", s.width, s.height);
    if (!off || !on) continue;
    char size[24], cell[48];
    std::snprintf(size, sizeof size, "%ux%u", s.width, s.height);
    std::snprintf(cell, sizeof cell, "%.1f (x%.3f)", *on * 1e3, *on / *off);
    std::printf("%-10s %12.1f %18s\n", size, *off * 1e3, cell);
  }

  std::printf("\nGPU texture memory per instance, MiB (the plain copy holds none of its own)\n");
  std::printf("%-10s %10s %10s %12s %12s %16s %12s\n", "size", "copy", "fxbase", "scrambloid", "echotrail",
              "echotrail@base", "datamosh");
  for (const SizeCase& s : kSizes) {
    auto mib = [&](const char* label) {
      auto it = MemoryResults().find({label, SizeKey(s.width, s.height)});
      char buf[24] = "-";
      if (it != MemoryResults().end()) std::snprintf(buf, sizeof buf, "%.1f", it->second / (1024.0 * 1024.0));
      return std::string(buf);
    };
    char size[24];
    std::snprintf(size, sizeof size, "%ux%u", s.width, s.height);
    std::printf("%-10s %10s %10s %12s %12s %16s %12s\n", size, mib("copy").c_str(), mib("fxbase").c_str(),
                mib("scrambloid").c_str(), mib("echotrail").c_str(), mib("echotrail@base").c_str(),
                mib("datamosh").c_str());
  }
}

// The analysis passes per field texel, and the main wrapper around a
// trivial effect, next to the plain copy. The analysis runs on a grid of its
// own (480 texels wide, half the output's width below 960 pixels), so its
// cost per field texel is compared
// with the copy's cost per output pixel; the passes together are also given
// as a multiple of the 1920x1080 copy's whole frame.
void PrintAnalysisRows() {
  const char* const kAnalysis[] = {"capture+reveal", "mask field", "motion field", "physics", "inertia low-pass"};
  const SizeCase& largest = kSizes[sizeof kSizes / sizeof kSizes[0] - 1];
  const double* bigCopy = Result("copy", largest.width, largest.height);
  bool header = false;
  for (const SizeCase& s : kSizes) {
    const double* copy = Result("copy", s.width, s.height);
    if (!copy) continue;
    // The grid the framework gives this viewport: 480 texels wide from 960
    // pixels up, half the output's width below (at least 240).
    const long fieldW = std::min(480L, std::max(240L, std::lround(0.5 * s.width)));
    const long fieldH = std::max(16L, std::lround(static_cast<double>(fieldW) * s.height / s.width));
    const double texels = static_cast<double>(fieldW) * static_cast<double>(fieldH);
    const double copyPerPixel = *copy / (static_cast<double>(s.width) * s.height);
    for (const char* label : {"fxbase@base", "fxbase", "scrambloid"}) {
      auto it = PassResults().find({label, SizeKey(s.width, s.height)});
      if (it == PassResults().end()) continue;
      const PassResult& r = it->second;
      if (!header) {
        std::printf("\nAnalysis passes per field texel, glFinish after every pass:\n"
                    "ms, ns per texel, and the multiple of the copy's cost per output pixel\n");
        header = true;
      }
      // Per texel of this build's grid, for the base tree's passes too.
      std::printf("%ux%u %s (%ld x %ld field texels; copy %.2f ms, %.1f ns per pixel)\n", s.width, s.height, label,
                  fieldW, fieldH, *copy * 1e3, copyPerPixel * 1e9);
      double together = 0.0;
      for (const char* pass : kAnalysis) {
        for (size_t i = 0; i < r.names.size(); ++i) {
          if (r.names[i] != pass) continue;
          const double v = r.seconds[i];
          together += v;
          std::printf("  %-18s %8.2f ms %8.1f ns/texel %8.1fx a copied pixel\n", pass, v * 1e3, v / texels * 1e9,
                      v / texels / copyPerPixel);
        }
      }
      std::printf("  %-18s %8.2f ms", "analysis together", together * 1e3);
      if (bigCopy) std::printf("  x%.2f the %ux%u copy", together / *bigCopy, largest.width, largest.height);
      std::printf("\n");
      for (size_t i = 0; i < r.names.size(); ++i) {
        if (r.names[i] == "main" && std::string(label).rfind("fxbase", 0) == 0) {
          std::printf("  %-18s %8.2f ms  x%.2f the copy (main wrapper around a trivial effect)\n", "main",
                      r.seconds[i] * 1e3, r.seconds[i] / *copy);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("FX_DEMO_CLOCK", "1", 1);
  UseDocuments(false);
  // Our own option, taken out before Google Benchmark reads the others.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--base=", 0) == 0) {
      AddBasePlugins(arg.substr(7));
      BasePassPlugins().push_back({"fxbase@base", arg.substr(7) + "/bench/QorTrivialFXPassClock.so", {}});
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::string error;
  std::unique_ptr<refhost::GLContext> ctx = refhost::GLContext::Create(&error);
  if (!ctx) {
    std::fprintf(stderr, "qor_frame_bench: no OpenGL 4.1 core context: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "GL: %s\n", refhost::RendererString().c_str());

  for (const SizeCase& size : kSizes) {
    const std::string sizeName = std::to_string(size.width) + "x" + std::to_string(size.height);
    auto registerFrame = [&](const PluginCase& plugin) {
      const std::string name = std::string("frame/") + plugin.label + "/" + sizeName;
      // The copy is cheap and its median is the yardstick of every ratio:
      // more frames steady it on a busy machine.
      const bool baseline = std::string(plugin.label) == "copy";
      benchmark::RegisterBenchmark(name.c_str(), [&plugin, &size](benchmark::State& st) {
        FrameBenchmark(st, plugin, size, false);
      })
          ->UseManualTime()
          ->Iterations(baseline ? 5 * size.iterations : size.iterations)
          ->Unit(benchmark::kMillisecond);
    };
    for (const PluginCase& plugin : kPlugins) {
      const std::string label = plugin.label;
      if (label.rfind("debris", 0) == 0 && size.width > 1280) continue;
      if ((label[0] == '+' || label[0] == '-') && size.width != 1280) continue;
      registerFrame(plugin);
      for (const PluginCase& base : BaselinePlugins()) {
        if (std::string(base.label) == label + "@base") registerFrame(base);
      }
    }
    auto registerPasses = [&](const PluginCase& plugin) {
      const std::string name = std::string("passes/") + plugin.label + "/" + sizeName;
      benchmark::RegisterBenchmark(name.c_str(), [&plugin, &size](benchmark::State& st) {
        FrameBenchmark(st, plugin, size, true);
      })
          ->UseManualTime()
          ->Iterations(size.iterations)
          ->Unit(benchmark::kMillisecond);
    };
    for (const PluginCase& plugin : kPassPlugins) {
      if (std::string(plugin.label).rfind("debris", 0) == 0 && size.width > 1280) continue;
      registerPasses(plugin);
      for (const PluginCase& base : BasePassPlugins()) {
        if (std::string(base.label) == std::string(plugin.label) + "@base") registerPasses(base);
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  PrintPassTables();
  PrintAnalysisRows();

  Libraries().clear();  // DEINITIALISE each plugin
  std::error_code ec;
  fs::remove_all(ScratchRoot(), ec);
  benchmark::Shutdown();
  return 0;
}
