// qor-render: renders an FFGL effect plugin headless over a clip, through the
// reference host, and writes an H.264 video and a contact sheet.
//
// The frame loop is the host's: upload the input frame, advance the host
// time by exactly 1/fps, call PROCESS_OPENGL into an RGBA8 target, read the
// premultiplied result back, composite it over a dark background for the
// video, and keep small copies for the contact sheet.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "refhost/RefHost.h"
#include "render/Folders.h"
#include "render/FrameSource.h"
#include "render/Image.h"
#include "render/RenderOptions.h"
#include "render/Video.h"

#ifndef QOR_RENDER_DEFAULT_PLUGIN
// A build can define this name beforehand. The value is loaded when no plugin is named on the
// command line, and it also appears in the usage text.
#define QOR_RENDER_DEFAULT_PLUGIN "QorScrambloid.so"
#endif

namespace {

using namespace qorrender;

// Code 2 is for command lines that cannot be used, including a bad --set or --sheet-param that
// only shows once the plugin's parameters are known. Failures while opening, rendering or writing
// give 1.
constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2;
constexpr uint32_t kSheetCells = 12;

// Takes a printf format and adds the newline itself. Text from elsewhere, such as an error string,
// must go through "%s", because a percent sign inside it would otherwise be read as a format.
void Err(const char* fmt, ...) {
  std::fputs("qor-render: ", stderr);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fputc('\n', stderr);
}


// One updating line on stderr: rewritten in place on a terminal (at most a
// few times a second), a plain line every tenth of the render otherwise.
class Progress {
 public:
  // A total of 0 or less means the length is unknown, and exact tells whether the total is a real
  // count or an estimate.
  Progress(long total, bool exact) : total_(total), exact_(exact), tty_(isatty(STDERR_FILENO) != 0) {
    start_ = last_ = Clock::now();
  }
  // Expects the number of finished frames, so the first call passes 1. Away from a terminal, a
  // line appears when the tenth changes: with 250 frames, 25 gives 250/250 = 1 while 24 gives
  // 240/250 = 0, so frame 25 prints. With an unknown total nothing is printed there.
  void Frame(long done) {
    const auto now = Clock::now();
    const double elapsed = Seconds(start_, now);
    if (tty_) {
      // The last frame skips the quarter-second limit, so that the line ends on the full count.
      if (Seconds(last_, now) < 0.25 && done != total_) return;
      last_ = now;
      // The carriage return goes back to the start of the line, and the trailing spaces cover what
      // a longer earlier text left behind.
      std::fprintf(stderr, "\rqor-render: frame %s  %.1f fps   ", Count(done).c_str(), Rate(done, elapsed));
      std::fflush(stderr);
      shown_ = true;
    } else if (total_ > 0 && (done * 10 / total_ != (done - 1) * 10 / total_)) {
      std::fprintf(stderr, "qor-render: frame %s  %.1f fps\n", Count(done).c_str(), Rate(done, elapsed));
    }
  }
  // Moves off the updating line so that the next message starts on its own. Clearing shown_ makes
  // a second call print nothing, which lets the render loop call this before an error and again
  // after the loop.
  void End() {
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
  }
  double Elapsed() const { return Seconds(start_, Clock::now()); }

 private:
  using Clock = std::chrono::steady_clock;
  static double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  }
  static double Rate(long done, double elapsed) { return elapsed > 0 ? done / elapsed : 0.0; }
  // Gives "12/300" for an exact total, "12/~300" for an estimate and "12" when there is none.
  std::string Count(long done) const {
    if (total_ <= 0) return std::to_string(done);
    return std::to_string(done) + "/" + (exact_ ? "" : "~") + std::to_string(total_);
  }
  long total_;
  bool exact_, tty_, shown_ = false;
  Clock::time_point start_, last_;
};

// A --set after its name and value were checked: index and value go to SetParam, text is kept for
// the message when the plugin refuses it.
struct Setting {
  uint32_t index;
  float value;
  std::string text;
};

