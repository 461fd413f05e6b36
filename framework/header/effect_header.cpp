/*
 * Turns the JSON comment at the top of an effect's text into a checked EffectManifest, or into one
 * error message tied to a line of the file. ParseEffectHeader finds the comment and streams its
 * JSON through HeaderSax, which builds the value tree and stops at bad syntax, repeated keys or
 * deep nesting; ReadManifest then checks that tree and copies it field by field. The readers
 * report a problem by throwing a key path and a message, and ParseEffectHeader turns the path back
 * into a line. The sets of reserved names are built once and shared. Clashes of ID or name between
 * effects are checked separately, on finished manifests.
 */
#include "framework/header/effect_header.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include "framework/text/identifier.h"
#include "framework/header/framework_params.h"

namespace qor {

using nlohmann::json;

// Built from kFrameworkParams on the first call and kept for the life of the program, so callers
// may hold the reference. The order is that of the table.
const std::vector<std::string>& FrameworkInputNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const FrameworkParamSpec& param : kFrameworkParams) all.emplace_back(param.name);
    return all;
  }();
  return names;
}

// The tail of kMaterialOptions, starting at kMaterialFirstDebris. An index into this list is
// therefore smaller by kMaterialFirstDebris than the index of the same label in the full table.
const std::vector<std::string>& DebrisMaterialLabels() {
  static const std::vector<std::string> labels(std::begin(kMaterialOptions) + kMaterialFirstDebris,
                                               std::end(kMaterialOptions));
  return labels;
}

// With allFrameworkInputs set the list is not consulted, so the answer is true even for a name
// that is no framework parameter.
bool EffectManifest::ShowsFrameworkInput(const std::string& name) const {
  return allFrameworkInputs || std::find(frameworkInputs.begin(), frameworkInputs.end(), name) != frameworkInputs.end();
}

// Compares names as the header spells them, not the uniforms made from them: a colour "Tint" is
// found as "Tint", not as "Tint_R".
bool EffectManifest::DeclaresInput(const std::string& name) const {
  return std::any_of(inputs.begin(), inputs.end(), [&](const EffectInput& in) { return in.name == name; });
}

namespace {

// GLSL's own words for version 4.10: keywords, words reserved for later
// versions and the built-in types and constructors (below them the
// built-in functions). An input of such a name becomes a uniform that
// cannot compile, or hides the built-in from the whole program (the library
// calls them).
const char* const kGlslWords[] = {
    // keywords
    "attribute", "const", "uniform", "varying", "layout", "centroid", "flat", "smooth", "noperspective", "patch",
    "sample", "break", "continue", "do", "for", "while", "switch", "case", "default", "if", "else", "subroutine", "in",
    "out", "inout", "float", "double", "int", "void", "bool", "true", "false", "invariant", "discard", "return",
    "mat2", "mat3", "mat4", "dmat2", "dmat3", "dmat4", "mat2x2", "mat2x3", "mat2x4", "dmat2x2", "dmat2x3", "dmat2x4",
    "mat3x2", "mat3x3", "mat3x4", "dmat3x2", "dmat3x3", "dmat3x4", "mat4x2", "mat4x3", "mat4x4", "dmat4x2", "dmat4x3",
    "dmat4x4", "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4", "dvec2", "dvec3", "dvec4",
    "uint", "uvec2", "uvec3", "uvec4", "lowp", "mediump", "highp", "precision", "sampler1D", "sampler2D", "sampler3D",
    "samplerCube", "sampler1DShadow", "sampler2DShadow", "samplerCubeShadow", "sampler1DArray", "sampler2DArray",
    "sampler1DArrayShadow", "sampler2DArrayShadow", "isampler1D", "isampler2D", "isampler3D", "isamplerCube",
    "isampler1DArray", "isampler2DArray", "usampler1D", "usampler2D", "usampler3D", "usamplerCube", "usampler1DArray",
    "usampler2DArray", "sampler2DRect", "sampler2DRectShadow", "isampler2DRect", "usampler2DRect", "samplerBuffer",
    "isamplerBuffer", "usamplerBuffer", "sampler2DMS", "isampler2DMS", "usampler2DMS", "sampler2DMSArray",
    "isampler2DMSArray", "usampler2DMSArray", "samplerCubeArray", "samplerCubeArrayShadow", "isamplerCubeArray",
    "usamplerCubeArray", "struct",
    // reserved for future use
    "common", "partition", "active", "asm", "class", "union", "enum", "typedef", "template", "this", "packed",
    "resource", "goto", "inline", "noinline", "volatile", "public", "static", "extern", "external", "interface",
    "long", "short", "half", "fixed", "unsigned", "superp", "input", "output", "hvec2", "hvec3", "hvec4", "fvec2",
    "fvec3", "fvec4", "sampler3DRect", "filter", "image1D", "image2D", "image3D", "imageCube", "iimage1D", "iimage2D",
    "iimage3D", "iimageCube", "uimage1D", "uimage2D", "uimage3D", "uimageCube", "image1DArray", "image2DArray",
    "iimage1DArray", "iimage2DArray", "uimage1DArray", "uimage2DArray", "image1DShadow", "image2DShadow",
    "image1DArrayShadow", "image2DArrayShadow", "imageBuffer", "iimageBuffer", "uimageBuffer", "sizeof", "cast",
    "namespace", "using", "row_major", "coherent", "restrict", "readonly", "writeonly", "buffer", "shared",
    "atomic_uint", "precise",
    // preprocessor words that read as names
    "defined", "__LINE__", "__FILE__", "__VERSION__", "GL_core_profile", "GL_compatibility_profile", "GL_es_profile",
};

// GLSL's built-in functions (4.10).
const char* const kGlslFunctions[] = {
    "radians", "degrees", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh",
    "atanh", "pow", "exp", "log", "exp2", "log2", "sqrt", "inversesqrt", "abs", "sign", "floor", "trunc", "round",
    "roundEven", "ceil", "fract", "mod", "modf", "min", "max", "clamp", "mix", "step", "smoothstep", "isnan", "isinf",
    "floatBitsToInt", "floatBitsToUint", "intBitsToFloat", "uintBitsToFloat", "fma", "frexp", "ldexp",
    "packUnorm2x16", "packSnorm2x16", "packUnorm4x8", "packSnorm4x8", "unpackUnorm2x16", "unpackSnorm2x16",
    "unpackUnorm4x8", "unpackSnorm4x8", "packDouble2x32", "unpackDouble2x32", "packHalf2x16", "unpackHalf2x16",
    "length", "distance", "dot", "cross", "normalize", "faceforward", "reflect", "refract", "matrixCompMult",
    "outerProduct", "transpose", "determinant", "inverse", "lessThan", "lessThanEqual", "greaterThan",
    "greaterThanEqual", "equal", "notEqual", "any", "all", "not", "uaddCarry", "usubBorrow", "umulExtended",
    "imulExtended", "bitfieldExtract", "bitfieldInsert", "bitfieldReverse", "bitCount", "findLSB", "findMSB",
    "textureSize", "textureQueryLod", "texture", "textureProj", "textureLod", "textureOffset", "texelFetch",
    "texelFetchOffset", "textureProjOffset", "textureLodOffset", "textureProjLod", "textureProjLodOffset",
    "textureGrad", "textureGradOffset", "textureProjGrad", "textureProjGradOffset", "textureGather",
    "textureGatherOffset", "textureGatherOffsets", "texture1D", "texture1DProj", "texture1DLod", "texture1DProjLod",
    "texture2D", "texture2DProj", "texture2DLod", "texture2DProjLod", "texture3D", "texture3DProj", "texture3DLod",
    "texture3DProjLod", "textureCube", "textureCubeLod", "shadow1D", "shadow2D", "shadow1DProj", "shadow2DProj",
    "shadow1DLod", "shadow2DLod", "shadow1DProjLod", "shadow2DProjLod", "dFdx", "dFdy", "fwidth",
    "interpolateAtCentroid", "interpolateAtSample", "interpolateAtOffset", "noise1", "noise2", "noise3", "noise4",
    "EmitStreamVertex", "EndStreamPrimitive", "EmitVertex", "EndPrimitive", "barrier", "main",
};

// The names every composed program defines, read from the framework's own
// shader sources when the project is built.
const char* const kFrameworkWords[] = {
#include "FrameworkNames.inc"
};

}  // namespace

