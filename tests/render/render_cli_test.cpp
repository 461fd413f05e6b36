// qor-render as a user runs it: a tiny render of the pass-through fixture
// over a folder of PNG frames (the video's pixels must be the input composited
// over the dark background, the right way up), and the errors that must come
// back as clear messages with a non-zero exit. Each run is its own process
// with its own GL context.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "refhost/RefHost.h"
#include "render/Image.h"
#include "render/Subprocess.h"
#include "render/Video.h"

namespace {

using namespace qorrender;

struct RunResult {
  int status = -1;
  std::string output;  // stdout and stderr
};

RunResult RunRender(std::vector<std::string> args) {
  args.insert(args.begin(), QOR_RENDER_PATH);
  Subprocess p;
  RunResult r;
  std::string error;
  if (!p.Start(args, false, true, &error, true)) {
    r.output = error;
    return r;
  }
  r.output = p.ReadAll();
  r.status = p.Wait();
  return r;
}

class RenderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qor_render_cli_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    frames_ = dir_ + "/frames";
    out_ = dir_ + "/out";
    ASSERT_EQ(mkdir(frames_.c_str(), 0777), 0);
    // Three 33x19 frames (odd sizes: the encoder pads them): the top rows
    // opaque red, the bottom rows transparent; straight alpha as PNG has it.
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> px(kW * kH * 4, 0);
      for (uint32_t y = kH / 2 + 1; y < kH; ++y)  // bottom row first: these are the top rows
        for (uint32_t x = 0; x < kW; ++x) {
          uint8_t* p = &px[(y * kW + x) * 4];
          p[0] = 230;
          p[1] = 30;
          p[2] = 30;
          p[3] = 255;
        }
      std::string error;
      ASSERT_TRUE(refhost::WritePNG(frames_ + "/f" + std::to_string(i) + ".png", kW, kH, px.data(), &error)) << error;
    }
  }
  void TearDown() override {
    const std::vector<std::string> rm = {"rm", "-rf", dir_};
    Subprocess p;
    std::string error;
    if (!dir_.empty() && p.Start(rm, false, false, &error)) p.Wait();
  }
  std::vector<std::string> Base() const {
    return {"--plugin", QOR_PASSTHROUGH_PATH, "--input", frames_, "--out", out_};
  }

  static constexpr uint32_t kW = 33, kH = 19;
  std::string dir_, frames_, out_;
};

TEST_F(RenderCli, RendersFolderToVideoAndContactSheet) {
  std::vector<std::string> args = Base();
  args.insert(args.end(), {"--set", "Probe=Off", "--fps", "12"});
  const RunResult r = RunRender(args);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("3 frames"), std::string::npos) << r.output;

  VideoInfo info;
  std::string error;
  // Named after the plugin: "Qor PassThrough".
  ASSERT_TRUE(ProbeVideo(out_ + "/passthrough.mp4", &info, &error)) << error;
  EXPECT_EQ(info.width, kW + 1);  // padded to even sizes for yuv420p
  EXPECT_EQ(info.height, kH + 1);
  EXPECT_NEAR(info.fps, 12.0, 1e-6);
  EXPECT_EQ(info.frameCountHint, 3);

  VideoDecoder dec;
  ASSERT_TRUE(dec.Open(out_ + "/passthrough.mp4", info.width, info.height, 0.0, 1, &error)) << error;
  std::vector<uint8_t> frame;
  ASSERT_TRUE(dec.Next(&frame));
  const uint8_t* top = &frame[(2 * info.width + 10) * 4];
  const uint8_t* bottom = &frame[((kH - 3) * info.width + 10) * 4];
  EXPECT_NEAR(top[0], 230, 20);
  EXPECT_NEAR(top[1], 30, 20);
  EXPECT_NEAR(bottom[0], kVideoBackground.r, 12);
  EXPECT_NEAR(bottom[1], kVideoBackground.g, 12);
  EXPECT_NEAR(bottom[2], kVideoBackground.b, 12);
  dec.Close();

  uint32_t sw = 0, sh = 0;
  std::vector<uint8_t> sheet;
  EXPECT_TRUE(refhost::ReadPNG(out_ + "/passthrough_contact_sheet.png", &sw, &sh, &sheet, &error)) << error;
}

