// Live editing through the development entry, as qor-preview drives it: a
// replaced effect text draws from the next frame on, its pre and state
// programs too; a broken one reports its compiler log with the effect's own
// line numbers while the last good program keeps drawing; fixing it
// recovers; a text that changes the parameter list or the settings asks for
// a rebuild instead; reloads leak no GL objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "QorPlugins.h"
#include "TestHost.h"
#include "host/DevEntry.h"

namespace {

constexpr uint32_t kW = 32, kH = 18;

const char kRed[] = "void main() { fragColor = vec4( 1.0, 0.0, 0.0, 1.0 ); }\n";
const char kGreen[] = "void main() { fragColor = vec4( 0.0, 1.0, 0.0, 1.0 ); }\n";
// Line 3 uses an undeclared name; line 4 reads the coordinate, which the
// framework sets before it calls the effect.
const char kBroken[] =
    "void main()\n"
    "{\n"
    "  fragColor = vec4( noSuchThing );\n"
    "  fragColor += texture( inputTexture, i_uv );\n"
    "}\n";

// The header comment an effect's file opens with ("/*{ ... }*/"), or empty.
// Replaced texts keep it, so that they only change the code.
std::string HeaderOf(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || text.compare(start, 3, "/*{") != 0) return std::string();
  const std::size_t end = text.find("*/", start);
  return end == std::string::npos ? std::string() : text.substr(0, end + 2) + "\n";
}