// The union of the three word tables. A word that stands in more than one of them is simply kept
// once, so the tables need not be disjoint.
const std::set<std::string>& ReservedShaderNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> all;
    for (const char* w : kGlslWords) all.insert(w);
    for (const char* w : kGlslFunctions) all.insert(w);
    for (const char* w : kFrameworkWords) all.insert(w);
    return all;
  }();
  return names;
}

// Leaves out the framework's own words, which lets ReservedInputName tell a GLSL clash from a
// framework clash.
const std::set<std::string>& GlslNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> all(std::begin(kGlslWords), std::end(kGlslWords));
    all.insert(std::begin(kGlslFunctions), std::end(kGlslFunctions));
    return all;
  }();
  return names;
}

const std::set<std::string>& GlslFunctionNames() {
  static const std::set<std::string> names(std::begin(kGlslFunctions), std::end(kGlslFunctions));
  return names;
}

// Returns the reason why an input may not have this name, or an empty string when it may. The
// prefix and "__" rules come first and hold whatever is in the reserved set; the set only adds
// exact matches.
std::string ReservedInputName(const std::string& name, const std::set<std::string>& reserved) {
  const std::string q = "\"" + name + "\"";
  if (name.compare(0, 3, "gl_") == 0) return q + " starts with gl_, which GLSL keeps for its own variables";
  if (name.find("__") != std::string::npos) return q + " holds \"__\", which GLSL keeps for itself";
  if (name.compare(0, 3, "FX_") == 0)
    return q + " starts with FX_, the framework's switches (a macro of that name would replace it)";
  // After "fx" only a capital, a digit or '_' marks a framework name: "fxGlow" and "fx2" are
  // refused, while "fxaa" and a bare "fx" go on to the exact match. The casts are needed because
  // isupper and isdigit are undefined for negative char values.
  if (name[0] == '_' || (name.compare(0, 2, "fx") == 0 && name.size() > 2 &&
                         (std::isupper(static_cast<unsigned char>(name[2])) || std::isdigit(static_cast<unsigned char>(name[2])) || name[2] == '_')))
    return q + " is in the framework's own name space (names starting with fx or _)";
  if (reserved.count(name) == 0) return std::string();
  // Decides the wording only; the name is already refused here because the caller's set holds it.
  const bool glsl = GlslNames().count(name) != 0;
  if (glsl) return q + " is a GLSL keyword or built-in name";
  return q + " is a name the framework uses itself (its uniforms, functions and macros)";
}

namespace {

// Builds the JSON value of a header while checking what the plain parser
// lets through: a key repeated in one object (the plain parser keeps the
// last one silently) and nesting deeper than kMaxHeaderDepth. The parser
// itself keeps its own stack, so a deep text never recurses; this handler
// stops it at the first problem and remembers where (as a key path).
class HeaderSax {
 public:
  // Keeps a reference to root, so root must outlive this object. The false turns off the builder's
  // own throwing; problems are recorded in the fields below instead.
  explicit HeaderSax(json& root) : dom(root, false) {}

