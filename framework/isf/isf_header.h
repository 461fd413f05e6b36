// An ISF effect folder read into what the plugin needs: the `.fs` file's
// JSON header (inputs, passes, imported images, version 1 persistent
// buffers), its kind (filter, generator, transition), and the plugin's
// identity and framework settings from the optional `<name>.json` sidecar
// (a "QORFX" block as in a native effect's header) or, without one, from
// the folder's name. No GL and no FFGL here: the build-time checker links
// this file too, so a folder the build accepted is read the same way by the
// plugin.
//
// Errors name the file, the line and the key, as for native effects:
//   effects/tv/tv.fs:14: "PASSES[1].WIDTH": does not parse: unknown variable $foo
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "framework/header/effect_header.h"
#include "framework/header/effect_names.h"
#include "framework/isf/isf_expr.h"

namespace qor {

// What an ISF header may declare. Every check over these is linear, so the
// largest header accepted still reads, registers and lists at once.
constexpr int kIsfMaxInputs = 256;
constexpr int kIsfMaxPasses = 64;
constexpr int kIsfMaxTargets = 32;   // passes with a TARGET name
constexpr int kIsfMaxImported = 16;  // IMPORTED images
constexpr int kIsfMaxLongValues = 256;
// Numbers (MIN, MAX, DEFAULT) lie within this magnitude, so that a range
// and its span stay finite in single precision.
constexpr double kIsfMaxMagnitude = 1e30;
// Imported images: each side and the pixel count (read from the PNG
// header before anything is decoded).
constexpr int kIsfMaxImageSide = 8192;
constexpr long long kIsfMaxImagePixels = 4096LL * 4096LL;

enum class IsfInputType { Event, Bool, Long, Float, Point2D, Color, Image, Audio, AudioFFT };
enum class IsfKind { Filter, Generator, Transition };

struct IsfInput {
  std::string name;   // the uniform in the ISF programs
  std::string label;  // what hosts show ("LABEL", or the name)
  IsfInputType type = IsfInputType::Float;
  float defaultValue[4] = {0.f, 0.f, 0.f, 0.f};  // long: index into values
  // point2D without MIN and MAX: each component from min(0, DEFAULT) to
  // max(1, twice |DEFAULT|), so that a default in pixels lies inside.
  float min[4] = {0.f, 0.f, 0.f, 0.f};
  float max[4] = {1.f, 1.f, 1.f, 1.f};
  std::vector<int> values;           // long: the uniform value of each option
  std::vector<std::string> labels;   // long: one per value
  int audioSamples = 256;            // audio, audioFFT: columns of the texture
};

struct IsfPass {
  std::string target;  // empty: no named target (the output when last)
  bool persistent = false;
  bool isFloat = false;
  // Size expressions over $WIDTH, $HEIGHT and the inputs; empty: the render size.
  std::string width, height;
  IsfExpression widthExpr, heightExpr;
  int line = 0;
};

struct IsfImported {
  std::string name;  // the sampler
  std::string path;  // relative to the .fs
  std::string key;   // "IMPORTED.noise" or "IMPORTED[0]", for messages
  int line = 0;      // of that key
};

struct IsfManifest {
  int version = 2;  // 1 without ISFVSN
  std::string description, credit;
  // The file's own "VSN" when it reads as "1.2" or "1.2.0"; empty otherwise
  // (an unchanged file may say "1.0b"; the plugin then carries the
  // project's version).
  std::string vsn;
  IsfKind kind = IsfKind::Generator;
  std::vector<std::string> categories;
  std::vector<IsfInput> inputs;
  std::vector<IsfPass> passes;  // at least one
  std::vector<IsfImported> imported;
  // The names expressions may use, in the order Evaluate takes their values:
  // WIDTH, HEIGHT, then every input's name.
  std::vector<std::string> expressionVariables;
  int headerLines = 0;  // lines of the header comment
};

// Why an IMPORTED "PATH" cannot name a file of the .fs file's own folder
// (empty when it can): it is empty, absolute (including a drive or a
// leading '\\'), or has a ".." part. Symbolic links are the file system's
// business: the tools that open the file resolve it (isf_files.h).
std::string IsfPathProblem(const std::string& path);

// Why `name` cannot be an ISF input, target or imported image (empty when
// it can): not a GLSL name, a GLSL keyword, reserved word or type, a name
// the ISF programs define (TIME, RENDERSIZE, isf_..., vv_..., gl_...,
// "__"), a framework parameter the plugin registers itself, or a built-in
// function that the ISF programs call or that is in `called` (the
// functions the file's code calls). A published file may name an input
// after a built-in it never calls ("length"); other hosts run it too.
std::string IsfNameProblem(const std::string& name, const std::unordered_set<std::string>& called);

// The names the code calls: every identifier followed by '('.
std::unordered_set<std::string> CalledNames(const std::string& code);

// Parses the .fs text's header. `file` names it in errors.
bool ParseIsfHeader(const std::string& text, const std::string& file, IsfManifest& out, std::string* error);

// The ISF file's text with its header comment turned into blank lines, so
// that the code keeps the file's line numbers.
std::string StripIsfHeader(const std::string& text);

// The plugin manifest (name, ID, framework settings) of an ISF folder:
// from the sidecar's "QORFX" block when `sidecarText` is not empty,
// otherwise from `folderName` ("bad_tv" -> "Bad Tv", an ID derived from
// the name). The ISF inputs are not part of it. Defaults for ISF: subject
// "Full Frame", no motion analysis, generic inertia on, no echo, pre or
// state (refused in the sidecar).
bool IsfPluginManifest(const std::string& folderName, const std::string& sidecarText, const std::string& sidecarFile,
                       const IsfManifest& isf, const std::string& fsFile, EffectManifest& out, std::string* error);

// The plugin's name and ID without a sidecar, the folder a published file
// is imported into and the shortening of names (ShortenWords) are naming
// rules, in framework/header/effect_names.h. Parameter labels fit in as
// many bytes as a plugin name.
constexpr size_t kIsfNameBytes = kPluginNameBytes;

// The host parameters of an ISF file's inputs: one per component (a
// point2D two, a colour four, or three when the code never reads the
// colour's alpha: a control that changes nothing is left out), each with
// a name unique in the plugin and a label hosts show, within 16 bytes,
// readable (ShortenWords) and unique among the plugin's parameters
// (the framework's included). Images and audio get none.
struct IsfParam {
  size_t input = 0;   // index into IsfManifest::inputs
  int component = 0;  // 0..3
  std::string name;   // unique; "where_X" for a point2D "where"
  std::string label;  // "Where X"
};
std::vector<IsfParam> IsfParameters(const IsfManifest& isf, const std::string& code);
// The host parameters of an ISF folder as its plugin registers them: those
// of IsfParameters over the .fs text without its header and the .vs text
// (empty without one), either of which may read a colour's alpha.
std::vector<IsfParam> IsfFileParameters(const IsfManifest& isf, const std::string& fragment, const std::string& vertex);
// Whether `code` (the .fs without its header) may read the alpha of the
// vec4 `name`: any use other than a swizzle of r, g, b (x, y, z; s, t, p)
// counts as a read.
bool IsfReadsAlpha(const std::string& code, const std::string& name);

}  // namespace qor
