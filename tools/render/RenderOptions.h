// Command line of qor-render.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorrender {

struct RenderOptions {
  std::string plugin;       // empty: the default plugin
  std::string input;        // empty: the built-in clip; a video file or a folder of PNG frames
  std::string outDir = "out";
  uint32_t width = 0, height = 0;  // 0: not given
  double fps = 0.0;                // 0: not given
  long frames = 0;                 // 0: not given
  std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
  std::string sheetParam;  // --sheet-param NAME: one sheet row per option label, no video
  bool help = false;
};

// Parses argv[1..]. Options take their value as the next argument or after
// "=" ("--fps 25", "--fps=25"). False with *error on a bad command line.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error);

// "640x360" -> 640, 360; both 2..16384.
bool ParseSize(const std::string& text, uint32_t* width, uint32_t* height);

std::string RenderUsage(const std::string& program, const std::string& defaultPlugin);

// The video's file name, after the plugin's name: lowercase, a leading
// "Qor " dropped, every run of other characters than letters and digits one
// '_' ("Qor Scrambloid" -> "scrambloid.mp4", "Qor Neon Tag 2" ->
// "neon_tag_2.mp4"); "effect.mp4" when nothing is left.
std::string VideoFileName(const std::string& pluginName);

}  // namespace qorrender
