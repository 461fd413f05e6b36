/*
 * Turns the command line into RenderOptions and builds the help text and the output file names.
 * The parsing loop itself is the shared ParseCommandLine; the code here gives it the names of the
 * renderer's own options and a callback that checks and stores their values. The file name
 * functions work separately from the parser: they reduce a plugin name to a plain ASCII stem and
 * append a fixed ending.
 */
#include "render/RenderOptions.h"

#include <algorithm>
#include <cctype>

namespace qorrender {

// The callback stores accepted values straight into *o and reports a bad one by filling *why and
// returning false. Because nothing is staged, *o may already hold some values when a later
// argument is refused, so use it only after a true result.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* o, std::string* error) {
  ToolOptions tool;
  tool.withValue = {"--frames", "--sheet-param", "--stem"};
  tool.take = [o](const std::string& arg, const std::string& value, std::string* why) {
    if (arg == "--stem") {
      // A file name stem, never a path.
      const bool plain = !value.empty() && value.size() <= 64 && std::all_of(value.begin(), value.end(), [](char c) {
        // The cast matters because std::isalnum is undefined for negative char values. The test
        // below 0x80 keeps the accepted set ASCII in any locale: "my-clip_2" passes, while "a/b"
        // and "clip.mp4" are refused.
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x80 && (std::isalnum(u) || c == '_' || c == '-');
      });
      if (plain) {
        o->stem = value;
        return true;
      }
      *why = "--stem '" + value + "': expected letters, digits, '_' and '-' (at most 64)";
      return false;
    }
    if (arg == "--frames") {
      // The lower bound of 1 keeps 0 free to mean that the option was not given.
      if (ParseLong(value, 1, 10000000, &o->frames)) return true;
      *why = "--frames '" + value + "': expected a whole number of frames, 1 or more";
      return false;
    }
    // Reached for the one name in withValue that has no test above, --sheet-param. A further
    // option needs its own branch before this point, or its value would end up in sheetParam.
    if (value.empty()) {
      *why = "--sheet-param needs the name of an option parameter";
      return false;
    }
    o->sheetParam = value;
    return true;
  };
  return ParseCommandLine(argc, argv, tool, o, error);
}

// Only the program name and the plugin path are filled in. The other defaults in the text are
// typed by hand, so changing one elsewhere means editing it here too.
std::string RenderUsage(const std::string& program, const std::string& defaultPlugin) {
  return "Usage: " + program + " [options]\n"
         "\n"
         "Renders an FFGL effect plugin headless over a clip and writes an H.264 video\n"
         "and a contact sheet. Without options: the built-in clip (a figure walking and\n"
         "waving over a transparent background, 4 s at 30 fps, 640x360), the plugin's\n"
         "default parameters, out/<name>.mp4 and out/<name>_contact_sheet.png, named\n"
         "after the plugin (scrambloid.mp4 and scrambloid_contact_sheet.png for Qor\n"
         "Scrambloid). A source plugin (an ISF generator) renders without an input, the\n"
         "clip only sets the length; a mixer (an ISF transition) mixes the clip into a\n"
         "built-in second picture, its Progress swept from 0 to 1 unless --set.\n"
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
         "  --stem NAME       name the output files NAME.mp4, NAME_contact_sheet.png,\n"
         "                    NAME_sheet_PARAM.png instead of after the plugin\n"
         "  --set NAME=VALUE  set a parameter before the first frame; repeatable. NAME as\n"
         "                    the host lists it (\"Render Scale\") or with underscores\n"
         "                    (Render_Scale); VALUE a number or an option label\n"
         "                    (--set Palette=Red --set Blocks=0.8)\n"
         "  --sheet-param NAME  instead of the video, render the clip once per option\n"
         "                    label of parameter NAME (after the --set values) and write\n"
         "                    out/<name>_sheet_NAME.png: one row per label, six frames\n"
         "                    each\n"
         "                    (--sheet-param Material --set Debris=0.6)\n"
         "  --help            this text\n"
         "\n"
         "Host time advances by exactly 1/fps per frame, so renders repeat exactly.\n"
         "Needs the ffmpeg command (Debian package ffmpeg).\n";
}

// Works in one pass, with the last character written as its only state. "Qor  --Glow (v2)!" loses
// "Qor ", skips the leading separators, turns " (" into a single '_' and drops the one left by
// ")!", giving "glow_v2".
std::string OutputStem(const std::string& pluginName) {
  std::string name = pluginName;
  // The match is case-sensitive and includes the space, so a plugin named just "Qor" keeps its
  // name and becomes "qor".
  if (name.compare(0, 4, "Qor ") == 0) name.erase(0, 4);
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes of a multi-byte UTF-8 letter count as separators, so "Café 2" becomes "caf_2".
    if (u < 0x80 && std::isalnum(u)) {
      out += static_cast<char>(std::tolower(u));
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? std::string("effect") : out;
}

// Expects a plugin name, not a finished stem: a --stem value such as "my-clip" would come out as
// "my_clip.mp4".
std::string VideoFileName(const std::string& pluginName) { return OutputStem(pluginName) + ".mp4"; }

std::string ContactSheetFileName(const std::string& pluginName) {
  return OutputStem(pluginName) + "_contact_sheet.png";
}

}  // namespace qorrender
