// ISF headers, size expressions and the plugin manifest of an ISF folder,
// without GL: what parses, what each value becomes, and that every error
// names the file, the line and the key.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "SmallStack.h"
#include "framework/isf/isf_budget.h"
#include "framework/isf/isf_compose.h"
#include "framework/isf/isf_expr.h"
#include "framework/isf/IsfEffect.h"
#include "framework/isf/isf_header.h"

namespace {

// Names and numbers meet only by position: values[0] is $WIDTH because "WIDTH" is vars[0].
// Evaluate gets a bare array with no names and no length, so a caller must pass one value for each
// name given to Parse, in the same order.
TEST(IsfExpression, EvaluatesWhatPublishedFilesWrite) {
  const std::vector<std::string> vars = {"WIDTH", "HEIGHT", "quality"};
  const double values[] = {640.0, 360.0, 0.25};
  struct Case {
    const char* text;
    double expected;
  };
  // Cases that tell two readings apart: 2^3^2 is 2^9 = 512, where grouping from the left would
  // give 8^2 = 64. With quality at 0.25, the clamp case is clamp(2.0, 0, 1) = 1 plus mod(7, 3) =
  // 1, so 2. 640*0.2 sits right at a floor boundary, so a product slightly under 128 would show up
  // as 127.
  const Case cases[] = {
      {"floor($WIDTH/4.0)", 160.0},
      {"$HEIGHT / 2.0", 180.0},
      {"max(8.0,floor($WIDTH*$quality))", 160.0},
      {"floor($WIDTH*min((0.2),1.0))", 128.0},
      {"max($WIDTH / 486.0, 1.0)", 1.316872427983539},
      {"1", 1.0},
      {"2^3^2", 512.0},   // right-associative
      {"-2^2", -4.0},     // the power binds tighter than the sign
      {"$WIDTH > 320.0 ? 1.0 : 2.0", 1.0},
      {"clamp($quality * 8.0, 0.0, 1.0) + mod(7.0, 3.0)", 2.0},
      {"!0 && (1 || 0)", 1.0},
  };
  for (const Case& c : cases) {
    qor::IsfExpression e;
    std::string error;
    // A failed parse ends the whole test here, since evaluating an unparsed expression gives NaN
    // and the comparison below would only hide the parser's own message.
    ASSERT_TRUE(e.Parse(c.text, vars, &error)) << c.text << ": " << error;
    EXPECT_NEAR(e.Evaluate(values), c.expected, 1e-9) << c.text;
  }
}

TEST(IsfExpression, RefusesWhatDoesNotParseAndSaysWhy) {
  const std::vector<std::string> vars = {"WIDTH", "HEIGHT"};
  struct Case {
    const char* text;
    const char* says;
  };
  // Parse has to use up the whole text: "2 3" is refused at the 3 although "2" alone is valid.
  // Empty text is an error too, and it reads the same as an expression that stops early, such as
  // "1 +".
  const Case cases[] = {
      {"floor($WIDTH/4.0", "expected ')'"},
      {"$DEPTH * 2.0", "unknown variable $DEPTH"},
      {"cube(2.0)", "unknown function or name 'cube'"},
      {"1 +", "unexpected end"},
      {"", "unexpected end"},
      {"min(1.0)", "min takes 2 arguments"},
      {"2 3", "unexpected '3'"},
  };
  for (const Case& c : cases) {
    qor::IsfExpression e;
    std::string error;
    EXPECT_FALSE(e.Parse(c.text, vars, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    // A refused expression evaluates to NaN without touching the values, so even a null array is
    // allowed. IsfTargetSide turns NaN into the render side, which means a size that never parsed
    // falls back to the render size.
    EXPECT_TRUE(std::isnan(e.Evaluate(nullptr)));
  }
}

// A header with every kind of input, trailing commas and version 1's
// persistent buffers.
const char kFilter[] = R"(/*{
  "CATEGORIES": ["Glitch"],
  "INPUTS": [
    {"NAME": "inputImage", "TYPE": "image"},
    {"NAME": "amount", "TYPE": "float", "DEFAULT": 3.0, "MIN": 0.0, "MAX": 2.0},
    {"NAME": "mode", "TYPE": "long", "DEFAULT": 10, "VALUES": [5, 10, 20], "LABELS": ["a", "b", "c"],},
    {"NAME": "on", "TYPE": "bool", "DEFAULT": 1.0},
    {"NAME": "hit", "TYPE": "event"},
    {"NAME": "center", "TYPE": "point2D", "DEFAULT": [0.5, 0.25]},
    {"NAME": "tint", "TYPE": "color", "DEFAULT": [1.0, 0.5, 0.0, 1.0]},
    {"NAME": "wave", "TYPE": "audio", "MAX": 64},
  ],
  "PERSISTENT_BUFFERS": ["trail"],
  "PASSES": [{"TARGET": "trail", "FLOAT": true, "WIDTH": "$WIDTH/2.0"}, {}]
}*/
void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); }
)";