int LinesOf(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

struct DevEntry {
  QorDevSetEffectTextFn setText = nullptr;
  QorDevEffectStatusFn status = nullptr;
};

class LiveReload : public ::testing::Test {
 protected:
  void SetUp() override { Load(QOR_SCRAMBLOID_PATH, QOR_SCRAMBLOID_GLSL); }
  void Load(const char* plugin, const char* source) {
    header_ = HeaderOf(source);
    lib_ = qortest::Plugin(plugin);
    ASSERT_NE(lib_, nullptr);
    dev_.setText = reinterpret_cast<QorDevSetEffectTextFn>(lib_->FindExport(kQorDevSetEffectTextName));
    dev_.status = reinterpret_cast<QorDevEffectStatusFn>(lib_->FindExport(kQorDevEffectStatusName));
    ASSERT_NE(dev_.setText, nullptr) << "the development build exports " << kQorDevSetEffectTextName;
    ASSERT_NE(dev_.status, nullptr) << "the development build exports " << kQorDevEffectStatusName;
    rig_.reset(new qortest::Rig(*lib_, kW, kH));
    ASSERT_TRUE(rig_->ok());
  }
  void TearDown() override { rig_.reset(); }

  FFInstanceID Id() { return rig_->instance().id(); }
  // Replaces the effect's code, keeping the header it was built with.
  uint32_t SetCode(const std::string& code, const char* name = "effect.glsl") {
    return dev_.setText(Id(), (header_ + code).c_str(), name);
  }
  uint32_t Status(std::string* log = nullptr) {
    char buf[8192];
    const uint32_t s = dev_.status(Id(), buf, sizeof buf);
    if (log) *log = buf;
    return s;
  }
  std::vector<uint8_t> Frame() {
    EXPECT_EQ(rig_->Frame(qortest::GradientRGBA(kW, kH), 0.5), FF_SUCCESS);
    return rig_->Read();
  }

  std::string header_;
  const refhost::PluginLibrary* lib_ = nullptr;
  DevEntry dev_;
  std::unique_ptr<qortest::Rig> rig_;
};

TEST_F(LiveReload, ReplacedTextDrawsFromTheNextFrameWithoutTouchingHostState) {
  const std::vector<uint8_t> before = Frame();
  EXPECT_EQ(Status(), kQorDevNone);

  ASSERT_EQ(SetCode(kRed, "red.glsl"), FF_SUCCESS);
  EXPECT_EQ(Status(), kQorDevPending) << "compiled only inside the next frame";

  refhost::BindTarget(rig_->target());
  const refhost::GLStateSnapshot state = refhost::GLStateSnapshot::Capture();
  ASSERT_EQ(rig_->instance().Process(rig_->input(), rig_->target()), FF_SUCCESS);
  EXPECT_TRUE(qortest::SameState(state, refhost::GLStateSnapshot::Capture()));
  EXPECT_TRUE(qortest::NoGLError());
  EXPECT_EQ(Status(), kQorDevCompiled);

  const std::vector<uint8_t> red = rig_->Read();
  EXPECT_FALSE(qortest::PicturesNear(red, before, kW, 8)) << "the picture changed";
  EXPECT_TRUE(qortest::PixelNear(red, kW, kW / 2, kH / 2, {255, 0, 0, 255}, 1));
}

TEST_F(LiveReload, BrokenTextKeepsTheLastGoodProgramAndFixingRecovers) {
  ASSERT_EQ(SetCode(kRed, "red.glsl"), FF_SUCCESS);
  Frame();
  ASSERT_EQ(Status(), kQorDevCompiled);

  ASSERT_EQ(SetCode(kBroken), FF_SUCCESS);
  const std::vector<uint8_t> during = Frame();
  std::string log;
  EXPECT_EQ(Status(&log), kQorDevFailed);
  const std::string line = "effect.glsl:" + std::to_string(LinesOf(header_) + 3) + ":";
  EXPECT_NE(log.find(line), std::string::npos) << "line of the effect's own text:\n" << log;
  EXPECT_NE(log.find("noSuchThing"), std::string::npos) << log;
  // Only the author's errors: nothing about the framework's own text and no
  // warning about names the author never wrote (the coordinate is set
  // before the effect runs).
  EXPECT_EQ(log.find("framework line"), std::string::npos) << log;
  EXPECT_EQ(log.find("warning"), std::string::npos) << log;
  EXPECT_TRUE(qortest::PixelNear(during, kW, 3, 3, {255, 0, 0, 255}, 1)) << "the last good program draws";
  EXPECT_TRUE(qortest::PixelNear(Frame(), kW, 3, 3, {255, 0, 0, 255}, 1)) << "and keeps drawing";
  EXPECT_TRUE(qortest::NoGLError());

  ASSERT_EQ(SetCode(kGreen), FF_SUCCESS);
  EXPECT_TRUE(qortest::PixelNear(Frame(), kW, 3, 3, {0, 255, 0, 255}, 1));
  EXPECT_EQ(Status(&log), kQorDevCompiled);
  EXPECT_EQ(log, "");
}

TEST_F(LiveReload, FiftyReloadsLeaveTheGLObjectsAsTheyWere) {
  ASSERT_EQ(SetCode(kGreen), FF_SUCCESS);
  Frame();
  const refhost::GLObjectCounts before = refhost::GLObjectCounts::Capture();
  for (int i = 0; i < 50; ++i) {
    const char* text = i % 3 == 1 ? kBroken : (i % 2 ? kRed : kGreen);
    ASSERT_EQ(SetCode(text), FF_SUCCESS);
    Frame();
    ASSERT_EQ(Status(), text == kBroken ? kQorDevFailed : kQorDevCompiled) << "reload " << i;
  }
  EXPECT_TRUE(qortest::SameObjects(before, refhost::GLObjectCounts::Capture()));
}

TEST_F(LiveReload, RefusesUnknownInstancesAndMissingText) {
  int notAnInstance = 0;
  EXPECT_EQ(dev_.setText(&notAnInstance, kRed, "x"), FF_FAIL);
  EXPECT_EQ(dev_.setText(nullptr, kRed, "x"), FF_FAIL);
  EXPECT_EQ(dev_.status(&notAnInstance, nullptr, 0), FF_FAIL);
  EXPECT_EQ(dev_.setText(Id(), nullptr, "x"), FF_FAIL);
  EXPECT_EQ(dev_.setText(Id(), (header_ + kRed).c_str(), nullptr), FF_SUCCESS) << "the name is optional";
  EXPECT_EQ(Status(), kQorDevPending);
}

// The text as authors write it: "void main(void)", the signature over lines
// with comments, the frame coordinate by its own name.
TEST_F(LiveReload, AuthorsLayoutOfMainReloads) {
  ASSERT_EQ(SetCode("// the inertia of nothing\nvoid /* entry */ main\n( void )\n"
                    "{ fragColor = vec4( frameUV.x < 0.5 ? 1.0 : 0.0, 0.0, 0.0, 1.0 ); }\n"),
            FF_SUCCESS);
  const std::vector<uint8_t> picture = Frame();
  std::string log;
  ASSERT_EQ(Status(&log), kQorDevCompiled) << log;
  EXPECT_TRUE(qortest::PixelNear(picture, kW, 3, kH / 2, {255, 0, 0, 255}, 1)) << "left half";
  EXPECT_TRUE(qortest::PixelNear(picture, kW, kW - 4, kH / 2, {0, 0, 0, 255}, 1)) << "right half";
}

// Edits of the header or of the code that change what the plugin was built
// with are not applied: the host already has the parameter list, and the
// services and switches shape every frame.
TEST_F(LiveReload, HeaderChangesThatAlterTheSetupAskForARebuild) {
  nlohmann::json built = nlohmann::json::object();
  if (!header_.empty()) built = nlohmann::json::parse(header_.substr(2, header_.rfind("*/") - 2));
  const auto headerWith = [&](const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json j = built;
    edit(j);
    return "/*" + j.dump(2) + "*/\n";
  };
  const bool inertiaInHeader = built.contains("QORFX") && built["QORFX"].contains("INERTIA");
  struct Case {
    const char* why;
    std::string text;
    uint32_t status;
    const char* logHas;
  };
  const Case cases[] = {
      {"description only", headerWith([](nlohmann::json& j) { j["DESCRIPTION"] = "edited"; }) + kGreen,
       kQorDevCompiled, ""},
      {"same header, laid out anew", headerWith([](nlohmann::json&) {}) + kGreen, kQorDevCompiled, ""},
      {"a parameter added",
       headerWith([](nlohmann::json& j) {
         j["INPUTS"].push_back({{"NAME", "Extra"}, {"TYPE", "float"}, {"DEFAULT", 0.5}});
       }) + kGreen,
       kQorDevNeedsRebuild, "\"INPUTS\""},
      {"a service switched on",
       headerWith([](nlohmann::json& j) { j["QORFX"]["STATE"] = {{"SCALE", 1.0}, {"STEPS", 1}}; }) + kGreen,
       kQorDevNeedsRebuild, "QORFX"},
      {"header is not JSON", "/*{\n  \"DESCRIPTION\": \"x\",\n  \"INPUTS\": [\n}*/\n" + std::string(kGreen),
       kQorDevFailed, "effect.glsl:4: invalid JSON: "},
      // The build's check, with the build's message, before any comparison.
      {"a parameter named after a GLSL built-in",
       headerWith([](nlohmann::json& j) {
         j["INPUTS"].push_back({{"NAME", "sample"}, {"TYPE", "float"}, {"DEFAULT", 0.5}});
       }) + kGreen,
       kQorDevFailed, "\"sample\" is a GLSL keyword or built-in name"},
      {"code now reads the body's motion",
       header_ + "void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0) + vec4(bodyVel(frameUV), 0.0, 0.0) * 0.0; }\n",
       inertiaInHeader ? kQorDevCompiled : kQorDevNeedsRebuild, inertiaInHeader ? "" : "bodyVel"},
      {"the word inertia in a comment", header_ + "// no inertia here\n" + kGreen, kQorDevCompiled, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetCode(kRed), FF_SUCCESS);
    Frame();
    ASSERT_EQ(Status(), kQorDevCompiled) << c.why;
    ASSERT_EQ(dev_.setText(Id(), c.text.c_str(), "effect.glsl"), FF_SUCCESS) << c.why;
    const std::vector<uint8_t> picture = Frame();
    std::string log;
    EXPECT_EQ(Status(&log), c.status) << c.why << "\n" << log;
    EXPECT_NE(log.find(c.logHas), std::string::npos) << c.why << "\n" << log;
    if (c.status == kQorDevNeedsRebuild) {
      EXPECT_NE(log.find("rebuild"), std::string::npos) << log;
    }
    const bool applied = c.status == kQorDevCompiled;
    EXPECT_TRUE(qortest::PixelNear(picture, kW, 3, 3, applied ? qortest::RGBA{0, 255, 0, 255}
                                                             : qortest::RGBA{255, 0, 0, 255}, 1))
        << c.why << (applied ? ": the new program draws" : ": the last good program draws");
  }
}

// An effect with the pre and state passes: an edit of fxPre or fxState
// changes the picture once the reload reports success; a text whose state
// program does not compile leaves all three programs as they were.
class LiveReloadServices : public LiveReload {
 protected:
  void SetUp() override { Load(QOR_PASSES_PATH, QOR_PASSES_GLSL); }
  static std::string Code(const char* pre, const char* state) {
    return std::string("vec4 fxPre(vec2 p) { return vec4(") + pre + "); }\n" +
           (state ? std::string("vec4 fxState(vec2 p) { return vec4(") + state + "); }\n" : std::string()) +
           // The effect reads the body's motion itself (no generic inertia),
           // and so does every replacement.
           "float speed() { return length(bodyVel(frameUV)); }\n"
           "void main() { fragColor = vec4(stateAt(frameUV).r, preAt(frameUV).g, 0.0, 1.0); }\n";
  }
};

TEST_F(LiveReloadServices, PreAndStateProgramsReloadWithTheMainProgram) {
  struct Case {
    const char* why;
    const char* pre;
    const char* state;
    uint32_t status;
    qortest::RGBA centre;
  };
  const Case cases[] = {
      {"both passes at 1", "1.0", "1.0", kQorDevCompiled, {255, 255, 0, 255}},
      {"fxState edited", "1.0", "0.25", kQorDevCompiled, {64, 255, 0, 255}},
      {"fxPre edited", "0.25", "0.25", kQorDevCompiled, {64, 64, 0, 255}},
      {"fxState missing", "1.0", nullptr, kQorDevFailed, {64, 64, 0, 255}},
      {"back to both at 1", "1.0", "1.0", kQorDevCompiled, {255, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetCode(Code(c.pre, c.state)), FF_SUCCESS);
    const std::vector<uint8_t> picture = Frame();
    std::string log;
    EXPECT_EQ(Status(&log), c.status) << c.why << "\n" << log;
    if (c.status == kQorDevFailed) {
      EXPECT_NE(log.find("state program"), std::string::npos) << log;
    }
    EXPECT_TRUE(qortest::PixelNear(picture, kW, kW / 2, kH / 2, c.centre, 2)) << c.why;
  }
  EXPECT_TRUE(qortest::NoGLError());
}

// When the host instantiates an effect that does not compile, the log names
// the effect's own file and line, for the main and for the state program.
TEST(InstantiationLog, CompileErrorsNameTheEffectsFileAndLine) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_BROKEN_EFFECT_PATH);
  ASSERT_NE(lib, nullptr);
  struct Case {
    const char* program;
    const char* where;
    const char* what;
  };
  const Case cases[] = {
      {"main", "effects/broken/broken.glsl:11:", "noSuchColour"},
      {"state", "effects/broken/broken.glsl:5:", "noSuchState"},
  };
  for (const Case& c : cases) {
    setenv("QOR_BROKEN_PROGRAM", c.program, 1);
    testing::internal::CaptureStderr();
    const auto instance = refhost::Instance::Create(*lib, kW, kH);
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("QOR_BROKEN_PROGRAM");
    EXPECT_EQ(instance, nullptr) << c.program;
    const std::size_t at = log.find(c.where);
    ASSERT_NE(at, std::string::npos) << c.program << "\n" << log;
    EXPECT_NE(log.find(c.what, at), std::string::npos) << log;
    EXPECT_EQ(log.find("framework line"), std::string::npos) << log;
    EXPECT_EQ(log.find("warning"), std::string::npos) << log;
  }
  EXPECT_TRUE(qortest::NoGLError());
}

