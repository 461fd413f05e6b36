// scripts/new-effect.sh, run in a scratch copy of the effect folders: it
// refuses names that are not plain words, and makes a folder whose header
// parses, with an ID no other effect uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QorPlugins.h"
#include "framework/HeaderEffect.h"
#include "framework/isf_header.h"
#include "framework/effect_header.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class NewEffect : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qor_new_effect_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "scripts");
    fs::copy_file(fs::path(QOR_SOURCE_DIR) / "scripts/new-effect.sh", root_ / "scripts/new-effect.sh");
    for (const char* source : {QOR_EFFECT_PLUGIN_SOURCES}) {
      const fs::path to = root_ / source;
      fs::create_directories(to.parent_path());
      fs::copy_file(fs::path(QOR_SOURCE_DIR) / source, to);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  int Run(const std::string& name) {
    const std::string command =
        "bash '" + (root_ / "scripts/new-effect.sh").string() + "' '" + name + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
};

size_t Entries(const fs::path& dir) {
  size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) ++n;
  return n;
}

TEST_F(NewEffect, RefusesNamesThatAreNotPlainWords) {
  const size_t before = Entries(root_);
  for (const char* name : {"", "Neon", "../neon", "neon/tag", "neon tag", "9lives", "neon_", "neon__tag", "-x",
                           "scrambloid", "a_very_long_effect_name"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(Run(name), 0);
  }
  EXPECT_EQ(Entries(root_), before) << "nothing was made";
}

TEST_F(NewEffect, MakesAFolderWithAFreshIdThatParses) {
  ASSERT_EQ(Run("neon_tag"), 0);
  const fs::path made = root_ / "effects/neon_tag/neon_tag.glsl";
  ASSERT_TRUE(fs::exists(made));

  std::vector<qor::EffectFileManifest> all;
  for (const char* source : {QOR_EFFECT_PLUGIN_SOURCES, "effects/neon_tag/neon_tag.glsl"}) {
    qor::EffectFileManifest e;
    e.file = source;
    e.folder = fs::path(source).parent_path().string();
    std::string error;
    if (fs::path(source).extension() == ".fs") {
      // An ISF folder: its ID comes from its sidecar or its folder's name.
      const fs::path sidecar = fs::path(QOR_SOURCE_DIR) / fs::path(source).replace_extension(".json");
      const std::string sidecarText = fs::exists(sidecar) ? Read(sidecar) : std::string();
      qor::IsfManifest isf;
      ASSERT_TRUE(qor::ParseIsfHeader(Read(root_ / source), source, isf, &error)) << error;
      ASSERT_TRUE(qor::IsfPluginManifest(fs::path(source).parent_path().filename().string(), sidecarText,
                                         sidecar.string(), isf, source, e.manifest, &error))
          << error;
      all.push_back(e);
      continue;
    }
    ASSERT_TRUE(qor::ParseEffectHeader(Read(root_ / source), source, e.manifest, &error)) << error;
    all.push_back(e);
  }
  EXPECT_EQ(all.back().manifest.name, "Qor Neon Tag");
  EXPECT_EQ(qor::CheckDistinctIds(all), "");

  const std::string text = Read(made);
  const qor::HeaderEffect effect(text.c_str(), "neon_tag.glsl");
  EXPECT_TRUE(effect.IsValid()) << effect.GetHeaderError();
  EXPECT_NE(Run("neon_tag"), 0) << "an existing folder is never overwritten";
}

}  // namespace
