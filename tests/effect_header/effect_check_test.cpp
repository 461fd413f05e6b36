// The build's header check, run as the build runs it: one effect's header
// at a time, compared with the others. A broken folder fails only its own
// check (file, line and key named); a copied header that keeps another
// effect's ID or plugin name fails both, each naming the other file.
// Hostile ISF folders (images outside the folder, image bombs) get their
// message and nothing outside the folder is read; images embed through a
// binary include.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

  // Runs `args` (after the checker's path) in the scratch tree; its exit
  // code, and its messages in *out.
  int Run(const std::string& args, std::string* out) {
    const std::string command = "cd '" + root_.string() + "' && '" QOR_EFFECT_CHECK_PATH "' " + args + " 2>&1";
    out->clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) *out += buf;
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // An ISF folder effects/NAME whose file imports `path` as "pic".
  void WriteIsf(const std::string& name, const std::string& path) {
    fs::create_directories(root_ / "effects" / name);
    std::ofstream(root_ / "effects" / name / (name + ".fs"))
        << "/*{\n  \"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}],\n  \"IMPORTED\": {\"pic\": {\"PATH\": \""
        << path << "\"}}\n}*/\nvoid main() { gl_FragColor = IMG_THIS_PIXEL(pic); }\n";
  }

  static void WritePng(const fs::path& file, uint32_t width, uint32_t height) {
    std::vector<unsigned char> rgba(size_t{width} * height * 4, 0x80);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr)) << file;
  }

  // Only the header of a PNG: signature and IHDR (what the size check reads).
  static void WritePngHeader(const fs::path& file, uint32_t width, uint32_t height) {
    const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  static_cast<unsigned char>(width >> 24), static_cast<unsigned char>(width >> 16),
                                  static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width),
                                  static_cast<unsigned char>(height >> 24), static_cast<unsigned char>(height >> 16),
                                  static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                                  8, 6, 0, 0, 0, 0, 0, 0, 0};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(head), sizeof head);
  }

  fs::path root_;
};

