// The preview's parts without a window: the controls built from a plugin's
// parameter list, --set resolution, the pass-time lines it reads, its command
// line, and the framework's mapping of compiler logs to the effect's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/composition/composition.h"
#include "framework/header/effect_header.h"
#include "framework/frame/setup_change.h"
#include "preview/Controls.h"
#include "preview/PassTimes.h"
#include "preview/PreviewOptions.h"
#include "render/RenderOptions.h"

namespace {

using namespace qorpreview;

// Feeds literal inputs to the preview's parsing and mapping functions and compares the returned
// flag, the filled-in values and the message text. Param and Description build the parameter list
// used by both control tests. Otherwise each test makes its own inputs, so tests share no state
// and can run in any order. Several tests walk a table of cases; rows meant to fail are usually
// matched on a fragment of the message, so rewording a message can break them.
refhost::ParamInfo Param(uint32_t index, const char* name, uint32_t type) {
  refhost::ParamInfo p;
  p.index = index;
  p.name = name;
  p.type = type;
  return p;
}

// A parameter list with one of every kind the panel handles.
refhost::PluginDescription Description() {
  // Each index equals the entry's position in params, so the tests can use c[i] for "control i".
  // Reordering entries breaks the expected strings.
  refhost::PluginDescription d;
  refhost::ParamInfo palette = Param(0, "Palette", FF_TYPE_OPTION);
  palette.elementNames = {"Purple", "Red", "Blue"};
  // Paired with elementNames by position: "Blue" is the third label and has the value 2.
  palette.elementValues = {0.f, 1.f, 2.f};
  palette.hasRange = true;
  palette.max = 2.f;
  d.params.push_back(palette);
  refhost::ParamInfo rate = Param(1, "Rate", FF_TYPE_STANDARD);
  // No minimum is set here; the expected text "range 0 10" therefore also relies on ParamInfo's
  // default minimum.
  rate.hasRange = true;
  rate.max = 10.f;
  rate.defaultValue = 2.f;
  d.params.push_back(rate);
  d.params.push_back(Param(2, "Plain", FF_TYPE_STANDARD));  // no range: 0..1
  d.params.push_back(Param(3, "Freeze", FF_TYPE_BOOLEAN));
  d.params.push_back(Param(4, "Caption", FF_TYPE_TEXT));
  // With no labels it must become an unsupported control and must also be refused as a setting, so
  // both control tests depend on this entry.
  d.params.push_back(Param(5, "Render Scale", FF_TYPE_OPTION));  // no labels
  return d;
}

TEST(PreviewControls, OneControlPerParameterOfTheRightKind) {
  const std::vector<Control> c = BuildControls(Description());
  // An assertion that ends the test, because the lines below index up to c[5].
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(DescribeControl(c[0]), "control 0 combo \"Palette\" options \"Purple|Red|Blue\" default 0");
  EXPECT_EQ(DescribeControl(c[1]), "control 1 slider \"Rate\" range 0 10 default 2");
  EXPECT_EQ(DescribeControl(c[2]), "control 2 slider \"Plain\" range 0 1 default 0");
  EXPECT_EQ(c[3].kind, ControlKind::Toggle);
  EXPECT_EQ(DescribeControl(c[4]), "control 4 unsupported \"Caption\" type text default 0");
  EXPECT_EQ(c[5].kind, ControlKind::Unsupported) << "an option without labels cannot be a combo box";

  EXPECT_EQ(OptionIndex(c[0], 1.f), 1);
  // 1.9 lies 0.1 from Blue's 2 and 0.9 from Red's 1, so the result is 2; truncating the value
  // would give 1.
  EXPECT_EQ(OptionIndex(c[0], 1.9f), 2) << "the nearest option";
  // A slider has no options to pick from, which is reported as -1.
  EXPECT_EQ(OptionIndex(c[1], 1.f), -1);
}

TEST(PreviewControls, SettingsResolveLikeTheRenderer) {
  const refhost::PluginDescription d = Description();
  // The index and expected fields are compared only for rows with ok set, errorPart only for the
  // others; the unused fields are fillers.
  struct Case {
    const char* name;
    const char* value;
    bool ok;
    uint32_t index;
    float expected;
    const char* errorPart;
  };
  // Names and labels match without regard to case: "blue" gives Palette's value 2. "Render_Scale"
  // stands for "Render Scale" and fails on its value, while the unknown "Nope" is answered with
  // the list of parameters. For Rate, 7.5 lies within 0..10 and 11 does not.
  const Case cases[] = {
      {"Palette", "blue", true, 0, 2.f, ""},
      {"Render_Scale", "0", false, 0, 0.f, "not an option"},
      {"rate", "7.5", true, 1, 7.5f, ""},
      {"Rate", "11", false, 0, 0.f, "outside the range"},
      {"Palette", "Green", false, 0, 0.f, "Purple, Red, Blue"},
      {"Nope", "1", false, 0, 0.f, "Parameters: Palette, Rate"},
  };
  for (const Case& k : cases) {
    // No row expects 99 or -1, so a call that reports success without writing its outputs fails
    // the comparisons below.
    uint32_t index = 99;
    float value = -1.f;
    std::string error;
    EXPECT_EQ(ResolveSetting(d, k.name, k.value, &index, &value, &error), k.ok) << k.name << "=" << k.value;
    if (k.ok) {
      EXPECT_EQ(index, k.index) << k.name;
      EXPECT_FLOAT_EQ(value, k.expected) << k.name;
    } else {
      EXPECT_NE(error.find(k.errorPart), std::string::npos) << error;
    }
  }
}

TEST(PreviewPassTimes, ReadsThePluginsLineAndNothingElse) {
  PassTimes t;
  ASSERT_TRUE(ParsePassTimes(
      "passes ms: stab 0.125 fields 0.500 hist 0.000 pre 0.000 state 0.000 main 2.250 blit 0.000 debris 0.125", &t));
  ASSERT_EQ(t.slots.size(), 8u);
  EXPECT_EQ(t.slots[0].first, "stab");
  EXPECT_EQ(t.slots[5].first, "main");
  EXPECT_DOUBLE_EQ(t.slots[5].second, 2.25);
  // 0.125 + 0.5 + 2.25 + 0.125 = 3. These fractions are exact in binary, so the sum has no
  // rounding error.
  EXPECT_DOUBLE_EQ(t.Total(), 3.0);
  // -1 means the line carried no frame count.
  EXPECT_EQ(t.frames, -1);

  // The number of frames the averages cover, and a slot measured in fewer.
  ASSERT_TRUE(ParsePassTimes("passes ms: stab 0.125 fields 0.500 hist 0.000 pre 0.000 state 0.000 main 2.250/12 "
                             "blit 0.000/12 debris 0.125/12 frames 27",
                             &t));
  // The same t is parsed into twice: 8 slots rather than 16 shows that a new line replaces the old
  // slots instead of adding to them.
  ASSERT_EQ(t.slots.size(), 8u);
  // The "/12" after a time is a frame count and must not alter the time itself.
  EXPECT_DOUBLE_EQ(t.slots[5].second, 2.25);
  EXPECT_EQ(t.frames, 27);

  // In order: an unrelated line, no slots, a label without a time, a time that is no number, a
  // last label without a time, a slash without a count, and a frame count that is no number.
  for (const char* line : {"Fragment Shader error:", "passes ms:", "passes ms: stab", "passes ms: stab x",
                           "passes ms: stab 1.0 fields", "passes ms: stab 1.0/ frames 3",
                           "passes ms: stab 1.0 frames x"}) {
    EXPECT_FALSE(ParsePassTimes(line, &t)) << line;
  }
}

TEST(PreviewOptions, CommandLine) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    const char* errorPart;
  };
  const Case cases[] = {
      {{"--set", "Palette=Red", "--set=Mix=0.5", "--effect-source", "fx.glsl", "--pass-times", "--size=320x180"},
       true, ""},
      {{"--set", "Palette"}, false, "NAME=VALUE"},
      {{"--window", "100x100"}, false, "at least 480x320"},
      {{"--quit-after", "0"}, false, "1 or more"},
      {{"--paused=1"}, false, "takes no value"},
      {{"--effect-source"}, false, "needs a value"},
      {{"--frames", "3"}, false, "unknown option"},
  };
  for (const Case& k : cases) {
    // The first element stands for the program's name, as in main's argv; the options start after
    // it.
    std::vector<const char*> argv = {"qor-preview"};
    argv.insert(argv.end(), k.args.begin(), k.args.end());
    PreviewOptions o;
    std::string error;
    EXPECT_EQ(ParsePreviewOptions(static_cast<int>(argv.size()), argv.data(), &o, &error), k.ok) << error;
    if (!k.ok) {
      EXPECT_NE(error.find(k.errorPart), std::string::npos) << error;
    }
    // These values belong to the table's one accepted row. A second accepted row would be checked
    // against them too, so it needs expectations of its own.
    if (k.ok) {
      ASSERT_EQ(o.sets.size(), 2u);
      // Settings keep their command-line order, and "--set=Mix=0.5" splits at the second equals
      // sign into "Mix" and "0.5".
      EXPECT_EQ(o.sets[1].first, "Mix");
      EXPECT_EQ(o.sets[1].second, "0.5");
      EXPECT_EQ(o.effectSource, "fx.glsl");
      EXPECT_TRUE(o.passTimes);
      EXPECT_EQ(o.width, 320u);
    }
  }
}

