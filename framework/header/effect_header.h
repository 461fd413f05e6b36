// The JSON header an effect's .glsl file opens with, `/*{ ... }*/`, read
// into a manifest: the host parameters the effect declares ("INPUTS"), and
// the plugin's identity and framework settings ("QORFX"). The same parser
// serves the plugin at load time and the build-time checker, so a header
// the build accepted is read the same way by the plugin. No GL and no FFGL
// here: the checker links this file alone.
//
// Every error names the file, the line and the key:
//   effects/foo/foo.glsl:7: "QORFX.ID": must be 4 printable ASCII characters
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "framework/header/header_text.h"

namespace qor {

enum class InputType { Float, Long, Bool, Event, Color };

// One entry of "INPUTS", in host parameter order.
struct EffectInput {
  std::string name;   // the GLSL uniform and the host parameter name
  std::string label;  // the display name ("LABEL", or NAME with '_' as ' ')
  InputType type = InputType::Float;
  float defaultValue = 0.f;  // float: value; long: index; bool/event: 0 or 1
  float min = 0.f, max = 1.f;
  std::vector<std::string> labels;              // long: one per value 0..n-1
  float color[4] = {0.f, 0.f, 0.f, 1.f};        // color: DEFAULT
};

// The framework parameters' names in the framework's own order (the table
// in framework_params.h). An effect shows all of them unless
// "FRAMEWORK_INPUTS" lists the ones it wants; the motion ones exist only
// with motion analysis, the studio light's only with STUDIO_3D.
const std::vector<std::string>& FrameworkInputNames();

// The debris materials "AUTO_MATERIAL" names, in the framework's order
// (index 0..9).
const std::vector<std::string>& DebrisMaterialLabels();

struct EffectManifest {
  std::string description;
  std::string credit;
  // "VSN": the effect's own version, "1.2" or "1.2.0"; empty when the
  // header has none (the plugin then carries the project's version).
  std::string version;
  int versionMajor = 0, versionMinor = 0;
  std::string name;  // the plugin name hosts show, 1..16 printable ASCII bytes
  std::string id;    // 4 printable ASCII characters
  int idLine = 0;    // the line of "QORFX.ID" (for the uniqueness check)
  int nameLine = 0;  // the line of "QORFX.NAME" (likewise)

  int subjectDefault = 0;  // 0 person keyed by alpha, 1 person keyed by luma, 2 full frame
  bool studio3D = false;
  int autoMaterial = 9;  // index into DebrisMaterialLabels()
  int motion = -1;       // -1: not said (on unless the effect owns the motion sensitivity); 0/1
  int inertia = -1;      // -1: not said (the word rule decides); 0/1
  // Empty with allFrameworkInputs: every framework parameter is shown.
  bool allFrameworkInputs = true;
  std::vector<std::string> frameworkInputs;

  bool history = false;
  int historyFrames = 1;
  float historyScale = 0.5f;
  float historyInterval = 0.1f;
  double historyMaxPixels = 1920.0 * 1080.0;  // each echo frame holds at most this many pixels

  bool pre = false;
  float preScale = 0.5f;
  double preMaxPixels = 1036800.0;
  int preWidth = 0, preHeight = 0;

  bool state = false;
  float stateScale = 1.0f;
  int stateSteps = 1;
  double stateMaxPixels = 1920.0 * 1080.0;  // the state target holds at most this many pixels

  std::vector<EffectInput> inputs;

  // Whether the host sees framework parameter `name` (a FrameworkInputNames entry).
  bool ShowsFrameworkInput(const std::string& name) const;
  bool DeclaresInput(const std::string& name) const;
};

// Every name an effect input must not take because the composed program
// already means something by it: GLSL's keywords, reserved words, built-in
// functions and types, and the framework's own uniforms, functions, macros
// and globals (read from its shader sources at build time).
const std::set<std::string>& ReservedShaderNames();
// GLSL's own words alone (keywords, reserved words, built-in functions and
// types), for programs that hold none of the framework's code.
const std::set<std::string>& GlslNames();
// The built-in functions among them.
const std::set<std::string>& GlslFunctionNames();

// Why `name` cannot be an input that becomes a uniform of the composed
// program ("\"mix\" is a GLSL keyword or built-in name"), or empty when it
// can. Besides the names in `reserved` it refuses the name spaces that GLSL
// and the framework keep: gl_..., anything with "__", FX_..., fx followed by
// a capital, digit or '_', and a leading '_'.
std::string ReservedInputName(const std::string& name, const std::set<std::string>& reserved);

// Reads the header of `text` (the whole .glsl file). `file` names it in
// errors. On failure returns false and sets *error to one line
// "file:line: "KEY": message" (the first problem found); `out` is then
// unspecified. Besides the values, the check refuses a key repeated in one
// block, an unknown top-level key, nesting deeper than kMaxHeaderDepth and
// input names that ReservedInputName refuses with ReservedShaderNames().
bool ParseEffectHeader(const std::string& text, const std::string& file, EffectManifest& out, std::string* error);
// The same with the list of reserved input names given (nullptr: no name
// is reserved, for inputs that never become uniforms of a composed program).
bool ParseEffectHeader(const std::string& text, const std::string& file, EffectManifest& out, std::string* error,
                       const std::set<std::string>* reserved);

// Where the header comment is: the offsets of its "/*" and "*/". The file
// opens (after blanks) with "/*", then blanks and line breaks, then "{".
// False when the text has no header.
bool FindEffectHeader(const std::string& text, size_t* open, size_t* close);

// The text with its header comment replaced by the header's line breaks
// only: the shader the framework composes, its line numbers those of the
// file. A text without a header comes back unchanged.
std::string StripEffectHeader(const std::string& text);

// An effect file for the uniqueness check: its path, its folder (as the
// message shows it) and its parsed manifest.
struct EffectFileManifest {
  std::string file;
  std::string folder;
  EffectManifest manifest;
};

// Empty when every ID is distinct; otherwise one error line per repeated
// ID, naming the later file and the earlier folder:
//   effects/foo/foo.glsl:7: "QORFX.ID": "Q7N2" is already used by effects/scrambloid
std::string CheckDistinctIds(const std::vector<EffectFileManifest>& effects);

// Empty when `effect` shares neither its ID nor its plugin name with any of
// `others` (an entry for the same file is skipped); otherwise one line per
// clash, naming both files:
//   effects/foo/foo.glsl:7: "QORFX.NAME": "Qor Datamosh" is also the name of effects/datamosh/datamosh.glsl:15
std::string CheckDistinctFrom(const EffectFileManifest& effect, const std::vector<EffectFileManifest>& others);

}  // namespace qor
