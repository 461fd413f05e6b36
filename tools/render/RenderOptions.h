// Command line of qor-render.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "render/CommandLine.h"

namespace qorrender {

// The shared options (render/CommandLine.h) and the renderer's own.
struct RenderOptions : ClipOptions {
  long frames = 0;         // --frames N; 0: not given
  std::string sheetParam;  // --sheet-param NAME: one sheet row per option label, no video
  std::string stem;        // --stem NAME: the output files' stem; empty: after the plugin
};

// Parses argv[1..] (see ParseCommandLine). False with *error on a bad
// command line.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error);

std::string RenderUsage(const std::string& program, const std::string& defaultPlugin);

// The stem of every file a render writes, after the plugin's name:
// lowercase, a leading "Qor " dropped, every run of other characters than
// letters and digits one '_' ("Qor Scrambloid" -> "scrambloid", "Qor Neon
// Tag 2" -> "neon_tag_2"); "effect" when nothing is left.
std::string OutputStem(const std::string& pluginName);

// The video (<stem>.mp4) and the contact sheet (<stem>_contact_sheet.png),
// so that renders of different effects never overwrite each other.
std::string VideoFileName(const std::string& pluginName);
std::string ContactSheetFileName(const std::string& pluginName);

}  // namespace qorrender
