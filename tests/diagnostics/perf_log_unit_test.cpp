// The performance log without GL: its line formats, the candidate folders and
// the switch, and the 5-second window on an injected clock, writing real
// files into this program's own documents folder and home.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "ffgl/FFGLHostLog.h"
#include "framework/diagnostics/perf_log.h"

// Heap allocations counted while a test asks for it.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* operator new(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

TEST(PerfLine, Fields) {
  struct Case {
    const char* what;
    qor::PerfLineValues values;
    const char* line;
  };
  auto values = [](const char* effect, int w, int h, float scale, double fps, double gpu, double gpuMax, double cpu,
                   double cpuMax) {
    qor::PerfLineValues v;
    v.effect = effect;
    v.width = w;
    v.height = h;
    v.renderScale = scale;
    v.fps = fps;
    v.gpuMs = gpu;
    v.gpuMaxMs = gpuMax;
    v.cpuMs = cpu;
    v.cpuMaxMs = cpuMax;
    return v;
  };
  const Case cases[] = {
      {"full scale",
       values("Qor Scrambloid", 1920, 1080, 1.f, 59.94, 3.456, 7.891, 1.234, 2.5),
       "2026-01-02 03:04:05  Qor Scrambloid     1920x1080  scale 100%   59.9 fps  gpu   3.46 ms (max   7.89)  "
       "cpu  1.23 ms (max  2.50)\n"},
      {"three quarters, small sizes",
       values("Qor Scrambloid", 64, 36, 0.75f, 120.0, 0.5, 1.0, 0.25, 0.5),
       "2026-01-02 03:04:05  Qor Scrambloid       64x36    scale  75%  120.0 fps  gpu   0.50 ms (max   1.00)  "
       "cpu  0.25 ms (max  0.50)\n"},
      {"no GPU sample, no name",
       values("", 640, 360, 0.5f, 0.04, -1.0, 0.0, 12.0, 40.0),
       "2026-01-02 03:04:05                      640x360   scale  50%    0.0 fps  gpu  -1.00 ms (max   0.00)  "
       "cpu 12.00 ms (max 40.00)\n"},
      {"a name of exactly sixteen bytes",
       values("ABCDEFGHIJKLMNOP", 7680, 4320, 0.4f, 9.5, 100.0, 250.0, 5.0, 5.0),
       "2026-01-02 03:04:05  ABCDEFGHIJKLMNOP   7680x4320  scale  40%    9.5 fps  gpu 100.00 ms (max 250.00)  "
       "cpu  5.00 ms (max  5.00)\n"},
  };
  for (const Case& c : cases) {
    char line[256];
    const int n = qor::FormatPerfLine(line, sizeof line, "2026-01-02 03:04:05", c.values);
    EXPECT_EQ(std::string(line), c.line) << c.what;
    EXPECT_EQ(n, static_cast<int>(std::string(c.line).size())) << c.what;
  }
  // A buffer too small gives no half line.
  char small[20];
  EXPECT_EQ(qor::FormatPerfLine(small, sizeof small, "2026-01-02 03:04:05", cases[0].values), 0);
  EXPECT_EQ(std::string(small), "");
}

