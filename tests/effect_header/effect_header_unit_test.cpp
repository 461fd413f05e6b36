// The effect header: what a good header becomes, every class of bad header
// as one "file:line: "KEY": message" error (never a crash or a silent
// default), and what the effect object makes of a header.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "framework/native/HeaderEffect.h"
#include "framework/header/effect_header.h"
#include "framework/header/effect_names.h"

namespace {

using qor::EffectManifest;
using qor::ParseEffectHeader;

// A header with one input on line 3 and the QORFX block on line 5.
std::string Header(const std::string& input, const std::string& qorfx) {
  return "/*{\n"
         "  \"INPUTS\": [\n"
         "    " + input + "\n"
         "  ],\n"
         "  \"QORFX\": " + qorfx + "\n"
         "}*/\n"
         "void main() { fragColor = srcPM(i_uv / maxUV); }\n";
}

// Leaves out MIN, MAX and LABEL, so the same input also shows what the parser fills in for them.
const char kFloat[] = R"({"NAME": "Amount", "TYPE": "float", "DEFAULT": 0.5})";
const char kQor[] = R"({"NAME": "Qor Test", "ID": "QT01"})";

TEST(EffectHeader, ReadsEveryKey) {
  const std::string text =
      "/*{\n"
      "  \"DESCRIPTION\": \"Test look\", \"CREDIT\": \"us\", \"ISFVSN\": \"2\",\n"
      "  \"INPUTS\": [\n"
      "    {\"NAME\": \"Amount\", \"TYPE\": \"float\", \"DEFAULT\": 2, \"MIN\": -1, \"MAX\": 4},\n"
      "    {\"NAME\": \"Style\", \"LABEL\": \"Look\", \"TYPE\": \"long\", \"DEFAULT\": 2, \"VALUES\": [0, 1, 2],\n"
      "     \"LABELS\": [\"A\", \"B\", \"C\"]},\n"
      "    {\"NAME\": \"Hold\", \"TYPE\": \"bool\", \"DEFAULT\": true},\n"
      "    {\"NAME\": \"Kick\", \"TYPE\": \"event\"},\n"
      "    {\"NAME\": \"Tint\", \"TYPE\": \"color\", \"DEFAULT\": [1, 0.5, 0.25, 1]}\n"
      "  ],\n"
      "  \"QORFX\": {\"NAME\": \"Qor Sixteen Byte\", \"ID\": \"Qa9!\", \"SUBJECT\": \"Person Luma\",\n"
      "    \"STUDIO_3D\": true, \"AUTO_MATERIAL\": \"Water\", \"MOTION\": false, \"INERTIA\": true,\n"
      "    \"FRAMEWORK_INPUTS\": [\"Studio_3D\", \"Debris\"],\n"
      "    \"HISTORY\": {\"FRAMES\": 3, \"SCALE\": 0.25, \"INTERVAL\": 0.2},\n"
      "    \"PRE\": {\"SCALE\": 0.75, \"MAX_PIXELS\": 5000, \"WIDTH\": 32, \"HEIGHT\": 16},\n"
      "    \"STATE\": {\"SCALE\": 0.5, \"STEPS\": 3}}\n"
      "}*/\n";
  EffectManifest m;
  std::string error;
  // The parse has to succeed before a field is worth reading, so a failure ends the test here and
  // prints the parser's own message.
  ASSERT_TRUE(ParseEffectHeader(text, "t.glsl", m, &error)) << error;
  EXPECT_EQ(m.description, "Test look");
  EXPECT_EQ(m.credit, "us");
  EXPECT_EQ(m.name, "Qor Sixteen Byte");
  EXPECT_EQ(m.id, "Qa9!");
  EXPECT_EQ(m.idLine, 11);
  // The subject is kept as an index, not as its text: "Person Luma" is 1, and "Person Alpha", the
  // value taken when the key is left out, is 0.
  EXPECT_EQ(m.subjectDefault, 1);
  EXPECT_TRUE(m.studio3D);
  // Materials are indices too: "Water" is 3, "Digital" is 9.
  EXPECT_EQ(m.autoMaterial, 3);
  // MOTION and INERTIA have three states: 0 for false, 1 for true and -1 for a key that was not
  // given. A plain bool could not tell "false" from "left out".
  EXPECT_EQ(m.motion, 0);
  EXPECT_EQ(m.inertia, 1);
  // Giving a list turns off the "all parameters" flag; the names then stay in the order the header
  // wrote them.
  EXPECT_FALSE(m.allFrameworkInputs);
  EXPECT_EQ(m.frameworkInputs, (std::vector<std::string>{"Studio_3D", "Debris"}));
  EXPECT_TRUE(m.history && m.pre && m.state);
  EXPECT_EQ(m.historyFrames, 3);
  // Compared with a tolerance because a value such as 0.2 has no exact binary form, and its double
  // and float roundings differ.
  EXPECT_FLOAT_EQ(m.historyScale, 0.25f);
  EXPECT_FLOAT_EQ(m.historyInterval, 0.2f);
  EXPECT_FLOAT_EQ(m.preScale, 0.75f);
  EXPECT_EQ(m.preMaxPixels, 5000.0);
  EXPECT_EQ(m.preWidth, 32);
  EXPECT_EQ(m.preHeight, 16);
  EXPECT_FLOAT_EQ(m.stateScale, 0.5f);
  EXPECT_EQ(m.stateSteps, 3);

  // Stops the test on a wrong count, because the lines below index up to inputs[4].
  ASSERT_EQ(m.inputs.size(), 5u);
  EXPECT_EQ(m.inputs[0].defaultValue, 2.f);
  EXPECT_EQ(m.inputs[0].min, -1.f);
  EXPECT_EQ(m.inputs[0].max, 4.f);
  EXPECT_EQ(m.inputs[1].label, "Look");
  EXPECT_EQ(m.inputs[1].labels, (std::vector<std::string>{"A", "B", "C"}));
  // The default of a "long" input is stored as a float holding the chosen value: 2 stands for the
  // third label, "C".
  EXPECT_EQ(m.inputs[1].defaultValue, 2.f);
  // A bool default becomes a number as well, true being 1.
  EXPECT_EQ(m.inputs[2].defaultValue, 1.f);
  EXPECT_EQ(m.inputs[3].type, qor::InputType::Event);
  // An event carries no DEFAULT in the header and starts at 0; writing one is an error, even
  // though other types must have it.
  EXPECT_EQ(m.inputs[3].defaultValue, 0.f);
  // Index 2 is blue. An exact compare works here because 0.25 is a power of two.
  EXPECT_EQ(m.inputs[4].color[2], 0.25f);
}

TEST(EffectHeader, LeftOutSettingsTakeTheDocumentedDefaults) {
  EffectManifest m;
  std::string error;
  ASSERT_TRUE(ParseEffectHeader(Header(kFloat, kQor), "t.glsl", m, &error)) << error;
  EXPECT_EQ(m.subjectDefault, 0);  // "Person Alpha"
  EXPECT_FALSE(m.studio3D);
  EXPECT_EQ(m.autoMaterial, 9);  // "Digital"
  // With -1 the header has no say, and the effect decides by the words found in the shader code
  // (see HeaderSwitchesOverrideTheWordRules).
  EXPECT_EQ(m.motion, -1);
  EXPECT_EQ(m.inertia, -1);
  // No FRAMEWORK_INPUTS key means the whole framework set, not an empty one.
  EXPECT_TRUE(m.allFrameworkInputs);
  EXPECT_FALSE(m.history || m.pre || m.state);
  // A float input without MIN and MAX gets the range 0..1, which is also what its DEFAULT is then
  // held to.
  EXPECT_EQ(m.inputs[0].min, 0.f);
  EXPECT_EQ(m.inputs[0].max, 1.f);
  // Without a LABEL the host shows the NAME.
  EXPECT_EQ(m.inputs[0].label, "Amount");
}

TEST(EffectHeader, EveryBadHeaderIsOneErrorWithFileLineAndKey) {
  struct Case {
    std::string text;
    // Only the start is compared, so a message may end in details, such as the JSON library's
    // wording or a list of choices, without being pinned here.
    const char* expected;  // the start of the error line
  };
  // Deliberately an unclosed object that ends in a comma: the case that uses it appends the
  // FRAMEWORK_INPUTS key and the closing brace. On its own it is not valid JSON.
  const std::string bool3D = R"({"NAME": "Qor Test", "ID": "QT01", "STUDIO_3D": false,)";
  // Each header breaks one rule. Lengths count bytes: "Qor Seventeen Byte" is 3 + 1 + 9 + 1 + 4 =
  // 18, over the limit of 16. A color named Amount also claims Amount_R, Amount_G, Amount_B and
  // Amount_A, so it collides with a float called Amount_R. In the raw strings \t is a JSON escape
  // that the reader turns into a real tab, and the expected text holds that tab itself.
  const Case cases[] = {
      // Invalid JSON: the line of the broken token.
      {Header(R"({"NAME": "Amount", "TYPE": "float" "DEFAULT": 0.5})", kQor), "t.glsl:3: invalid JSON: "},
      {"void main() {}\n", "t.glsl:1: no JSON header"},
      {"/*{ \"QORFX\": {\"NAME\": \"A\", \"ID\": \"QT01\"} }\n void main() {}", "t.glsl:1: no JSON header"},
      {Header(R"({"NAME": "Amount", "TYPE": "vec9", "DEFAULT": 0.5})", kQor),
       "t.glsl:3: \"INPUTS[0].TYPE\": \"vec9\" is not a type"},
      {Header(R"({"NAME": "Amount", "TYPE": "float", "DEFAULT": 2, "MAX": 1.5})", kQor),
       "t.glsl:3: \"INPUTS[0].DEFAULT\": 2 is outside MIN..MAX"},
      {Header(R"({"NAME": "Amount", "TYPE": "float", "DEFAULT": 0.5, "MIN": 1, "MAX": 1})", kQor),
       "t.glsl:3: \"INPUTS[0].MAX\": must be above MIN"},
      {Header(R"({"NAME": "Amount", "TYPE": "float"})", kQor), "t.glsl:3: \"INPUTS[0]\": has no \"DEFAULT\""},
      {Header(R"({"TYPE": "float", "DEFAULT": 0.5})", kQor), "t.glsl:3: \"INPUTS[0]\": has no \"NAME\""},
      {Header(R"({"NAME": "Amount", "TYPE": "float", "DEFAULT": 0.5, "DEFUALT": 1})", kQor),
       "t.glsl:3: \"INPUTS[0].DEFUALT\": unknown key"},
      {Header(R"({"NAME": "2nd", "TYPE": "float", "DEFAULT": 0.5})", kQor),
       "t.glsl:3: \"INPUTS[0].NAME\": \"2nd\" is not a GLSL name"},
      {Header(R"({"NAME": "time", "TYPE": "float", "DEFAULT": 0.5})", kQor),
       "t.glsl:3: \"INPUTS[0].NAME\": \"time\" is a name the framework uses itself"},
      {Header(R"({"NAME": "Debris", "TYPE": "float", "DEFAULT": 0.5})", kQor),
       "t.glsl:3: \"INPUTS[0].NAME\": \"Debris\" is a framework parameter"},
      {Header(std::string(kFloat) + ",\n" + kFloat, kQor), "t.glsl:4: \"INPUTS[1].NAME\": \"Amount\" is declared twice"},
      {Header(std::string(R"({"NAME": "Amount_R", "TYPE": "float", "DEFAULT": 0.5},)") + "\n" +
                  R"({"NAME": "Amount", "TYPE": "color", "DEFAULT": [0, 0, 0, 1]})",
              kQor),
       "t.glsl:4: \"INPUTS[1].NAME\": \"Amount_R\" is declared twice"},
      {Header(R"({"NAME": "Style", "TYPE": "long", "DEFAULT": 0, "VALUES": [0, 1], "LABELS": ["A"]})", kQor),
       "t.glsl:3: \"INPUTS[0].VALUES\": has 2 entries, LABELS has 1"},
      {Header(R"({"NAME": "Style", "TYPE": "long", "DEFAULT": 0, "VALUES": [1, 2], "LABELS": ["A", "B"]})", kQor),
       "t.glsl:3: \"INPUTS[0].VALUES[0]\": must be 0"},
      {Header(R"({"NAME": "Style", "TYPE": "long", "DEFAULT": 2, "LABELS": ["A", "B"]})", kQor),
       "t.glsl:3: \"INPUTS[0].DEFAULT\": 2 is not one of VALUES 0..1"},
      {Header(R"({"NAME": "Style", "TYPE": "long", "DEFAULT": 0, "MIN": 0, "LABELS": ["A"]})", kQor),
       "t.glsl:3: \"INPUTS[0].MIN\": does not apply to TYPE \"long\""},
      {Header(R"({"NAME": "Kick", "TYPE": "event", "DEFAULT": true})", kQor),
       "t.glsl:3: \"INPUTS[0].DEFAULT\": an event starts false"},
      {Header(R"({"NAME": "Hold", "TYPE": "bool", "DEFAULT": 1})", kQor),
       "t.glsl:3: \"INPUTS[0].DEFAULT\": must be true or false"},
      {Header(R"({"NAME": "Tint", "TYPE": "color", "DEFAULT": [1, 1, 1]})", kQor),
       "t.glsl:3: \"INPUTS[0].DEFAULT\": must be [r, g, b, a]"},
      {Header(R"({"NAME": "Tint", "TYPE": "color", "DEFAULT": [1, 2, 1, 1]})", kQor),
       "t.glsl:3: \"INPUTS[0].DEFAULT[1]\": 2 is outside 0..1"},
      // The QORFX block.
      {Header(kFloat, R"({"NAME": "Qor Seventeen Byte", "ID": "QT01"})"),
       "t.glsl:5: \"QORFX.NAME\": \"Qor Seventeen Byte\" has 18 bytes; hosts show 1 to 16"},
      {Header(kFloat, R"({"NAME": "", "ID": "QT01"})"), "t.glsl:5: \"QORFX.NAME\": \"\" has 0 bytes"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT1"})"),
       "t.glsl:5: \"QORFX.ID\": \"QT1\" must be 4 printable ASCII characters"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT\t1"})"),
       "t.glsl:5: \"QORFX.ID\": \"QT\t1\" must be 4 printable ASCII characters"},
      {Header(kFloat, R"({"NAME": "Qor Test"})"), "t.glsl:5: \"QORFX\": has no \"ID\""},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "SUBJEKT": "Full Frame"})"),
       "t.glsl:5: \"QORFX.SUBJEKT\": unknown key"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "SUBJECT": "Everyone"})"),
       "t.glsl:5: \"QORFX.SUBJECT\": \"Everyone\" is not one of"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "AUTO_MATERIAL": "Lava"})"),
       "t.glsl:5: \"QORFX.AUTO_MATERIAL\": \"Lava\" is not a debris material"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "INERTIA": "off"})"),
       "t.glsl:5: \"QORFX.INERTIA\": must be true or false"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "FRAMEWORK_INPUTS": ["Mix"]})"),
       "t.glsl:5: \"QORFX.FRAMEWORK_INPUTS[0]\": \"Mix\" is not a framework parameter"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "FRAMEWORK_INPUTS": "SOME"})"),
       "t.glsl:5: \"QORFX.FRAMEWORK_INPUTS\": must be \"ALL\" or a list"},
      {Header(kFloat, bool3D + R"( "FRAMEWORK_INPUTS": ["Studio_3D"]})"),
       "t.glsl:5: \"QORFX.FRAMEWORK_INPUTS[0]\": \"Studio_3D\" exists only with QORFX.STUDIO_3D true"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "MOTION": false, "FRAMEWORK_INPUTS": ["Motion"]})"),
       "t.glsl:5: \"QORFX.FRAMEWORK_INPUTS[0]\": \"Motion\" exists only with the framework's motion analysis"},
      {Header(R"({"NAME": "Motion_Sens", "TYPE": "float", "DEFAULT": 0.5})",
              R"({"NAME": "Qor Test", "ID": "QT01", "MOTION": true})"),
       "t.glsl:3: \"INPUTS[0].NAME\": \"Motion_Sens\" is the framework's own when QORFX.MOTION is true"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "HISTORY": {"FRAMES": 5}})"),
       "t.glsl:5: \"QORFX.HISTORY.FRAMES\": must be 1 to 4"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "HISTORY": {}})"),
       "t.glsl:5: \"QORFX.HISTORY\": has no \"FRAMES\""},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "PRE": {"WIDTH": 8}})"),
       "t.glsl:5: \"QORFX.PRE\": WIDTH and HEIGHT go together"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "STATE": {"STEPS": 0}})"),
       "t.glsl:5: \"QORFX.STATE.STEPS\": must be 1 to 16"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "STATE": {"SCALE": 0}})"),
       "t.glsl:5: \"QORFX.STATE.SCALE\": must be above 0 and at most 1"},
      {Header(kFloat, R"({"NAME": "Qor Test", "ID": "QT01", "PRE": 1})"),
       "t.glsl:5: \"QORFX.PRE\": must be an object"},
      {"/*{ \"INPUTS\": [] }*/\n", "t.glsl:1: has no \"QORFX\" block"},
  };
  for (const Case& c : cases) {
    // Adds the header text to each failure below, since the cases carry no names of their own.
    SCOPED_TRACE(c.text);
    // A new manifest and error string for each case, so nothing left by the one before can pass
    // for a result.
    EffectManifest m;
    std::string error;
    EXPECT_FALSE(ParseEffectHeader(c.text, "t.glsl", m, &error));
    // rfind with position 0 can match only at the very start, which makes this a prefix test; a
    // result of npos means another message came first.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  }
}