  // Each scalar goes through Leaf before it reaches the builder, so that array positions stay
  // right. Leaf returns true, so the && does not hold a value back.
  bool null() { return Leaf() && dom.null(); }
  bool boolean(bool v) { return Leaf() && dom.boolean(v); }
  bool number_integer(json::number_integer_t v) { return Leaf() && dom.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return Leaf() && dom.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& text) { return Leaf() && dom.number_float(v, text); }
  bool string(json::string_t& v) { return Leaf() && dom.string(v); }
  bool binary(json::binary_t& v) { return Leaf() && dom.binary(v); }
  // Open comes before the builder, so a container that is nested too deep is never added to the
  // tree. Returning false makes the library end the parse.
  bool start_object(std::size_t n) {
    if (!Open(true)) return false;
    return dom.start_object(n);
  }
  // The innermost frame is the object this key belongs to, since the library reports keys only
  // between start_object and end_object. A second "NAME" inside QORFX fails the insert and leaves
  // "QORFX.NAME" as the problem path.
  bool key(json::string_t& k) {
    Frame& f = frames.back();
    if (!f.keys.insert(k).second) {
      problem = Problem::DuplicateKey;
      problemPath = Child(f, k);
      return false;
    }
    // Remembered so that a container or a repeated key further in can be given its full path.
    f.key = k;
    return dom.key(k);
  }
  // The frame pushed by Open goes away here; start and end calls must stay paired or later paths
  // name the wrong container.
  bool end_object() {
    Close();
    return dom.end_object();
  }
  bool start_array(std::size_t n) {
    if (!Open(false)) return false;
    return dom.start_array(n);
  }
  bool end_array() {
    Close();
    return dom.end_array();
  }
  // The library calls this for malformed text. When a handler above returns false the parse ends
  // without this call, so the problem recorded there is not overwritten.
  template <class Exception>
  bool parse_error(std::size_t byte, const std::string&, const Exception& e) {
    problem = Problem::Syntax;
    errorByte = byte;
    syntaxMessage = e.what();
    return false;
  }

  enum class Problem { None, Syntax, DuplicateKey, TooDeep };
  // The one verdict ParseEffectHeader looks at: None after the parse means that the tree is
  // complete.
  Problem problem = Problem::None;
  std::string problemPath;  // the repeated key or the first element nested too deep
  // Counted from 1, as the library counts the characters it has read. Meaningful only with
  // Problem::Syntax.
  std::size_t errorByte = 0;
  std::string syntaxMessage;

 private:
  // One entry for each container that is open at the moment, outermost first.
  struct Frame {
    bool object = false;
    std::string path;
    std::string key;  // object: the current key
    // Starts at -1 because the count is raised when an element begins, which makes the first
    // element 0.
    int index = -1;   // array: the current element
    // Names seen so far in this one object. Two entries of INPUTS can each have a "NAME" because
    // each has its own frame.
    std::unordered_set<std::string> keys;
  };
  // The root object has an empty path, so its keys get no leading dot: "QORFX" at the top,
  // "QORFX.NAME" one level down. The readers further down build their keys in the same form.
  static std::string Child(const Frame& f, const std::string& key) {
    return f.path.empty() ? key : f.path + "." + key;
  }
  // The path of the value that starts now, inside the innermost container.
  std::string NextPath() {
    if (frames.empty()) return std::string();
    Frame& f = frames.back();
    if (f.object) return Child(f, f.key);
    // This also steps the array index, so it must be called exactly once for each container that
    // starts. The third element of INPUTS gives "INPUTS[2]".
    return f.path + "[" + std::to_string(++f.index) + "]";
  }
  // Counts scalars in arrays, as NextPath does for containers. Without it the object in [1, {}]
  // would be called [0] instead of [1].
  bool Leaf() {
    if (!frames.empty() && !frames.back().object) ++frames.back().index;
    return true;
  }
  // The number of frames is the depth before the new container is added, so kMaxHeaderDepth
  // containers may be open at once and the next one is refused. The path is worked out first
  // because the error needs it.
  bool Open(bool object) {
    std::string path = NextPath();
    if (static_cast<int>(frames.size()) >= kMaxHeaderDepth) {
      problem = Problem::TooDeep;
      problemPath = path;
      return false;
    }
    frames.push_back(Frame{object, std::move(path), std::string(), -1, {}});
    return true;
  }
  void Close() { frames.pop_back(); }