// Resolves every --set against the plugin's parameter list, with messages
// that list what is valid.
bool ResolveSettings(const refhost::PluginDescription& d, const RenderOptions& o, std::vector<Setting>* out) {
  // Stops at the first bad entry. Command-line order is kept, so when a parameter is given twice
  // the later value is also set later.
  for (const auto& s : o.sets) {
    const refhost::ParamInfo* p = refhost::FindParam(d, s.first);
    if (!p) {
      std::string names;
      for (const refhost::ParamInfo& q : d.params) names += (names.empty() ? "" : ", ") + q.name;
      Err("--set: no parameter named '%s'. Parameters: %s", s.first.c_str(), names.c_str());
      return false;
    }
    float value = 0.f;
    std::string error;
    if (!refhost::ParseParamValue(*p, s.second, &value, &error)) {
      Err("--set %s=%s: %s", s.first.c_str(), s.second.c_str(), error.c_str());
      return false;
    }
    if (p->type == FF_TYPE_OPTION) {
      bool known = false;
      // The parsed number has to equal one of the option's own values exactly; a number between
      // two of them is refused.
      for (float v : p->elementValues) known = known || v == value;
      if (!known) {
        std::string labels;
        for (const std::string& e : p->elementNames) labels += (labels.empty() ? "" : ", ") + e;
        Err("--set %s=%s: not an option of '%s' (options: %s)", s.first.c_str(), s.second.c_str(), p->name.c_str(),
            labels.c_str());
        return false;
      }
    } else if (p->hasRange && (value < p->min || value > p->max)) {
      Err("--set %s=%s: outside the range of '%s' (%g .. %g)", s.first.c_str(), s.second.c_str(), p->name.c_str(),
          p->min, p->max);
      return false;
    }
    out->push_back({p->index, value, p->name + "=" + s.second});
  }
  return true;
}

constexpr uint32_t kParamSheetFrames = 6;

