// The renderer's pieces that need no GL: command line, the built-in clip,
// picture helpers, the contact sheet's choice of frames, and the ffmpeg
// round trip (encode, probe, decode) through argv without a shell.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/DefaultClip.h"
#include "render/Image.h"
#include "render/RenderOptions.h"
#include "render/Video.h"

namespace {

using namespace qorrender;

// Prepends a program name because the parser gets argc and argv as main would. The vector is taken
// by value, so the insert leaves the caller's list alone, and its size is passed as argc.
bool Parse(std::vector<const char*> args, RenderOptions* o, std::string* error) {
  args.insert(args.begin(), "qor-render");
  return ParseRenderOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(RenderOptions, AcceptsEveryOptionInBothForms) {
  RenderOptions o;
  std::string error;
  // Mixes "--name value" with "--name=value". In "--set=Palette=Red" the first '=' ends the
  // option's name and the second splits the pair, giving Palette and Red; "Render Scale" and "clip
  // dir" show that spaces inside one argument survive.
  ASSERT_TRUE(Parse({"--plugin", "p.so", "--input=clip dir", "--size", "320x180", "--fps=25", "--frames", "7",
                     "--out", "o", "--set", "Render Scale=50%", "--set=Palette=Red", "--stem", "v002_crt_mask"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.plugin, "p.so");
  EXPECT_EQ(o.input, "clip dir");
  EXPECT_EQ(o.width, 320u);
  EXPECT_EQ(o.height, 180u);
  EXPECT_DOUBLE_EQ(o.fps, 25.0);
  EXPECT_EQ(o.frames, 7);
  EXPECT_EQ(o.outDir, "o");
  EXPECT_EQ(o.stem, "v002_crt_mask");
  // The pairs must come back in command-line order, whichever form each was given in.
  ASSERT_EQ(o.sets.size(), 2u);
  EXPECT_EQ(o.sets[0], std::make_pair(std::string("Render Scale"), std::string("50%")));
  EXPECT_EQ(o.sets[1], std::make_pair(std::string("Palette"), std::string("Red")));
  EXPECT_FALSE(o.help);
}

TEST(RenderOptions, RejectsBadCommandLines) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  // Each message is only a fragment of the expected error, so the wording around it may change.
  // "--fps" alone covers a value missing at the end of the line, and "Blocks=" and "=1" cover the
  // two empty halves of a pair.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--fps"}, "--fps needs a value"},
      {{"--size", "640"}, "WIDTHxHEIGHT"},
      {{"--size", "1x360"}, "WIDTHxHEIGHT"},
      {{"--size", "640x360x2"}, "WIDTHxHEIGHT"},
      {{"--fps", "0"}, "above 0"},
      {{"--fps", "abc"}, "above 0"},
      {{"--frames", "0"}, "1 or more"},
      {{"--frames", "2.5"}, "1 or more"},
      {{"--set", "Blocks"}, "NAME=VALUE"},
      {{"--set", "=1"}, "NAME=VALUE"},
      {{"--set", "Blocks="}, "NAME=VALUE"},
      {{"--out", ""}, "--out needs a folder"},
      {{"--stem", "../x"}, "--stem '../x'"},
      {{"--stem", ""}, "--stem ''"},
  };
  for (const Case& c : cases) {
    // Fresh options and error text for each case, so a message left from the previous one cannot
    // satisfy the search below.
    RenderOptions o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &o, &error)) << c.args[0];
    EXPECT_NE(error.find(c.message), std::string::npos) << c.args[0] << ": " << error;
  }
}

// ------------------------------------------------------------------ clip
struct AlphaStats {
  // The first three counts split the pixels between them; invalid is counted on its own, so one
  // pixel can add to it and to one of the others.
  int transparent = 0, opaque = 0, partial = 0, invalid = 0;
  bool borderTouched = false;
};