// One pass over kFilter checks how each JSON value is converted on its way into the manifest.
// Inputs keep the order of the file, so inputs[1] is "amount" and inputs[7] is "wave"; adding an
// input to the middle of the header shifts every index below.
TEST(IsfHeader, ReadsEveryInputKindAndVersionOnePersistentBuffers) {
  qor::IsfManifest m;
  std::string error;
  ASSERT_TRUE(qor::ParseIsfHeader(kFilter, "f.fs", m, &error)) << error;
  // kFilter has no ISFVSN key and lists its buffers under PERSISTENT_BUFFERS, which makes it
  // version 1. The next test gets 2 from "ISFVSN": "2".
  EXPECT_EQ(m.version, 1);
  EXPECT_EQ(m.kind, qor::IsfKind::Filter);
  // The sizes of inputs and passes are asserted rather than expected, because the lines after them
  // index the vectors and would read past the end if an entry were missing.
  ASSERT_EQ(m.inputs.size(), 8u);
  EXPECT_FLOAT_EQ(m.inputs[1].defaultValue[0], 2.f) << "a default above MAX is clamped";
  EXPECT_EQ(m.inputs[2].values, (std::vector<int>{5, 10, 20}));
  // DEFAULT is 10 and VALUES is {5, 10, 20}, so the stored default is position 1, not 10. Code
  // that needs the number the shader sees has to look it up in values.
  EXPECT_FLOAT_EQ(m.inputs[2].defaultValue[0], 1.f) << "the long's default is stored as its index";
  EXPECT_FLOAT_EQ(m.inputs[3].defaultValue[0], 1.f) << "a bool default written as a number";
  EXPECT_FLOAT_EQ(m.inputs[5].defaultValue[1], 0.25f);
  EXPECT_FLOAT_EQ(m.inputs[6].defaultValue[1], 0.5f);
  EXPECT_EQ(m.inputs[7].audioSamples, 64);
  ASSERT_EQ(m.passes.size(), 2u);
  EXPECT_TRUE(m.passes[0].persistent) << "listed in PERSISTENT_BUFFERS";
  EXPECT_TRUE(m.passes[0].isFloat);
  EXPECT_TRUE(m.passes[0].widthExpr.IsParsed());
  // An expression left unparsed is how the manifest says that the pass gave no size for that side.
  // It is not an error, so IsParsed has to be asked before the value is used.
  EXPECT_FALSE(m.passes[0].heightExpr.IsParsed()) << "no HEIGHT: the render size";

  // Every stage declares the inputs by their ISF types and each image's
  // rectangle uniforms, which some files read directly.
  const std::string decl = qor::IsfUniformDeclarations(m);
  // The type mapping is part of each searched line: long becomes int, event becomes bool just like
  // a bool input, point2D becomes vec2, color becomes vec4 and audio becomes a sampler. The pass
  // target "trail" gets a sampler as well, so that a later pass can read it by name.
  for (const char* line : {"uniform int mode;", "uniform bool on;", "uniform bool hit;", "uniform vec2 center;",
                           "uniform vec4 tint;", "uniform sampler2D wave;", "uniform sampler2D trail;",
                           "uniform vec4 _inputImage_imgRect;"})
    EXPECT_NE(decl.find(line), std::string::npos) << line;
}

// The header has no key for the kind; the parser works it out from the names and types of the
// inputs. An inputImage makes a filter, startImage and endImage with progress make a transition,
// and the case with no image input is a generator.
TEST(IsfHeader, TellsFiltersTransitionsAndGenerators) {
  struct Case {
    const char* inputs;
    qor::IsfKind kind;
  };
  const Case cases[] = {
      {R"({"NAME": "inputImage", "TYPE": "image"})", qor::IsfKind::Filter},
      {R"({"NAME": "startImage", "TYPE": "image"}, {"NAME": "endImage", "TYPE": "image"},
          {"NAME": "progress", "TYPE": "float"})", qor::IsfKind::Transition},
      {R"({"NAME": "speed", "TYPE": "float"})", qor::IsfKind::Generator},
  };
  for (const Case& c : cases) {
    qor::IsfManifest m;
    std::string error;
    const std::string text = std::string("/*{\"ISFVSN\": \"2\", \"INPUTS\": [") + c.inputs + "]}*/\nvoid main() {}\n";
    ASSERT_TRUE(qor::ParseIsfHeader(text, "k.fs", m, &error)) << error;
    EXPECT_EQ(m.kind, c.kind) << c.inputs;
    EXPECT_EQ(m.version, 2);
  }
}

TEST(IsfHeader, ErrorsNameTheFileLineAndKey) {
  struct Case {
    const char* text;
    const char* expected;  // the start of the message
  };
  const Case cases[] = {
      {"void main() {}\n", "bad.fs:1: no ISF header"},
      {"/*{\n  \"INPUTS\": [\n    {\"NAME\": \"a\" \"TYPE\": \"float\"}\n  ]\n}*/", "bad.fs:3: invalid JSON"},
      {"/*{\n  \"INPUTS\": [\n    {\"NAME\": \"a\", \"TYPE\": \"float\"},\n    {\"NAME\": \"b\", \"TYPE\": \"vec3\"}\n  ]\n}*/",
       "bad.fs:4: \"INPUTS[1].TYPE\": unknown type \"vec3\""},
      {"/*{\n  \"INPUTS\": [\n    {\"NAME\": \"m\", \"TYPE\": \"long\",\n     \"VALUES\": [1, 2], \"DEFAULT\": 3}\n  ]\n}*/",
       "bad.fs:4: \"INPUTS[0].DEFAULT\": 3 is not one of VALUES"},
      {"/*{\n  \"INPUTS\": [{\"NAME\": \"a\", \"TYPE\": \"float\"}, {\"NAME\": \"a\", \"TYPE\": \"bool\"}]\n}*/",
       "bad.fs:2: \"INPUTS[1].NAME\": \"a\" is declared twice"},
      {"/*{\n  \"PASSES\": [\n    {\"TARGET\": \"t\",\n     \"WIDTH\": \"floor($WIDTH/\"}\n  ]\n}*/",
       "bad.fs:4: \"PASSES[0].WIDTH\": does not parse: unexpected end"},
      {"/*{\n  \"PASSES\": [{\"TARGET\": \"t\", \"HEIGHT\": \"$size\"}]\n}*/",
       "bad.fs:2: \"PASSES[0].HEIGHT\": does not parse: unknown variable $size"},
      {"/*{\n  \"INPUTS\": [{\"NAME\": \"my input\", \"TYPE\": \"float\"}]\n}*/",
       "bad.fs:2: \"INPUTS[0].NAME\": \"my input\" is not a GLSL name"},
      {"/*{\n  \"IMPORTED\": {\"noise\": {}}\n}*/", "bad.fs:2: \"IMPORTED.noise.PATH\": is required"},
  };
  for (const Case& c : cases) {
    qor::IsfManifest m;
    std::string error;
    EXPECT_FALSE(qor::ParseIsfHeader(c.text, "bad.fs", m, &error)) << c.text;
    // rfind with position 0 can only match at the very start, so this is a "starts with" test. The
    // message may go on after the expected part, but nothing may come before the file name.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << "got: " << error;
  }
}

