/*
 * Turns argv into a filled ClipOptions and a series of calls to a tool's own handler.
 * ParseCommandLine splits an argument into name and value, looks for the name among the tool's
 * flags first, then among the shared options and the tool's valued ones, and stops at the first
 * refusal. Options take effect as they are read: a repeated shared option overwrites the earlier
 * value, except --set, which appends, and a failed parse leaves what was already stored.
 */
#include "render/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qorrender {

bool ParseLong(const std::string& text, long lo, long hi, long* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // strtol reports overflow through errno, hence the reset before the call. The *end test refuses
  // trailing text, so "12x" fails.
  if (*end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
  *value = v;
  return true;
}

bool ParseSize(const std::string& text, uint32_t* width, uint32_t* height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  long w = 0, h = 0;
  // For "640x360x2" the second part is "360x2", which ParseLong refuses. Parsing into locals first
  // keeps the caller's values unchanged on failure.
  if (!ParseLong(text.substr(0, x), 2, 16384, &w) || !ParseLong(text.substr(x + 1), 2, 16384, &h)) return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

namespace {

const char* const kShared[] = {"--plugin", "--input", "--out", "--size", "--fps", "--set"};

// One shared option with its value.
bool TakeShared(const std::string& arg, const std::string& value, ClipOptions* o, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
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
    // strtod also accepts "inf" and "nan", and a NaN would slip through both range comparisons, so
    // isfinite is needed.
    if (value.empty() || *end != '\0' || !std::isfinite(fps) || fps <= 0.0 || fps > 1000.0) {
      return fail("--fps '" + value + "': expected a number of frames per second above 0 (at most 1000)");
    }
    o->fps = fps;
  } else if (arg == "--set") {
    const size_t eq = value.find('=');
    // The first '=' splits, so "A=b=c" gives the name "A" and the value "b=c". An empty name or
    // value is refused.
    if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
      return fail("--set '" + value + "': expected NAME=VALUE (e.g. --set Palette=Red --set \"Render Scale\"=50%)");
    }
    o->sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
  }
  return true;
}

bool Listed(const std::vector<std::string>& names, const std::string& arg) {
  return std::find(names.begin(), names.end(), arg) != names.end();
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, const ToolOptions& tool, ClipOptions* clip,
                      std::string* error) {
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
      clip->help = true;
      // Help does not end the walk, so a bad option after it still fails.
      continue;
    }
    if (Listed(tool.flags, arg)) {
      if (hasInlineValue) return fail(arg + " takes no value");
      std::string why;
      if (!tool.take(arg, std::string(), &why)) return fail(why);
      continue;
    }
    const bool shared = std::find(std::begin(kShared), std::end(kShared), arg) != std::end(kShared);
    if (!shared && !Listed(tool.withValue, arg)) return fail("unknown option '" + std::string(argv[i]) + "' (see --help)");
    if (!hasInlineValue) {
      if (i + 1 >= argc) return fail(arg + " needs a value");
      // The next argument is taken as it stands, even if it begins with a dash, and the increment
      // keeps it from being read as an option.
      value = argv[++i];
    }
    std::string why;
    if (!(shared ? TakeShared(arg, value, clip, &why) : tool.take(arg, value, &why))) return fail(why);
  }
  return true;
}

}  // namespace qorrender
