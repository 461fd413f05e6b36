// Command line of qor-preview.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "render/CommandLine.h"

namespace qorpreview {

// The shared options (render/CommandLine.h: --plugin, --input, --out for
// the PNGs the save key writes, --size, --fps, --set) and the preview's own.
struct PreviewOptions : qorrender::ClipOptions {
  std::string effectSource;  // --effect-source: the effect's .glsl file, watched for changes
  uint32_t windowWidth = 1280, windowHeight = 760;  // --window
  bool passTimes = false;     // --pass-times: FX_PASS_TIMES for the plugin
  bool paused = false;        // --paused: start with the clip and the clock stopped
  bool printControls = false;  // --print-controls: list the panel's controls on stdout
  long quitAfter = 0;         // --quit-after N: close after N drawn frames (0: run until closed)
  std::string screenshot;     // --screenshot FILE: the window as a PNG when closing
};

// Parses argv[1..]. Options take their value as the next argument or after
// "=". False with *error on a bad command line.
bool ParsePreviewOptions(int argc, const char* const* argv, PreviewOptions* options, std::string* error);

std::string PreviewUsage(const std::string& program, const std::string& defaultPlugin);

}  // namespace qorpreview