// Every effect library the build makes has the development entry, and
// reloading its own file, header included, compiles.
TEST(LiveReloadEveryEffect, ItsOwnFileReloads) {
  const char* const paths[] = {QOR_EFFECT_PLUGIN_PATHS};
  const char* const sources[] = {QOR_EFFECT_PLUGIN_SOURCES};
  for (size_t i = 0; i < sizeof paths / sizeof paths[0]; ++i) {
    SCOPED_TRACE(sources[i]);
    const refhost::PluginLibrary* lib = qortest::Plugin(paths[i]);
    ASSERT_NE(lib, nullptr);
    const auto setText = reinterpret_cast<QorDevSetEffectTextFn>(lib->FindExport(kQorDevSetEffectTextName));
    const auto status = reinterpret_cast<QorDevEffectStatusFn>(lib->FindExport(kQorDevEffectStatusName));
    ASSERT_NE(setText, nullptr);
    ASSERT_NE(status, nullptr);
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/" + sources[i], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());

    qortest::Rig rig(*lib, kW, kH);
    ASSERT_TRUE(rig.ok());
    ASSERT_EQ(setText(rig.instance().id(), text.str().c_str(), sources[i]), FF_SUCCESS);
    ASSERT_EQ(rig.Frame(qortest::GradientRGBA(kW, kH), 0.5), FF_SUCCESS);
    char log[4096] = "";
    EXPECT_EQ(status(rig.instance().id(), log, sizeof log), kQorDevCompiled) << log;
  }
}

}  // namespace