AlphaStats Stats(const std::vector<uint8_t>& px, uint32_t w, uint32_t h) {
  AlphaStats s;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Widened to size_t before the multiplication, so that the index is not computed in 32 bits.
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      if (p[3] == 0) ++s.transparent;
      else if (p[3] == 255) ++s.opaque;
      else ++s.partial;
      // In premultiplied colour no channel can exceed alpha: (128, 0, 0, 128) is valid, (200, 0,
      // 0, 128) is not.
      if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) ++s.invalid;
      // Even a faint pixel in the outermost row or column counts, so a soft edge cut off by the
      // frame is noticed as well as a solid one.
      if (p[3] != 0 && (x == 0 || x == w - 1 || y == 0 || y == h - 1)) s.borderTouched = true;
    }
  }
  return s;
}

// The cases fix the naming rule: a leading "Qor " is dropped, letters become lower case, spaces
// and slashes turn into single underscores with none left at the end, and a name with nothing
// usable left falls back to "effect". "../.." therefore cannot lead out of the output folder.
TEST(RenderOptions, TheVideoAndTheSheetAreNamedAfterThePlugin) {
  const std::pair<const char*, const char*> cases[] = {
      {"Qor Scrambloid", "scrambloid.mp4"}, {"Qor Echotrail", "echotrail.mp4"},
      {"Qor Neon Tag 2", "neon_tag_2.mp4"}, {"Glitch/Box ", "glitch_box.mp4"},
      {"Qor ", "effect.mp4"},                {"../..", "effect.mp4"},
  };
  for (auto [name, file] : cases) EXPECT_EQ(VideoFileName(name), file) << name;
  EXPECT_EQ(ContactSheetFileName("Qor Neon Tag 2"), "neon_tag_2_contact_sheet.png");
  EXPECT_EQ(ContactSheetFileName("Qor "), "effect_contact_sheet.png");
}

TEST(DefaultClip, FigureWithSoftAlphaStaysInTheFrameAndMoves) {
  constexpr uint32_t w = 160, h = 90;
  std::vector<uint8_t> previous;
  int changes = 0;
  // A whole loop in quarter-second steps: walking, the dash back and the stop.
  for (int i = 0; i <= 16; ++i) {
    const double t = i * 0.25;
    const std::vector<uint8_t> px = MakeFigureFrame(w, h, t);
    ASSERT_EQ(px.size(), w * h * 4u);
    const AlphaStats s = Stats(px, w, h);
    EXPECT_EQ(s.invalid, 0) << "not premultiplied at t=" << t;
    // The picture has 160 x 90 = 14400 pixels, so more than 7200 of them must be fully
    // transparent.
    EXPECT_GT(s.transparent, static_cast<int>(w * h) / 2) << "t=" << t;
    EXPECT_GT(s.opaque, 300) << "t=" << t;
    EXPECT_GT(s.partial, 40) << "no soft edge at t=" << t;
    EXPECT_FALSE(s.borderTouched) << "figure leaves the frame at t=" << t;
    // The first sample has nothing to compare with, so the 17 samples give at most 16 changes.
    if (!previous.empty() && px != previous) ++changes;
    previous = px;
  }
  // All 16 comparisons must differ: a figure that stands still for a whole quarter-second step
  // fails here.
  EXPECT_EQ(changes, 16);
  // The same time must give the same bytes: a frame depends on its arguments alone, not on the
  // calls made before it.
  EXPECT_TRUE(MakeFigureFrame(w, h, 1.3) == MakeFigureFrame(w, h, 1.3));
  // The movement loops without a jump.
  EXPECT_TRUE(MakeFigureFrame(w, h, 0.5) == MakeFigureFrame(w, h, 0.5 + kDefaultClipLoopSeconds));
}