// --sheet-param: renders the clip once per option label of the parameter
// (a fresh instance each time, after the --set values) and writes one sheet
// row per label with six evenly spaced frames.
int RenderParamSheet(const RenderOptions& o, const refhost::PluginLibrary& lib, const std::vector<Setting>& settings) {
  // The library must already be initialised and a GL context must exist; Run sees to both. The
  // result is an exit code for the process.
  const refhost::PluginDescription& d = lib.Description();
  const refhost::ParamInfo* p = refhost::FindParam(d, o.sheetParam);
  if (!p || p->type != FF_TYPE_OPTION || p->elementNames.empty()) {
    std::string names;
    for (const refhost::ParamInfo& q : d.params) {
      if (q.type == FF_TYPE_OPTION) names += (names.empty() ? "" : ", ") + q.name;
    }
    Err("--sheet-param: '%s' is not an option parameter. Option parameters: %s", o.sheetParam.c_str(),
        names.c_str());
    return kExitUsage;
  }
  std::string safeName = p->name;
  // The parameter name becomes part of a file name, so separators must not turn it into a folder:
  // "Mode A/B" becomes "Mode_A_B".
  for (char& ch : safeName) {
    if (ch == ' ' || ch == '/' || ch == '\\') ch = '_';
  }
  const std::string sheetPath = o.outDir + "/" + (o.stem.empty() ? OutputStem(d.name) : o.stem) + "_sheet_" + safeName + ".png";

  std::unique_ptr<ParamSheet> sheet;
  for (size_t label = 0; label < p->elementNames.size(); ++label) {
    std::string error;
    // Reading uses the source up, so each label opens the clip again from its first frame.
    std::unique_ptr<FrameSource> source = OpenFrameSource(o, &error);
    if (!source) {
      Err("%s", error.c_str());
      return kExitFailed;
    }
    // A requested size counts only when width and height are both set; otherwise the output takes
    // the clip's size.
    const bool sizeGiven = o.width > 0 && o.height > 0;
    const uint32_t outW = sizeGiven ? o.width : source->width, outH = sizeGiven ? o.height : source->height;
    // Made on the first pass, because the output size is known only once a source is open. The
    // later rows go into the same sheet.
    if (!sheet) sheet = std::make_unique<ParamSheet>(outW, outH);
    refhost::HostTexture input = refhost::CreateInputTexture(source->width, source->height, refhost::kDefaultPadX,
                                                             refhost::kDefaultPadY, nullptr);
    refhost::HostTarget target = refhost::CreateTarget(outW, outH, refhost::kRGBA8);
    std::unique_ptr<refhost::Instance> inst =
        input.id && target.fbo ? refhost::Instance::Create(lib, outW, outH) : nullptr;
    int rc = kExitOk;
    if (!inst) {
      Err("plugin: INSTANTIATE_GL at %ux%u failed", outW, outH);
      rc = kExitFailed;
    }
    for (const Setting& s : settings) {
      // rc is tested before inst is used: without an instance rc is already kExitFailed, so the
      // null pointer is never followed.
      if (rc == kExitOk && inst->SetParam(s.index, s.value) != FF_SUCCESS) rc = kExitFailed;
    }
    // Set after the --set values, so that the row's label wins when a --set names this same
    // parameter.
    if (rc == kExitOk && inst->SetParam(p->index, p->elementValues[label]) != FF_SUCCESS) rc = kExitFailed;

    const long total = source->countExact ? source->frames : 0;
    const std::vector<long> chosen = EvenlySpaced(total > 0 ? total : 1, kParamSheetFrames);
    std::vector<std::vector<uint8_t>> outputs;
    std::vector<std::string> frameLabels;
    std::vector<uint8_t> frame;
    long done = 0;
    // Next returns false both at the end of the clip and on failure. Only a failure leaves text in
    // error, which is looked at after the loop.
    while (rc == kExitOk && source->Next(&frame, &error)) {
      refhost::UpdateInputTexture(input, frame.data());
      // The time comes from the frame index, not from adding steps, so rounding does not build up:
      // frame 30 at 25 fps is at 1.2 s.
      if (d.capSetTime == FF_SUPPORTED) inst->SetTime(static_cast<double>(done) / source->fps);
      // The target is reused for every frame, so it is cleared to transparent to keep the last
      // picture from showing through.
      refhost::ClearTarget(target, 0.f, 0.f, 0.f, 0.f);
      if (inst->ProcessAsHost(input, nullptr, target) != FF_SUCCESS) {
        Err("PROCESS_OPENGL failed on frame %ld (%s %s)", done, p->name.c_str(), p->elementNames[label].c_str());
        rc = kExitFailed;
        break;
      }
      // The pixels and their time label are added together, so both lists stay in step for AddRow.
      if (std::find(chosen.begin(), chosen.end(), done) != chosen.end()) {
        outputs.push_back(refhost::ReadRGBA8(target));
        char text[32];
        std::snprintf(text, sizeof text, "%.2fs", static_cast<double>(done) / source->fps);
        frameLabels.push_back(text);
      }
      ++done;
    }
    if (rc == kExitOk && !error.empty()) {
      Err("%s", error.c_str());
      rc = kExitFailed;
    }
    std::fprintf(stderr, "qor-render: %s=%s  %ld frames\n", p->name.c_str(), p->elementNames[label].c_str(), done);
    // Runs after a failed pass too, ahead of the return below. The instance goes first, then the
    // texture and target it worked with.
    if (inst) inst->DeInstantiate();
    refhost::DestroyTexture(input);
    refhost::DestroyTarget(target);
    if (rc != kExitOk) return rc;
    // The row needs only the copies read back from the target, so the GL objects can already be
    // gone.
    sheet->AddRow(p->elementNames[label], outputs, frameLabels);
  }
  uint32_t sw = 0, sh = 0;
  const std::vector<uint8_t> pixels = sheet->Compose(&sw, &sh);
  std::string error;
  if (!refhost::WritePNG(sheetPath, sw, sh, pixels.data(), &error)) {
    Err("%s", error.c_str());
    return kExitFailed;
  }
  std::printf("wrote %s (%zu rows)\n", sheetPath.c_str(), p->elementNames.size());
  return kExitOk;
}

