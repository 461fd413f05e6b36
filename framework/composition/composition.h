// Turns an effect's fragment text into the complete fragment texts of the
// main program and, when switched on, of the pre and state programs. Pure
// string work, done once while the effect is constructed: no GL calls.
#pragma once

#include <string>

namespace qor {

// Switches that shape the main text; each becomes a "#define NAME 0|1" line.
struct CompositionSwitches {
  bool genericInertia = false;  // FX_GENERIC_INERTIA
  bool make3D = false;          // FX_MAKE_3D
  bool motionReveal = false;    // FX_MOTION_REVEAL
  bool brand = false;           // FX_BRAND
};

// The text with every comment ("//" to the end of the line, "/* ... */")
// turned into spaces; line breaks stay, so positions and line numbers match
// the original.
std::string BlankComments(const std::string& text);

// True when the effect's code, comments left out, contains neither
// "bodyVel" nor "inertia" (case-sensitive): the framework then adds its own
// inertia displacement.
bool WantsGenericInertia(const std::string& effectText);

// Changes every qualifying call of `name` into a call of `newName`, in place.
// A call qualifies when the name is not preceded by a letter, digit, '.' or
// '_' and is followed by optional spaces/tabs and then '('.
void ReplaceCall(std::string& text, const std::string& name, const std::string& newName);

// Applies the guarded-math renames (smoothstep, normalize, sqrt, pow, atan,
// log2, log) in that order.
std::string RewriteSafeMath(const std::string& text);

// The main program's fragment text (before the SDK adds its prelude and the
// parameter uniforms). The effect's main ("void main()" or "void
// main(void)", blanks and comments anywhere) becomes fxMainQor, which the
// framework's main calls; every i_uv becomes the displaced fxUV, and
// frameUV holds the same point as a frame coordinate (0..1 over the
// picture). variantDefines: "#define" lines of a main-program variant,
// placed right after the switches' defines and declarations (empty for the
// general program).
std::string ComposeMainText(const std::string& effectText, const CompositionSwitches& switches,
                            const std::string& variantDefines = std::string());

// Lines of the main text in front of the effect's own first line: compiler
// messages about main-text line L concern line L - this of the effect text.
int MainTextLinesBeforeEffect(const CompositionSwitches& switches);
// The same for the pre and state texts.
int PreTextLinesBeforeEffect();
int StateTextLinesBeforeEffect();

// Rewrites the locations in a compiler log of the main program so that they
// name the effect's own file and line ("name:12:5: error: ..."). Locations
// outside the effect text read "framework line N" (N in the completed
// text). linesBefore: lines in front of the effect in the compiled text
// (prelude and parameter uniforms included); effectLines: lines of the
// effect text. Understands "0:12(5):" (Mesa), "0(12) :" (NVIDIA) and
// "ERROR: 0:12:" (AMD, Intel).
std::string MapCompilerLog(const std::string& log, int linesBefore, int effectLines, const std::string& sourceName);

// Lines of a text: its line breaks plus one.
int CountLines(const std::string& text);

// The pre and state programs' fragment texts.
std::string ComposePreText(const std::string& effectText);
std::string ComposeStateText(const std::string& effectText);

}  // namespace qor