// ------------------------------------------------------------------ pictures
TEST(Image, CompositeFlipsRowsAndBlendsPremultipliedOverTheBackground) {
  // Two rows, bottom first: bottom half-transparent red (premultiplied),
  // top fully transparent.
  const std::vector<uint8_t> px = {128, 0, 0, 128, 0, 0, 0, 0};
  std::vector<uint8_t> rgb;
  CompositeToRgbTopFirst(px.data(), 1, 2, {100, 50, 20}, &rgb);
  ASSERT_EQ(rgb.size(), 6u);
  // The first output row is the last input row. Its alpha is 0, so the background comes through
  // unchanged.
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), (std::vector<uint8_t>{100, 50, 20}));
  // Premultiplied red is added as it is and the background is weighted by 127/255: 128 + 49.8
  // gives 178, 24.9 gives 25 and 9.96 gives 10. Truncating instead of rounding would give 177, 24
  // and 9.
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + 3, rgb.end()), (std::vector<uint8_t>{178, 25, 10}));
}

TEST(Image, AreaResizeAveragesAndKeepsRowOrder) {
  // 4x2, bottom row white, top row black, opaque: halves to 2x1 grey, and
  // to 2x2 keeps white at the bottom.
  std::vector<uint8_t> px(4 * 2 * 4, 255);
  // Pixels 4 to 7 are the second row, the top one. Only three bytes of each are cleared, so alpha
  // stays 255.
  for (int x = 0; x < 4; ++x) std::fill_n(&px[(4 + x) * 4], 3, 0);
  const std::vector<uint8_t> half = ResizeArea(px.data(), 4, 2, 2, 1);
  // Each output pixel covers two white and two black pixels: the mean of 127.5 rounds up to 128,
  // and alpha stays 255.
  EXPECT_EQ(half, (std::vector<uint8_t>{128, 128, 128, 255, 128, 128, 128, 255}));
  const std::vector<uint8_t> narrow = ResizeArea(px.data(), 4, 2, 2, 2);
  EXPECT_EQ(narrow[0], 255);
  // A row of two RGBA pixels takes 8 bytes, so index 8 is the red of the first pixel in the top
  // row.
  EXPECT_EQ(narrow[8], 0);
}

TEST(ContactSheet, ChoosesEvenlySpacedFramesIncludingFirstAndLast) {
  // Entry i is 119 * i / 11 rounded to the nearest frame: i = 1 gives 10.8, so 11, and i = 3 gives
  // 32.45, so 32.
  EXPECT_EQ(EvenlySpaced(120, 12), (std::vector<long>{0, 11, 22, 32, 43, 54, 65, 76, 87, 97, 108, 119}));
  // With fewer frames than places each frame appears once and none is repeated to fill the sheet.
  // The next two lines cover a single place, where a step of (total - 1) / (count - 1) would
  // divide by zero, and an empty render.
  EXPECT_EQ(EvenlySpaced(3, 12), (std::vector<long>{0, 1, 2}));
  EXPECT_EQ(EvenlySpaced(5, 1), (std::vector<long>{0}));
  EXPECT_TRUE(EvenlySpaced(0, 12).empty());

  const std::vector<uint8_t> frame(8 * 4 * 4, 200);
  // Known length: exactly the evenly spaced frames are kept.
  ContactSheet known(8, 4, 4, 10, 30.0);
  for (long i = 0; i < 10; ++i) {
    // The caller asks Wants before each Add, in rising frame order, so pictures the sheet will not
    // use need not be handed over.
    if (known.Wants(i)) known.Add(i, frame.data(), 8, 4, frame.data());
  }
  // Four places over frames 0 to 9 give a step of 9 / 3 = 3.
  EXPECT_EQ(known.ChosenFrames(), (std::vector<long>{0, 3, 6, 9}));

  // Unknown length: memory stays bounded and the choice still spans the
  // render from its start to (near) its end.
  ContactSheet open(8, 4, 12, 0, 30.0);
  for (long i = 0; i < 1000; ++i) {
    if (open.Wants(i)) open.Add(i, frame.data(), 8, 4, frame.data());
  }
  const std::vector<long> chosen = open.ChosenFrames();
  ASSERT_EQ(chosen.size(), 12u);
  EXPECT_EQ(chosen.front(), 0);
  // The last frame rendered is 999; the last one chosen may be no earlier than 936.
  EXPECT_GE(chosen.back(), 1000 - 64);
  for (size_t i = 1; i < chosen.size(); ++i) {
    // Perfectly even spacing would be 999 / 11, about 91 frames. The bounds leave room on both
    // sides because the total was not known while frames were being kept.
    const long step = chosen[i] - chosen[i - 1];
    EXPECT_GT(step, 40) << i;
    EXPECT_LT(step, 140) << i;
  }

  uint32_t sw = 0, sh = 0;
  const std::vector<uint8_t> sheet = open.Compose(&sw, &sh);
  EXPECT_EQ(sheet.size(), static_cast<size_t>(sw) * sh * 4);
  EXPECT_GT(sw, 4 * 8u);
}

