// Command line of qor-preview.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorpreview {

struct PreviewOptions {
  std::string plugin;        // empty: the default plugin
  std::string input;         // empty: the built-in clip; a video file or a folder of PNG frames
  std::string effectSource;  // --effect-source: the effect's .glsl file, watched for changes
  std::string outDir = "out";  // where the save key writes PNGs
  uint32_t width = 0, height = 0;              // --size: output size (0: the input's)
  uint32_t windowWidth = 1280, windowHeight = 760;  // --window
  double fps = 0.0;                            // 0: the input's rate
  std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
  bool passTimes = false;     // --pass-times: FX_PASS_TIMES for the plugin
  bool paused = false;        // --paused: start with the clip and the clock stopped
  bool printControls = false;  // --print-controls: list the panel's controls on stdout
  long quitAfter = 0;         // --quit-after N: close after N drawn frames (0: run until closed)
  std::string screenshot;     // --screenshot FILE: the window as a PNG when closing
  bool help = false;
};

// Parses argv[1..]. Options take their value as the next argument or after
// "=". False with *error on a bad command line.
bool ParsePreviewOptions(int argc, const char* const* argv, PreviewOptions* options, std::string* error);

std::string PreviewUsage(const std::string& program, const std::string& defaultPlugin);

}  // namespace qorpreview