// A mixer mixes the clip into the built-in second picture, its progress
// swept from 0 on the first frame to 1 on the last unless set; a source
// renders without the clip. Contact sheets show the inputs each type takes.
TEST_F(RenderCli, MixersAndSourcesGetTheInputsOfTheirType) {
  const std::vector<uint8_t> second = refhost::MakeSecondPicture(kW, kH);
  const uint8_t* secondTop = &second[((kH - 1 - 2) * kW + 10) * 4];  // bottom row first
  struct Case {
    const char* what;
    const char* plugin;
    std::vector<std::string> sets;
    const char* stem;
    bool firstIsSecond, lastIsSecond;
  };
  const Case cases[] = {
      {"mixer, progress swept", QOR_ISFFADE_PATH, {}, "isf_fade", false, true},
      {"mixer, progress set", QOR_ISFFADE_PATH, {"--set", "Progress=1"}, "isf_fade", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--plugin", c.plugin, "--input", frames_, "--out", out_};
    args.insert(args.end(), c.sets.begin(), c.sets.end());
    const RunResult r = RunRender(args);
    ASSERT_EQ(r.status, 0) << r.output;
    VideoInfo info;
    std::string error;
    ASSERT_TRUE(ProbeVideo(out_ + "/" + c.stem + ".mp4", &info, &error)) << error;
    VideoDecoder dec;
    ASSERT_TRUE(dec.Open(out_ + "/" + c.stem + ".mp4", info.width, info.height, 0.0, 3, &error)) << error;
    std::vector<uint8_t> frame;
    for (int f = 0; f < 3; ++f) {
      ASSERT_TRUE(dec.Next(&frame)) << "frame " << f;
      if (f == 1) continue;
      const bool isSecond = f == 0 ? c.firstIsSecond : c.lastIsSecond;
      const uint8_t* top = &frame[(2 * info.width + 10) * 4];
      SCOPED_TRACE("frame " + std::to_string(f));
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(top[ch], isSecond ? secondTop[ch] : (ch == 0 ? 230 : 30), 20);
    }
    dec.Close();
  }

  // Sheet heights: a source's cells hold one picture, an effect's two
  // (input, output), a mixer's three.
  auto sheetHeight = [&](const char* plugin, const std::string& stem) {
    const RunResult r = RunRender({"--plugin", plugin, "--input", frames_, "--out", out_});
    EXPECT_EQ(r.status, 0) << r.output;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> px;
    std::string error;
    EXPECT_TRUE(refhost::ReadPNG(out_ + "/" + stem + "_contact_sheet.png", &w, &h, &px, &error)) << error;
    return h;
  };
  const uint32_t source = sheetHeight(QOR_ISFGRADIENT_PATH, "isf_gradient");
  const uint32_t effect = sheetHeight(QOR_PASSTHROUGH_PATH, "passthrough");
  const uint32_t mixer = sheetHeight(QOR_ISFFADE_PATH, "isf_fade");
  EXPECT_LT(source, effect);
  EXPECT_LT(effect, mixer);
}

TEST_F(RenderCli, BadRequestsFailWithClearMessages) {
  struct Case {
    std::vector<std::string> extra;
    int status;
    std::vector<const char*> messages;
  };
  const Case cases[] = {
      {{"--set", "Bogus=1"}, 2, {"no parameter named 'Bogus'", "Probe"}},
      {{"--set", "Probe=Loud"}, 2, {"Loud", "Off, Clock, Beat"}},
      {{"--set", "Probe=7"}, 2, {"not an option", "Off, Clock, Beat"}},
      {{"--input", "/nonexistent/clip.mp4"}, 1, {"cannot read input '/nonexistent/clip.mp4'"}},
      {{"--plugin", "/nonexistent/plugin.so"}, 1, {"cannot load plugin", "/nonexistent/plugin.so"}},
      {{"--size", "12"}, 2, {"WIDTHxHEIGHT"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = Base();
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = RunRender(args);
    EXPECT_EQ(r.status, c.status) << c.extra[0] << " " << c.extra[1] << "\n" << r.output;
    for (const char* m : c.messages) {
      EXPECT_NE(r.output.find(m), std::string::npos) << "missing '" << m << "' in:\n" << r.output;
    }
  }
  // A folder without PNG frames.
  ASSERT_EQ(mkdir((dir_ + "/empty").c_str(), 0777), 0);
  std::vector<std::string> args = Base();
  args.insert(args.end(), {"--input", dir_ + "/empty"});
  RunResult r = RunRender(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("no PNG frames"), std::string::npos) << r.output;
}

TEST_F(RenderCli, MissingFfmpegIsReportedBeforeRendering) {
  const char* saved = std::getenv("PATH");
  const std::string path = saved ? saved : "";
  setenv("PATH", dir_.c_str(), 1);  // a folder without ffmpeg
  const RunResult r = RunRender(Base());
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("'ffmpeg' was not found"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("apt-get install ffmpeg"), std::string::npos) << r.output;
  struct stat st;
  EXPECT_NE(stat((out_ + "/passthrough.mp4").c_str(), &st), 0);
}

}  // namespace
