// Live editing through the development entry, as qor-preview drives it: a
// replaced effect text draws from the next frame on; a broken one reports
// its compiler log with the effect's own line numbers while the last good
// program keeps drawing; fixing it recovers; reloads leak no GL objects.
#include <gtest/gtest.h>

#include <fstream>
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
// Line 3 uses an undeclared name.
const char kBroken[] =
    "void main()\n"
    "{\n"
    "  fragColor = vec4( noSuchThing );\n"
    "}\n";

struct DevEntry {
  QorDevSetEffectTextFn setText = nullptr;
  QorDevEffectStatusFn status = nullptr;
};

class LiveReload : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = qortest::Plugin(QOR_SCRAMBLOID_PATH);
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

  const refhost::PluginLibrary* lib_ = nullptr;
  DevEntry dev_;
  std::unique_ptr<qortest::Rig> rig_;
};

TEST_F(LiveReload, ReplacedTextDrawsFromTheNextFrameWithoutTouchingHostState) {
  const std::vector<uint8_t> before = Frame();
  EXPECT_EQ(Status(), kQorDevNone);

  ASSERT_EQ(dev_.setText(Id(), kRed, "red.glsl"), FF_SUCCESS);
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
  ASSERT_EQ(dev_.setText(Id(), kRed, "red.glsl"), FF_SUCCESS);
  Frame();
  ASSERT_EQ(Status(), kQorDevCompiled);

  ASSERT_EQ(dev_.setText(Id(), kBroken, "effect.glsl"), FF_SUCCESS);
  const std::vector<uint8_t> during = Frame();
  std::string log;
  EXPECT_EQ(Status(&log), kQorDevFailed);
  EXPECT_NE(log.find("effect.glsl:3"), std::string::npos) << "line of the effect's own text:\n" << log;
  EXPECT_NE(log.find("noSuchThing"), std::string::npos) << log;
  EXPECT_TRUE(qortest::PixelNear(during, kW, 3, 3, {255, 0, 0, 255}, 1)) << "the last good program draws";
  EXPECT_TRUE(qortest::PixelNear(Frame(), kW, 3, 3, {255, 0, 0, 255}, 1)) << "and keeps drawing";
  EXPECT_TRUE(qortest::NoGLError());

  ASSERT_EQ(dev_.setText(Id(), kGreen, "effect.glsl"), FF_SUCCESS);
  EXPECT_TRUE(qortest::PixelNear(Frame(), kW, 3, 3, {0, 255, 0, 255}, 1));
  EXPECT_EQ(Status(&log), kQorDevCompiled);
  EXPECT_EQ(log, "");
}

TEST_F(LiveReload, FiftyReloadsLeaveTheGLObjectsAsTheyWere) {
  ASSERT_EQ(dev_.setText(Id(), kGreen, "effect.glsl"), FF_SUCCESS);
  Frame();
  const refhost::GLObjectCounts before = refhost::GLObjectCounts::Capture();
  for (int i = 0; i < 50; ++i) {
    const char* text = i % 3 == 1 ? kBroken : (i % 2 ? kRed : kGreen);
    ASSERT_EQ(dev_.setText(Id(), text, "effect.glsl"), FF_SUCCESS);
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
  EXPECT_EQ(dev_.setText(Id(), kRed, nullptr), FF_SUCCESS) << "the name is optional";
  EXPECT_EQ(Status(), kQorDevPending);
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
