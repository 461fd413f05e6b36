// qor-preview in a real X server (Xvfb, Mesa): the window shows a picture
// and a panel with a control per parameter; a slider dragged with synthetic
// mouse input (xdotool) changes the picture; the S key saves the output;
// saving the effect's shader file reloads it, a broken file reports its
// error while frames keep coming, and a fixed one recovers. Screenshots come
// from the X server itself (xwd), not from the program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "refhost/RefHost.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 60000;  // llvmpipe on a shared machine is slow

// ------------------------------------------------------------------ processes
// A child process; its stdout is read line by line when piped.
class Child {
 public:
  // extraFd: an fd of ours that the child keeps as fd 3 (Xvfb -displayfd 3).
  bool Start(const std::vector<std::string>& argv, bool pipeStdout, int extraFd = -1, bool stderrToo = false) {
    int out[2] = {-1, -1};
    if (pipeStdout && pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (pipeStdout) dup2(out[1], STDOUT_FILENO);
      if (pipeStdout && stderrToo) dup2(out[1], STDERR_FILENO);
      if (extraFd >= 0) dup2(extraFd, 3);
      const int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, STDIN_FILENO);
      for (int fd = 4; fd < 256; ++fd) close(fd);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
      _exit(127);
    }
    if (pipeStdout) {
      close(out[1]);
      fd_ = out[0];
    }
    return true;
  }
  ~Child() { Stop(); }

  // Waits for a line containing `needle` (or, when the needle ends in '$',
  // ending with the rest) that no earlier wait has taken; every line read is
  // kept in lines().
  bool WaitForLine(const std::string& needle, std::string* found = nullptr, int timeoutMs = kWaitMs) {
    if (Scan(needle, found)) return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0 && Clock::now() < deadline) {
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, std::max(1, left)) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) {
        close(fd_);
        fd_ = -1;
        break;
      }
      partial_.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = partial_.find('\n')) != std::string::npos) {
        lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
      }
      if (Scan(needle, found)) return true;
    }
    return false;
  }
  const std::vector<std::string>& lines() const { return lines_; }
  std::string AllLines() const {
    std::string all;
    for (const std::string& l : lines_) all += l + "\n";
    return all;
  }

  void Stop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  // Waits for the child to end by itself; its exit code, or -1.
  int Wait(int timeoutMs = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid_ > 0 && Clock::now() < deadline) {
      WaitForLine("\x01", nullptr, 50);  // keeps draining its output
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

 private:
  // Finds the first line not yet taken by an earlier wait that matches.
  bool Scan(const std::string& needle, std::string* found) {
    const bool atEnd = !needle.empty() && needle.back() == '$';
    const std::string text = atEnd ? needle.substr(0, needle.size() - 1) : needle;
    taken_.resize(lines_.size(), false);
    for (size_t i = 0; i < lines_.size(); ++i) {
      const std::string& l = lines_[i];
      if (taken_[i]) continue;
      const bool match = atEnd ? l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0
                               : l.find(text) != std::string::npos;
      if (match) {
        taken_[i] = true;
        if (found) *found = l;
        return true;
      }
    }
    return false;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  std::vector<bool> taken_;
};

// Runs a command to its end; its stdout, and whether it exited with 0.
bool RunCommand(const std::vector<std::string>& argv, std::string* out = nullptr) {
  Child c;
  if (!c.Start(argv, true)) return false;
  const int rc = c.Wait(20000);
  if (out) *out = c.AllLines();
  return rc == 0;
}

// ------------------------------------------------------------------ X server
// One Xvfb for the whole program; DISPLAY points at it.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_TRUE(server_.Start({"Xvfb", "-displayfd", "3", "-screen", "0", "1400x900x24", "-nolisten", "tcp",
                               "-noreset"},
                              false, fds[1]))
        << "cannot start Xvfb (Debian package xvfb)";
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  void TearDown() override { server_.Stop(); }

 private:
  Child server_;
  std::string display_;
};