// Headers strangers may write: each refused with the file, the line and the
// key, before anything recurses, overflows or allocates without bound.
std::string Nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

std::string WithInputs(const std::string& inputs) { return "/*{\n  \"INPUTS\": [" + inputs + "]\n}*/"; }

// Items are numbered from 0 and separated without a trailing comma, so i equals the index in an
// error's key: Repeated(33, ...) makes entries 0 to 32, and the one over the limit of 32 is
// reported as PASSES[32].
std::string Repeated(int n, const std::function<std::string(int)>& item) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i > 0 ? ", " : "") + item(i);
  return out;
}

// The name goes into the JSON as it is, without escaping, so it must not hold quotes or
// backslashes. The rest of the input is a plain float, which leaves the name as the only thing
// that can be refused.
std::string Named(const char* name) { return std::string("{\"NAME\": \"") + name + "\", \"TYPE\": \"float\"}"; }

TEST(IsfHeader, RefusesHostileHeadersWithFileLineAndKey) {
  struct Case {
    std::string text;
    std::string expected;  // the start of the message
  };
  // The text stops right after "PATH": with three braces open. Each case that uses it adds the
  // value, then closes the picture, IMPORTED and the header itself.
  const std::string pic = "/*{\n  \"IMPORTED\": {\"pic\": {\"PATH\": ";
  // Most cases sit one step beyond a rule. "sub/../../x.png" goes down one folder and up two, so
  // it ends outside although it starts inside. The backslash path is escaped once for C++ and once
  // for JSON and arrives as ..\x.png, which shows that a backslash separates folders too. A MIN of
  // -2000000000 with a MAX of 2000000000 spans 4000000001 integers, more than 32 bits can count. A
  // target "t" also claims uniform names such as _t_imgSize, so an input may not take those
  // either.
  const Case cases[] = {
      // Paths that leave the folder.
      {pic + "\"../../secret/secret.png\"}}\n}*/", "bad.fs:2: \"IMPORTED.pic.PATH\": \"../../secret/secret.png\" leaves"},
      {pic + "\"sub/../../x.png\"}}\n}*/", "bad.fs:2: \"IMPORTED.pic.PATH\": \"sub/../../x.png\" leaves"},
      {pic + "\"..\\\\x.png\"}}\n}*/", "bad.fs:2: \"IMPORTED.pic.PATH\": \"..\\x.png\" leaves"},
      {pic + "\"/etc/x.png\"}}\n}*/", "bad.fs:2: \"IMPORTED.pic.PATH\": \"/etc/x.png\" is absolute"},
      {pic + "\"C:/x.png\"}}\n}*/", "bad.fs:2: \"IMPORTED.pic.PATH\": \"C:/x.png\" is absolute"},
      {pic + "\"\"}}\n}*/", "bad.fs:2: \"IMPORTED.pic.PATH\": must name a file"},
      // Nesting, refused before the parser recurses.
      {WithInputs("{\"NAME\": \"m\", \"TYPE\": \"long\",\n \"LABELS\": " + Nested(100000) + "}"),
       "bad.fs:3: nested more than 32 levels deep"},
      {"/*{\n\"PERSISTENT_BUFFERS\": {\"t\": " + Nested(20000) + "}\n}*/", "bad.fs:2: nested more than 32 levels deep"},
      // A quote in a comment does not hide the nesting after it.
      {"/*{\n\"PERSISTENT_BUFFERS\": // \"\n {\"t\": " + Nested(40) + "}\n}*/", "bad.fs:3: nested more than 32 levels deep"},
      // Numbers: spans in 64 bits, values an int holds, finite ranges.
      {WithInputs("{\"NAME\": \"m\", \"TYPE\": \"long\", \"MIN\": -2000000000, \"MAX\": 2000000000}"),
       "bad.fs:2: \"INPUTS[0].MAX\": a long without VALUES spans at most 256 integers"},
      {WithInputs("{\"NAME\": \"m\", \"TYPE\": \"long\", \"MIN\": 2147483647}"), ""},  // accepted: one value
      {WithInputs("{\"NAME\": \"m\", \"TYPE\": \"long\", \"MIN\": -3e9, \"MAX\": -3e9}"),
       "bad.fs:2: \"INPUTS[0].MIN\": must be a whole number within"},
      {WithInputs("{\"NAME\": \"m\", \"TYPE\": \"long\", \"VALUES\": [1, 1e12]}"),
       "bad.fs:2: \"INPUTS[0].VALUES[1]\": must be a whole number within"},
      {WithInputs("{\"NAME\": \"f\", \"TYPE\": \"float\", \"MIN\": -1e39, \"MAX\": 1e39}"),
       "bad.fs:2: \"INPUTS[0].MIN\": must lie within -1e30..1e30"},
      {WithInputs("{\"NAME\": \"p\", \"TYPE\": \"point2D\", \"DEFAULT\": [0, \"1e39\"]}"),
       "bad.fs:2: \"INPUTS[0].DEFAULT[1]\": must lie within"},
      {WithInputs("{\"NAME\": \"w\", \"TYPE\": \"audio\", \"MAX\": 1e20}"), "bad.fs:2: \"INPUTS[0].MAX\": must be a whole"},
      // Names the programs or the plugin already use.
      {WithInputs(Named("Scope")), "bad.fs:2: \"INPUTS[0].NAME\": \"Scope\" is a framework parameter"},
      {WithInputs(Named("TIME")), "bad.fs:2: \"INPUTS[0].NAME\": \"TIME\" is an ISF built-in name"},
      {WithInputs(Named("RENDERSIZE")), "bad.fs:2: \"INPUTS[0].NAME\": \"RENDERSIZE\" is an ISF built-in name"},
      {WithInputs(Named("isf_Present")), "bad.fs:2: \"INPUTS[0].NAME\": \"isf_Present\" starts with isf_"},
      {WithInputs(Named("vv_FragNormCoord")), "bad.fs:2: \"INPUTS[0].NAME\": \"vv_FragNormCoord\" starts with vv_"},
      {WithInputs(Named("gl_FragColor")), "bad.fs:2: \"INPUTS[0].NAME\": \"gl_FragColor\" starts with gl_"},
      {WithInputs(Named("main")), "bad.fs:2: \"INPUTS[0].NAME\": \"main\" is a GLSL keyword or built-in name"},
      {WithInputs(Named("float")), "bad.fs:2: \"INPUTS[0].NAME\": \"float\" is a GLSL keyword"},
      {WithInputs(Named("texture")), "bad.fs:2: \"INPUTS[0].NAME\": \"texture\" is a GLSL keyword"},
      // A built-in the file calls; the same name is fine where it is not
      // called (published files do that).
      {WithInputs(Named("length")) + "\nvoid main() { gl_FragColor = vec4(length (vec2(1.0))); }",
       "bad.fs:2: \"INPUTS[0].NAME\": \"length\" is a GLSL built-in function the shader calls"},
      {WithInputs(Named("length")) + "\nvoid main() { gl_FragColor = vec4(length); }", ""},
      {"/*{\n  \"PASSES\": [{\"TARGET\": \"DATE\"}]\n}*/", "bad.fs:2: \"PASSES[0].TARGET\": \"DATE\" is an ISF built-in"},
      {"/*{\n  \"IMPORTED\": {\"PASSINDEX\": {\"PATH\": \"a.png\"}}\n}*/",
       "bad.fs:2: \"IMPORTED.PASSINDEX\": \"PASSINDEX\" is an ISF built-in"},
      // Names that clash.
      {"/*{\n  \"IMPORTED\": [{\"NAME\": \"a\", \"PATH\": \"a.png\"},\n {\"NAME\": \"a\", \"PATH\": \"b.png\"}]\n}*/",
       "bad.fs:3: \"IMPORTED[1]\": \"a\" is also the name of IMPORTED[0]"},
      {"/*{\n  \"INPUTS\": [" + Named("a") + "],\n  \"IMPORTED\": {\"a\": {\"PATH\": \"a.png\"}}\n}*/",
       "bad.fs:3: \"IMPORTED.a\": \"a\" is also the name of INPUTS[0]"},
      {"/*{\n  \"PASSES\": [{\"TARGET\": \"t\"}],\n  \"IMPORTED\": {\"t\": {\"PATH\": \"a.png\"}}\n}*/",
       "bad.fs:3: \"IMPORTED.t\": \"t\" is also the name of PASSES[0]"},
      {"/*{\n  \"INPUTS\": [" + Named("t") + "],\n  \"PASSES\": [{\"TARGET\": \"t\"}]\n}*/",
       "bad.fs:3: \"PASSES[0].TARGET\": \"t\" is also an input's name"},
      {"/*{\n  \"INPUTS\": [" + Named("_t_imgSize") + "],\n  \"PASSES\": [{\"TARGET\": \"t\"}]\n}*/",
       "bad.fs:3: \"PASSES[0].TARGET\": the image's uniform \"_t_imgSize\" is also the name of INPUTS[0]"},
      // Budgets.
      {WithInputs(Repeated(100000, [](int i) { return Named(("in" + std::to_string(i)).c_str()); })),
       "bad.fs:2: \"INPUTS\": declares 100000 inputs; at most 256"},
      {"/*{\n  \"PASSES\": [" + Repeated(100000, [](int) { return std::string("{}"); }) + "]\n}*/",
       "bad.fs:2: \"PASSES\": has 100000 passes; at most 64"},
      {"/*{\n  \"PASSES\": [" + Repeated(33, [](int i) { return "{\"TARGET\": \"t" + std::to_string(i) + "\"}"; }) + "]\n}*/",
       "bad.fs:2: \"PASSES[32].TARGET\": more than 32 passes have a TARGET"},
      {"/*{\n  \"IMPORTED\": [" +
           Repeated(17, [](int i) { return "{\"NAME\": \"i" + std::to_string(i) + "\", \"PATH\": \"a.png\"}"; }) + "]\n}*/",
       "bad.fs:2: \"IMPORTED[16]\": more than 16 images are imported"},
      {WithInputs("{\"NAME\": \"m\", \"TYPE\": \"long\", \"VALUES\": [" +
                  Repeated(257, [](int i) { return std::to_string(i); }) + "]}"),
       "bad.fs:2: \"INPUTS[0].VALUES\": has 257 entries; at most 256"},
  };
  for (const Case& c : cases) {
    qor::IsfManifest m;
    std::string error;
    const bool parsed = qor::ParseIsfHeader(c.text, "bad.fs", m, &error);
    // Some texts hold 100000 entries or brackets, so only the first 160 characters go into a
    // failure message.
    const std::string shown = c.text.substr(0, 160);
    // An empty expectation marks a header that must be accepted. These cases keep the rules from
    // growing too strict: an input called "length" is fine while the shader never calls length(),
    // and a lone MIN of 2147483647 must not overflow when its range is worked out.
    if (c.expected.empty()) {
      EXPECT_TRUE(parsed) << shown << ": " << error;
      continue;
    }
    EXPECT_FALSE(parsed) << shown;
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << shown << "\n  got: " << error;
  }
}

