#include "preview/PreviewOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "render/RenderOptions.h"

namespace qorpreview {
namespace {

bool ParseLong(const std::string& text, long lo, long hi, long* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
  *value = v;
  return true;
}

}  // namespace

bool ParsePreviewOptions(int argc, const char* const* argv, PreviewOptions* o, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    bool hasInlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    }
    if (arg == "--help" || arg == "-h") {
      o->help = true;
      continue;
    }
    if (arg == "--pass-times" || arg == "--paused" || arg == "--print-controls") {
      if (hasInlineValue) return fail(arg + " takes no value");
      if (arg == "--pass-times") o->passTimes = true;
      if (arg == "--paused") o->paused = true;
      if (arg == "--print-controls") o->printControls = true;
      continue;
    }
    static const char* const kWithValue[] = {"--plugin", "--input", "--size",       "--fps",       "--out",
                                             "--set",    "--window", "--quit-after", "--screenshot", "--effect-source"};
    bool known = false;
    for (const char* name : kWithValue) known = known || arg == name;
    if (!known) return fail("unknown option '" + std::string(argv[i]) + "' (see --help)");
    if (!hasInlineValue) {
      if (i + 1 >= argc) return fail(arg + " needs a value");
      value = argv[++i];
    }

    if (arg == "--plugin") {
      if (value.empty()) return fail("--plugin needs a path");
      o->plugin = value;
    } else if (arg == "--input") {
      if (value.empty()) return fail("--input needs a video file or a folder of PNG frames");
      o->input = value;
    } else if (arg == "--effect-source") {
      if (value.empty()) return fail("--effect-source needs the effect's .glsl file");
      o->effectSource = value;
    } else if (arg == "--out") {
      if (value.empty()) return fail("--out needs a folder");
      o->outDir = value;
    } else if (arg == "--screenshot") {
      if (value.empty()) return fail("--screenshot needs a PNG file name");
      o->screenshot = value;
    } else if (arg == "--size") {
      if (!qorrender::ParseSize(value, &o->width, &o->height)) {
        return fail("--size '" + value + "': expected WIDTHxHEIGHT, each 2..16384 (e.g. 640x360)");
      }
    } else if (arg == "--window") {
      if (!qorrender::ParseSize(value, &o->windowWidth, &o->windowHeight) || o->windowWidth < 480 ||
          o->windowHeight < 320) {
        return fail("--window '" + value + "': expected WIDTHxHEIGHT, at least 480x320");
      }
    } else if (arg == "--fps") {
      char* end = nullptr;
      const double fps = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !std::isfinite(fps) || fps <= 0.0 || fps > 1000.0) {
        return fail("--fps '" + value + "': expected a number of frames per second above 0 (at most 1000)");
      }
      o->fps = fps;
    } else if (arg == "--quit-after") {
      if (!ParseLong(value, 1, 100000000, &o->quitAfter)) {
        return fail("--quit-after '" + value + "': expected a whole number of frames, 1 or more");
      }
    } else if (arg == "--set") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
        return fail("--set '" + value + "': expected NAME=VALUE (e.g. --set Palette=Red --set \"Render Scale\"=50%)");
      }
      o->sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    }
  }
  return true;
}

std::string PreviewUsage(const std::string& program, const std::string& defaultPlugin) {
  return "Usage: " + program + " [options]\n"
         "\n"
         "Shows an FFGL effect plugin live in a window, over the built-in clip, a video\n"
         "file or a folder of PNG frames, looping at the clip's rate, with a panel of\n"
         "every parameter the plugin lists.\n"
         "\n"
         "Options:\n"
         "  --plugin PATH         plugin library (default: " + defaultPlugin + ")\n"
         "  --input FILE|DIR      a video file (decoded by ffmpeg) or a folder of PNG\n"
         "                        frames (sorted by name) instead of the built-in clip\n"
         "  --size WxH            output size (default: the input's; 640x360 built-in)\n"
         "  --fps N               clip rate (default: the video's; 30 otherwise)\n"
         "  --set NAME=VALUE      set a parameter at start; repeatable (as qor-render)\n"
         "  --effect-source FILE  the effect's .glsl file: watched, and recompiled into\n"
         "                        the running plugin on every save (development builds)\n"
         "  --pass-times          per-pass GPU times in the panel (FX_PASS_TIMES)\n"
         "  --out DIR             folder for PNGs saved with the S key (default: out)\n"
         "  --window WxH          window size (default: 1280x760)\n"
         "  --paused              start paused\n"
         "  --print-controls      print the controls of the panel on stdout\n"
         "  --quit-after N        close after N frames\n"
         "  --screenshot FILE     save the window as a PNG when closing\n"
         "  --help                this text\n"
         "\n"
         "Keys: Space pause/play, I input/output, S save the output as a PNG,\n"
         "R reset every parameter, Esc quit.\n";
}

}  // namespace qorpreview
