#include "render/RenderOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qorrender {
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

bool ParseSize(const std::string& text, uint32_t* width, uint32_t* height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  long w = 0, h = 0;
  if (!ParseLong(text.substr(0, x), 2, 16384, &w) || !ParseLong(text.substr(x + 1), 2, 16384, &h)) return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* o, std::string* error) {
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
    static const char* const kWithValue[] = {"--plugin", "--input", "--size", "--fps", "--frames", "--out", "--set",
                                             "--sheet-param"};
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
    } else if (arg == "--out") {
      if (value.empty()) return fail("--out needs a folder");
      o->outDir = value;
    } else if (arg == "--size") {
      if (!ParseSize(value, &o->width, &o->height)) {
        return fail("--size '" + value + "': expected WIDTHxHEIGHT, each 2..16384 (e.g. 640x360)");
      }
    } else if (arg == "--fps") {
      char* end = nullptr;
      const double fps = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !std::isfinite(fps) || fps <= 0.0 || fps > 1000.0) {
        return fail("--fps '" + value + "': expected a number of frames per second above 0 (at most 1000)");
      }
      o->fps = fps;
    } else if (arg == "--frames") {
      if (!ParseLong(value, 1, 10000000, &o->frames)) {
        return fail("--frames '" + value + "': expected a whole number of frames, 1 or more");
      }
    } else if (arg == "--set") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
        return fail("--set '" + value + "': expected NAME=VALUE (e.g. --set Palette=Red --set \"Render Scale\"=50%)");
      }
      o->sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (arg == "--sheet-param") {
      if (value.empty()) return fail("--sheet-param needs the name of an option parameter");
      o->sheetParam = value;
    }
  }
  return true;
}

std::string RenderUsage(const std::string& program, const std::string& defaultPlugin) {
  return "Usage: " + program + " [options]\n"
         "\n"
         "Renders an FFGL effect plugin headless over a clip and writes an H.264 video\n"
         "and a contact sheet. Without options: the built-in clip (a figure walking and\n"
         "waving over a transparent background, 4 s at 30 fps, 640x360), the plugin's\n"
         "default parameters, out/<name>.mp4 (after the plugin's name: scrambloid.mp4\n"
         "for Qor Scrambloid) and out/contact_sheet.png.\n"
         "\n"
         "Options:\n"
         "  --plugin PATH     plugin library (default: " + defaultPlugin + ")\n"
         "  --input FILE|DIR  a video file (decoded by ffmpeg) or a folder of PNG frames\n"
         "                    (sorted by name) instead of the built-in clip\n"
         "  --size WxH        output size (default: the input's size; 640x360 for the\n"
         "                    built-in clip)\n"
         "  --fps N           frame rate (default: the video's rate; 30 otherwise)\n"
         "  --frames N        number of frames (default: the whole input; 4 s of the\n"
         "                    built-in clip)\n"
         "  --out DIR         output folder (default: out)\n"
         "  --set NAME=VALUE  set a parameter before the first frame; repeatable. NAME as\n"
         "                    the host lists it (\"Render Scale\") or with underscores\n"
         "                    (Render_Scale); VALUE a number or an option label\n"
         "                    (--set Palette=Red --set Blocks=0.8)\n"
         "  --sheet-param NAME  instead of the video, render the clip once per option\n"
         "                    label of parameter NAME (after the --set values) and write\n"
         "                    out/sheet_NAME.png: one row per label, six frames each\n"
         "                    (--sheet-param Material --set Debris=0.6)\n"
         "  --help            this text\n"
         "\n"
         "Host time advances by exactly 1/fps per frame, so renders repeat exactly.\n"
         "Needs the ffmpeg command (Debian package ffmpeg).\n";
}

std::string VideoFileName(const std::string& pluginName) {
  std::string name = pluginName;
  if (name.compare(0, 4, "Qor ") == 0) name.erase(0, 4);
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) {
      out += static_cast<char>(std::tolower(u));
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return (out.empty() ? std::string("effect") : out) + ".mp4";
}

}  // namespace qorrender
