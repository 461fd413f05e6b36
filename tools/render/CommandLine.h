// The command line shared by qor-render and qor-preview: the options both
// tools take (--plugin, --input, --out, --size, --fps, --set) with one
// meaning and one set of checks, and the walk over argv that hands every
// other option to the tool's own handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qorrender {

// What both tools read the same way.
struct ClipOptions {
  std::string plugin;              // empty: the default plugin
  std::string input;               // empty: the built-in clip; a video file or a folder of PNG frames
  std::string outDir = "out";      // where files are written
  uint32_t width = 0, height = 0;  // --size; 0: not given (the input's)
  double fps = 0.0;                // 0: not given (the input's rate)
  std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
  bool help = false;               // --help or -h
};

// A tool's own options: the names that take no value and the names that
// take one, and the handler that reads them (false with *error to refuse).
struct ToolOptions {
  std::vector<std::string> flags;
  std::vector<std::string> withValue;
  std::function<bool(const std::string& name, const std::string& value, std::string* error)> take;
};

// Walks argv[1..]. An option takes its value as the next argument or after
// "=" ("--fps 25", "--fps=25"); a flag takes none. The shared options fill
// *clip, the tool's own go to tool.take. False with *error on a bad
// command line.
bool ParseCommandLine(int argc, const char* const* argv, const ToolOptions& tool, ClipOptions* clip,
                      std::string* error);

// "640x360" -> 640, 360; both 2..16384.
bool ParseSize(const std::string& text, uint32_t* width, uint32_t* height);

// A whole number in lo..hi, nothing else in the text.
bool ParseLong(const std::string& text, long lo, long hi, long* value);

}  // namespace qorrender