int Run(const RenderOptions& o) {
  std::string error;
  // ffmpeg is needed for the video: fail before any rendering when it is
  // missing. A parameter sheet of the built-in clip needs none.
  if ((o.sheetParam.empty() || !o.input.empty()) && !RequireCommand("ffmpeg", &error)) {
    Err("%s", error.c_str());
    return kExitFailed;
  }

  std::unique_ptr<FrameSource> source = OpenFrameSource(o, &error);
  if (!source) {
    Err("%s", error.c_str());
    return kExitFailed;
  }
  const bool sizeGiven = o.width > 0 && o.height > 0;
  const uint32_t outW = sizeGiven ? o.width : source->width, outH = sizeGiven ? o.height : source->height;
  const double fps = source->fps;

  // Declared before the library and the instance, so C++ destroys it after them and their cleanup
  // still has a context.
  std::unique_ptr<refhost::GLContext> ctx = refhost::GLContext::Create(&error);
  if (!ctx) {
    Err("no OpenGL 4.1 core context: %s", error.c_str());
    return kExitFailed;
  }

  const std::string pluginPath = o.plugin.empty() ? QOR_RENDER_DEFAULT_PLUGIN : o.plugin;
  std::unique_ptr<refhost::PluginLibrary> lib = refhost::PluginLibrary::Load(pluginPath, &error);
  if (!lib) {
    Err("cannot load plugin: %s", error.c_str());
    return kExitFailed;
  }
  if (!lib->Initialise()) {
    Err("plugin '%s': INITIALISE_V2 failed", pluginPath.c_str());
    return kExitFailed;
  }
  const refhost::PluginDescription& d = lib->Description();
  if (!d.hasInfo) {
    Err("plugin '%s' answered no plugin description", pluginPath.c_str());
    return kExitFailed;
  }
  std::vector<Setting> settings;
  // Checked before the output folder is made, so a mistyped --set creates nothing on disk.
  if (!ResolveSettings(d, o, &settings)) return kExitUsage;

  std::string outError;
  if (!MakeDirs(o.outDir, &outError)) {
    Err("%s", outError.c_str());
    return kExitFailed;
  }
  if (!o.sheetParam.empty()) {
    const int sheetRc = RenderParamSheet(o, *lib, settings);
    lib->Deinitialise();
    return sheetRc;
  }
  const std::string stem = o.stem.empty() ? OutputStem(d.name) : o.stem;
  const std::string videoPath = o.outDir + "/" + stem + ".mp4", sheetPath = o.outDir + "/" + stem + "_contact_sheet.png";

  refhost::HostTexture input =
      refhost::CreateInputTexture(source->width, source->height, refhost::kDefaultPadX, refhost::kDefaultPadY, nullptr);
  // A source is rendered over no input (the clip only sets the length); a
  // mixer mixes the clip (its first input) into the built-in second picture,
  // with its progress swept from 0 to 1 over the clip unless set.
  const uint32_t inputCount = refhost::HostInputCount(d);
  // Stays in memory after the upload because the contact sheet also reads these pixels. It is
  // empty unless the plugin takes two inputs.
  const std::vector<uint8_t> secondPicture =
      inputCount == 2 ? refhost::MakeSecondPicture(source->width, source->height) : std::vector<uint8_t>();
  refhost::HostTexture second;
  if (inputCount == 2)
    second = refhost::CreateInputTexture(source->width, source->height, refhost::kDefaultPadX, refhost::kDefaultPadY,
                                         secondPicture.data());
  const refhost::ParamInfo* sweep = inputCount == 2 ? refhost::FindParam(d, "progress") : nullptr;
  for (const Setting& s : settings)
    if (sweep != nullptr && s.index == sweep->index) sweep = nullptr;
  refhost::HostTarget target = refhost::CreateTarget(outW, outH, refhost::kRGBA8);
  std::unique_ptr<refhost::Instance> inst;
  // From here on failures are recorded in rc instead of returning, so that they all reach the
  // cleanup at the end.
  int rc = kExitOk;
  if (!input.id || !target.fbo || (inputCount == 2 && !second.id)) {
    Err("cannot create the host's textures (%ux%u input, %ux%u output)", source->width, source->height, outW, outH);
    rc = kExitFailed;
  } else {
    inst = refhost::Instance::Create(*lib, outW, outH);
    if (!inst) {
      Err("plugin '%s': INSTANTIATE_GL at %ux%u failed", pluginPath.c_str(), outW, outH);
      rc = kExitFailed;
    }
  }
  for (const Setting& s : settings) {
    if (rc == kExitOk && inst->SetParam(s.index, s.value) != FF_SUCCESS) {
      Err("the plugin refused %s", s.text.c_str());
      rc = kExitFailed;
    }
  }

  VideoEncoder encoder;
  // Opened only after the plugin has accepted its settings, so a refused value starts no encoder.
  if (rc == kExitOk && !encoder.Open(videoPath, outW, outH, fps, &error)) {
    Err("%s", error.c_str());
    rc = kExitFailed;
  }

  long done = 0;
  if (rc == kExitOk) {
    std::fprintf(stderr, "qor-render: %s over %s -> %ux%u at %g fps, %s%ld frames\nqor-render: GL %s\n",
                 d.name.c_str(), source->description.c_str(), outW, outH, fps, source->countExact ? "" : "~",
                 source->frames, refhost::RendererString().c_str());
    ContactSheet sheet(outW, outH, kSheetCells, source->countExact ? source->frames : 0, fps, inputCount);
    Progress progress(source->frames, source->countExact);
    std::vector<uint8_t> frame, rgb;
    bool warnedGL = false;
    while (rc == kExitOk) {
      // Cleared each time round, so that an empty text after a false Next can only mean the end of
      // the clip.
      error.clear();
      if (!source->Next(&frame, &error)) {
        if (!error.empty()) {
          progress.End();
          Err("%s", error.c_str());
          rc = kExitFailed;
        }
        break;
      }
      refhost::UpdateInputTexture(input, frame.data());
      if (d.capSetTime == FF_SUPPORTED) inst->SetTime(static_cast<double>(done) / fps);
      if (sweep != nullptr) {
        // The last frame lands on 1: with 101 frames the span is 100 and frame 50 gives 0.5. A
        // single frame gives 0 / 1 = 0, and frames past an estimated length stay at 1.
        const double span = std::max(1.0, static_cast<double>(source->frames - 1));
        const float t = static_cast<float>(std::min(1.0, static_cast<double>(done) / span));
        inst->SetParam(sweep->index, sweep->min + (sweep->max - sweep->min) * t);
      }
      refhost::ClearTarget(target, 0.f, 0.f, 0.f, 0.f);
      if (inst->ProcessAsHost(input, inputCount == 2 ? &second : nullptr, target) != FF_SUCCESS) {
        progress.End();
        Err("PROCESS_OPENGL failed on frame %ld", done);
        rc = kExitFailed;
        break;
      }
      // The error queue is emptied after every frame, but only the first error is reported, and it
      // does not stop the render.
      if (uint32_t e = refhost::DrainGLErrors(); e && !warnedGL) {
        progress.End();
        Err("warning: %s queued after frame %ld", refhost::GLErrorName(e).c_str(), done);
        warnedGL = true;
      }
      // Used twice: composited for the video, and passed with its alpha to the contact sheet.
      const std::vector<uint8_t> out = refhost::ReadRGBA8(target);
      CompositeToRgbTopFirst(out.data(), outW, outH, kVideoBackground, &rgb);
      if (!encoder.Write(rgb.data(), &error)) {
        progress.End();
        Err("%s", error.c_str());
        rc = kExitFailed;
        break;
      }
      // Asked before done goes up, while it is still the index of this frame.
      if (sheet.Wants(done))
        sheet.Add(done, frame.data(), source->width, source->height, out.data(), secondPicture.data());
      ++done;
      progress.Frame(done);
    }
    progress.End();
    // Taken before the encoder is finished and the sheet is written, so the reported time covers
    // the frame loop.
    const double seconds = progress.Elapsed();

    if (rc == kExitOk && done == 0) {
      Err("the input has no frames");
      rc = kExitFailed;
    }
    if (rc == kExitOk && !encoder.Finish(&error)) {
      Err("%s", error.c_str());
      rc = kExitFailed;
    }
    if (rc == kExitOk) {
      // The sheet is written only after ffmpeg has ended well, so a failed video gets no new sheet
      // beside it.
      uint32_t sw = 0, sh = 0;
      const std::vector<uint8_t> pixels = sheet.Compose(&sw, &sh);
      if (!refhost::WritePNG(sheetPath, sw, sh, pixels.data(), &error)) {
        Err("%s", error.c_str());
        rc = kExitFailed;
      }
    }
    if (rc == kExitOk) {
      std::printf("wrote %s (%ld frames, %ux%u, %g fps) and %s in %.1f s\n", videoPath.c_str(), done, outW, outH, fps,
                  sheetPath.c_str(), seconds);
    }
  }

  // A failure here is only a warning and leaves the exit code as it is, since the output is
  // already written. The library is deinitialised last, after its instance and the textures.
  if (inst && inst->DeInstantiate() != FF_SUCCESS) Err("warning: DEINSTANTIATE_GL failed");
  refhost::DestroyTexture(input);
  if (second.id) refhost::DestroyTexture(second);
  refhost::DestroyTarget(target);
  lib->Deinitialise();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // A write to an ffmpeg that has died must come back as an error, not
  // end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // The plugin's shader clock follows the host time that the renderer sets
  // (1/fps per frame) instead of the wall clock, so renders repeat exactly.
  // It is read on the first frame, so it must be set before that.
  setenv("FX_DEMO_CLOCK", "1", 1);

  RenderOptions options;
  std::string error;
  if (!ParseRenderOptions(argc, argv, &options, &error)) {
    Err("%s", error.c_str());
    return kExitUsage;
  }
  // Answered before any plugin, clip or ffmpeg is touched, so the help works without them.
  if (options.help) {
    std::fputs(RenderUsage("qor-render", QOR_RENDER_DEFAULT_PLUGIN).c_str(), stdout);
    return kExitOk;
  }
  return Run(options);
}