// A parser that calls itself for every bracket would need 100000 nested calls here, so the depth
// has to be checked before parsing starts. Three readers are covered, the .fs header, the sidecar
// and a native effect's header, because each takes text from a file and each must apply the limit.
TEST(IsfHeader, DeepNestingIsRefusedOnASmallStack) {
  const std::string deep = Nested(100000);
  std::string isfError, sidecarError, nativeError;
  // The flags start as true and are checked after the callback has returned, so a read that never
  // took place fails the test instead of passing as a refusal.
  bool isfRead = true, sidecarRead = true, nativeRead = true;
  const std::string deepFs = "/*{\"INPUTS\": [{\"NAME\": \"m\", \"TYPE\": \"long\", \"LABELS\": " + deep + "}]}*/";
  const std::string deepSidecar = "{\"QORFX\": {\"NAME\": \"Qor X\", \"ID\": \"QX12\", \"INERTIA\": " + deep + "}}";
  qortest::OnSmallStack([&] {
    // What a plugin reads as it loads (the .fs header, then the sidecar),
    // and a native effect's header.
    auto read = [](const std::string& fs, const std::string& sidecar, std::string* error) {
      // The pointers from c_str() stay valid because the strings outlive this call, and sources
      // ends with it. The results go the same way; only the success flag and the error text are
      // carried out.
      qor::IsfSources sources;
      sources.fragment = fs.c_str();
      sources.sidecar = sidecar.c_str();
      sources.fsName = "deep.fs";
      sources.sidecarName = "deep.json";
      sources.folderName = "deep";
      qor::IsfManifest isf;
      qor::EffectManifest plugin;
      return qor::ReadIsfSources(sources, isf, plugin, error);
    };
    isfRead = read(deepFs, "", &isfError);
    // The sidecar is read after the header, so the header has to be acceptable for the sidecar to
    // be reached at all. An empty one is enough, and the error must then name deep.json rather
    // than deep.fs.
    sidecarRead = read("/*{}*/", deepSidecar, &sidecarError);
    qor::EffectManifest plugin;
    nativeRead = qor::ParseEffectHeader("/*{\"QORFX\": " + deep + "}*/", "deep.glsl", plugin, &nativeError);
  });
  EXPECT_FALSE(isfRead);
  EXPECT_EQ(isfError, "deep.fs:1: nested more than 32 levels deep");
  EXPECT_FALSE(sidecarRead);
  EXPECT_EQ(sidecarError.rfind("deep.json:1: nested more than 32 levels deep", 0), 0u) << sidecarError;
  EXPECT_FALSE(nativeRead);
  EXPECT_NE(nativeError.find("nested more than 32 levels deep"), std::string::npos) << nativeError;
}

