// ISF headers, size expressions and the plugin manifest of an ISF folder,
// without GL: what parses, what each value becomes, and that every error
// names the file, the line and the key.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/isf/isf_compose.h"
#include "framework/isf/isf_expr.h"
#include "framework/isf/isf_header.h"

namespace {

TEST(IsfExpression, EvaluatesWhatPublishedFilesWrite) {
  const std::vector<std::string> vars = {"WIDTH", "HEIGHT", "quality"};
  const double values[] = {640.0, 360.0, 0.25};
  struct Case {
    const char* text;
    double expected;
  };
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

TEST(IsfHeader, ReadsEveryInputKindAndVersionOnePersistentBuffers) {
  qor::IsfManifest m;
  std::string error;
  ASSERT_TRUE(qor::ParseIsfHeader(kFilter, "f.fs", m, &error)) << error;
  EXPECT_EQ(m.version, 1);
  EXPECT_EQ(m.kind, qor::IsfKind::Filter);
  ASSERT_EQ(m.inputs.size(), 8u);
  EXPECT_FLOAT_EQ(m.inputs[1].defaultValue[0], 2.f) << "a default above MAX is clamped";
  EXPECT_EQ(m.inputs[2].values, (std::vector<int>{5, 10, 20}));
  EXPECT_FLOAT_EQ(m.inputs[2].defaultValue[0], 1.f) << "the long's default is stored as its index";
  EXPECT_FLOAT_EQ(m.inputs[3].defaultValue[0], 1.f) << "a bool default written as a number";
  EXPECT_FLOAT_EQ(m.inputs[5].defaultValue[1], 0.25f);
  EXPECT_FLOAT_EQ(m.inputs[6].defaultValue[1], 0.5f);
  EXPECT_EQ(m.inputs[7].audioSamples, 64);
  ASSERT_EQ(m.passes.size(), 2u);
  EXPECT_TRUE(m.passes[0].persistent) << "listed in PERSISTENT_BUFFERS";
  EXPECT_TRUE(m.passes[0].isFloat);
  EXPECT_TRUE(m.passes[0].widthExpr.IsParsed());
  EXPECT_FALSE(m.passes[0].heightExpr.IsParsed()) << "no HEIGHT: the render size";

  // Every stage declares the inputs by their ISF types and each image's
  // rectangle uniforms, which some files read directly.
  const std::string decl = qor::IsfUniformDeclarations(m);
  for (const char* line : {"uniform int mode;", "uniform bool on;", "uniform bool hit;", "uniform vec2 center;",
                           "uniform vec4 tint;", "uniform sampler2D wave;", "uniform sampler2D trail;",
                           "uniform vec4 _inputImage_imgRect;"})
    EXPECT_NE(decl.find(line), std::string::npos) << line;
}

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
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << "got: " << error;
  }
}

TEST(IsfHeader, StrippingKeepsTheFilesLineNumbers) {
  const std::string stripped = qor::StripIsfHeader(kFilter);
  EXPECT_EQ(stripped.find("INPUTS"), std::string::npos);
  EXPECT_EQ(std::count(stripped.begin(), stripped.end(), '\n'), std::count(kFilter, kFilter + sizeof kFilter, '\n'));
}

TEST(IsfPluginManifest, WithoutASidecarTheFolderNamesThePlugin) {
  qor::IsfManifest isf;
  std::string error;
  ASSERT_TRUE(qor::ParseIsfHeader(kFilter, "effects/bad_tv/bad_tv.fs", isf, &error)) << error;
  qor::EffectManifest m;
  ASSERT_TRUE(qor::IsfPluginManifest("bad_tv", "", "effects/bad_tv/bad_tv.json", isf, "effects/bad_tv/bad_tv.fs", m, &error))
      << error;
  EXPECT_EQ(m.name, "Qor Bad Tv");
  EXPECT_EQ(m.id, qor::DerivedIsfId("bad_tv"));
  EXPECT_EQ(m.subjectDefault, 2) << "an imported filter starts on the full frame";
  EXPECT_EQ(m.motion, 0);
  EXPECT_EQ(m.inertia, 1);

  EXPECT_EQ(qor::DerivedIsfName("a_rather_long_folder_name"), "Qor A Rather Lon");
  EXPECT_EQ(qor::DerivedIsfId("bad_tv").size(), 4u);
  EXPECT_NE(qor::DerivedIsfId("bad_tv"), qor::DerivedIsfId("bad_tw"));
}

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

}  // namespace

// What a function returns is converted to its float or vector return type,
// as the 1.20 dialect does; nothing else changes and lines keep their
// numbers.
TEST(IsfCompose, ReturnsTakeTheirFunctionsType) {
  struct Case {
    const char* what;
    std::string code, expected;
  };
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
