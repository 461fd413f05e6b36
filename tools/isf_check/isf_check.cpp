// qor-isf-check: the corpus check for a folder of ISF files. For every .fs
// of DIR (not recursive, sorted by name) it prints one line:
//
//   ok    Bad TV.fs                filter      params 6  passes 1
//   FAIL  Broken.fs                filter      Broken.fs:12: "PASSES[0].WIDTH": does not parse: ...
//
// A file that imports is rendered at a small size, a few frames straight
// (Scope Full Frame, the file's passes only) and a few through the whole
// framework (Scope Person, Inertia, debris), each output checked for valid
// premultiplied colour (finite, 0 <= rgb <= a <= 1) and no GL error.
// Generators and transitions are imported and rendered the same way and
// reported as such; a file whose header does not read is "broken". A
// straight frame (after the first) whose CPU time exceeds the budget
// (--budget MS, default 1000) fails the file as a hang risk with its time:
// the software renderer stops loops early, a real GPU would not. For the
// same reason a nest of constant-bound loops that runs more than 65,535
// times a pixel is a hang risk before anything renders. Imported
// images must lie inside DIR (no "..", no absolute path, no symbolic link
// out of it) and within the image size limits. With --glslang PATH every
// file's composed vertex and fragment texts also go through that
// glslangValidator. --allow-fail NAME (repeatable) names a file known to
// fail: it is still checked and reported ("known"), but does not change
// the exit status. Exit status 0 when every other file passed, 1
// otherwise, 2 for a bad command line or no GL context.
//
// Each line that imports also gives the plugin name and ID the file gets
// when imported (scripts/import-isf.sh, from its folder name); files that
// would share one are listed at the end (the importer then picks free ones
// for the later files).
//
//   qor-isf-check [--size WxH] [--frames N] [--budget MS] [--glslang PATH] [--allow-fail NAME]... [--quiet] DIR
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/header/effect_names.h"
#include "framework/header/framework_params.h"
#include "framework/isf/IsfEffect.h"
#include "framework/text/identifier.h"
#include "refhost/RefHost.h"
#include "tools/effect_check/isf_files.h"

namespace {

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

// The diagnostics the framework prints while a file fails go into the
// report line instead of the terminal.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved >= 0) {
      dup2(saved, 2);
      close(saved);
    }
  }

 private:
  int saved = -1;
};

std::string FirstLine(std::string text) {
  const size_t nl = text.find('\n');
  if (nl != std::string::npos) text.resize(nl);
  return text;
}

const char* KindName(qor::IsfKind kind, bool broken) {
  if (broken) return "broken";
  switch (kind) {
    case qor::IsfKind::Filter: return "filter";
    case qor::IsfKind::Transition: return "transition";
    default: return "generator";
  }
}

// The FFGL plugin type a file's kind becomes, as hosts list it, with its
// input count ("effect 1 in", "source 0 in", "mixer 2 in").
std::string PluginTypeText(qor::IsfKind kind) {
  const FFUInt32 type = qor::IsfPluginType(kind);
  const char* name = type == FF_SOURCE ? "source" : type == FF_MIXER ? "mixer" : "effect";
  return std::string(name) + " " + std::to_string(qor::IsfInputCount(kind)) + " in";
}

// Runs glslangValidator on one composed text; empty when it passes,
// otherwise its first error line.
std::string Glslang(const std::string& validator, const std::string& text, const char* stage) {
  static int counter = 0;
  const std::string stem = "/tmp/qor_isf_check_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  const std::string file = stem + "." + stage, log = stem + ".log";
  {
    std::ofstream out(file, std::ios::binary);
    out << text;
  }
  const std::string cmd = "\"" + validator + "\" -S " + stage + " \"" + file + "\" > \"" + log + "\" 2>&1";
  const int status = std::system(cmd.c_str());
  std::string output;
  ReadFile(log, output);
  std::remove(file.c_str());
  std::remove(log.c_str());
  if (status == 0) return "";
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.find("ERROR") != std::string::npos) return "glslang (" + std::string(stage) + "): " + line;
  return "glslang (" + std::string(stage) + ") failed";
}