// The largest header the limits accept: the plugin reads it and a host
// lists every parameter, each with its name and default.
TEST(IsfHeader, TheLargestAcceptedHeaderIsReadAndListed) {
  // inputImage takes one of the allowed inputs, which leaves kIsfMaxInputs - 1 colours, the type
  // that unfolds into the most controls. The first kIsfMaxTargets passes have a target and the
  // rest are empty, so inputs, passes and targets all sit exactly at their limits. Raising a limit
  // makes this header grow with it.
  std::string text = "/*{\n\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}, " +
                     Repeated(qor::kIsfMaxInputs - 1, [](int i) {
                       return "{\"NAME\": \"c" + std::to_string(i) + "\", \"TYPE\": \"color\", \"LABEL\": \"Colour " +
                              std::to_string(i) + "\"}";
                     }) +
                     "],\n\"PASSES\": [" + Repeated(qor::kIsfMaxPasses, [](int i) {
                       return i < qor::kIsfMaxTargets ? "{\"TARGET\": \"t" + std::to_string(i) + "\", \"WIDTH\": \"$WIDTH/2\"}"
                                                      : std::string("{}");
                     }) + "]\n}*/\n";
  // The code reads every colour's alpha, so each colour lists all four controls.
  text += "void main() {\n  float a = 0.0;\n";
  for (int i = 0; i < qor::kIsfMaxInputs - 1; ++i) text += "  a += c" + std::to_string(i) + ".a;\n";
  text += "  gl_FragColor = IMG_THIS_PIXEL(inputImage) * a;\n}\n";
  qor::IsfSources sources;
  sources.fragment = text.c_str();
  sources.vertex = "";
  sources.sidecar = "";
  sources.fsName = "big.fs";
  sources.folderName = "big";
  qor::IsfEffect effect(sources);
  ASSERT_TRUE(effect.IsValid()) << effect.GetError();
  size_t listed = 0, named = 0;
  // The list has no count: a host asks for index after index until it gets null. A null in the
  // middle would therefore hide every parameter behind it, and the lower bound below would catch
  // that.
  for (unsigned i = 0; effect.GetParamAt(i) != nullptr; ++i, ++listed) {
    const ffglqs::Param* p = effect.GetParamAt(i);
    // Each parameter adds the length of its name plus at most 1 for its default. If the names were
    // all empty, the sum could not exceed the number listed, so the final check proves that there
    // is text behind the entries.
    named += p->GetDisplayName().size() + static_cast<size_t>(p->GetDefault() >= 0.f);
  }
  // At the limit of 256 inputs there are 255 colours, so at least 4 * 255 = 1020 entries. Without
  // the alpha reads written above, each colour would list three controls, 765 in all. It is a
  // lower bound because the effect may list parameters that don't come from the header.
  EXPECT_GE(listed, 4u * (qor::kIsfMaxInputs - 1));
  EXPECT_GT(named, listed);
}