  // This class lives in the library's detail namespace, which is not part of its public interface,
  // so a library upgrade can change it.
  nlohmann::detail::json_sax_dom_parser<json> dom;
  std::vector<Frame> frames;
};

// Thrown inside the parser to stop at the first problem; never leaves it.
struct HeaderProblem {
  // A path such as "INPUTS[2].NAME", or empty when the problem concerns the header as a whole.
  std::string key;
  std::string message;
};

// Does not return, and the readers count on that: the lines after a failed check would read a
// value of the wrong type. ParseEffectHeader holds the only handler, so the readers must run
// inside its try block.
[[noreturn]] void Fail(const std::string& key, const std::string& message) { throw HeaderProblem{key, message}; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Gives a value as JSON text for an error message, so strings appear in their quotes.
std::string Shown(const json& value) {
  std::string text = value.dump();
  // Keeps one long list or string from filling the message: 50 bytes become the first 37 plus
  // "...", which makes 40.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// Accepts whole numbers as well as fractions. Whole numbers beyond 16777216 may be rounded by the
// float: 16777217 comes back as 16777216.
float Number(const json& value, const std::string& key) {
  if (!value.is_number()) Fail(key, "must be a number, not " + Shown(value));
  const double v = value.get<double>();
  // The bound lies just under the largest float (about 3.4e38), so the narrowing below cannot
  // overflow.
  if (!std::isfinite(v) || std::fabs(v) > 3.0e38) Fail(key, "must be a finite number");
  return static_cast<float>(v);
}

// A number written as 2.0 is stored as floating point by the parser and is refused, although its
// value is whole.
int Integer(const json& value, const std::string& key) {
  if (!value.is_number_integer()) Fail(key, "must be a whole number, not " + Shown(value));
  const long long v = value.get<long long>();
  // Both bounds fit a 32-bit int, so the cast below keeps the value.
  if (v < -1000000000LL || v > 1000000000LL) Fail(key, "is out of range");
  return static_cast<int>(v);
}

bool Boolean(const json& value, const std::string& key) {
  if (!value.is_boolean()) Fail(key, "must be true or false, not " + Shown(value));
  return value.get<bool>();
}

// Some callers drop the result and use the call only to insist on a string.
std::string Text(const json& value, const std::string& key) {
  if (!value.is_string()) Fail(key, "must be a string, not " + Shown(value));
  return value.get<std::string>();
}

// Refuses a misspelt key instead of ignoring it. The parsed object keeps its keys sorted, so with
// several unknown keys the alphabetically first is reported, not the first in the text. An empty
// where means the root.
void OnlyKeys(const json& object, const std::string& where, std::initializer_list<const char*> known) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const bool ok = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
    if (!ok) {
      std::string list;
      for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
      Fail(where.empty() ? it.key() : where + "." + it.key(), "unknown key (known: " + list + ")");
    }
  }
}

// Hands back the very reference it was given, so a check and a binding fit in one expression; the
// result lives as long as the value passed in.
const json& Object(const json& value, const std::string& key) {
  if (!value.is_object()) Fail(key, "must be an object {...}, not " + Shown(value));
  return value;
}

// Callers pass the manifest's present value as the fallback, so a block without SCALE leaves the
// default as it was.
float Scale(const json& block, const std::string& where, float fallback) {
  if (!block.contains("SCALE")) return fallback;
  const float v = Number(block["SCALE"], where + ".SCALE");
  // Tested after the narrowing to float: 1e-50 becomes 0 there and is refused, while 1 itself is
  // allowed.
  if (!(v > 0.f && v <= 1.f)) Fail(where + ".SCALE", "must be above 0 and at most 1, not " + Shown(block["SCALE"]));
  return v;
}

// Expects a fresh EffectInput, since labels are appended and fields that do not fit the type are
// left alone. A null reserved skips the check against reserved names.
void ReadInput(const json& entry, const std::string& key, EffectInput& in, const std::set<std::string>* reserved) {
  Object(entry, key);
  OnlyKeys(entry, key, {"NAME", "LABEL", "TYPE", "DEFAULT", "MIN", "MAX", "VALUES", "LABELS"});
  if (!entry.contains("NAME")) Fail(key, "has no \"NAME\"");
  in.name = Text(entry["NAME"], key + ".NAME");
  if (!IsIdentifier(in.name)) Fail(key + ".NAME", Quoted(in.name) + " is not a GLSL name (letters, digits, '_')");
  if (reserved != nullptr) {
    const std::string problem = ReservedInputName(in.name, *reserved);
    if (!problem.empty()) Fail(key + ".NAME", problem);
  }
  if (entry.contains("LABEL")) {
    in.label = Text(entry["LABEL"], key + ".LABEL");
    if (in.label.empty()) Fail(key + ".LABEL", "must not be empty");
  } else {
    in.label = in.name;
    // Only the shown label changes: "Edge_Width" is displayed as "Edge Width" while the name keeps
    // its underscore.
    std::replace(in.label.begin(), in.label.end(), '_', ' ');
  }
  if (!entry.contains("TYPE")) Fail(key, "has no \"TYPE\"");
  const std::string type = Text(entry["TYPE"], key + ".TYPE");
  const std::string def = key + ".DEFAULT";
  // OnlyKeys above lets through the keys of all the types; this turns away those that have no
  // meaning for the type at hand.
  auto refuse = [&](const char* what) {
    if (entry.contains(what)) Fail(key + "." + what, std::string("does not apply to TYPE \"") + type + "\"");
  };
  if (type == "float") {
    in.type = InputType::Float;
    refuse("VALUES");
    refuse("LABELS");
    in.min = entry.contains("MIN") ? Number(entry["MIN"], key + ".MIN") : 0.f;
    in.max = entry.contains("MAX") ? Number(entry["MAX"], key + ".MAX") : 1.f;
    // The limits default to 0 and 1 separately, so a MIN of 2 without a MAX fails here, as 2 is
    // not below 1.
    if (!(in.min < in.max)) Fail(key + ".MAX", "must be above MIN");
    if (!entry.contains("DEFAULT")) Fail(key, "has no \"DEFAULT\"");
    in.defaultValue = Number(entry["DEFAULT"], def);
    // All three values have been narrowed to float the same way, so a DEFAULT written exactly like
    // MIN or MAX, say 0.1, counts as inside.
    if (in.defaultValue < in.min || in.defaultValue > in.max)
      Fail(def, Shown(entry["DEFAULT"]) + " is outside MIN..MAX (" + Shown(json(in.min)) + ".." +
                    Shown(json(in.max)) + ")");
  } else if (type == "long") {
    in.type = InputType::Long;
    refuse("MIN");
    refuse("MAX");
    if (!entry.contains("LABELS")) Fail(key, "has no \"LABELS\"");
    const json& labels = entry["LABELS"];
    if (!labels.is_array() || labels.empty()) Fail(key + ".LABELS", "must be a list of one or more strings");
    for (size_t i = 0; i < labels.size(); ++i) {
      const std::string k = key + ".LABELS[" + std::to_string(i) + "]";
      in.labels.push_back(Text(labels[i], k));
      if (in.labels.back().empty()) Fail(k, "must not be empty");
    }
    if (entry.contains("VALUES")) {
      const json& values = entry["VALUES"];
      if (!values.is_array()) Fail(key + ".VALUES", "must be a list of whole numbers");
      // Runs after the LABELS check, so the length compared with is known to be at least 1.
      if (values.size() != labels.size())
        Fail(key + ".VALUES", "has " + std::to_string(values.size()) + " entries, LABELS has " +
                                  std::to_string(labels.size()));
      for (size_t i = 0; i < values.size(); ++i) {
        const std::string k = key + ".VALUES[" + std::to_string(i) + "]";
        // VALUES may therefore only confirm the order of LABELS: [0, 1, 2] passes and [1, 2, 3]
        // fails at entry 0. Nothing of it is stored.
        if (Integer(values[i], k) != static_cast<int>(i))
          Fail(k, "must be " + std::to_string(i) + ": VALUES are 0, 1, 2, ... in order (hosts store the index)");
      }
    }
    if (!entry.contains("DEFAULT")) Fail(key, "has no \"DEFAULT\"");
    const int d = Integer(entry["DEFAULT"], def);
    if (d < 0 || d >= static_cast<int>(in.labels.size()))
      Fail(def, std::to_string(d) + " is not one of VALUES 0.." + std::to_string(in.labels.size() - 1));
    // The range follows from the labels: three of them give 0..2. A single label gives min equal
    // to max, which a float input may not have, so code that divides by the range has to allow for
    // it.
    in.min = 0.f;
    in.max = static_cast<float>(in.labels.size() - 1);
    in.defaultValue = static_cast<float>(d);
  } else if (type == "bool" || type == "event") {
    in.type = type == "bool" ? InputType::Bool : InputType::Event;
    for (const char* k : {"MIN", "MAX", "VALUES", "LABELS"}) refuse(k);
    // DEFAULT is optional for these two types, unlike for the others, and counts as false when
    // absent.
    const bool d = entry.contains("DEFAULT") ? Boolean(entry["DEFAULT"], def) : false;
    if (d && in.type == InputType::Event) Fail(def, "an event starts false");
    in.defaultValue = d ? 1.f : 0.f;
  } else if (type == "color") {
    in.type = InputType::Color;
    for (const char* k : {"MIN", "MAX", "VALUES", "LABELS"}) refuse(k);
    if (!entry.contains("DEFAULT")) Fail(key, "has no \"DEFAULT\"");
    const json& c = entry["DEFAULT"];
    // Alpha has to be written out; a list of three is refused, not filled up.
    if (!c.is_array() || c.size() != 4) Fail(def, "must be [r, g, b, a]");
    for (size_t i = 0; i < 4; ++i) {
      const std::string k = def + "[" + std::to_string(i) + "]";
      in.color[i] = Number(c[i], k);
      if (in.color[i] < 0.f || in.color[i] > 1.f) Fail(k, Shown(c[i]) + " is outside 0..1");
    }
  } else {
    Fail(key + ".TYPE", Quoted(type) + " is not a type (float, long, bool, event, color)");
  }
}

// The uniform names an input occupies: a colour has four components.
std::vector<std::string> UniformNames(const EffectInput& in) {
  // Used to find clashes between the uniforms of different inputs. A colour "Tint" takes Tint_R,
  // Tint_G, Tint_B and Tint_A.
  if (in.type != InputType::Color) return {in.name};
  return {in.name + "_R", in.name + "_G", in.name + "_B", in.name + "_A"};
}

// Expects a manifest that holds its defaults, because an optional key that is absent leaves its
// field untouched. Whether the listed framework inputs will exist is settled later in
// ReadManifest, once the effect's own inputs are known.
void ReadQorFx(const json& block, EffectManifest& m) {
  const std::string q = "QORFX";
  Object(block, q);
  OnlyKeys(block, q,
           {"NAME", "ID", "SUBJECT", "STUDIO_3D", "AUTO_MATERIAL", "MOTION", "INERTIA", "FRAMEWORK_INPUTS", "HISTORY",
            "PRE", "STATE"});
  if (!block.contains("NAME")) Fail(q, "has no \"NAME\" (the plugin name hosts show)");
  m.name = Text(block["NAME"], q + ".NAME");
  // The limit counts bytes, not characters, so a letter outside ASCII would use up more than one.
  if (m.name.empty() || m.name.size() > 16)
    Fail(q + ".NAME", Quoted(m.name) + " has " + std::to_string(m.name.size()) +
                          " bytes; hosts show 1 to 16");
  // Hosts show the name as plain ASCII: a control character or NUL cuts or
  // blanks it, and other bytes turn into whatever the host's code page says.
  for (const char c : m.name) {
    // Unsigned, so that a byte such as 0xC3 prints as 0xC3 and not as a sign-extended negative
    // number.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7e) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", u);
      Fail(q + ".NAME", "holds the byte " + std::string(code) + "; a plugin name is printable ASCII only");
    }
  }
  // A name made of spaces passes the length and byte checks above, so it needs a test of its own.
  if (m.name.find_first_not_of(' ') == std::string::npos) Fail(q + ".NAME", "must not be blank");
  if (!block.contains("ID")) Fail(q, "has no \"ID\" (4 characters)");
  m.id = Text(block["ID"], q + ".ID");
  // Spaces are allowed here. Bytes above 0x7F fail whether char is signed (they are negative) or
  // unsigned (they are not below 0x7f).
  if (m.id.size() != 4 || !std::all_of(m.id.begin(), m.id.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
    Fail(q + ".ID", Quoted(m.id) + " must be 4 printable ASCII characters");

  if (block.contains("SUBJECT")) {
    const std::string s = Text(block["SUBJECT"], q + ".SUBJECT");
    // The numbers stored are 0 for alpha, 1 for luma and 2 for full frame, which is not the order
    // in which the error message lists them.
    if (s == "Person Alpha") m.subjectDefault = 0;
    else if (s == "Person Luma") m.subjectDefault = 1;
    else if (s == "Full Frame") m.subjectDefault = 2;
    else Fail(q + ".SUBJECT", Quoted(s) + " is not one of \"Full Frame\", \"Person Alpha\", \"Person Luma\"");
  }
  if (block.contains("STUDIO_3D")) m.studio3D = Boolean(block["STUDIO_3D"], q + ".STUDIO_3D");
  if (block.contains("AUTO_MATERIAL")) {
    const std::string s = Text(block["AUTO_MATERIAL"], q + ".AUTO_MATERIAL");
    const auto& labels = DebrisMaterialLabels();
    const auto it = std::find(labels.begin(), labels.end(), s);
    if (it == labels.end()) Fail(q + ".AUTO_MATERIAL", Quoted(s) + " is not a debris material");
    // The index counts within the debris labels, not within the full kMaterialOptions table.
    m.autoMaterial = static_cast<int>(it - labels.begin());
  }
  // An absent key is not the same as false: ReadManifest treats a motion of -1 as undecided and
  // derives the answer from the inputs. INERTIA likewise is written only when the header states
  // it.
  if (block.contains("MOTION")) m.motion = Boolean(block["MOTION"], q + ".MOTION") ? 1 : 0;
  if (block.contains("INERTIA")) m.inertia = Boolean(block["INERTIA"], q + ".INERTIA") ? 1 : 0;

  if (block.contains("FRAMEWORK_INPUTS")) {
    const std::string k = q + ".FRAMEWORK_INPUTS";
    const json& f = block["FRAMEWORK_INPUTS"];
    if (f.is_string()) {
      // "ALL" changes nothing in the manifest; only a list turns allFrameworkInputs off.
      if (f.get<std::string>() != "ALL") Fail(k, "must be \"ALL\" or a list of framework parameter names");
    } else if (f.is_array()) {
      // Cleared before the entries are read, so an empty list means that no framework parameter is
      // shown.
      m.allFrameworkInputs = false;
      const auto& known = FrameworkInputNames();
      for (size_t i = 0; i < f.size(); ++i) {
        const std::string ki = k + "[" + std::to_string(i) + "]";
        const std::string name = Text(f[i], ki);
        if (std::find(known.begin(), known.end(), name) == known.end())
          Fail(ki, Quoted(name) + " is not a framework parameter");
        if (std::find(m.frameworkInputs.begin(), m.frameworkInputs.end(), name) != m.frameworkInputs.end())
          Fail(ki, Quoted(name) + " is listed twice");
        m.frameworkInputs.push_back(name);
      }
    } else {
      Fail(k, "must be \"ALL\" or a list of framework parameter names");
    }
  }

  if (block.contains("HISTORY")) {
    const std::string k = q + ".HISTORY";
    const json& h = Object(block["HISTORY"], k);
    OnlyKeys(h, k, {"FRAMES", "SCALE", "INTERVAL", "MAX_PIXELS"});
    // The presence of the block is the switch; there is no separate on/off key. PRE and STATE work
    // the same way, but an empty {} is enough for them, while HISTORY insists on FRAMES.
    m.history = true;
    if (!h.contains("FRAMES")) Fail(k, "has no \"FRAMES\" (1 to 4)");
    m.historyFrames = Integer(h["FRAMES"], k + ".FRAMES");
    if (m.historyFrames < 1 || m.historyFrames > 4) Fail(k + ".FRAMES", "must be 1 to 4");
    m.historyScale = Scale(h, k, m.historyScale);
    if (h.contains("INTERVAL")) {
      m.historyInterval = Number(h["INTERVAL"], k + ".INTERVAL");
      // Zero is refused and 60 is allowed.
      if (!(m.historyInterval > 0.f && m.historyInterval <= 60.f)) Fail(k + ".INTERVAL", "must be 0 to 60 seconds");
    }
    if (h.contains("MAX_PIXELS")) {
      // Number goes through a float, so whole pixel counts are exact up to 16777216; a 3840 by
      // 2160 frame has 8294400.
      m.historyMaxPixels = Number(h["MAX_PIXELS"], k + ".MAX_PIXELS");
      if (!(m.historyMaxPixels >= 1.0)) Fail(k + ".MAX_PIXELS", "must be at least 1");
    }
  }
  if (block.contains("PRE")) {
    const std::string k = q + ".PRE";
    const json& p = Object(block["PRE"], k);
    OnlyKeys(p, k, {"SCALE", "MAX_PIXELS", "WIDTH", "HEIGHT"});
    m.pre = true;
    m.preScale = Scale(p, k, m.preScale);
    if (p.contains("MAX_PIXELS")) {
      m.preMaxPixels = Number(p["MAX_PIXELS"], k + ".MAX_PIXELS");
      if (!(m.preMaxPixels >= 1.0)) Fail(k + ".MAX_PIXELS", "must be at least 1");
    }
    // Comparing the two answers is true when exactly one of the keys is present, so the block
    // below may read HEIGHT after testing only for WIDTH.
    if (p.contains("WIDTH") != p.contains("HEIGHT")) Fail(k, "WIDTH and HEIGHT go together");
    if (p.contains("WIDTH")) {
      m.preWidth = Integer(p["WIDTH"], k + ".WIDTH");
      m.preHeight = Integer(p["HEIGHT"], k + ".HEIGHT");
      if (m.preWidth < 1 || m.preWidth > 8192) Fail(k + ".WIDTH", "must be 1 to 8192");
      if (m.preHeight < 1 || m.preHeight > 8192) Fail(k + ".HEIGHT", "must be 1 to 8192");
    }
  }
  if (block.contains("STATE")) {
    const std::string k = q + ".STATE";
    const json& s = Object(block["STATE"], k);
    OnlyKeys(s, k, {"SCALE", "STEPS", "MAX_PIXELS"});
    m.state = true;
    m.stateScale = Scale(s, k, m.stateScale);
    if (s.contains("STEPS")) {
      // Without STEPS the manifest's default stays, and the range check is not applied to it.
      m.stateSteps = Integer(s["STEPS"], k + ".STEPS");
      if (m.stateSteps < 1 || m.stateSteps > 16) Fail(k + ".STEPS", "must be 1 to 16");
    }
    if (s.contains("MAX_PIXELS")) {
      m.stateMaxPixels = Number(s["MAX_PIXELS"], k + ".MAX_PIXELS");
      if (!(m.stateMaxPixels >= 1.0)) Fail(k + ".MAX_PIXELS", "must be at least 1");
    }
  }
}

// "VSN" as hosts get it: two or three whole numbers joined by dots, the
// first two becoming the plugin's major and minor version.
void ReadVersion(const json& value, EffectManifest& m) {
  // Text such as "1.2" must be a JSON string; the bare number 1.2 is refused here.
  const std::string text = Text(value, "VSN");
  std::vector<int> parts;
  bool ok = true;
  for (size_t at = 0;;) {
    // Without another dot find returns npos, and min turns that into the end of the text. "1.2"
    // yields "1" for 0 to 1, then "2" for 2 to 3, where the loop ends. "1." leaves an empty last
    // part, which is refused.
    const size_t end = std::min(text.find('.', at), text.size());
    const std::string part = text.substr(at, end - at);
    // The limit of five digits keeps stoi from overflowing: at most 99999 gets through, and the
    // next check lowers that to 65535.
    ok = !part.empty() && part.size() <= 5 &&
         std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (ok) parts.push_back(std::stoi(part));
    // The test of ok must come first, because parts is still empty when the very first part is
    // bad.
    ok = ok && parts.back() <= 65535;
    if (!ok || end == text.size()) break;
    at = end + 1;
  }
  if (!ok || parts.size() < 2 || parts.size() > 3)
    Fail("VSN", Quoted(text) + " is not a version like \"1.2\" or \"1.2.0\" (whole numbers up to 65535)");
  // A third number survives only in this text; the two fields below take the first two.
  m.version = text;
  m.versionMajor = parts[0];
  m.versionMinor = parts[1];
}

// The order matters. QORFX is read before INPUTS because the inputs are checked against m.motion,
// and the framework list is checked last because it depends on studio3D and on the inputs the
// effect declares.
void ReadManifest(const json& root, EffectManifest& m, const std::set<std::string>* reserved) {
  if (!root.is_object()) Fail("", "the header must be a JSON object {...}");
  // A misspelt block would otherwise vanish with everything in it. The keys
  // of the interchange format's own headers are known too, so that its files
  // read here as well.
  OnlyKeys(root, "",
           {"QORFX", "INPUTS", "DESCRIPTION", "CREDIT", "VSN", "ISFVSN", "CATEGORIES", "PASSES", "IMPORTED",
            "PERSISTENT_BUFFERS"});
  if (root.contains("DESCRIPTION")) m.description = Text(root["DESCRIPTION"], "DESCRIPTION");
  if (root.contains("CREDIT")) m.credit = Text(root["CREDIT"], "CREDIT");
  if (root.contains("VSN")) ReadVersion(root["VSN"], m);
  // Checked for its type and then dropped, like CATEGORIES below. PASSES, IMPORTED and
  // PERSISTENT_BUFFERS are accepted as keys without a look at their contents.
  if (root.contains("ISFVSN")) Text(root["ISFVSN"], "ISFVSN");
  if (root.contains("CATEGORIES")) {
    const json& c = root["CATEGORIES"];
    if (!c.is_array()) Fail("CATEGORIES", "must be a list of strings");
    for (size_t i = 0; i < c.size(); ++i) Text(c[i], "CATEGORIES[" + std::to_string(i) + "]");
  }
  if (!root.contains("QORFX")) Fail("", "has no \"QORFX\" block (at least NAME and ID)");
  ReadQorFx(root["QORFX"], m);

  // Holds uniform names over the whole list, not just those of the input being read.
  std::set<std::string> taken;
  const auto& framework = FrameworkInputNames();
  const std::string motionSens = FrameworkParamOf(FrameworkParam::MotionSens).name;
  if (root.contains("INPUTS")) {
    const json& inputs = root["INPUTS"];
    if (!inputs.is_array()) Fail("INPUTS", "must be a list of inputs [...]");
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string key = "INPUTS[" + std::to_string(i) + "]";
      EffectInput in;
      ReadInput(inputs[i], key, in, reserved);
      for (const std::string& uniform : UniformNames(in)) {
        // Catches clashes that the NAMEs alone do not show: a colour "Tint" followed by a float
        // "Tint_R" fails on "Tint_R".
        if (!taken.insert(uniform).second) Fail(key + ".NAME", Quoted(uniform) + " is declared twice");
        // An effect may own the motion sensitivity (it then runs its own
        // motion logic); every other framework name belongs to the framework.
        const bool frameworkName = std::find(framework.begin(), framework.end(), uniform) != framework.end();
        if (frameworkName && uniform != motionSens)
          Fail(key + ".NAME", Quoted(uniform) + " is a framework parameter (see QORFX.FRAMEWORK_INPUTS)");
      }
      // Only an explicit true refuses it. When MOTION is undecided, declaring this input is what
      // turns the framework's motion off, as the flag below the loop works out.
      if (in.name == motionSens && m.motion == 1)
        Fail(key + ".NAME", Quoted(motionSens) + " is the framework's own when QORFX.MOTION is true");
      m.inputs.push_back(std::move(in));
    }
  }
  // Framework parameters that will not exist cannot be shown.
  const bool motion = m.motion == 1 || (m.motion == -1 && !m.DeclaresInput(motionSens));
  // Has nothing to do for "ALL", which leaves this list empty. A MOTION of -1 has been counted as
  // on above, unless the effect declares the motion sensitivity itself.
  for (size_t i = 0; i < m.frameworkInputs.size(); ++i) {
    const std::string& name = m.frameworkInputs[i];
    const std::string k = "QORFX.FRAMEWORK_INPUTS[" + std::to_string(i) + "]";
    for (const FrameworkParamSpec& param : kFrameworkParams) {
      if (name != param.name) continue;
      if (param.added == FrameworkParamAdded::WithStudio3D && !m.studio3D)
        Fail(k, Quoted(name) + " exists only with QORFX.STUDIO_3D true");
      if (param.added == FrameworkParamAdded::WithMotion && !motion) {
        if (name == motionSens) Fail(k, Quoted(name) + " is the effect's own input here");
        Fail(k, Quoted(name) + " exists only with the framework's motion analysis");
      }
    }
  }
}

}  // namespace

