// An effect made of one .glsl file and nothing else (the Dimmer fixture in
// tests/fixtures/effects/dimmer, built by the same CMake function as the
// shipped effects), through plugMain: what its header declares is what the
// host lists, and it renders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestHost.h"

namespace {

TEST(HeaderEffect, ADimmerFolderIsAPlugin) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_DIMMER_PATH);
  ASSERT_NE(lib, nullptr);
  auto* info = static_cast<const PluginInfoStruct*>(lib->CallU(FF_GET_INFO, 0).PointerValue);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(0, std::memcmp(info->PluginUniqueID, "QZD1", 4));
  EXPECT_EQ(std::string(info->PluginName, strnlen(info->PluginName, 16)), "Qor Dimmer");
  auto* ext = static_cast<const PluginExtendedInfoStruct*>(lib->CallU(FF_GET_EXTENDED_INFO, 0).PointerValue);
  ASSERT_NE(ext, nullptr);
  EXPECT_STREQ(ext->Description, "Darkens the picture");

  const refhost::PluginDescription d = lib->Describe();
  ASSERT_EQ(d.params.size(), 16u) << "two of its own, then every framework parameter but Studio 3D";
  EXPECT_EQ(d.params[0].name, "Amount");
  EXPECT_EQ(d.params[0].type, FF_TYPE_STANDARD);
  EXPECT_FLOAT_EQ(d.params[0].defaultValue, 0.5f);
  EXPECT_EQ(d.params[1].name, "Style");
  EXPECT_EQ(d.params[1].type, FF_TYPE_OPTION);
  EXPECT_FLOAT_EQ(d.params[1].defaultValue, 1.f);
  EXPECT_EQ(d.params[1].elementNames, (std::vector<std::string>{"Soft", "Hard", "Wild"}));
  EXPECT_EQ(d.params[2].name, "Motion Mode");
  EXPECT_EQ(d.params[15].name, "Render Scale");
}

TEST(HeaderEffect, TheDimmerDarkensByItsParameters) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_DIMMER_PATH);
  ASSERT_NE(lib, nullptr);
  const uint32_t w = 16, h = 8;
  qortest::Rig rig(*lib, w, h);
  ASSERT_TRUE(rig.ok());
  struct Case {
    float amount, style;
    double factor;  // (1 - 0.5 Amount) (1 - 0.1 Style)
  };
  const Case cases[] = {{0.5f, 1.f, 0.75 * 0.9}, {1.f, 2.f, 0.5 * 0.8}, {0.f, 0.f, 1.0}};
  double t = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.amount) + " " + std::to_string(c.style));
    ASSERT_TRUE(rig.instance().SetParamByName("Amount", c.amount));
    ASSERT_TRUE(rig.instance().SetParamByName("Style", c.style));
    ASSERT_EQ(rig.Frame(qortest::SolidRGBA(w, h, {200, 120, 40, 255}), t += 1.0 / 60.0), FF_SUCCESS);
    const auto out = rig.Read();
    auto scaled = [&](int v) { return static_cast<uint8_t>(v * c.factor + 0.5); };
    EXPECT_TRUE(qortest::PixelNear(out, w, w / 2, h / 2, {scaled(200), scaled(120), scaled(40), 255}, 2));
  }
  EXPECT_TRUE(qortest::NoGLError());
}

// A folder with a source file of its own: the library makes that class
// (its hook doubles the picture), and the framework parameters the header
// leaves out are not listed.
TEST(HeaderEffect, AFolderWithItsOwnClass) {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_HOOKED_PATH);
  ASSERT_NE(lib, nullptr);
  const refhost::PluginDescription d = lib->Describe();
  std::vector<std::string> names;
  for (const auto& p : d.params) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Level", "Render Scale"}));

  const uint32_t w = 16, h = 8;
  qortest::Rig rig(*lib, w, h);
  ASSERT_TRUE(rig.ok());
  ASSERT_TRUE(rig.instance().SetParamByName("Level", 0.25f));
  ASSERT_EQ(rig.Frame(qortest::SolidRGBA(w, h, {200, 100, 40, 255}), 0.1), FF_SUCCESS);
  EXPECT_TRUE(qortest::PixelNear(rig.Read(), w, w / 2, h / 2, {100, 50, 20, 255}, 2));
  EXPECT_TRUE(qortest::NoGLError());
}

}  // namespace