// ------------------------------------------------------------------ pictures
struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first, 3 bytes per pixel
  const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int Shift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1u)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// An X window dump (xwd) of a 24/32-bit TrueColor window.
bool ReadXwd(const std::string& path, Image* image, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 100) return *error = "short xwd file", false;
  uint32_t h[25];
  for (int i = 0; i < 25; ++i) h[i] = BigEndian32(&data[static_cast<size_t>(i) * 4]);
  const uint32_t headerSize = h[0], width = h[4], height = h[5], byteOrder = h[7], bpp = h[11], stride = h[12];
  const uint32_t rMask = h[14], gMask = h[15], bMask = h[16], ncolors = h[19];
  if (bpp != 32) return *error = "xwd with " + std::to_string(bpp) + " bits per pixel", false;
  const size_t offset = headerSize + static_cast<size_t>(ncolors) * 12;
  if (data.size() < offset + static_cast<size_t>(stride) * height) return *error = "truncated xwd", false;
  image->width = width;
  image->height = height;
  image->rgb.resize(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &data[offset + static_cast<size_t>(y) * stride + x * 4];
      const uint32_t v = byteOrder == 0 ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                                        : BigEndian32(p);
      uint8_t* o = &image->rgb[(static_cast<size_t>(y) * width + x) * 3];
      o[0] = static_cast<uint8_t>((v & rMask) >> Shift(rMask));
      o[1] = static_cast<uint8_t>((v & gMask) >> Shift(gMask));
      o[2] = static_cast<uint8_t>((v & bMask) >> Shift(bMask));
    }
  }
  return true;
}

// A PNG the preview saved (RGBA, bottom row first in memory).
bool ReadSaved(const std::string& path, Image* image) {
  std::vector<uint8_t> rgba;
  std::string error;
  if (!refhost::ReadPNG(path, &image->width, &image->height, &rgba, &error)) return false;
  image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
  for (size_t i = 0; i < static_cast<size_t>(image->width) * image->height; ++i) {
    for (int c = 0; c < 3; ++c) image->rgb[i * 3 + c] = static_cast<uint8_t>(rgba[i * 4 + c] * rgba[i * 4 + 3] / 255);
  }
  return true;
}

bool WritePng(const Image& image, const std::string& path) {
  std::vector<uint8_t> rgba(static_cast<size_t>(image.width) * image.height * 4);
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* s = image.At(x, image.height - 1 - y);
      uint8_t* d = &rgba[(static_cast<size_t>(y) * image.width + x) * 4];
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
    }
  }
  std::string error;
  return refhost::WritePNG(path, image.width, image.height, rgba.data(), &error);
}

struct RegionStats {
  size_t distinctColours = 0;
  double meanLuma = 0;
  size_t bright = 0;   // luma above 150
  size_t reddish = 0;  // clearly red: r high, g and b low
};

RegionStats Stats(const Image& im, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  RegionStats s;
  std::map<uint32_t, int> colours;
  size_t n = 0;
  for (uint32_t y = y0; y < y1 && y < im.height; ++y) {
    for (uint32_t x = x0; x < x1 && x < im.width; ++x) {
      const uint8_t* p = im.At(x, y);
      colours[(uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]]++;
      const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      s.meanLuma += luma;
      s.bright += luma > 150 ? 1 : 0;
      s.reddish += (p[0] > 150 && p[1] < 120 && p[2] < 120) ? 1 : 0;
      ++n;
    }
  }
  s.distinctColours = colours.size();
  if (n) s.meanLuma /= static_cast<double>(n);
  return s;
}

// Mean absolute difference per channel, 0..255.
double MeanDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 255.0;
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
  return sum / static_cast<double>(a.rgb.size());
}

// ------------------------------------------------------------------ preview
struct ControlLine {
  int index = -1;
  std::string kind, name;
  int x = 0, y = 0, w = 0, h = 0;
};