// The strict form: input names are checked against GLSL's words and the framework's own.
bool ParseEffectHeader(const std::string& text, const std::string& file, EffectManifest& out, std::string* error) {
  return ParseEffectHeader(text, file, out, error, &ReservedShaderNames());
}

// A null reserved skips the name rules for inputs; the other checks stay. On failure the result is
// false, error (which may be null) gets the message, and out may be partly filled, so it should
// not be used.
bool ParseEffectHeader(const std::string& text, const std::string& file, EffectManifest& out, std::string* error,
                       const std::set<std::string>* reserved) {
  // Wipes what an earlier call left, since the readers append to lists and rely on the defaults
  // for absent keys.
  out = EffectManifest();
  // Returns false so that a caller can report and leave in one statement.
  auto report = [&](int line, const std::string& key, const std::string& message) {
    if (error != nullptr) *error = HeaderError(file, line, key, message);
    return false;
  };
  const HeaderSpan span = FindHeaderComment(text, HeaderOpening::JsonObject);
  if (!span.Found())
    return report(1, "", "no JSON header: the file must open with a /*{ ... }*/ comment");
  const size_t jsonStart = span.open + 2;
  const std::string jsonText = text.substr(jsonStart, span.close - jsonStart);
  json root;
  HeaderSax sax(root);
  // The returned success flag is not needed, because the handler records the cause of a stop in
  // sax.problem.
  json::sax_parse(jsonText, &sax);
  switch (sax.problem) {
    case HeaderSax::Problem::None:
      break;
    case HeaderSax::Problem::Syntax: {
      // Turns the count from 1 into an offset from 0: byte 5 is offset 4. A count of 0 stays 0, as
      // subtracting would wrap round to a huge size_t.
      const size_t at = sax.errorByte > 0 ? sax.errorByte - 1 : 0;
      return report(LineAt(text, jsonStart + at), "", "invalid JSON: " + JsonSyntaxMessage(sax.syntaxMessage));
    }
    case HeaderSax::Problem::DuplicateKey: {
      // The scan stops at the repeat: what follows need not be sound.
      const size_t dot = sax.problemPath.find_last_of('.');
      // The message names only the last part, "NAME" for "QORFX.NAME", while the full path goes
      // along as the key. A path without a dot is a root key and is used whole.
      const std::string key = dot == std::string::npos ? sax.problemPath : sax.problemPath.substr(dot + 1);
      return report(LineAt(text, jsonStart + JsonKeyOffsets(jsonText).At(sax.problemPath, 1)), sax.problemPath,
                    Quoted(key) + " appears twice in the same block (only one is used)");
    }
    case HeaderSax::Problem::TooDeep:
      return report(LineAt(text, jsonStart + JsonKeyOffsets(jsonText).At(sax.problemPath)), sax.problemPath,
                    "nested more than " + std::to_string(kMaxHeaderDepth) + " levels deep");
  }
  try {
    // Reached only with a complete tree, free of repeated keys, so the readers need not look for
    // either problem.
    ReadManifest(root, out, reserved);
  } catch (const HeaderProblem& p) {
    // The key path is looked up in the text only now, so the readers can work on the tree without
    // knowing any positions.
    return report(LineAt(text, jsonStart + JsonKeyOffsets(jsonText).At(p.key)), p.key, p.message);
  }
  const JsonKeyOffsets offsets(jsonText);
  // ReadQorFx has insisted on both keys by now, so there is something to find. The lines are kept
  // for CheckDistinctIds and CheckDistinctFrom, which no longer have the text.
  out.idLine = LineAt(text, jsonStart + offsets.At("QORFX.ID"));
  out.nameLine = LineAt(text, jsonStart + offsets.At("QORFX.NAME"));
  return true;
}

