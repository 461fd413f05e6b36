// scripts/new-effect.sh, run in a scratch copy of the effect folders: it
// refuses names that are not plain words, and makes a folder whose header
// parses, with an ID no other effect uses and code written as the guide
// says. The author's scripts answer --help and do nothing else, and every
// script's --help prints exactly its leading comment block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QorPlugins.h"
#include "framework/native/HeaderEffect.h"
#include "framework/isf/isf_header.h"
#include "framework/header/effect_header.h"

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
    for (const char* script : {"new-effect.sh", "render.sh", "preview.sh"})
      fs::copy_file(fs::path(QOR_SOURCE_DIR) / "scripts" / script, root_ / "scripts" / script);
    for (const char* source : {QOR_EFFECT_PLUGIN_SOURCES}) {
      const fs::path to = root_ / source;
      fs::create_directories(to.parent_path());
      fs::copy_file(fs::path(QOR_SOURCE_DIR) / source, to);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the script with one argument; its exit code, and what it printed
  // on stdout in *out.
  int Run(const std::string& name, std::string* out = nullptr, const char* script = "new-effect.sh") {
    const fs::path printed = root_ / "printed.txt";
    const std::string command = "bash '" + (root_ / "scripts" / script).string() + "' '" + name + "' >'" +
                                printed.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    if (out != nullptr) *out = Read(printed);
    fs::remove(printed);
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

// The template is written the way the author's guide says: frame
// coordinates, the input through srcPM, the output through safePM; and the
// script ends with the commands that render and preview the new effect.
TEST_F(NewEffect, TheTemplateFollowsTheGuideAndTheNextCommandsArePrinted) {
  std::string out;
  ASSERT_EQ(Run("neon_tag", &out), 0);
  EXPECT_NE(out.find("scripts/render.sh neon_tag"), std::string::npos) << out;
  EXPECT_NE(out.find("scripts/preview.sh neon_tag"), std::string::npos) << out;
  const std::string code = qor::StripEffectHeader(Read(root_ / "effects/neon_tag/neon_tag.glsl"));
  for (const char* used : {"srcPM(frameUV)", "maskAt(frameUV)", "// ", "bodyVel(frameUV)", "stateAt(frameUV)",
                           "fragColor = safePM("}) {
    EXPECT_NE(code.find(used), std::string::npos) << used;
  }
  for (const char* old : {"i_uv", "maxUV", "fragColor = outPM"}) EXPECT_EQ(code.find(old), std::string::npos) << old;
}

// The author's three commands answer --help with their usage and nothing
// else: no folder, no packages, no build (the scratch tree has no setup
// script or build tree, so anything more would fail).
TEST_F(NewEffect, HelpPrintsTheUsageAndDoesNothingElse) {
  const size_t before = Entries(root_);
  for (const char* script : {"new-effect.sh", "render.sh", "preview.sh"}) {
    for (const char* help : {"--help", "-h"}) {
      std::string out;
      EXPECT_EQ(Run(help, &out, script), 0) << script << " " << help;
      EXPECT_EQ(out.rfind(std::string("usage: scripts/") + script, 0), 0u) << out;
    }
  }
  EXPECT_EQ(Entries(root_), before);
}

// Every script's --help prints exactly its leading comment block (the lines
// after "#!" up to the first one that is not a comment, without their "# "):
// no line of code, none cut off at the end, and nothing made.
TEST_F(NewEffect, EveryHelpIsItsScriptsLeadingCommentBlock) {
  // Sourced helpers, and the emulator CTest runs Windows tests through, take
  // no options of their own.
  const std::set<std::string> noHelp = {"effect_command.sh", "wine_env.sh", "wine_exec.sh"};
  std::vector<std::string> scripts;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(QOR_SOURCE_DIR) / "scripts")) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".sh" || noHelp.count(name) != 0) continue;
    scripts.push_back(name);
    if (!fs::exists(root_ / "scripts" / name)) fs::copy_file(e.path(), root_ / "scripts" / name);
  }
  ASSERT_GT(scripts.size(), 10u);
  const size_t before = Entries(root_);
  for (const std::string& script : scripts) {
    std::istringstream text(Read(root_ / "scripts" / script));
    std::string line, block;
    std::getline(text, line);
    while (std::getline(text, line) && !line.empty() && line[0] == '#')
      block += line.substr(line.rfind("# ", 0) == 0 ? 2 : 1) + "\n";
    std::string out;
    EXPECT_EQ(Run("--help", &out, script.c_str()), 0) << script;
    EXPECT_EQ(out, block) << script;
  }
  EXPECT_EQ(Entries(root_), before);
}

}  // namespace
