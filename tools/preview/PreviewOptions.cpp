/*
 * Adds the preview's own options to the shared command-line parser and builds the help text.
 * ParsePreviewOptions lists the extra names in two groups, with and without a value, and supplies
 * a callback that stores them in the PreviewOptions. The parser gets the same object for the
 * shared options, so one pass fills both halves. A new option needs its name in a list, a branch
 * in the callback and a line in the usage text.
 */
#include "preview/PreviewOptions.h"

namespace qorpreview {

bool ParsePreviewOptions(int argc, const char* const* argv, PreviewOptions* o, std::string* error) {
  qorrender::ToolOptions tool;
  tool.flags = {"--pass-times", "--paused", "--print-controls"};
  tool.withValue = {"--window", "--quit-after", "--screenshot", "--effect-source"};
  tool.take = [o](const std::string& arg, const std::string& value, std::string* why) {
    // Sets the message and yields false in one expression, so a branch can return its refusal
    // directly.
    auto fail = [why](const std::string& text) {
      *why = text;
      return false;
    };
    if (arg == "--pass-times") {
      o->passTimes = true;
    } else if (arg == "--paused") {
      o->paused = true;
    } else if (arg == "--print-controls") {
      o->printControls = true;
    } else if (arg == "--effect-source") {
      if (value.empty()) return fail("--effect-source needs the effect's .glsl file");
      o->effectSource = value;
    } else if (arg == "--screenshot") {
      if (value.empty()) return fail("--screenshot needs a PNG file name");
      o->screenshot = value;
    } else if (arg == "--window") {
      // The minimums are checked after parsing: 480x320 passes, 479x320 does not. The size goes
      // straight into o, so the options are to be used only after a true result.
      if (!qorrender::ParseSize(value, &o->windowWidth, &o->windowHeight) || o->windowWidth < 480 ||
          o->windowHeight < 320) {
        return fail("--window '" + value + "': expected WIDTHxHEIGHT, at least 480x320");
      }
    } else if (arg == "--quit-after") {
      // Zero is refused here because quitAfter uses 0 for running until closed.
      if (!qorrender::ParseLong(value, 1, 100000000, &o->quitAfter)) {
        return fail("--quit-after '" + value + "': expected a whole number of frames, 1 or more");
      }
    }
    return true;
  };
  return qorrender::ParseCommandLine(argc, argv, tool, o, error);
}

std::string PreviewUsage(const std::string& program, const std::string& defaultPlugin) {
  // The caller's default plugin name is spliced in, so the help shows the name the program falls
  // back to.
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