// Either pointer may be null when the caller does not need that offset. Without a header both
// targets are left as they were.
bool FindEffectHeader(const std::string& text, size_t* open, size_t* close) {
  const HeaderSpan span = FindHeaderComment(text, HeaderOpening::JsonObject);
  if (!span.Found()) return false;
  if (open != nullptr) *open = span.open;
  if (close != nullptr) *close = span.close;
  return true;
}

// The span is passed on untested, so BlankHeaderComment also receives the one for a text without a
// header.
std::string StripEffectHeader(const std::string& text) {
  return BlankHeaderComment(text, FindHeaderComment(text, HeaderOpening::JsonObject));
}

// Returns one line per clash, or an empty string when the IDs are distinct. Names are not compared
// here. The map points into effects, which must not change during the loop.
std::string CheckDistinctIds(const std::vector<EffectFileManifest>& effects) {
  std::string errors;
  std::map<std::string, const EffectFileManifest*> seen;
  for (const EffectFileManifest& e : effects) {
    // When the ID is already present, emplace keeps the old entry and returns it. The first effect
    // thus stays the owner: three effects with one ID give two lines, both naming the first.
    auto [it, fresh] = seen.emplace(e.manifest.id, &e);
    if (fresh) continue;
    errors += e.file + ":" + std::to_string(e.manifest.idLine) + ": \"QORFX.ID\": " + Quoted(e.manifest.id) +
              " is already used by " + it->second->folder + "\n";
  }
  return errors;
}

// Checks one effect against a list that may contain it too, and reports each clash on the lines of
// effect, with the other file's line as a pointer.
std::string CheckDistinctFrom(const EffectFileManifest& effect, const std::vector<EffectFileManifest>& others) {
  std::string errors;
  const EffectManifest& m = effect.manifest;
  for (const EffectFileManifest& o : others) {
    // Skips the effect's own entry. The paths are compared as plain text, so both lists have to
    // spell them the same way.
    if (o.file == effect.file) continue;
    if (o.manifest.id == m.id)
      errors += effect.file + ":" + std::to_string(m.idLine) + ": \"QORFX.ID\": " + Quoted(m.id) + " is also the ID of " +
                o.file + ":" + std::to_string(o.manifest.idLine) + "\n";
    // Not an else: an effect that shares both its ID and its name with another gets two lines.
    if (o.manifest.name == m.name)
      errors += effect.file + ":" + std::to_string(m.nameLine) + ": \"QORFX.NAME\": " + Quoted(m.name) +
                " is also the name of " + o.file + ":" + std::to_string(o.manifest.nameLine) + "\n";
  }
  return errors;
}

}  // namespace qor