// --- loop bounds -----------------------------------------------------------
// The software renderer ends every loop nest after 65,535 iterations a
// pixel, so a frame's time cannot show a longer one. A scan of the
// constant-bound `for` loops (bounds as numbers, `#define`s or `const int`s)
// finds the nests that run longer; bounds it cannot read count as one.
constexpr double kMaxLoopIterations = 65535.0;

std::string WithoutComments(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '/' && out[i + 1] == '/') {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (out[i] == '/' && out[i + 1] == '*') {
      const size_t end = std::min(out.find("*/", i + 2), out.size() - 2) + 2;
      for (; i < end; ++i)
        if (out[i] != '\n') out[i] = ' ';
    }
  }
  return out;
}

// The matching closing bracket of the one at `open`, or the text's end.
size_t Closing(const std::string& t, size_t open) {
  const char o = t[open], c = o == '(' ? ')' : '}';
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i] == o) ++depth;
    else if (t[i] == c && --depth == 0) return i;
  }
  return t.size();
}

// Where the statement that starts at or after `at` ends.
size_t StatementEnd(const std::string& t, size_t at) {
  while (at < t.size() && std::isspace(static_cast<unsigned char>(t[at]))) ++at;
  if (at >= t.size()) return t.size();
  if (t[at] == '{') return Closing(t, at);
  if (t.compare(at, 3, "for") == 0 && (at + 3 >= t.size() || !qor::IsIdentifierChar(t[at + 3]))) {
    const size_t paren = t.find('(', at);
    return paren == std::string::npos ? t.size() : StatementEnd(t, Closing(t, paren) + 1);
  }
  int depth = 0;
  for (size_t i = at; i < t.size(); ++i) {
    if (t[i] == '(') ++depth;
    else if (t[i] == ')') --depth;
    else if (t[i] == ';' && depth <= 0) return i;
  }
  return t.size();
}

// How many times the loop of header `h` ("int i = 0; i < 100; i++") runs,
// or 1 when its bounds are not plain numbers.
double LoopCount(std::string h, const std::map<std::string, double>& constants) {
  auto value = [&](std::string v, double& out) {
    v.erase(std::remove_if(v.begin(), v.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }), v.end());
    if (auto it = constants.find(v); it != constants.end()) return out = it->second, true;
    char* end = nullptr;
    out = std::strtod(v.c_str(), &end);
    return !v.empty() && end != v.c_str() && (*end == '\0' || ((*end == 'u' || *end == 'f') && end[1] == '\0'));
  };
  const size_t s1 = h.find(';'), s2 = s1 == std::string::npos ? s1 : h.find(';', s1 + 1);
  if (s2 == std::string::npos) return 1.0;
  const std::string init = h.substr(0, s1), cond = h.substr(s1 + 1, s2 - s1 - 1), step = h.substr(s2 + 1);
  const size_t eq = init.find('=');
  double from = 0.0, to = 0.0, by = 1.0;
  if (eq == std::string::npos || !value(init.substr(eq + 1), from)) return 1.0;
  const size_t op = cond.find_first_of("<>!");
  if (op == std::string::npos) return 1.0;
  size_t rhs = op + 1;
  while (rhs < cond.size() && cond[rhs] == '=') ++rhs;
  if (!value(cond.substr(rhs), to)) return 1.0;
  if (const size_t pe = step.find("+="); pe != std::string::npos) {
    if (!value(step.substr(pe + 2), by)) return 1.0;
  } else if (const size_t me = step.find("-="); me != std::string::npos) {
    if (!value(step.substr(me + 2), by)) return 1.0;
  }
  by = std::fabs(by);
  if (!(by > 0.0)) return 1.0;
  const double n = std::floor(std::fabs(to - from) / by) + 1.0;
  return std::isfinite(n) ? n : 1.0;
}