TEST(IsfHeader, StrippingKeepsTheFilesLineNumbers) {
  const std::string stripped = qor::StripIsfHeader(kFilter);
  EXPECT_EQ(stripped.find("INPUTS"), std::string::npos);
  // The header's text goes but its line breaks stay, so a line number in a shader compiler's
  // message still points at the right line of the .fs file. sizeof counts the closing zero byte as
  // well, which is no line break and leaves the count unchanged.
  EXPECT_EQ(std::count(stripped.begin(), stripped.end(), '\n'), std::count(kFilter, kFilter + sizeof kFilter, '\n'));
}

// Empty sidecar text stands for a plugin without a sidecar. Name and id then depend on the folder
// name alone, so renaming the folder changes both.
TEST(IsfPluginManifest, WithoutASidecarTheFolderNamesThePlugin) {
  qor::IsfManifest isf;
  std::string error;
  ASSERT_TRUE(qor::ParseIsfHeader(kFilter, "effects/bad_tv/bad_tv.fs", isf, &error)) << error;
  qor::EffectManifest m;
  ASSERT_TRUE(qor::IsfPluginManifest("bad_tv", "", "effects/bad_tv/bad_tv.json", isf, "effects/bad_tv/bad_tv.fs", m, &error))
      << error;
  EXPECT_EQ(m.name, "Bad Tv");
  EXPECT_EQ(m.id, qor::DerivedIsfId("bad_tv"));
  EXPECT_EQ(m.subjectDefault, 2) << "an imported filter starts on the full frame";
  EXPECT_EQ(m.motion, 0);
  EXPECT_EQ(m.inertia, 1);

  // Words shortened, longest first, before spaces go and before any cut.
  const struct {
    const char* folder;
    const char* name;
  } names[] = {
      {"v002_crt_mask", "V002 Crt Mask"},
      {"micro_buffer_rgb", "Micro Buffer Rgb"},
      {"optical_flow_distort", "Optcl Flow Dstrt"},
      {"optical_flow_generator", "Optcl Flow Gnrtr"},
      {"a_rather_long_folder_name", "ARthrLngFldrNm"},
      {"supercalifragilisticexpialidocious", "Sprclfrglstcxpld"},
      {"___", "Isf"},
      {"isf_3d_rotate", "3d Rotate"},
      {"isf_tv", "Isf Tv"},
  };
  // The limit is 16 characters, and shortening stops as soon as the name fits. "Optical Flow
  // Distort" has 20: the longest words lose vowels, giving "Optcl Flow Dstrt" with exactly 16, and
  // "Flow" stays whole. "A Rthr Lng Fldr Nm" still has 18, so its spaces go. The single long word
  // keeps 18 letters without its vowels and is cut to 16. A leading "isf_" is dropped in front of
  // a digit but kept in "isf_tv".
  for (const auto& n : names) EXPECT_EQ(qor::DerivedIsfName(n.folder), n.name) << n.folder;

  const struct {
    const char* file;
    const char* folder;
  } folders[] = {
      {"Bad TV.fs", "bad_tv"},      {"~/isf/Slit Scan.fs", "slit_scan"}, {"3d Rotate.fs", "isf_3d_rotate"},
      {"--Édge--.fs", "dge"},       {"!!!.fs", "isf"},                   {"v002-CRT-Mask.fs", "v002_crt_mask"},
  };
  // Directory and extension are dropped, letters become lower case, and a run of other characters
  // turns into one underscore, with none left at the ends. A name that starts with a digit gets
  // "isf_" in front, which DerivedIsfName takes off again: "3d Rotate.fs" gives isf_3d_rotate and
  // then "3d Rotate". If nothing usable remains, the folder is "isf".
  for (const auto& f : folders) EXPECT_EQ(qor::IsfFolderName(f.file), f.folder) << f.file;
  EXPECT_EQ(qor::DerivedIsfId("bad_tv").size(), 4u);
  EXPECT_NE(qor::DerivedIsfId("bad_tv"), qor::DerivedIsfId("bad_tw"));
}