// "control 7 slider "Mix" range 0 1 default 1 rect 900 300 200 21"
bool ParseControl(const std::string& line, ControlLine* c) {
  if (line.rfind("control ", 0) != 0) return false;
  std::istringstream in(line.substr(8));
  in >> c->index >> c->kind;
  const size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1);
  if (q1 == std::string::npos || q2 == std::string::npos) return false;
  c->name = line.substr(q1 + 1, q2 - q1 - 1);
  const size_t r = line.rfind(" rect ");
  if (r == std::string::npos) return false;
  std::istringstream rect(line.substr(r + 6));
  rect >> c->x >> c->y >> c->w >> c->h;
  return static_cast<bool>(rect);
}

std::string TempDir() {
  char tmpl[] = "/tmp/qor-preview-test-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "/tmp";
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  std::ofstream(tmp, std::ios::binary) << text;
  std::rename(tmp.c_str(), path.c_str());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The header comment the effect's file opens with ("/*{ ... }*/"), or
// empty: edits that keep it change only the code.
std::string HeaderOf(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || text.compare(start, 3, "/*{") != 0) return std::string();
  const std::size_t end = text.find("*/", start);
  return end == std::string::npos ? std::string() : text.substr(0, end + 2) + "\n";
}

class PreviewWindow : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = TempDir(); }
  // The folder (screenshots, saved PNGs) stays for a look when a check failed.
  void TearDown() override {
    preview_.Stop();
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  // Starts the preview and waits until its window has drawn.
  void Launch(std::vector<std::string> args) {
    std::vector<std::string> argv = {QOR_PREVIEW_PATH, "--window", "1280x760", "--out", dir_};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(preview_.Start(argv, true));
    ASSERT_TRUE(preview_.WaitForLine("qor-preview: ready")) << preview_.AllLines();
    std::string out;
    ASSERT_TRUE(RunCommand({"xdotool", "search", "--sync", "--name", "^qor-preview"}, &out));
    window_ = out.substr(0, out.find('\n'));
    ASSERT_FALSE(window_.empty());
    // Keys go to the focused window; the preview takes the focus itself, as
    // there is no window manager to give it.
    ASSERT_TRUE(RunCommand({"xdotool", "mousemove", "--window", window_, "200", "200"}));
  }

  Image Screenshot(const std::string& name) {
    Image image;
    const std::string xwd = dir_ + "/" + name + ".xwd";
    std::string error;
    EXPECT_TRUE(RunCommand({"xwd", "-silent", "-id", window_, "-out", xwd})) << "xwd (Debian package x11-apps)";
    EXPECT_TRUE(ReadXwd(xwd, &image, &error)) << error;
    WritePng(image, dir_ + "/" + name + ".png");  // kept for a look when a check fails
    return image;
  }

  // Presses S and reads the PNG the preview saved; *frame is the frame count
  // it reported.
  Image SaveOutput(long* frame = nullptr) {
    Image image;
    EXPECT_TRUE(RunCommand({"xdotool", "key", "s"}));
    std::string line;
    EXPECT_TRUE(preview_.WaitForLine("qor-preview: saved ", &line)) << preview_.AllLines();
    const size_t at = line.find("saved ") + 6, space = line.find(" (frame ");
    EXPECT_TRUE(ReadSaved(line.substr(at, space - at), &image)) << line;
    if (frame) *frame = std::atol(line.c_str() + space + 8);
    return image;
  }

  std::string dir_;
  Child preview_;
  std::string window_;
};