namespace {

// An imported ISF file reloads live: an edit of its code or of its vertex
// shader replaces the running program at the next frame; a compile error
// names the .fs file's own line and the last good program keeps drawing;
// an edit of the header needs a rebuild.
TEST(LiveReloadIsf, CodeAndVertexEditsApplyHeaderEditsNeedARebuild) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_ISFINVERT_PATH);
  ASSERT_NE(lib, nullptr);
  const auto setText = reinterpret_cast<QorDevSetEffectTextFn>(lib->FindExport(kQorDevSetEffectTextName));
  const auto status = reinterpret_cast<QorDevEffectStatusFn>(lib->FindExport(kQorDevEffectStatusName));
  ASSERT_NE(setText, nullptr);
  ASSERT_NE(status, nullptr);
  const std::string path = std::string(QOR_SOURCE_DIR) + "/tests/fixtures/effects/isf_invert/isf_invert.fs";
  std::ifstream in(path, std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  const std::string original = file.str();
  const size_t body = original.find("*/") + 2;
  const std::string header = original.substr(0, body);
  const int headerLines = static_cast<int>(std::count(header.begin(), header.end(), '\n'));

  // Full Frame draws the file straight into the output; Person draws its
  // last pass as the framework's main pass, a program of its own that an
  // edit must replace too.
  for (const float scope : {0.f, 1.f}) {
    SCOPED_TRACE(scope > 0.5f ? "Person" : "Full Frame");
    qortest::Rig rig(*lib, kW, kH);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.instance().SetParamByName("Scope", scope));
    const auto picture = qortest::SolidRGBA(kW, kH, {200, 120, 40, 255});
    double t = 0.0;
    char log[4096] = "";
    auto frame = [&]() {
      EXPECT_EQ(rig.Frame(picture, t += 1.0 / 60.0), FF_SUCCESS);
      return rig.Read();
    };
    EXPECT_TRUE(qortest::PixelNear(frame(), kW, 4, 4, {55, 135, 215, 255}, 2)) << "the built file inverts";

    struct Case {
      const char* what;
      std::string text;
      const char* source;
      uint32_t state;
      qortest::RGBA pixel;     // the output after the next frame
      std::string logHas;      // part of the status log
    };
    const Case cases[] = {
        {"code edit", header + "\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n", "isf_invert.fs",
         kQorDevCompiled, {0, 255, 0, 255}, ""},
        {"compile error", header + "\nvoid main() {\n  gl_FragColor = vec4(nope);\n}\n", "isf_invert.fs", kQorDevFailed,
         {0, 255, 0, 255}, "isf_invert.fs:" + std::to_string(headerLines + 3)},
        {"header edit", "/*{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}]}*/\nvoid main() {}\n",
         "isf_invert.fs", kQorDevNeedsRebuild, {0, 255, 0, 255}, "rebuild"},
        {"vertex edit", "void main() { isf_vertShaderInit(); isf_FragNormCoord = vec2(0.0); }\n", "isf_invert.vs",
         kQorDevCompiled, {0, 255, 0, 255}, ""},
        {"back to the file", original, "isf_invert.fs", kQorDevCompiled, {55, 135, 215, 255}, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(setText(rig.instance().id(), c.text.c_str(), c.source), FF_SUCCESS);
      const auto out = frame();
      EXPECT_EQ(status(rig.instance().id(), log, sizeof log), c.state) << log;
      EXPECT_NE(std::string(log).find(c.logHas), std::string::npos) << log;
      EXPECT_TRUE(qortest::PixelNear(out, kW, 4, 4, c.pixel, 2));
    }
  }
  EXPECT_TRUE(qortest::NoGLError());
}

}  // namespace