TEST(PassTimesLine, AveragesOverTheFramesMeasured) {
  struct Case {
    const char* what;
    double sums[qor::kPassSlots];
    int slotFrames[qor::kPassSlots];
    int frames;
    const char* line;
  };
  const Case cases[] = {
      {"thirty frames",
       {3.0, 15.0, 0.0, 0.0, 0.0, 30.0, 0.0, 0.0015},
       {30, 30, 30, 30, 30, 30, 30, 30},
       30,
       "passes ms: stab 0.100 fields 0.500 hist 0.000 pre 0.000 state 0.000 main 1.000 blit 0.000 debris 0.000 "
       "frames 30\n"},
      {"27 came back (the first line, or sets still in flight)",
       {2.7, 13.5, 0.0, 0.0, 0.0, 27.0, 0.0, 0.0},
       {27, 27, 27, 27, 27, 27, 27, 27},
       27,
       "passes ms: stab 0.100 fields 0.500 hist 0.000 pre 0.000 state 0.000 main 1.000 blit 0.000 debris 0.000 "
       "frames 27\n"},
      {"frames that stopped before their last passes",
       {2.0, 10.0, 0.0, 0.0, 0.0, 12.0, 0.0, 0.0},
       {20, 20, 20, 20, 20, 12, 12, 12},
       20,
       "passes ms: stab 0.100 fields 0.500 hist 0.000 pre 0.000 state 0.000 main 1.000/12 blit 0.000/12 "
       "debris 0.000/12 frames 20\n"},
      {"nothing came back",
       {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
       {0, 0, 0, 0, 0, 0, 0, 0},
       0,
       "passes ms: stab 0.000 fields 0.000 hist 0.000 pre 0.000 state 0.000 main 0.000 blit 0.000 debris 0.000 "
       "frames 0\n"},
  };
  for (const Case& c : cases) {
    char line[256];
    const int n = qor::FormatPassTimesLine(line, sizeof line, c.sums, c.slotFrames, c.frames);
    EXPECT_EQ(std::string(line), c.line) << c.what;
    EXPECT_EQ(n, static_cast<int>(std::string(c.line).size())) << c.what;
  }
  // A buffer too small gives no half line.
  char small[40];
  EXPECT_EQ(qor::FormatPassTimesLine(small, sizeof small, cases[0].sums, cases[0].slotFrames, 30), 0);
  EXPECT_EQ(std::string(small), "");
}

std::wstring W(const std::string& s) { return fs::path(s).wstring(); }
std::string Native(const platform::NativePath& p) { return fs::path(p).string(); }

TEST(LogFolders, OrderAndShape) {
  const char sep = static_cast<char>(platform::kPathSeparator);
  auto folder = [&](std::string base, std::vector<std::string> parts) {
    for (const auto& p : parts) base += sep + p;
    return base + sep;
  };
  struct Case {
    const char* what;
    std::string documents, oneDrive, profile, publicFolder;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"all four, in order", "d", "o", "u", "p",
       {folder("d", {"QorFX"}), folder("o", {"Documents", "QorFX"}), folder("u", {"Documents", "QorFX"}),
        folder("p", {"Documents", "QorFX"})}},
      {"unknown bases are left out", "", "", "u", "", {folder("u", {"Documents", "QorFX"})}},
      {"duplicates stay", "u", "", "u", "", {folder("u", {"QorFX"}), folder("u", {"Documents", "QorFX"})}},
      {"a base ending in a separator gets no second one", std::string("d") + sep, "", "", "",
       {folder("d", {"QorFX"})}},
      {"nothing known", "", "", "", "", {}},
  };
  for (const Case& c : cases) {
    const auto folders = qor::BuildLogFolders(W(c.documents), W(c.oneDrive), W(c.profile), W(c.publicFolder));
    ASSERT_EQ(folders.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < folders.size(); ++i) {
      EXPECT_EQ(fs::path(folders[i].folder).string(), c.expected[i]) << c.what;
      EXPECT_EQ(Native(folders[i].switchEntry), c.expected[i] + "perf_on") << c.what;
      EXPECT_EQ(Native(folders[i].logFile), c.expected[i] + "perf.log") << c.what;
    }
  }
}

// Three candidate folders in a scratch tree; only those a case names exist.
class LogSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(QOR_TEST_HOME) / "switch";
    fs::remove_all(root);
    folders = qor::BuildLogFolders((root / "docs").wstring(), (root / "onedrive").wstring(),
                                   (root / "profile").wstring(), L"");
  }
  void TearDown() override { fs::remove_all(root); }
  void Entry(int folder, bool asFolder) {
    const fs::path dir = folders[static_cast<size_t>(folder)].folder;
    fs::create_directories(dir);
    if (asFolder) fs::create_directories(dir / "perf_on");
    else std::ofstream(dir / "perf_on") << "";
  }
  fs::path root;
  std::vector<qor::LogFolder> folders;
};