// The longest loop nest of the code, in iterations a pixel, and its line;
// 0 when every nest stays within kMaxLoopIterations.
double LongestLoopNest(const std::string& code, int* line) {
  const std::string t = WithoutComments(code);
  std::map<std::string, double> constants;
  for (const char* pattern : {"#define", "const int", "const float"}) {
    for (size_t at = t.find(pattern); at != std::string::npos; at = t.find(pattern, at + 1)) {
      std::istringstream in(t.substr(at + std::strlen(pattern), 80));
      std::string name, v;
      in >> name >> v;
      if (v == "=") in >> v;
      if (!v.empty() && v.back() == ';') v.pop_back();
      char* end = nullptr;
      const double d = std::strtod(v.c_str(), &end);
      if (!name.empty() && end != v.c_str()) constants[name] = d;
    }
  }
  std::vector<std::pair<size_t, double>> open;  // (end of body, iterations a pixel)
  double worst = 0.0;
  for (size_t at = qor::FindWord(t, "for"); at != std::string::npos; at = qor::FindWord(t, "for", at + 3)) {
    size_t paren = at + 3;
    while (paren < t.size() && std::isspace(static_cast<unsigned char>(t[paren]))) ++paren;
    if (paren >= t.size() || t[paren] != '(') continue;
    const size_t close = Closing(t, paren);
    while (!open.empty() && open.back().first < at) open.pop_back();
    const double outer = open.empty() ? 1.0 : open.back().second;
    const double n = std::min(outer * LoopCount(t.substr(paren + 1, close - paren - 1), constants), 1e300);
    open.emplace_back(StatementEnd(t, close + 1), n);
    if (n > kMaxLoopIterations && n > worst) {
      worst = n;
      *line = 1 + static_cast<int>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }
  }
  return worst;
}

std::string gValidator;
double gBudgetMs = 1000.0;

// The process's CPU time (every thread, the software renderer's too) in
// milliseconds: unlike the wall clock, it does not grow when other
// programs share the machine.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Result {
  bool ok = false;
  bool broken = false;  // the header does not read
  std::string message;
  int params = 0;
  size_t passes = 0;
  qor::IsfKind kind = qor::IsfKind::Generator;
};