// ------------------------------------------------------------------ ffmpeg
TEST(Video, ArgumentsKeepPathsAsFileUrlsAndPadOddSizes) {
  const std::vector<std::string> enc = EncodeArgs("-out.mp4", 33, 18, 25);
  // The output path comes last. Without the "file:" prefix ffmpeg would read a name that starts
  // with a dash as an option.
  EXPECT_EQ(enc.back(), "file:-out.mp4");
  EXPECT_NE(std::find(enc.begin(), enc.end(), "yuv420p"), enc.end());
  EXPECT_NE(std::find(enc.begin(), enc.end(), "libx264"), enc.end());
  // yuv420p halves the colour planes in both directions, so both sides must be even: a width of 33
  // becomes ceil(16.5) * 2 = 34, while 18 stays 18. The even size below needs no filter at all.
  EXPECT_NE(std::find(enc.begin(), enc.end(), "pad=ceil(iw/2)*2:ceil(ih/2)*2"), enc.end());
  const std::vector<std::string> even = EncodeArgs("a.mp4", 32, 18, 25);
  EXPECT_EQ(std::find(even.begin(), even.end(), "-vf"), even.end());

  const std::vector<std::string> dec = DecodeArgs("http://x; rm -rf", 32, 18, 0.0, 5);
  // The whole path stays one argument, spaces and semicolon included, and the prefix makes ffmpeg
  // open it as a local file and not as a network address.
  EXPECT_NE(std::find(dec.begin(), dec.end(), "file:http://x; rm -rf"), dec.end());
  EXPECT_NE(std::find(dec.begin(), dec.end(), "scale=32:18:flags=bicubic"), dec.end());
  const auto frames = std::find(dec.begin(), dec.end(), "-frames:v");
  ASSERT_NE(frames, dec.end());
  EXPECT_EQ(*(frames + 1), "5");
  const std::vector<std::string> resampled = DecodeArgs("a.mp4", 32, 18, 12.0, 0);
  // A rate above 0 puts an fps filter ahead of the scaling in the same filter string; the rate of
  // 0 above left it out. Likewise a frame limit of 0 means that no "-frames:v" is passed.
  EXPECT_NE(std::find(resampled.begin(), resampled.end(), "fps=12,scale=32:18:flags=bicubic"), resampled.end());
  EXPECT_EQ(std::find(resampled.begin(), resampled.end(), "-frames:v"), resampled.end());
}

TEST(Video, ParsesProbeOutput) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t w, h;
    double fps;
    long frames;
  };
  // An average rate of 0/0 falls back to r_frame_rate, and 2.0 s at 25 frames per second then
  // gives the estimate of 50. The third case has Windows line ends, a rate without a slash and
  // neither count nor duration, so its hint is 0. Output without a size is refused.
  const Case cases[] = {
      {"width=640\nheight=360\navg_frame_rate=30000/1001\nr_frame_rate=30000/1001\nnb_frames=90\nduration=3.0\n", true,
       640, 360, 30000.0 / 1001.0, 90},
      // No frame count in the container: estimated from duration and rate.
      {"width=320\nheight=240\navg_frame_rate=0/0\nr_frame_rate=25/1\nnb_frames=N/A\nduration=2.0\n", true, 320, 240,
       25.0, 50},
      {"width=320\r\nheight=240\r\navg_frame_rate=24\r\n", true, 320, 240, 24.0, 0},
      {"duration=2.0\n", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    VideoInfo info;
    std::string error;
    EXPECT_EQ(ParseProbeOutput(c.text, &info, &error), c.ok) << c.text;
    // After a refusal only the return value matters; the contents of info are not checked.
    if (!c.ok) continue;
    EXPECT_EQ(info.width, c.w);
    EXPECT_EQ(info.height, c.h);
    // The tolerance is tight enough that 30000/1001 must be kept as a quotient; a rounded 29.97
    // would fail.
    EXPECT_NEAR(info.fps, c.fps, 1e-9);
    EXPECT_EQ(info.frameCountHint, c.frames);
  }
}