TEST_F(LogSwitch, EntriesAgainstTheVariable) {
  struct Case {
    const char* what;
    std::vector<int> entries;
    bool variable;
    bool on;
    int folder;
  };
  const Case cases[] = {
      {"nothing", {}, false, false, -1},
      {"variable only, no folder exists: nowhere", {}, true, true, -1},
      {"variable only: the first folder that exists", {}, true, true, 1},
      {"an entry in the second folder", {1}, false, true, 1},
      {"the entry's folder wins over the variable's", {2}, true, true, 2},
      {"documents wins over OneDrive (list order)", {1, 0}, false, true, 0},
  };
  for (const Case& c : cases) {
    fs::remove_all(root);
    for (int e : c.entries) Entry(e, false);
    // Folders that exist without an entry.
    if (c.entries.empty() && c.folder >= 0) {
      fs::create_directories(folders[static_cast<size_t>(c.folder)].folder);
      fs::create_directories(folders[2].folder);
    }
    const qor::LogSwitch sw = qor::EvaluateLogSwitch(c.variable, folders);
    EXPECT_EQ(sw.on, c.on) << c.what;
    EXPECT_EQ(sw.folder, c.folder) << c.what;
  }
  fs::remove_all(root);
  Entry(1, true);
  EXPECT_EQ(qor::EvaluateLogSwitch(false, folders).folder, 1) << "a folder named perf_on counts too";
  EXPECT_EQ(qor::EvaluateLogSwitch(true, {}).folder, -1) << "no candidate: on, but nowhere to write";
}

#if !defined(_WIN32)
// (Linux only: the documents folder is given through the environment here;
// on Windows the shell names it and a test cannot move it.)
// The log of one instance without GL, switched on by a "perf_on" entry in
// the documents folder this program was given.
class PerfWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    docsLog = fs::path(QOR_TEST_DOCS) / "QorFX";
    homeLog = fs::path(QOR_TEST_HOME) / "Documents" / "QorFX";
    fs::remove_all(docsLog);
    fs::remove_all(homeLog);
    fs::create_directories(docsLog);
    std::ofstream(docsLog / "perf_on") << "";
    // The candidates are fixed once per process; this program's come from
    // the folders CTest gives it.
    const auto& folders = qor::FindLogFolders();
    ASSERT_GE(folders.size(), 2u);
    ASSERT_EQ(fs::path(folders[0].folder), docsLog / "");
  }
  void TearDown() override {
    fs::remove_all(docsLog);
    fs::remove_all(homeLog);
  }
  static std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // One frame of 2 ms CPU time starting at t.
  static void Frame(qor::PerfLog& log, double t) {
    log.FrameBegin(t);
    log.FrameEnd(t + 0.002, 640, 360, 0.75f);
  }
  fs::path docsLog, homeLog;
};

const std::regex kLine(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  .{16}    640x360   scale  75%  [ \d]{2}\d\.\d fps  gpu  -1\.00 ms \(max   0\.00\)  cpu  2\.00 ms \(max  2\.00\))");