// The same header as above now has a sidecar, so each difference comes from it: SUBJECT is given
// by its label and stored as an index, 1 instead of the filter's usual 2. The refused sidecars
// show that it may not redefine the shader's inputs or add state.
TEST(IsfPluginManifest, TheSidecarSetsNameIdAndSettingsAndRefusesTheRest) {
  qor::IsfManifest isf;
  std::string error;
  ASSERT_TRUE(qor::ParseIsfHeader(kFilter, "x.fs", isf, &error)) << error;
  qor::EffectManifest m;
  ASSERT_TRUE(qor::IsfPluginManifest(
      "x", "{\n  \"QORFX\": {\"NAME\": \"Qor Bad TV\", \"ID\": \"QB7V\", \"SUBJECT\": \"Person Luma\"}\n}", "x.json", isf,
      "x.fs", m, &error))
      << error;
  EXPECT_EQ(m.name, "Qor Bad TV");
  EXPECT_EQ(m.id, "QB7V");
  EXPECT_EQ(m.subjectDefault, 1);

  struct Case {
    const char* sidecar;
    const char* expected;
  };
  const Case cases[] = {
      {"{\"QORFX\": {\"NAME\": \"Qor X\", \"ID\": \"QX12\"}, \"INPUTS\": []}", "x.json:1: \"INPUTS\": a sidecar holds only"},
      {"{\"QORFX\": {\"NAME\": \"Qor X\", \"ID\": \"QX12\", \"STATE\": {}}}", "x.json:1: \"QORFX.STATE\": not available"},
      {"{\n\"QORFX\": {\"NAME\": \"Qor X\",\n \"ID\": \"TOOLONG\"}}", "x.json:3: \"QORFX.ID\""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(qor::IsfPluginManifest("x", c.sidecar, "x.json", isf, "x.fs", m, &error)) << c.sidecar;
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << "got: " << error;
  }
}

// One rule for a size expression's value: rounded, held within 1..8192
// (infinities too), not a number gives the render side; the memory budget
// scales every side by one factor.
TEST(IsfBudget, TargetSidesAndMemory) {
  const double inf = HUGE_VAL;
  struct Case {
    double value;
    int side;
  };
  const Case cases[] = {{10.4, 10}, {10.5, 11}, {0.2, 1}, {-3.0, 1}, {8192.4, 8192}, {1e300, 8192},
                        {6.4e18, 8192}, {inf, 8192}, {-inf, 1}, {std::nan(""), 640}};
  // Halves round up, so 10.5 gives 11 where rounding to even would give 10. 0.2 rounds to 0 and is
  // then lifted to 1, since a texture needs at least one texel. The value must be held within the
  // range before it becomes an int: converting 1e300 or an infinity straight to int is undefined
  // in C++.
  for (const Case& c : cases) EXPECT_EQ(qor::IsfTargetSide(c.value, 640), c.side) << c.value;

  // A pair of float targets takes 32 bytes per pixel: 8192 * 8192 * 32 is 2^31, one more than a
  // signed 32-bit int can hold, so the product has to be formed in size_t.
  EXPECT_EQ(qor::IsfTargetPairBytes(8192, 8192, true), size_t{2} << 30) << "no overflow";
  EXPECT_EQ(qor::IsfTargetBudgetBytes(64, 36), qor::kIsfMinTargetBudget);
  // The budget is eight float pairs at the output's size, here 4 GiB. For 64 x 36 the same sum
  // gives only 589824 bytes, so the minimum applies instead.
  EXPECT_EQ(qor::IsfTargetBudgetBytes(4096, 4096), size_t{4096} * 4096 * 32 * 8);
  EXPECT_EQ(qor::IsfBudgetScale(100, 100), 1.0);
  // The scale applies to width and height alike, so memory falls with its square: 400 bytes wanted
  // and 100 allowed give sqrt(100/400) = 0.5. A need that just fits gives 1 and changes nothing.
  EXPECT_DOUBLE_EQ(qor::IsfBudgetScale(400, 100), 0.5);
}

}  // namespace

TEST(IsfParameters, ColourAlphaIsAControlOnlyWhenTheCodeReadsIt) {
  const struct {
    const char* code;
    bool reads;
  } cases[] = {
      {"gl_FragColor = vec4(c.rgb, 1.0);", false}, {"x = c.r + c . g * c.xyz.x;", false},
      {"x = c.a;", true},                          {"x = c.rgba;", true},
      {"vec4 x = c;", true},                       {"x = c.w;", true},
      {"x = cc.a + c_2.a + c.b;", false},          {"x = f(c).a;", true},
      {"nothing here", false},
  };
  // A use of the colour counts as reading alpha unless a swizzle right after it leaves alpha out.
  // The bare "c" counts, since the whole vector is passed on, and so does f(c).a because of the c
  // inside the call. Spaces around the dot don't matter, and cc and c_2 are other names even
  // though they contain a c.
  for (const auto& c : cases) EXPECT_EQ(qor::IsfReadsAlpha(c.code, "c"), c.reads) << c.code;
}

TEST(IsfParameters, NamesAndLabelsAreUniqueAndFitSixteenBytes) {
  const char* kControls = R"(/*{
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "tintBrightness", "TYPE": "float"},
        {"NAME": "tintBrightnessCurve", "TYPE": "float"},
        {"NAME": "hueMin", "LABEL": "HUE- Min. Bracket Level", "TYPE": "float"},
        {"NAME": "p", "TYPE": "point2D"},
        {"NAME": "p_X", "TYPE": "float"},
        {"NAME": "tint", "LABEL": "Tint", "TYPE": "color"},
        {"NAME": "glow", "LABEL": "A Very Long Glow Colour", "TYPE": "color"},
        {"NAME": "scope", "LABEL": "Scope", "TYPE": "bool"}
    ]
}*/
void main() { gl_FragColor = vec4(tint.rgb, 1.0) * glow; }
)";
  qor::IsfManifest isf;
  std::string error;
  ASSERT_TRUE(qor::ParseIsfHeader(kControls, "x.fs", isf, &error)) << error;
  std::vector<std::pair<std::string, std::string>> got;
  // The scan for alpha reads gets the code without its header, because the header also mentions
  // "tint" and "glow" and those must not be taken for uses of the colours.
  for (const qor::IsfParam& p : qor::IsfParameters(isf, qor::StripIsfHeader(kControls))) got.emplace_back(p.name, p.label);
  // A name the file declares is kept, and the generated one gives way: the point's p_X becomes
  // p_X2 because a float p_X comes later. Labels are settled in order, so "p X" is taken first and
  // "p_X", treated as equal to it, becomes "p_X 2". "Scope" gets its 2 from the framework
  // parameter of that name. The code reads only tint.rgb, so there is no tint_A, while glow is
  // multiplied whole and gets all four. Suffixes count towards the length: "AVryLngGlwClr R" has
  // 15 characters.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"tintBrightness", "tintBrightness"},
      {"tintBrightnessCurve", "tntBrghtnssCrv"},
      {"hueMin", "HUE-Mn.BrcktLvl"},
      {"p_X2", "p X"},
      {"p_Y", "p Y"},
      {"p_X", "p_X 2"},
      {"tint_R", "Tint R"},
      {"tint_G", "Tint G"},
      {"tint_B", "Tint B"},
      {"glow_R", "AVryLngGlwClr R"},
      {"glow_G", "AVryLngGlwClr G"},
      {"glow_B", "AVryLngGlwClr B"},
      {"glow_A", "AVryLngGlwClr A"},
      {"scope", "Scope 2"},
  };
  EXPECT_EQ(got, want);
}

