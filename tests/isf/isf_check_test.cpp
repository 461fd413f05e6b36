// The corpus check on a small hostile folder, run as a user runs it: every
// file gets its line (a good one its parameter count as the plugin makes
// it, a broken header is "broken", a slow frame a hang risk with its time,
// a loop nest longer than the software renderer runs a hang risk with its
// line, an image outside the folder refused), a file named with
// --allow-fail does not change the status, and any other failure makes the
// exit status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class IsfCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qor_isf_check_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "pack");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.png") << "not read";
    Write("Good.fs", "{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}]}",
          "void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); }");
    Write("Broken.fs", "{\"INPUTS\": [{\"NAME\": \"TIME\", \"TYPE\": \"float\"}]}", "void main() {}");
    Write("Linked.fs", "{\"IMPORTED\": {\"pic\": {\"PATH\": \"pic.png\"}}}",
          "void main() { gl_FragColor = IMG_THIS_PIXEL(pic); }");
    fs::create_symlink(root_ / "outside" / "secret.png", root_ / "pack" / "pic.png");
    // Far more work a frame than the budget allows, in a loop short enough
    // for the software renderer to run to its end.
    Write("Slow.fs", "{}",
          "void main() {\n  float s = 0.0;\n  for (int i = 0; i < 30000; i++)\n"
          "    s += sin(s + float(i)) * cos(s * 1.1 + TIME) + sqrt(abs(s) + 1.0);\n"
          "  gl_FragColor = vec4(vec3(fract(s)), 1.0);\n}");
    // A loop the software renderer would cut short: found by its bounds.
    Write("Endless.fs", "{}",
          "#define STEPS 100000\nvoid main() {\n  float s = 0.0;\n  for (int i = 0; i < 400; i++) {\n"
          "    for (int j = 0; j < STEPS; j += 4) s += 1.0;\n  }\n  gl_FragColor = vec4(s);\n}");
    // Parameters as the plugin makes them: a colour whose alpha no code
    // reads has three, one whose alpha the .fs or the .vs reads four, a
    // point two.
    Write("Tinted.fs",
          "{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"},"
          " {\"NAME\": \"tint\", \"TYPE\": \"color\"}, {\"NAME\": \"wash\", \"TYPE\": \"color\"},"
          " {\"NAME\": \"glow\", \"TYPE\": \"color\"}, {\"NAME\": \"at\", \"TYPE\": \"point2D\"}]}",
          "varying float glowAlpha;\n"
          "void main() {\n  vec4 c = IMG_THIS_PIXEL(inputImage) * vec4(tint.rgb, 1.0);\n"
          "  gl_FragColor = mix(c, wash, 0.1 + 0.0 * (glowAlpha + at.x));\n}");
    std::ofstream(root_ / "pack" / "Tinted.vs")
        << "varying float glowAlpha;\nvoid main() {\n  isf_vertShaderInit();\n  glowAlpha = glow.a;\n}\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& name, const std::string& header, const std::string& code) {
    std::ofstream(root_ / "pack" / name) << "/*" << header << "*/\n" << code << "\n";
  }

  int Check(const std::string& args, std::string* out) {
    const std::string command = "MESA_GL_VERSION_OVERRIDE=4.1 '" QOR_ISF_CHECK_PATH "' --frames 2 " + args +
                                " '" + (root_ / "pack").string() + "' 2>&1";
    out->clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) *out += buf;
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string LineOf(const std::string& out, const std::string& file) {
    const size_t at = out.find(" " + file + " ");
    if (at == std::string::npos) return "";
    const size_t start = out.rfind('\n', at);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return out.substr(from, out.find('\n', at) - from);
  }

  fs::path root_;
};

TEST_F(IsfCheck, EveryHostileFileGetsItsLineAndFailsTheRun) {
  std::string out;
  EXPECT_EQ(Check("--budget 50", &out), 1) << out;
  EXPECT_EQ(LineOf(out, "Good.fs").rfind("ok", 0), 0u) << out;
  const std::string broken = LineOf(out, "Broken.fs");
  EXPECT_EQ(broken.rfind("FAIL", 0), 0u) << out;
  EXPECT_NE(broken.find("broken"), std::string::npos) << broken;
  EXPECT_NE(broken.find("Broken.fs:1: \"INPUTS[0].NAME\": \"TIME\" is an ISF built-in name"), std::string::npos) << broken;
  EXPECT_NE(LineOf(out, "Linked.fs").find("Linked.fs:1: \"IMPORTED.pic.PATH\": \"pic.png\" leads outside the effect's folder"),
            std::string::npos)
      << out;
  const std::string slow = LineOf(out, "Slow.fs");
  EXPECT_EQ(slow.rfind("FAIL", 0), 0u) << out;
  EXPECT_NE(slow.find("hang risk: frame 1 took "), std::string::npos) << slow;
  EXPECT_NE(LineOf(out, "Endless.fs").find("Endless.fs:6: hang risk: a loop nest of 1e+07 iterations a pixel"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("broken headers 1"), std::string::npos) << out;
  const std::string tinted = LineOf(out, "Tinted.fs");
  EXPECT_EQ(tinted.rfind("ok", 0), 0u) << out;
  EXPECT_NE(tinted.find("params 13 "), std::string::npos) << tinted;

  // Known failures are still shown, but only an unknown one fails the run.
  EXPECT_EQ(Check("--budget 50 --allow-fail Broken.fs --allow-fail Linked.fs --allow-fail Slow.fs --allow-fail Endless.fs", &out), 0) << out;
  EXPECT_EQ(LineOf(out, "Slow.fs").rfind("known", 0), 0u) << out;
}

}  // namespace