// "VSN" becomes the plugin's major and minor version; anything hosts could
// not be given as two whole numbers is an error on the key's line.
TEST(EffectHeader, VersionKey) {
  struct Case {
    const char* vsn;  // the JSON value
    // Either both numbers are given or both are -1; the loop looks at major alone to tell an error
    // from a version.
    int major, minor;  // -1: an error
  };
  // Two or three numeric parts are accepted, and the third is checked but takes no part in major
  // and minor: "12.345.6789" gives 12 and 345. Each of the two must fit 16 bits, so 65535 passes
  // and 65536 does not. The last case has no quotes: a JSON number is refused even when its digits
  // look like a version.
  const Case cases[] = {
      {R"("1.2")", 1, 2},        {R"("1.2.0")", 1, 2},      {R"("0.0")", 0, 0},
      {R"("12.345.6789")", 12, 345}, {R"("65535.65535")", 65535, 65535},
      {R"("1")", -1, -1},        {R"("1.2.3.4")", -1, -1},  {R"("1..2")", -1, -1},
      {R"("1.2.")", -1, -1},     {R"(".1")", -1, -1},       {R"("")", -1, -1},
      {R"("1.2b")", -1, -1},     {R"("v1.2")", -1, -1},     {R"("-1.2")", -1, -1},
      {R"("1.65536")", -1, -1},  {R"("99999999999.1")", -1, -1}, {"1.2", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vsn);
    const std::string text = std::string("/*{\n  \"DESCRIPTION\": \"x\",\n  \"VSN\": ") + c.vsn +
                             ",\n  \"QORFX\": " + kQor + "\n}*/\nvoid main() {}\n";
    EffectManifest m;
    std::string error;
    const bool ok = ParseEffectHeader(text, "t.glsl", m, &error);
    if (c.major < 0) {
      EXPECT_FALSE(ok);
      // Just the key and its line are fixed for all the bad values; the wording after them may
      // differ from one to the next.
      EXPECT_EQ(error.rfind("t.glsl:3: \"VSN\": ", 0), 0u) << error;
    } else {
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(m.versionMajor, c.major);
      EXPECT_EQ(m.versionMinor, c.minor);
      // The version text is kept as written, third part included. The quotes are put back because
      // vsn is the JSON value with its quotes.
      EXPECT_EQ("\"" + m.version + "\"", c.vsn);
    }
  }
  // VSN is optional: a header without it still parses and leaves the version text empty.
  EffectManifest none;
  std::string error;
  ASSERT_TRUE(ParseEffectHeader(Header(kFloat, kQor), "t.glsl", none, &error)) << error;
  EXPECT_EQ(none.version, "");
}