// What a function returns is converted to its float or vector return type,
// as the 1.20 dialect does; nothing else changes and lines keep their
// numbers.
TEST(IsfCompose, ReturnsTakeTheirFunctionsType) {
  struct Case {
    const char* what;
    std::string code, expected;
  };
  // Everything between return and the semicolon is wrapped as it stands, leading space included,
  // which is why the results read "float( 0)". return(...) has no space, so one is added, and its
  // own parentheses stay inside the new ones. Wrapping int values this way matters because
  // stricter GLSL dialects don't convert a returned int to float by themselves.
  const Case cases[] = {
      {"an int from a float function", "float f(float x) {\n  if (x < 0.0) return 0;\n  return x - 1;\n}\n",
       "float f(float x) {\n  if (x < 0.0) return float( 0);\n  return float( x - 1);\n}\n"},
      {"vectors, nested braces, a bare return in void",
       "vec3 g(vec2 p)\n{\n  for (int i = 0; i < 2; ++i) { p += 1.0; }\n  return(vec3(p, 1));\n}\nvoid main() { return; }\n",
       "vec3 g(vec2 p)\n{\n  for (int i = 0; i < 2; ++i) { p += 1.0; }\n  return vec3((vec3(p, 1)));\n}\nvoid main() { return; }\n"},
      {"other return types, prototypes, globals, comments and macros are left alone",
       "int h(int a) { return a; }\nfloat k(float a);\nfloat q = max(1.0, 2.0);\n"
       "// float c() { return 1; }\n#define R(x) return x\n/* vec2 d() { return 0; } */\nbool b() { return true; }\n",
       "int h(int a) { return a; }\nfloat k(float a);\nfloat q = max(1.0, 2.0);\n"
       "// float c() { return 1; }\n#define R(x) return x\n/* vec2 d() { return 0; } */\nbool b() { return true; }\n"},
      {"words that only contain the names",
       "float floaty(float x) { float returned = x; return returned; }\n",
       "float floaty(float x) { float returned = x; return float( returned); }\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qor::ConvertReturnsToReturnType(c.code), c.expected);
  }
}

// Which filters draw their last pass as the framework's main pass: the main
// program displaces the point where the file's picture is read, which only
// a file that draws every pixel through isf_FragNormCoord follows.
TEST(IsfPasses, TheLastPassIsTheMainPassOnlyWhenItFollowsTheDisplacedPoint) {
  const char* const image = R"({"NAME": "inputImage", "TYPE": "image"})";
  struct Case {
    const char* what;
    const char* inputs;
    const char* passes;
    const char* code;
    const char* vertex;
    bool fused;
  };
  // The first two cases can be fused, and each of the others breaks one condition. A last pass
  // with a target has to leave its picture in that target, gl_FragCoord stays at the pixel however
  // the point is displaced, a vertex stage of its own may compute positions the framework doesn't
  // know, and a generator has no input picture to displace.
  const Case cases[] = {
      {"one pass", image, "", "void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); }", "", true},
      {"a target, then the last pass", image, R"(, "PASSES": [{"TARGET": "a", "PERSISTENT": true}, {}])",
       "void main() { gl_FragColor = IMG_THIS_PIXEL(a); }", "", true},
      {"the last pass keeps a target", image, R"(, "PASSES": [{"TARGET": "a"}])",
       "void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); }", "", false},
      {"reads the pixel's position", image, "",
       "void main() { gl_FragColor = IMG_PIXEL(inputImage, gl_FragCoord.xy); }", "", false},
      {"discards", image, "", "void main() { if (IMG_THIS_PIXEL(inputImage).a < 0.5) discard; }", "", false},
      {"its own vertex stage", image, "", "void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); }",
       "void main() { isf_vertShaderInit(); }", false},
      {"a generator", R"({"NAME": "speed", "TYPE": "float"})", "", "void main() { gl_FragColor = vec4(speed); }",
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qor::IsfManifest m;
    std::string error;
    const std::string text =
        std::string("/*{\"ISFVSN\": \"2\", \"INPUTS\": [") + c.inputs + "]" + c.passes + "}*/\n" + c.code + "\n";
    ASSERT_TRUE(qor::ParseIsfHeader(text, "f.fs", m, &error)) << error;
    const std::string vertex = c.vertex;
    qor::IsfPasses passes;
    // The vertex text is composed even when the file brings none, so whether the file has its own
    // stage is passed as a separate flag.
    passes.Setup(m, qor::ComposeIsfFragment(m, qor::StripIsfHeader(text)), qor::ComposeIsfVertex(m, vertex),
                 !vertex.empty(), nullptr, 0, "f.fs");
    EXPECT_EQ(passes.CanFuseLastPass(), c.fused);
  }
  // The fused text keeps the file's line numbers and ends in the fused epilogue.
  qor::IsfManifest m;
  const std::string text = std::string("/*{\"INPUTS\": [") + image + "]}*/\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  ASSERT_TRUE(qor::ParseIsfHeader(text, "f.fs", m, nullptr));
  const std::string fused = qor::ComposeIsfFusedFragment(qor::ComposeIsfFragment(m, qor::StripIsfHeader(text)));
  EXPECT_LT(fused.find("#define isf_FragNormCoord isf_FusedCoord"), fused.find("#line 1\n"));
  EXPECT_NE(fused.find("isf_FxSource"), std::string::npos);
  // Text that ComposeIsfFragment did not produce gives an empty string, so a caller must check for
  // that before compiling the result.
  EXPECT_EQ(qor::ComposeIsfFusedFragment("void main() {}"), "") << "not a composed ISF text";
}