// The options both tools take are read by one parser: the same words give
// the same values, and the same mistakes the same message.
TEST(PreviewOptions, SharedOptionsMeanWhatTheyMeanForTheRenderer) {
  // The test compares the two parsers only with each other, so no row states whether it should be
  // accepted.
  const std::vector<std::vector<const char*>> lines = {
      {"--plugin", "p.so", "--input=clip.mp4", "--out", "shots", "--size", "64x36", "--fps=24", "--set", "A=1"},
      {"--size", "1x1"},
      {"--fps", "0"},
      {"--plugin="},
      {"--set", "=3"},
      {"--input"},
  };
  for (const auto& line : lines) {
    std::vector<const char*> argv = {"tool"};
    argv.insert(argv.end(), line.begin(), line.end());
    PreviewOptions p;
    qorrender::RenderOptions r;
    std::string pe, re;
    const bool pok = ParsePreviewOptions(static_cast<int>(argv.size()), argv.data(), &p, &pe);
    const bool rok = qorrender::ParseRenderOptions(static_cast<int>(argv.size()), argv.data(), &r, &re);
    // Names the row by its first word when a check fails, so a row must not be empty and is
    // easiest to find if that word is unique.
    SCOPED_TRACE(line.front());
    EXPECT_EQ(pok, rok);
    EXPECT_EQ(pe, re);
    // The fields are compared after a refused line as well, so both parsers must leave the same
    // values behind when they fail.
    EXPECT_EQ(p.plugin, r.plugin);
    EXPECT_EQ(p.input, r.input);
    EXPECT_EQ(p.outDir, r.outDir);
    EXPECT_EQ(p.width, r.width);
    EXPECT_EQ(p.height, r.height);
    EXPECT_EQ(p.fps, r.fps);
    EXPECT_EQ(p.sets, r.sets);
  }
}

