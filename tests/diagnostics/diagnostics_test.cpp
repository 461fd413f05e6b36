// Both diagnostics switched on from library load (FX_PASS_TIMES, FX_PERF),
// seen through plugMain: the pass-times line every 30 frame calls, the
// performance log's lines after 5 seconds, the host's GL state, a host that
// times the frame call itself, and init/de-init cycles leaving no GL object.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "TestHost.h"
#include <GL/glew.h>

#if defined(_WIN32)
#include <windows.h>
#include <shlobj.h>
#endif

namespace {

namespace fs = std::filesystem;
using qortest::Rig;

const refhost::PluginLibrary& Scrambloid() {
  const refhost::PluginLibrary* lib = qortest::Plugin(QOR_SCRAMBLOID_PATH);
  if (lib == nullptr) std::abort();
  return *lib;
}

// The folder the log of this program goes to: the documents folder the
// plugin finds first, + "QorFX".
fs::path LogFolder() {
#if defined(_WIN32)
  wchar_t path[MAX_PATH] = {0};
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path) != S_OK) return {};
  return fs::path(path) / "QorFX";
#else
  return fs::path(QOR_TEST_DOCS) / "QorFX";
#endif
}

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

#if !defined(_WIN32)
// (The plugin writes to its own C runtime's stream; on Windows the DLL's
// runtime is not the test's, and the Wine script checks the line instead.)
TEST(PassTimes, OneLineEveryThirtyFrameCalls) {
  Rig rig(Scrambloid(), 32, 18);
  ASSERT_TRUE(rig.ok());
  const auto picture = qortest::GradientRGBA(32, 18);
  const std::regex line(
      R"(passes ms: stab \d+\.\d{3} fields \d+\.\d{3} hist \d+\.\d{3} pre \d+\.\d{3} state \d+\.\d{3} )"
      R"(main \d+\.\d{3} blit \d+\.\d{3} debris \d+\.\d{3} frames (\d+)\n)");
  // The count is process-wide: run up to the next line first.
  int calls = 0;
  std::string out;
  for (; calls < 30 && out.empty(); ++calls) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(rig.Frame(picture), FF_SUCCESS);
    out = testing::internal::GetCapturedStderr();
  }
  ASSERT_FALSE(out.empty()) << "no line within 30 frame calls";
  EXPECT_TRUE(std::regex_match(out, line)) << out;

  testing::internal::CaptureStderr();
  for (int i = 0; i < 29; ++i) ASSERT_EQ(rig.Frame(picture), FF_SUCCESS);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a line before the 30th call";
  testing::internal::CaptureStderr();
  ASSERT_EQ(rig.Frame(picture), FF_SUCCESS);
  out = testing::internal::GetCapturedStderr();
  std::smatch match;
  ASSERT_TRUE(std::regex_match(out, match, line)) << out;
  // The averages cover the frames whose times came back, at most the 30
  // calls (sets still in flight count in the next line).
  const int frames = std::stoi(match[1].str());
  EXPECT_GE(frames, 1) << out;
  EXPECT_LE(frames, 30) << out;
}
#endif

TEST(Diagnostics, HostStateAndAHostThatTimesTheCall) {
  Rig rig(Scrambloid(), 32, 18);
  ASSERT_TRUE(rig.ok());
  const auto picture = qortest::GradientRGBA(32, 18);
  ASSERT_EQ(rig.Frame(picture), FF_SUCCESS);
  refhost::BindTarget(rig.target());
  const refhost::GLStateSnapshot before = refhost::GLStateSnapshot::Capture();
  for (int i = 0; i < 8; ++i) ASSERT_EQ(rig.instance().Process(rig.input(), rig.target()), FF_SUCCESS);
  EXPECT_TRUE(qortest::SameState(before, refhost::GLStateSnapshot::Capture()));
  EXPECT_TRUE(qortest::NoGLError());

  // A host measuring the plugin with its own time-elapsed query: the frame
  // must neither end it nor queue an error by nesting another.
  GLuint hostQuery = 0;
  glGenQueries(1, &hostQuery);
  glBeginQuery(GL_TIME_ELAPSED, hostQuery);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(rig.instance().Process(rig.input(), rig.target()), FF_SUCCESS);
  GLint current = 0;
  glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &current);
  EXPECT_EQ(static_cast<GLuint>(current), hostQuery);
  EXPECT_TRUE(qortest::NoGLError());
  glEndQuery(GL_TIME_ELAPSED);
  GLuint64 ns = 0;
  glGetQueryObjectui64v(hostQuery, GL_QUERY_RESULT, &ns);
  EXPECT_GT(ns, 0u);
  glDeleteQueries(1, &hostQuery);
  EXPECT_TRUE(qortest::NoGLError());
}

TEST(Diagnostics, InitAndDeInitCyclesLeaveNoGLObject) {
  const auto& lib = Scrambloid();
  std::vector<uint8_t> rgba(16 * 8 * 4, 200);
  refhost::HostTexture input = refhost::CreateInputTexture(16, 8, 2, 2, rgba.data());
  refhost::HostTarget output = refhost::CreateTarget(16, 8, refhost::kRGBA8);
  {
    auto warm = refhost::Instance::Create(lib, 16, 8);
    ASSERT_NE(warm, nullptr);
    EXPECT_EQ(warm->Process(input, output), FF_SUCCESS);
  }
  const refhost::GLObjectCounts before = refhost::GLObjectCounts::Capture();
  for (int cycle = 0; cycle < 4; ++cycle) {
    auto instance = refhost::Instance::Create(lib, 16, 8);
    ASSERT_NE(instance, nullptr);
    // Enough frames for every query set of the rings to be in use.
    for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(instance->Process(input, output), FF_SUCCESS);
    EXPECT_EQ(instance->DeInstantiate(), FF_SUCCESS);
  }
  EXPECT_TRUE(qortest::SameObjects(before, refhost::GLObjectCounts::Capture()));
  EXPECT_TRUE(qortest::NoGLError());
  refhost::DestroyTarget(output);
  refhost::DestroyTexture(input);
}

// Runs for a little over 5 seconds of wall clock: the log's window is real
// time.
TEST(PerfLog, LinesAppearInTheDocumentsFolder) {
  const fs::path folder = LogFolder();
  ASSERT_FALSE(folder.empty());
  fs::create_directories(folder);
  fs::remove(folder / "perf.log");

  Rig rig(Scrambloid(), 40, 24);
  ASSERT_TRUE(rig.ok());
  const auto picture = qortest::GradientRGBA(40, 24);
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5400)) {
    ASSERT_EQ(rig.Frame(picture), FF_SUCCESS);
  }
  const std::vector<std::string> lines = Lines(folder / "perf.log");
  ASSERT_EQ(lines.size(), 1u);
  // The GPU time is measured on a real driver: a value, not -1.00.
  const std::regex line(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Qor Scrambloid {7}40x24 {4}scale 100%  +\d+\.\d fps  )"
      R"(gpu +\d+\.\d\d ms \(max +\d+\.\d\d\)  cpu +\d+\.\d\d ms \(max +\d+\.\d\d\))");
  EXPECT_TRUE(std::regex_match(lines[0], line)) << lines[0];
  fs::remove(folder / "perf.log");
}

}  // namespace
