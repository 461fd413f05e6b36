// The build's header check, run as the build runs it: one effect's header
// at a time, compared with the others. A broken folder fails only its own
// check (file, line and key named); a copied header that keeps another
// effect's ID or plugin name fails both, each naming the other file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class EffectCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qor_effect_check_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    Write("good", "Qor Good", "QG01", "");
    Write("twin", "Qor Good", "QG01", "");
    Write("other", "Qor Other", "QO01", "");
    // A misspelt key on line 3 of an otherwise sound header.
    Write("broken", "Qor Broken", "QB01", "  \"INPUT\": [],\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& name, const std::string& plugin, const std::string& id, const std::string& extra) {
    fs::create_directories(root_ / "effects" / name);
    std::ofstream(root_ / "effects" / name / (name + ".glsl"))
        << "/*{\n  \"DESCRIPTION\": \"test\",\n" << extra << "  \"QORFX\": {\"NAME\": \"" << plugin
        << "\", \"ID\": \"" << id << "\"}\n}*/\nvoid main() { fragColor = safePM(srcPM(frameUV)); }\n";
  }
  static std::string Glsl(const std::string& name) { return "effects/" + name + "/" + name + ".glsl"; }

  // Runs the checker on `effect` with `others` to compare; its exit code,
  // and its messages in *out.
  int Check(const std::string& effect, const std::vector<std::string>& others, std::string* out) {
    std::string command = "cd '" + root_.string() + "' && '" QOR_EFFECT_CHECK_PATH "' " + Glsl(effect) + " --others";
    for (const std::string& o : others) command += " " + Glsl(o);
    command += " 2>&1";
    out->clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) *out += buf;
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
};

TEST_F(EffectCheck, ABrokenFolderFailsOnlyItsOwnCheck) {
  std::string out;
  EXPECT_EQ(Check("other", {"broken", "good"}, &out), 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(Check("broken", {"other", "good"}, &out), 1);
  EXPECT_EQ(out.rfind("effects/broken/broken.glsl:3: \"INPUT\": unknown key", 0), 0u) << out;
}

TEST_F(EffectCheck, ACopiedIdAndNameFailBothEffectsNamingTheOther) {
  std::string out;
  EXPECT_EQ(Check("good", {"twin", "other"}, &out), 1);
  EXPECT_EQ(out,
            "effects/good/good.glsl:3: \"QORFX.ID\": \"QG01\" is also the ID of effects/twin/twin.glsl:3\n"
            "effects/good/good.glsl:3: \"QORFX.NAME\": \"Qor Good\" is also the name of effects/twin/twin.glsl:3\n");
  EXPECT_EQ(Check("twin", {"good", "other"}, &out), 1);
  EXPECT_NE(out.find("is also the name of effects/good/good.glsl:3"), std::string::npos) << out;
  EXPECT_EQ(Check("other", {"good", "twin"}, &out), 0) << out;
}

}  // namespace