// A live edit of the header goes through the build's own check, with the
// build's message; and the header is found in every layout the reader
// accepts, so that an edit of it is never taken for a code change.
TEST(SetupChange, HeaderEditsAreCheckedAsTheBuildChecksThem) {
  // head stops inside the INPUTS array and tail closes it, so each row swaps only the parameter
  // entries and the rest of the header stays equal to the built one.
  const std::string head = "/*\n{\n  \"INPUTS\": [\n";
  const std::string amount = R"(    {"NAME": "Amount", "TYPE": "float", "DEFAULT": 0.5})";
  const std::string tail = "\n  ],\n  \"QORFX\": {\"NAME\": \"Qor Test\", \"ID\": \"QT01\"}\n}*/\nvoid main() {}\n";
  const std::string built = head + amount + tail;
  struct Case {
    const char* why;
    std::string text;
    qor::SetupChange::Kind kind;
  };
  // A sound header with a different parameter list needs a rebuild; one that cannot be read, or is
  // gone, is a bad header. The row with default 2 names no MIN or MAX, so it relies on the range
  // the reader assumes without them.
  const Case cases[] = {
      {"the same header", built, qor::SetupChange::kNone},
      {"a parameter added, \"/*\" on a line of its own",
       head + amount + ",\n" + R"(    {"NAME": "More", "TYPE": "float", "DEFAULT": 0.5})" + tail,
       qor::SetupChange::kNeedsRebuild},
      {"a default outside MIN..MAX", head + R"(    {"NAME": "Amount", "TYPE": "float", "DEFAULT": 2})" + tail,
       qor::SetupChange::kBadHeader},
      {"a repeated key", head + R"(    {"NAME": "Amount", "NAME": "Other", "TYPE": "float", "DEFAULT": 0.5})" + tail,
       qor::SetupChange::kBadHeader},
      {"a reserved name", head + R"(    {"NAME": "luma", "TYPE": "float", "DEFAULT": 0.5})" + tail,
       qor::SetupChange::kBadHeader},
      {"JSON broken", head + R"(    {"NAME": "Amount", "TYPE": "float" "DEFAULT": 0.5})" + tail,
       qor::SetupChange::kBadHeader},
      {"the header dropped", "void main() {}\n", qor::SetupChange::kBadHeader},
  };
  for (const Case& c : cases) {
    const qor::SetupChange change = qor::DescribeSetupChange(built, c.text, true, "fx.glsl");
    EXPECT_EQ(change.kind, c.kind) << c.why << ": " << change.what;
    // Only bad headers have a reader's message to compare with.
    if (c.kind != qor::SetupChange::kBadHeader) continue;
    qor::EffectManifest m;
    std::string error;
    ASSERT_FALSE(qor::ParseEffectHeader(c.text, "fx.glsl", m, &error)) << c.why;
    EXPECT_EQ(change.what, error) << c.why;
    // rfind with position 0 tests for a prefix: the message must begin with the file's name.
    EXPECT_EQ(change.what.rfind("fx.glsl:", 0), 0u) << change.what;
  }
}

TEST(CompilerLogMapping, LocationsNameTheEffectsOwnLines) {
  // 100 lines in front of a 20-line effect.
  struct Case {
    const char* log;
    const char* expected;
  };
  const Case cases[] = {
      {"0:112(7): error: `foo' undeclared", "fx.glsl:12:7: error: `foo' undeclared"},      // Mesa
      {"0(101) : error C1008: undefined variable", "fx.glsl:1 : error C1008: undefined variable"},  // NVIDIA
      {"ERROR: 0:120: 'x' : undeclared identifier", "ERROR: fx.glsl:20: 'x' : undeclared identifier"},  // AMD, Intel
      {"0:40(3): error: in the library", "framework line 40: error: in the library"},
      {"0:121(1): error: in the wrapper", "framework line 121: error: in the wrapper"},
      {"error: linking failed", "error: linking failed"},
      {"0:105(2): warning: a\n0:106(9): error: b\n", "fx.glsl:5:2: warning: a\nfx.glsl:6:9: error: b\n"},
  };
  for (const Case& k : cases) EXPECT_EQ(qor::MapCompilerLog(k.log, 100, 20, "fx.glsl"), k.expected) << k.log;
}

}  // namespace