TEST_F(PreviewWindow, ShowsThePictureAndAControlPerParameter) {
  Launch({"--print-controls"});
  ASSERT_TRUE(preview_.WaitForLine("controls "));

  const refhost::PluginDescription d = refhost::PluginLibrary::Load(QOR_SCRAMBLOID_PATH, nullptr)->Describe();
  ASSERT_EQ(d.params.size(), 23u);
  std::vector<ControlLine> controls;
  for (const std::string& line : preview_.lines()) {
    ControlLine c;
    if (ParseControl(line, &c)) controls.push_back(c);
  }
  ASSERT_EQ(controls.size(), 23u) << preview_.AllLines();
  for (size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(controls[i].name, d.params[i].name) << "display names as the host lists them";
    EXPECT_EQ(controls[i].kind, d.params[i].type == FF_TYPE_OPTION ? "combo" : "slider") << controls[i].name;
    EXPECT_GT(controls[i].w, 40) << controls[i].name;
  }

  const Image shot = Screenshot("window");
  ASSERT_EQ(shot.width, 1280u);
  // The picture fills the left part, the panel the right (from the first
  // control's left edge on).
  const uint32_t panelX = static_cast<uint32_t>(controls[0].x) - 130;
  const RegionStats picture = Stats(shot, 40, 40, panelX - 40, shot.height - 40);
  EXPECT_GT(picture.distinctColours, 500u) << "the effect's picture, not a blank window";
  EXPECT_GT(picture.meanLuma, 30.0);
  const RegionStats panel = Stats(shot, panelX, 0, shot.width, shot.height);
  EXPECT_GT(panel.bright, 2000u) << "the panel's text";
}

TEST_F(PreviewWindow, DraggingASliderChangesThePicture) {
  Launch({"--print-controls", "--paused", "--set", "Mix=1"});
  ASSERT_TRUE(preview_.WaitForLine("controls "));
  ControlLine mix;
  for (const std::string& line : preview_.lines()) {
    ControlLine c;
    if (ParseControl(line, &c) && c.name == "Mix") mix = c;
  }
  ASSERT_EQ(mix.kind, "slider") << preview_.AllLines();

  // Paused: the clock and the clip stand still, so the picture settles.
  SaveOutput();
  const Image before = SaveOutput();
  const Image again = SaveOutput();
  const double settled = MeanDifference(before, again);

  // Press on the slider and drag past its left end: Mix goes to 0, the
  // source picture. The pauses let the window see each step as a frame
  // (llvmpipe on a busy machine may draw only a frame or two a second).
  const std::string y = std::to_string(mix.y + mix.h / 2);
  ASSERT_TRUE(RunCommand({"xdotool", "mousemove", "--window", window_, std::to_string(mix.x + mix.w / 2), y,
                          "sleep", "1", "mousedown", "1", "sleep", "2", "mousemove", "--window", window_,
                          std::to_string(mix.x - 30), y, "sleep", "2", "mouseup", "1"}));
  ASSERT_TRUE(preview_.WaitForLine("qor-preview: set Mix = 0$")) << preview_.AllLines();
  ASSERT_TRUE(RunCommand({"xdotool", "mousemove", "--window", window_, "200", "200"}));
  SaveOutput();  // the frame after the change
  const Image after = SaveOutput();
  EXPECT_GT(MeanDifference(before, after), 4.0 + 4.0 * settled) << "settled difference " << settled;
}