TEST_F(EffectCheck, HostileIsfFoldersGetTheirMessage) {
  // A picture outside every effect folder, which no build may read.
  fs::create_directories(root_ / "secret");
  WritePng(root_ / "secret" / "secret.png", 2, 2);
  struct Case {
    const char* name;
    const char* path;
    std::function<void(const fs::path& folder)> setup;
    const char* says;
  };
  const Case cases[] = {
      {"up", "../../secret/secret.png", nullptr, "\"../../secret/secret.png\" leaves the effect's folder"},
      {"absolute", "/tmp/secret.png", nullptr, "\"/tmp/secret.png\" is absolute"},
      {"linked", "pic.png",
       [&](const fs::path& folder) { fs::create_symlink(root_ / "secret" / "secret.png", folder / "pic.png"); },
       "\"pic.png\" leads outside the effect's folder"},
      {"linked_dir", "sub/secret.png",
       [&](const fs::path& folder) { fs::create_directory_symlink(root_ / "secret", folder / "sub"); },
       "\"sub/secret.png\" leads outside the effect's folder"},
      {"bomb", "pic.png", [](const fs::path& folder) { WritePngHeader(folder / "pic.png", 20000, 20000); },
       "pic.png is 20000x20000; images are at most 8192 a side and 16777216 pixels"},
      {"tall", "pic.png", [](const fs::path& folder) { WritePngHeader(folder / "pic.png", 1, 8193); }, "is 1x8193"},
      {"missing", "pic.png", nullptr, "pic.png is not beside the file"},
      {"fake", "pic.png", [](const fs::path& folder) { std::ofstream(folder / "pic.png") << "not an image"; },
       "pic.png is not a PNG file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIsf(c.name, c.path);
    if (c.setup) c.setup(root_ / "effects" / c.name);
    const std::string fsFile = std::string("effects/") + c.name + "/" + c.name + ".fs";
    std::string out;
    EXPECT_EQ(Run(fsFile, &out), 1) << out;
    EXPECT_EQ(out.rfind(fsFile + ":3: \"IMPORTED.pic.PATH\": ", 0), 0u) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    // The embedder refuses the same and writes nothing.
    EXPECT_EQ(Run("--embed-isf " + fsFile + " gen.cpp gen.h", &out), 1) << out;
    EXPECT_FALSE(fs::exists(root_ / "gen.cpp"));
  }
}

TEST_F(EffectCheck, ALargeImageEmbedsAsABinaryIncludeThatCompilesAtOnce) {
  WriteIsf("big", "pic.png");
  WritePng(root_ / "effects" / "big" / "pic.png", 1024, 1024);
  fs::create_directories(root_ / "gen" / "framework" / "isf");
  // What the generated source needs of the framework: the image record.
  std::ofstream(root_ / "gen" / "framework" / "isf" / "isf_passes.h")
      << "namespace qor { struct IsfImage { const char* name; int width; int height; const unsigned char* rgba; }; }\n";
  std::string out;
  ASSERT_EQ(Run("--embed-isf effects/big/big.fs gen/IsfImages.cpp gen/IsfImages.h", &out), 0) << out;
  EXPECT_LT(fs::file_size(root_ / "gen" / "IsfImages.cpp"), 4096u) << "the pixels are not in the source";
  EXPECT_EQ(fs::file_size(root_ / "gen" / "IsfImage0.rgba"), 1024u * 1024u * 4u);
  const std::string compile = "cd '" + root_.string() + "' && c++ -std=c++17 -fPIC -Igen -c gen/IsfImages.cpp -o gen/images.o 2>&1";
  EXPECT_EQ(std::system(compile.c_str()), 0);
  EXPECT_GT(fs::file_size(root_ / "gen" / "images.o"), 1024u * 1024u * 4u);
}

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

// The naming questions the build and the scripts ask the checker: each
// answer on stdout with exit 0, or why not with exit 1.
TEST_F(EffectCheck, NamingQueriesAnswerForTheScripts) {
  struct Case {
    const char* args;
    int status;
    const char* out;  // the whole output; or a part of it when `part`
    bool part;
  };
  const Case cases[] = {
      {"--folder-name 'Bad TV.fs'", 0, "bad_tv\n", false},
      {"--folder-name '3D Rotate.fs'", 0, "isf_3d_rotate\n", false},
      {"--check-folder my_look2", 0, "", false},
      {"--check-folder 3d", 1, "lower-case letter", true},
      {"--check-folder My_look", 1, "lower-case letter", true},
      {"--check-folder my-look", 1, "other characters", true},
      {"--check-folder my__look", 1, "'__'", true},
      {"--check-folder my_look_", 1, "'__' or ends in '_'", true},
      {"--check-folder ''", 1, "needs a name", true},
      {"--library-of my_look", 0, "QorMyLook\n", false},
      {"--library-of 3d", 1, "lower-case letter", true},
      {"--effects effects missing", 0,
       "effects/broken/broken.glsl\neffects/good/good.glsl\neffects/other/other.glsl\neffects/twin/twin.glsl\n", false},
      {"--new-effect neon_tag --others effects/good/good.glsl", 0, "QorNeonTag\tQor Neon Tag\tQ", true},
      {"--new-effect goo_d --others effects/good/good.glsl", 1,
       "effects/good would make the same library QorGooD\n", false},
      {"--new-effect a_very_long_name", 1, "longer than the 16 bytes", true},
      {"--free effects/twin/twin.glsl --others effects/good/good.glsl effects/broken/broken.glsl", 0,
       "QG02\tQor Good 2\n", false},
      {"--free effects/good/good.glsl --others effects/other/other.glsl", 0, "QG01\tQor Good\n", false},
      {"--free effects/broken/broken.glsl", 1, "effects/broken/broken.glsl:3: \"INPUT\"", true},
      {"--pack-name User.Pack-2", 0, "User.Pack-2\n", false},
      {"--pack-name .x", 1, "not a pack name", true},
      {"--pack-name-of '/isf/My ISF  pack'", 0, "My-ISF-pack\n", false},
      {"--pack-name-of '/isf/ !'", 1, "give one with --name", true},
      {"--library QorGood effects/good/good.glsl --others effects/other/other.glsl", 0, "", false},
      {"--library QorGoods effects/good/good.glsl", 1,
       "effects/good: the build made the library QorGoods, where the folder's name makes QorGood\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(Run(c.args, &out), c.status) << out;
    if (c.part)
      EXPECT_NE(out.find(c.out), std::string::npos) << out;
    else
      EXPECT_EQ(out, c.out);
  }
}

}  // namespace