TEST(Video, MissingCommandIsAClearError) {
  std::string error;
  EXPECT_FALSE(RequireCommand("qor-no-such-command", &error));
  EXPECT_NE(error.find("not found"), std::string::npos) << error;
  Subprocess p;
  // Start must report the failure itself, even when nobody has called RequireCommand first.
  EXPECT_FALSE(p.Start({"qor-no-such-command"}, false, true, &error));
  EXPECT_NE(error.find("qor-no-such-command"), std::string::npos) << error;
}

// Encode three frames with ffmpeg, probe the file and decode it back: the
// pipes, the argv and the row order of both directions.
TEST(Video, EncodeProbeDecodeRoundTrip) {
  // A writable array, not a string literal: mkdtemp replaces the X's in place with the name of the
  // folder it made.
  char dir[] = "/tmp/qor_render_video_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/clip.mp4";
  constexpr uint32_t w = 32, h = 16;

  VideoEncoder enc;
  std::string error;
  ASSERT_TRUE(enc.Open(path, w, h, 10.0, &error)) << error;
  // Top half red, bottom half blue (top row first).
  std::vector<uint8_t> rgb(w * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(y * w + x) * 3];
      p[0] = y < h / 2 ? 220 : 20;
      p[1] = 20;
      p[2] = y < h / 2 ? 20 : 220;
    }
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(enc.Write(rgb.data(), &error)) << error;
  // The file can be probed only after this: ffmpeg completes the MP4 when its input ends.
  ASSERT_TRUE(enc.Finish(&error)) << error;

  VideoInfo info;
  ASSERT_TRUE(ProbeVideo(path, &info, &error)) << error;
  EXPECT_EQ(info.width, w);
  EXPECT_EQ(info.height, h);
  EXPECT_NEAR(info.fps, 10.0, 1e-6);
  EXPECT_EQ(info.frameCountHint, 3);

  VideoDecoder dec;
  ASSERT_TRUE(dec.Open(path, w, h, 0.0, 0, &error)) << error;
  std::vector<uint8_t> frame;
  int frames = 0;
  // Next returns false both at the end of the clip and on a failure, which is why error() is
  // checked after the loop.
  while (dec.Next(&frame)) {
    ++frames;
    ASSERT_EQ(frame.size(), w * h * 4u);
    // The samples lie in rows 2 and 13, well away from the colour change at row 8, where
    // compression and the halved colour planes mix red and blue.
    const uint8_t* top = &frame[(2 * w + w / 2) * 4];
    const uint8_t* bottom = &frame[((h - 3) * w + w / 2) * 4];
    // The limits are wide because the encoding is lossy: 220 has to stay above 180 and 20 below
    // 70. Swapped rows or swapped red and blue channels would still fail.
    EXPECT_GT(top[0], 180);
    EXPECT_LT(top[2], 70);
    EXPECT_GT(bottom[2], 180);
    EXPECT_LT(bottom[0], 70);
    EXPECT_EQ(top[3], 255);
  }
  EXPECT_TRUE(dec.error().empty()) << dec.error();
  EXPECT_EQ(frames, 3);

  // rmdir removes only an empty folder, so the clip has to go first.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