TEST_F(PreviewWindow, SavingTheShaderFileReloadsItAndErrorsDoNotStopThePicture) {
  const std::string source = dir_ + "/effect.glsl";
  const std::string built = ReadFile(QOR_SCRAMBLOID_GLSL);
  const std::string header = HeaderOf(built);
  const int headerLines = static_cast<int>(std::count(header.begin(), header.end(), '\n'));
  WriteFileAtomically(source, built);
  Launch({"--paused", "--effect-source", source});
  ASSERT_TRUE(preview_.WaitForLine("reload 1 ok: effect.glsl")) << preview_.AllLines();
  const Image original = SaveOutput();

  WriteFileAtomically(source, header + "void main()\n{\n  fragColor = vec4( 0.9, 0.1, 0.1, 1.0 );\n}\n");
  ASSERT_TRUE(preview_.WaitForLine("reload 2 ok")) << preview_.AllLines();
  long redFrame = 0;
  const Image red = SaveOutput(&redFrame);
  EXPECT_GT(MeanDifference(original, red), 20.0);
  const uint8_t* centre = red.At(red.width / 2, red.height / 2);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[1], 50);

  WriteFileAtomically(source, header + "void main()\n{\n  fragColor = vec4( noSuchThing );\n}\n");
  ASSERT_TRUE(preview_.WaitForLine("reload 3 failed: effect.glsl")) << preview_.AllLines();
  std::string logLine;
  EXPECT_TRUE(preview_.WaitForLine("effect.glsl:" + std::to_string(headerLines + 3), &logLine))
      << "the error names the file's own line";
  EXPECT_NE(logLine.find("noSuchThing"), std::string::npos) << logLine;
  long brokenFrame = 0;
  SaveOutput();
  const Image stillRed = SaveOutput(&brokenFrame);
  EXPECT_GT(brokenFrame, redFrame) << "frames keep coming";
  EXPECT_LT(MeanDifference(red, stillRed), 1.0) << "the last good program draws";
  const Image errorShot = Screenshot("compile-error");

  WriteFileAtomically(source, header + "void main()\n{\n  fragColor = vec4( 0.1, 0.8, 0.2, 1.0 );\n}\n");
  ASSERT_TRUE(preview_.WaitForLine("reload 4 ok")) << preview_.AllLines();
  const Image green = SaveOutput();
  EXPECT_GT(green.At(green.width / 2, green.height / 2)[1], 150);
  const Image okShot = Screenshot("recovered");

  // A sound header that changes the parameter list is not applied: the
  // preview asks for a rebuild and the last good program keeps drawing.
  std::string extra = header;
  const std::size_t inputs = extra.find("\"INPUTS\": [");
  ASSERT_NE(inputs, std::string::npos);
  extra.insert(inputs + 11, "{\"NAME\": \"Extra\", \"TYPE\": \"float\", \"DEFAULT\": 0.5}, ");
  WriteFileAtomically(source, extra + "void main()\n{\n  fragColor = vec4( 0.9, 0.1, 0.1, 1.0 );\n}\n");
  ASSERT_TRUE(preview_.WaitForLine("reload 5 needs a rebuild: effect.glsl")) << preview_.AllLines();
  EXPECT_TRUE(preview_.WaitForLine("rebuild the plugin")) << preview_.AllLines();
  SaveOutput();
  EXPECT_LT(MeanDifference(green, SaveOutput()), 1.0) << "the last good program draws";

  // The window shows the error in red while it stands, and drops it after.
  EXPECT_GT(Stats(errorShot, 0, 0, errorShot.width, errorShot.height).reddish,
            Stats(okShot, 0, 0, okShot.width, okShot.height).reddish + 500);
}

TEST(PreviewCommandLine, RefusesWhatItCannotShowWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {{"--plugin", QOR_PASSTHROUGH_PATH, "--effect-source", QOR_SCRAMBLOID_GLSL}, 1, "no live-reload entry"},
      {{"--effect-source", "/nonexistent/effect.glsl"}, 1, "no such file"},
      {{"--set", "Palette=Green"}, 2, "nor an element of 'Palette' (Purple, Red, Blue, Mono)"},
      {{"--input", "/nonexistent/clip.mp4"}, 1, "/nonexistent/clip.mp4"},
      {{"--window", "10x10"}, 2, "at least 480x320"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> argv = {QOR_PREVIEW_PATH, "--quit-after", "1"};
    argv.insert(argv.end(), k.args.begin(), k.args.end());
    Child c;
    ASSERT_TRUE(c.Start(argv, true, -1, true));
    EXPECT_EQ(c.Wait(), k.exitCode) << k.args[0] << "\n" << c.AllLines();
    EXPECT_NE(c.AllLines().find(k.message), std::string::npos) << c.AllLines();
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new XServer);
  return RUN_ALL_TESTS();
}