TEST_F(PerfWindow, WritesOnceTheWindowIsFiveSecondsOld) {
  // Clock times far from other tests', so that the process-wide switch is
  // evaluated again.
  const double t0 = 1000.0;
  qor::PerfLog log(false);
  log.Start(t0);
  int frames = 0;
  for (double t = t0; t + 0.002 < t0 + 5.0; t += 0.1, ++frames) Frame(log, t);
  ASSERT_TRUE(log.Active());
  EXPECT_FALSE(fs::exists(docsLog / "perf.log")) << "written before the window was 5 s old";

  Frame(log, t0 + 4.998 + 1e-9);  // ends at 5.000 s
  ++frames;
  std::vector<std::string> lines = Lines(docsLog / "perf.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], kLine)) << lines[0];
  char fps[16];
  std::snprintf(fps, sizeof fps, "%5.1f fps", frames / 5.0);
  EXPECT_NE(lines[0].find(fps), std::string::npos) << lines[0] << " wants " << fps;

  // A host that stops calling: nothing is written until the next frame,
  // which closes the long window with its one frame.
  Frame(log, t0 + 30.0);
  lines = Lines(docsLog / "perf.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[1], kLine)) << lines[1];
  EXPECT_NE(lines[1].find("  0.0 fps"), std::string::npos) << lines[1];
}

TEST_F(PerfWindow, FramesAllocateNothingOnceTheFoldersAreKnown) {
  const double t0 = 3000.0;
  qor::PerfLog log(false);
  log.Start(t0);
  Frame(log, t0);
  ASSERT_TRUE(log.Active());
  // Switch checks every 3 s and a line every 5 s included.
  gAllocations = 0;
  gCounting = true;
  for (double t = t0 + 0.25; t < t0 + 12.0; t += 0.25) Frame(log, t);
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(Lines(docsLog / "perf.log").size(), 2u);
}

TEST_F(PerfWindow, StopsWhenTheEntryGoes) {
  const double t0 = 2000.0;
  qor::PerfLog log(false);
  log.Start(t0);
  Frame(log, t0);
  ASSERT_TRUE(log.Active());
  // Without the entry the switch goes off within two 3-second checks.
  fs::remove(docsLog / "perf_on");
  double t = t0 + 0.5;
  for (; t < t0 + 20.0 && log.Active(); t += 0.5) Frame(log, t);
  EXPECT_FALSE(log.Active());
  EXPECT_LE(t - (t0 + 0.5), 6.5);
}

// The folder may be a network share: frames stay off the file system. The
// switch is looked at when an instance starts (GL initialisation) and, while
// the log is on, with each line; changes in between wait for those moments.
TEST_F(PerfWindow, TheSwitchIsLookedAtOnStartAndWithEachLineOnly) {
  const double t0 = 5000.0;
  fs::remove(docsLog / "perf_on");
  qor::PerfLog log(false);
  log.Start(t0);
  ASSERT_FALSE(log.Active());
  std::ofstream(docsLog / "perf_on") << "";
  double t = t0;
  for (; t < t0 + 30.0; t += 0.5) Frame(log, t);
  EXPECT_FALSE(log.Active()) << "a frame looked at the switch while the log was off";
  EXPECT_FALSE(fs::exists(docsLog / "perf.log"));

  log.Start(t);  // the next GL initialisation
  ASSERT_TRUE(log.Active());
  const double start = t;
  fs::remove(docsLog / "perf_on");
  for (t += 0.5; t + 0.002 < start + 5.0; t += 0.5) {
    Frame(log, t);
    ASSERT_TRUE(log.Active()) << "a frame looked at the switch between two lines, at " << t - start << " s";
  }
  for (; t < start + 6.0 && log.Active(); t += 0.5) Frame(log, t);
  EXPECT_FALSE(log.Active()) << "the line's look at the switch";
  EXPECT_FALSE(fs::exists(docsLog / "perf.log")) << "a line written after the entry went";
}

std::vector<std::string> gHostMessages;
void HostLog(const char* message) { gHostMessages.emplace_back(message); }

// The log writes only to its folder. When the file cannot be opened there
// (here a folder is in the way) the line is lost rather than sent on to the
// next candidate, which can be a folder every user of the machine reads,
// and the host's log callback hears of it once, and again only after a
// line got through in between.
TEST_F(PerfWindow, AFileThatCannotBeOpenedLosesTheLineAndSaysSoOnce) {
  gHostMessages.clear();
  ffglhost::SetLogCallback(HostLog);
  const double t0 = 4000.0;
  qor::PerfLog log(false);
  log.Start(t0);
  Frame(log, t0);
  ASSERT_TRUE(log.Active());
  fs::create_directories(docsLog / "perf.log");
  fs::create_directories(homeLog);
  double t = t0 + 0.5;
  auto window = [&] {
    for (const double end = t + 5.0; t < end; t += 0.5) Frame(log, t);
  };
  window();
  window();
  EXPECT_FALSE(fs::exists(homeLog / "perf.log")) << "a line went to the next candidate";
  ASSERT_EQ(gHostMessages.size(), 1u) << "two lost lines, one message";
  EXPECT_NE(gHostMessages[0].find((docsLog / "perf.log").string()), std::string::npos) << gHostMessages[0];

  fs::remove(docsLog / "perf.log");
  window();
  EXPECT_EQ(Lines(docsLog / "perf.log").size(), 1u);
  fs::remove(docsLog / "perf.log");
  fs::create_directories(docsLog / "perf.log");
  window();
  EXPECT_EQ(gHostMessages.size(), 2u) << "lost again after a line got through";
  ffglhost::SetLogCallback(nullptr);
}

#endif

}  // namespace