// Every input name the composed program already means something by is
// refused where it is declared: GLSL's words and built-ins, the framework's
// uniforms, functions, macros and globals, and the name spaces both keep.
TEST(EffectHeader, InputNamesTheProgramAlreadyDefinesAreRefused) {
  struct Case {
    const char* name;
    // Compared for equality, so it has to be the full wording after the quoted name, not just its
    // start.
    const char* why;  // the end of the message
  };
  const char kGlsl[] = "is a GLSL keyword or built-in name";
  const char kFramework[] = "is a name the framework uses itself (its uniforms, functions and macros)";
  // Names are taken from each source of clashes. Such an input would be declared a second time in
  // the composed program or, with a macro, be replaced in the text, and the shader compiler would
  // then complain far from the header line that caused it.
  const Case cases[] = {
      {"sample", kGlsl},        {"filter", kGlsl},         {"input", kGlsl},
      {"mix", kGlsl},           {"texture", kGlsl},        {"main", kGlsl},
      {"luma", kFramework},     {"field", kFramework},     {"maskField", kFramework},
      {"stateTex", kFramework}, {"echoCount", kFramework}, {"PI", kFramework},
      {"TAU", kFramework},      {"frameUV", kFramework},   {"time", kFramework},
      {"srcPM", kFramework},    {"FxRelief", kFramework},  {"i_uv", kFramework},
      {"FX_MAKE_3D", "starts with FX_, the framework's switches (a macro of that name would replace it)"},
      {"FX_Anything", "starts with FX_, the framework's switches (a macro of that name would replace it)"},
      {"fxGlow", "is in the framework's own name space (names starting with fx or _)"},
      {"_hidden", "is in the framework's own name space (names starting with fx or _)"},
      {"gl_Color", "starts with gl_, which GLSL keeps for its own variables"},
      {"my__name", "holds \"__\", which GLSL keeps for itself"},
  };
  for (const Case& c : cases) {
    EffectManifest m;
    std::string error;
    const std::string input = std::string(R"({"NAME": ")") + c.name + R"(", "TYPE": "float", "DEFAULT": 0.5})";
    EXPECT_FALSE(ParseEffectHeader(Header(input, kQor), "t.glsl", m, &error)) << c.name;
    EXPECT_EQ(error, std::string("t.glsl:3: \"INPUTS[0].NAME\": \"") + c.name + "\" " + c.why);
  }
  // Names that only resemble them stay free; without the list (inputs that
  // never become uniforms of a composed program) only GLSL's own name
  // spaces are kept.
  for (const char* name : {"Sample", "mixAmount", "Hi_uv", "lumaKey", "fxaa", "PIE", "Fx_Level", "stateTex2"}) {
    // These names show that the list matches whole names and minds case: Sample is not sample,
    // Hi_uv merely ends in i_uv, and stateTex2 goes on past stateTex. fxaa passes although fxGlow
    // is refused, so the fx rule is not a plain two-letter prefix test.
    EffectManifest m;
    std::string error;
    const std::string input = std::string(R"({"NAME": ")") + name + R"(", "TYPE": "float", "DEFAULT": 0.5})";
    EXPECT_TRUE(ParseEffectHeader(Header(input, kQor), "t.glsl", m, &error)) << error;
  }
  // The second argument is the set of taken names. An empty result means the name is free,
  // otherwise the result is the reason; with an empty set luma passes, while the gl_ rule holds
  // regardless.
  const std::set<std::string> none;
  EXPECT_EQ(qor::ReservedInputName("luma", none), "");
  EXPECT_NE(qor::ReservedInputName("gl_Color", none), "");
}

// What the JSON reader lets through on its own: a repeated key (it keeps
// the last), a misspelt block (ignored with everything in it), nesting deep
// enough to exhaust a stack.
TEST(EffectHeader, RepeatedKeysUnknownBlocksAndDeepNestingAreRefused) {
  struct Case {
    std::string text;
    const char* expected;
  };
  // The brackets balance, so this is well-formed JSON and its depth is the sole reason to refuse
  // it.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  const Case cases[] = {
      {Header(R"({"NAME": "Amount", "TYPE": "float", "DEFAULT": 0.5, "DEFAULT": 0.7})", kQor),
       "t.glsl:3: \"INPUTS[0].DEFAULT\": \"DEFAULT\" appears twice in the same block (only one is used)"},
      {Header(kFloat, "{\"NAME\": \"Qor Test\",\n\"ID\": \"QT01\",\n\"ID\": \"QT02\"}"),
       "t.glsl:7: \"QORFX.ID\": \"ID\" appears twice"},
      {"/*{\n\"INPUTS\": [],\n\"QORFX\": {\"NAME\": \"A\", \"ID\": \"QT01\"},\n\"INPUTS\": []}*/\n",
       "t.glsl:4: \"INPUTS\": \"INPUTS\" appears twice"},
      // What follows the repeat need not be JSON at all.
      {"/*{\"QORFX\": {\"NAME\": \"A\", \"ID\": \"QT01\"},\n\"VSN\": \"1\", \"VSN\": [ } ] ,, \"x }*/\n",
       "t.glsl:2: \"VSN\": \"VSN\" appears twice"},
      {"/*{\n\"INPUT\": [],\n\"QORFX\": {\"NAME\": \"A\", \"ID\": \"QT01\"}}*/\n",
       "t.glsl:2: \"INPUT\": unknown key (known: QORFX, INPUTS,"},
      {"/*{\"QORFX\": {\"NAME\": \"A\", \"ID\": \"QT01\"},\n\"INPUTS\": " + deep + "}*/\n",
       "t.glsl:2: \"INPUTS[0][0][0]"},
      {Header(kFloat, R"({"NAME": "Qor\u0000Test", "ID": "QT01"})"),
       "t.glsl:5: \"QORFX.NAME\": holds the byte 0x00; a plugin name is printable ASCII only"},
      {Header(kFloat, R"({"NAME": "Qor\tTest", "ID": "QT01"})"), "t.glsl:5: \"QORFX.NAME\": holds the byte 0x09"},
      {Header(kFloat, "{\"NAME\": \"Qor T\u00e9st\", \"ID\": \"QT01\"}"), "t.glsl:5: \"QORFX.NAME\": holds the byte 0xC3"},
      {Header(kFloat, R"({"NAME": "   ", "ID": "QT01"})"), "t.glsl:5: \"QORFX.NAME\": must not be blank"},
      {"/*{\"QORFX\": {\"NAME\": \"A\", \"ID\": \"QT01\"}, \"VSN\": 2}*/\n", "t.glsl:1: \"VSN\": must be a string"},
  };
  for (const Case& c : cases) {
    EffectManifest m;
    std::string error;
    EXPECT_FALSE(ParseEffectHeader(c.text, "t.glsl", m, &error));
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    // A name or key can hold control characters, and an error spread over two lines would no
    // longer read as "file:line: message".
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  }
  // The interchange format's own top-level keys read, and a header may
  // open with "/*" on a line of its own.
  const std::string isfKeys =
      "/*\n{\"ISFVSN\": \"2\", \"VSN\": \"1.2\", \"CATEGORIES\": [\"Glitch\"], \"PASSES\": [], \"IMPORTED\": {},\n"
      "\"PERSISTENT_BUFFERS\": [], \"QORFX\": {\"NAME\": \"Qor Test\", \"ID\": \"QT01\"}}*/\n";
  EffectManifest m;
  std::string error;
  // PASSES, IMPORTED and the other interchange keys are accepted as known, unlike INPUT above,
  // which is one letter short of a known key.
  EXPECT_TRUE(ParseEffectHeader(isfKeys, "t.glsl", m, &error)) << error;
  EXPECT_EQ(m.version, "1.2");
  EXPECT_EQ(m.nameLine, 3);
}

// Every effect is checked against every other one that reads: an ID or a
// plugin name used twice fails, with both files named.
TEST(EffectHeader, IdsAndNamesAreComparedWithEveryOtherEffect) {
  auto at = [](const char* file, const char* id, const char* name) {
    qor::EffectFileManifest e;
    e.file = file;
    e.manifest.id = id;
    e.manifest.idLine = 3;
    e.manifest.name = name;
    e.manifest.nameLine = 2;
    return e;
  };
  // The first effect clashes twice, with a different file each time: its name with b and its ID
  // with c.
  const std::vector<qor::EffectFileManifest> all = {at("effects/a/a.glsl", "QA01", "Qor A"),
                                                    at("effects/b/b.glsl", "QB01", "Qor A"),
                                                    at("effects/c/c.glsl", "QA01", "Qor C")};
  // all[0] is itself in the list and is not reported as its own double. Both clashes come back in
  // one string, the name first, each ending in a newline.
  EXPECT_EQ(qor::CheckDistinctFrom(all[0], all),
            "effects/a/a.glsl:2: \"QORFX.NAME\": \"Qor A\" is also the name of effects/b/b.glsl:2\n"
            "effects/a/a.glsl:3: \"QORFX.ID\": \"QA01\" is also the ID of effects/c/c.glsl:3\n");
  // An effect that is not in the list can be checked against it too; empty means no clash.
  EXPECT_EQ(qor::CheckDistinctFrom(at("effects/d/d.glsl", "QD01", "Qor D"), all), "");
}

TEST(EffectHeader, AnIdUsedByAnotherFolderIsAnError) {
  // Here the folder matters, because the message names the holder of the ID by its folder. The
  // line differs from file to file to show that the later file's own line is reported.
  auto at = [](const char* file, const char* folder, const char* id, int line) {
    qor::EffectFileManifest e;
    e.file = file;
    e.folder = folder;
    e.manifest.id = id;
    e.manifest.idLine = line;
    return e;
  };
  EXPECT_EQ(qor::CheckDistinctIds({at("effects/a/a.glsl", "effects/a", "QA01", 3),
                                   at("effects/b/b.glsl", "effects/b", "QB01", 4)}),
            "");
  // The first in the list keeps the ID and gets no error. Each later one is reported against that
  // first holder, so bar names scrambloid and not foo: three users of one ID give two lines.
  EXPECT_EQ(qor::CheckDistinctIds({at("effects/scrambloid/scrambloid.glsl", "effects/scrambloid", "Q7N2", 14),
                                   at("effects/foo/foo.glsl", "effects/foo", "Q7N2", 7),
                                   at("effects/bar/bar.glsl", "effects/bar", "Q7N2", 2)}),
            "effects/foo/foo.glsl:7: \"QORFX.ID\": \"Q7N2\" is already used by effects/scrambloid\n"
            "effects/bar/bar.glsl:2: \"QORFX.ID\": \"Q7N2\" is already used by effects/scrambloid\n");
}

TEST(EffectHeader, StrippingKeepsTheLineNumbers) {
  const std::string text = Header(kFloat, kQor);
  const std::string body = qor::StripEffectHeader(text);
  // Compiler messages carry line numbers of the stripped text, so every newline of the header has
  // to survive for them to point into the .glsl file.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(body.find("QORFX"), std::string::npos);
  // Offset 6 because the six header lines shrink to their six newlines and nothing else remains
  // before the code.
  EXPECT_EQ(body.find("void main()"), 6u) << "the shader starts on line 7, as in the file";
  // A comment further down is not a header, and text without one comes back unchanged.
  EXPECT_EQ(qor::StripEffectHeader("void main() {}\n/* not a header */"), "void main() {}\n/* not a header */");
}

// The effect object a header makes, before any GL.
class Probe : public qor::HeaderEffect {
 public:
  using HeaderEffect::HeaderEffect;
  // Goes through the parameters by index, the way a host does, and takes the display name: that is
  // where a LABEL such as "Colour" replaces the input's NAME, Tint.
  std::vector<std::string> HostNames() const {
    std::vector<std::string> names;
    for (unsigned i = 0; i < GetNumParams(); ++i) names.push_back(GetParamAt(i)->GetDisplayName());
    return names;
  }
};

TEST(HeaderEffect, FrameworkParametersLeftOutExistWithTheirDefaults) {
  // The input text holds two entries, which works because Header pastes it between the brackets as
  // it is. The framework list is written Material first, against the framework's own order, to
  // show that the header's order does not carry over to the host.
  const std::string text = Header(R"({"NAME": "Tint", "LABEL": "Colour", "TYPE": "color", "DEFAULT": [1, 0.5, 0, 1]},
    {"NAME": "Freeze", "TYPE": "bool", "DEFAULT": true})",
                                  R"({"NAME": "Qor Test", "ID": "QT01", "FRAMEWORK_INPUTS": ["Material", "Debris"]})");
  const Probe effect(text.c_str(), "t.glsl");
  ASSERT_TRUE(effect.IsValid()) << effect.GetHeaderError();
  // Host order: the effect's inputs, then the framework's in its own order.
  EXPECT_EQ(effect.HostNames(),
            (std::vector<std::string>{"Colour R", "Colour G", "Colour B", "Colour A", "Freeze", "Debris", "Material"}));
  // A color becomes four host parameters, so Tint takes indices 0 to 3 and Freeze follows at 4.
  EXPECT_EQ(effect.GetParamAt(0)->GetType(), FF_TYPE_RED);
  EXPECT_EQ(effect.GetParamAt(3)->GetType(), FF_TYPE_ALPHA);
  // Each channel gets its own element of the DEFAULT array; index 1 is green, 0.5.
  EXPECT_EQ(effect.GetParamAt(1)->GetDefault(), 0.5f);
  EXPECT_EQ(effect.GetParamAt(4)->GetType(), FF_TYPE_BOOLEAN);
  EXPECT_EQ(effect.GetParamAt(4)->GetDefault(), 1.f);
  // The others are still uniforms, at their defaults.
  for (const char* name : {"Motion_Mode", "Inertia", "Scope", "Render_Scale", "Edge_Smooth"}) {
    SCOPED_TRACE(name);
    // Ends the test on a null pointer, which the next line would dereference. These are looked up
    // by name because they are not among the host's parameters.
    ASSERT_NE(effect.GetParam(name), nullptr);
    EXPECT_EQ(effect.GetParam(name)->GetValue(), effect.GetParam(name)->GetDefault());
  }
  // The program is composed as text, so its declarations can be checked without a GL context.
  const std::string program = effect.CompleteFragmentText(effect.GetFragmentShaderText());
  // Inertia is not offered to the host here, yet shader code that reads it still has to compile.
  EXPECT_NE(program.find("uniform float Inertia;"), std::string::npos);
  EXPECT_NE(program.find("uniform float Freeze;"), std::string::npos);
  // The shader writes Tint as one vec4 while the host sets four floats; this macro joins them. It
  // is also why the channel names count as taken when inputs are checked for duplicates.
  EXPECT_NE(program.find("#define Tint vec4(Tint_R, Tint_G, Tint_B, Tint_A)"), std::string::npos);
}