Result CheckFile(const std::string& dir, const std::string& name, int width, int height, int frames) {
  Result r;
  const std::string path = dir + "/" + name;
  std::string fs, vs;
  if (!ReadFile(path, fs)) {
    r.message = name + ": cannot be read";
    return r;
  }
  const std::string base = name.substr(0, name.size() - 3);
  ReadFile(dir + "/" + base + ".vs", vs);

  qor::IsfManifest isf;
  std::string error;
  if (!qor::ParseIsfHeader(fs, name, isf, &error)) {
    r.broken = true;
    r.message = error;
    return r;
  }
  r.kind = isf.kind;
  r.passes = isf.passes.size();
  int loopLine = 0;
  if (const double n = LongestLoopNest(fs, &loopLine); n > 0.0) {
    char text[160];
    std::snprintf(text, sizeof text, "%s:%d: hang risk: a loop nest of %.3g iterations a pixel (the software renderer stops at 65535)",
                  name.c_str(), loopLine, n);
    r.message = text;
    return r;
  }

  // Imported images, decoded here (a plugin build embeds them instead).
  std::vector<std::vector<uint8_t>> pixels(isf.imported.size());
  std::vector<qor::IsfImage> images;
  for (size_t i = 0; i < isf.imported.size(); ++i) {
    uint32_t w = 0, h = 0;
    std::string resolved;
    if (!ResolveIsfImage(path, isf.imported[i], &resolved, &w, &h, &error)) {
      r.message = error;
      return r;
    }
    if (!refhost::ReadPNG(resolved, &w, &h, &pixels[i], &error)) {
      r.message = name + ": \"IMPORTED." + isf.imported[i].name + "\": " + isf.imported[i].path + ": " + error;
      return r;
    }
    images.push_back({isf.imported[i].name.c_str(), static_cast<int>(w), static_cast<int>(h), pixels[i].data()});
  }

  // The plugin is named as the import will name it, after its folder.
  const std::string folder = qor::IsfFolderName(name);
  qor::IsfSources sources;
  sources.fragment = fs.c_str();
  sources.vertex = vs.c_str();
  sources.sidecar = "";
  sources.fsName = name.c_str();
  sources.folderName = folder.c_str();
  sources.images = images.data();
  sources.imageCount = static_cast<int>(images.size());
  auto effect = std::make_unique<qor::IsfEffect>(sources);
  if (!effect->IsValid()) {
    r.message = effect->GetError();
    return r;
  }
  if (!gValidator.empty()) {
    for (const auto& [text, stage] : {std::pair<std::string, const char*>{effect->GetIsfFragmentText(), "frag"},
                                      std::pair<std::string, const char*>{effect->GetIsfVertexText(), "vert"}}) {
      r.message = Glslang(gValidator, text, stage);
      if (!r.message.empty()) return r;
    }
  }
  // The file's own host parameters, counted as the plugin makes them (a
  // colour whose alpha the code never reads has three).
  r.params = static_cast<int>(qor::IsfFileParameters(isf, fs, vs).size());

  refhost::DrainGLErrors();
  const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(width), static_cast<FFUInt32>(height)};
  FFResult init;
  {
    QuietStderr quiet;
    init = effect->InitGL(&viewport);
  }
  if (init != FF_SUCCESS) {
    r.message = effect->GetError().empty() ? name + ": GL initialisation failed" : FirstLine(effect->GetError());
    return r;
  }

  refhost::HostTexture input = refhost::CreateInputTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 3, 2,
                                                           refhost::MakeTestPicture(width, height, 0).data());
  refhost::HostTarget target = refhost::CreateTarget(static_cast<uint32_t>(width), static_cast<uint32_t>(height), refhost::kRGBA32F);
  // Inputs as a host passes them to the file's plugin type: a transition's
  // second is the built-in second picture, a generator gets none.
  const uint32_t inputCount = qor::IsfInputCount(isf.kind);
  refhost::HostTexture second;
  if (inputCount == 2)
    second = refhost::CreateInputTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 3, 2,
                                         refhost::MakeSecondPicture(width, height).data());
  r.ok = true;
  for (int f = 0; f < 2 * frames && r.ok; ++f) {
    // The first half straight (the file's passes only), the second through
    // the framework with every gain on.
    const bool framework = f >= frames;
    auto set = [&](qor::FrameworkParam id, float value) {
      effect->GetParam(qor::FrameworkParamOf(id).name)->SetValue(value);
    };
    if (framework && isf.kind != qor::IsfKind::Filter) {
      // A generator or a transition has no subject: its framework frame is
      // the reduced render size ("50%").
      set(qor::FrameworkParam::RenderScale, 3.f);
    } else if (framework) {
      set(qor::FrameworkParam::Scope, 1.f);  // "Person"
      set(qor::FrameworkParam::Inertia, 1.f);
      set(qor::FrameworkParam::Material, 11.f);  // "Digital"
      set(qor::FrameworkParam::Debris, 0.5f);
    }
    refhost::UpdateInputTexture(input, refhost::MakeTestPicture(width, height, static_cast<uint32_t>(f)).data());
    refhost::ClearTarget(target, 0.f, 0.f, 0.f, 0.f);
    refhost::BindTarget(target);
    glViewport(0, 0, width, height);
    effect->SetTime(f / 30.0);
    FFGLTextureStruct tex[2] = {input.Record(), inputCount == 2 ? second.Record() : input.Record()};
    FFGLTextureStruct* inputs[2] = {&tex[0], &tex[1]};
    ProcessOpenGLStruct record{};
    record.numInputTextures = inputCount;
    record.inputTextures = inputCount > 0 ? inputs : nullptr;
    record.HostFBO = target.fbo;
    FFResult result;
    const double start = CpuMs();
    {
      QuietStderr quiet;
      result = effect->ProcessOpenGL(&record);
      glFinish();
    }
    const double ms = CpuMs() - start;
    const uint32_t glError = refhost::DrainGLErrors();
    // The file's own passes, after the first frame (which sets things up):
    // what the shader itself costs. The framework's frames add the
    // framework's cost, which is not the file's.
    const bool timed = f != 0 && !framework;
    if (timed && ms > gBudgetMs) {
      r.ok = false;
      char text[128];
      std::snprintf(text, sizeof text, "hang risk: frame %d took %.0f ms of CPU time at %dx%d (budget %.0f ms)", f, ms, width,
                    height, gBudgetMs);
      r.message = text;
    } else if (result != FF_SUCCESS) {
      r.ok = false;
      r.message = "frame " + std::to_string(f) + " failed";
    } else if (glError != 0) {
      r.ok = false;
      r.message = "frame " + std::to_string(f) + ": " + refhost::GLErrorName(glError);
    } else {
      const size_t px = refhost::FirstInvalidPremultiplied(refhost::ReadRGBA32F(target));
      if (px != refhost::kNoPixel) {
        r.ok = false;
        r.message = "frame " + std::to_string(f) + (framework ? " (framework)" : " (direct)") + ": pixel (" +
                    std::to_string(px % static_cast<size_t>(width)) + ", " +
                    std::to_string(px / static_cast<size_t>(width)) + ") is not valid premultiplied colour";
      }
    }
  }
  {
    QuietStderr quiet;
    effect->DeInitGL();
  }
  refhost::DestroyTarget(target);
  refhost::DestroyTexture(input);
  if (second.id) refhost::DestroyTexture(second);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 64, height = 36, frames = 3;
  bool quiet = false;
  std::string dir;
  std::vector<std::string> allowed;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1) dir.clear(), argc = 0;
    } else if (arg == "--frames" && i + 1 < argc) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--budget" && i + 1 < argc) {
      gBudgetMs = std::atof(argv[++i]);
      if (!(gBudgetMs > 0.0)) dir.clear(), argc = 0;
    } else if (arg == "--glslang" && i + 1 < argc) {
      gValidator = argv[++i];
    } else if (arg == "--allow-fail" && i + 1 < argc) {
      allowed.push_back(argv[++i]);
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      dir.clear();
      break;
    }
  }
  if (dir.empty()) {
    std::cerr << "usage: qor-isf-check [--size WxH] [--frames N] [--budget MS] [--glslang PATH] [--allow-fail NAME]... "
                 "[--quiet] DIR\n";
    return 2;
  }
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 3 && n.compare(n.size() - 3, 3, ".fs") == 0) files.push_back(n);
    }
    closedir(d);
  } else {
    std::cerr << dir << ": cannot be read\n";
    return 2;
  }
  std::sort(files.begin(), files.end());

  std::string error;
  auto context = refhost::GLContext::Create(&error);
  if (!context || !refhost::LoadHostGL(&error)) {
    std::cerr << "qor-isf-check: no OpenGL 4.1 context: " << error << "\n";
    return 2;
  }
  int counts[3][2] = {{0, 0}, {0, 0}, {0, 0}};  // kind x (ok, failed)
  std::map<std::string, std::vector<std::string>> byName, byId;
  int broken = 0, unexpected = 0;
  for (const std::string& name : files) {
    const Result r = CheckFile(dir, name, width, height, frames);
    const bool known = std::find(allowed.begin(), allowed.end(), name) != allowed.end();
    if (!r.ok && !known) ++unexpected;
    if (r.broken) ++broken;
    else counts[static_cast<int>(r.kind)][r.ok ? 0 : 1]++;
    const std::string folder = qor::IsfFolderName(name);
    const std::string plugin = qor::DerivedIsfName(folder), id = qor::DerivedIsfId(folder);
    if (r.ok) {
      byName[plugin].push_back(name);
      byId[id].push_back(name);
    }
    if (quiet && r.ok) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%-5s %-36s %-11s", r.ok ? "ok" : known ? "known" : "FAIL", name.c_str(), KindName(r.kind, r.broken));
    std::cout << line;
    if (r.ok)
      std::cout << PluginTypeText(r.kind) << "  params " << r.params << "  passes " << r.passes << "  \"" << plugin << "\" " << id
                << "\n";
    else std::cout << r.message << "\n";
    std::cout.flush();
  }
  for (const auto* table : {&byName, &byId}) {
    for (const auto& [key, names] : *table) {
      if (names.size() < 2) continue;
      std::cout << "isf-check: " << (table == &byName ? "plugin name \"" + key + "\"" : "ID " + key) << " would be shared by";
      for (const std::string& n : names) std::cout << " \"" << n << "\"";
      std::cout << " (the importer gives the later ones free ones)\n";
    }
  }
  std::cout << "isf-check: " << files.size() << " files; filters " << counts[0][0] << " ok, " << counts[0][1]
            << " failing; generators " << counts[1][0] << " ok, " << counts[1][1] << " failing; transitions "
            << counts[2][0] << " ok, " << counts[2][1] << " failing; broken headers " << broken << "\n";
  return unexpected == 0 ? 0 : 1;
}