TEST(HeaderEffect, HeaderSwitchesOverrideTheWordRules) {
  struct Case {
    const char* qorfx;
    const char* body;
    bool motion, inertia;
  };
  // Code that calls inertiaD does the job itself, so generic inertia goes off; the same word in a
  // comment leaves it on. INERTIA false turns it off with no such word in the code, and MOTION
  // false takes away the analysis without touching inertia.
  const Case cases[] = {
      // The word rule: words in code count, words in comments do not.
      {R"({"NAME": "T", "ID": "QT01"})", "vec2 d() { return inertiaD(vec2(0.5)); }\n", true, false},
      {R"({"NAME": "T", "ID": "QT01"})", "// inertia in a comment\n", true, true},
      {R"({"NAME": "T", "ID": "QT01", "INERTIA": true})", "// inertia in a comment\n", true, true},
      {R"({"NAME": "T", "ID": "QT01", "INERTIA": false})", "", true, false},
      {R"({"NAME": "T", "ID": "QT01", "MOTION": false})", "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qorfx);
    // The body goes after the header's closing line and its main(), so its words are read as
    // shader code and not as part of the JSON.
    const std::string text = Header(kFloat, c.qorfx) + c.body;
    const Probe effect(text.c_str(), "t.glsl");
    ASSERT_TRUE(effect.IsValid()) << effect.GetHeaderError();
    EXPECT_EQ(effect.HasMotionAnalysis(), c.motion);
    EXPECT_EQ(effect.HasGenericInertia(), c.inertia);
    // The switch reaches the host as well: without motion analysis the Motion_Mode parameter does
    // not exist at all, not even as a hidden uniform.
    EXPECT_EQ(effect.GetParam("Motion_Mode") != nullptr, c.motion);
  }
}

TEST(HeaderEffect, ABadHeaderMakesAnObjectThatRefusesToStart) {
  // The constructor has no return value to report a bad header with, so the object keeps the error
  // and callers have to ask IsValid. This input also lacks a DEFAULT; the bad TYPE is what gets
  // reported.
  Probe effect(Header(R"({"NAME": "Amount", "TYPE": "vec9"})", kQor).c_str(), "t.glsl");
  EXPECT_FALSE(effect.IsValid());
  EXPECT_EQ(effect.GetHeaderError().rfind("t.glsl:3: \"INPUTS[0].TYPE\"", 0), 0u) << effect.GetHeaderError();
  // Neither the inputs nor the framework's parameters are registered after a failed parse.
  EXPECT_EQ(effect.GetNumParams(), 0u);
  FFGLViewportStruct viewport{0, 0, 8, 8};
  // The test makes no GL context, so InitGL has to return before its first GL call.
  EXPECT_EQ(effect.InitGL(&viewport), FF_FAIL) << "no GL is touched: the header is refused first";
}

// A name or ID another effect holds gives way to the next free one: the
// name numbered within 16 bytes, the ID counted up in base 36, wrapping.
TEST(EffectNames, FreeNamesAndIdsAreTheNextOnes) {
  const std::set<std::string> names = {"Bad Tv", "Bad Tv 2", "Sixteen Bytes Ab"};
  EXPECT_EQ(qor::FreePluginName("Slit Scan", names), "Slit Scan");
  // Numbering starts at 2 and skips what is taken: "Bad Tv 2" exists, so 3 is next.
  EXPECT_EQ(qor::FreePluginName("Bad Tv", names), "Bad Tv 3");
  // The name already fills 16 bytes, and " 2" would make it 18. The end is cut to make room, and
  // the space left before "Ab" is not doubled: the result has 15 bytes.
  EXPECT_EQ(qor::FreePluginName("Sixteen Bytes Ab", names), "Sixteen Bytes 2");
  const std::set<std::string> ids = {"I1EP", "I1EQ", "IZZZ", "I000"};
  EXPECT_EQ(qor::FreeId("I1EO", ids), "I1EO");
  // I1EP and I1EQ are both taken, so counting goes on to I1ER.
  EXPECT_EQ(qor::FreeId("I1EP", ids), "I1ER");
  EXPECT_EQ(qor::FreeId("IZZZ", ids), "I001");
  const std::string fresh = qor::NewEffectId("neon_tag", {});
  EXPECT_EQ(fresh.size(), 4u);
  EXPECT_EQ(fresh[0], 'Q');
  // With its first answer marked as taken, the same folder name has to yield another ID. The exact
  // letters after Q are left open here.
  EXPECT_NE(qor::NewEffectId("neon_tag", {fresh}), fresh);
  // An underscore parts words and each word gets a capital. The library name joins them, the
  // plugin name keeps spaces: my_look2 becomes "Qor My Look2".
  EXPECT_EQ(qor::EffectLibraryName("scrambloid"), "QorScrambloid");
  EXPECT_EQ(qor::NewEffectPluginName("my_look2"), "Qor My Look2");
  // Names that differ only in case count as one file, because on a case-insensitive file system
  // one library would overwrite the other.
  EXPECT_TRUE(qor::SameLibraryFile("QorMyLook", "QorMylook"));
  EXPECT_FALSE(qor::SameLibraryFile("QorMyLook", "QorMyLooks"));
}

}  // namespace
