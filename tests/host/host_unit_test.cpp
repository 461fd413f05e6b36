// Reference host pieces that need no GL: parameter lookup and value parsing
// as a host user types them, plugin load errors, the built-in test picture
// and the PNG row order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "refhost/RefHost.h"

#if defined(QOR_TEST_HAVE_PNG)
#include <png.h>
#endif

namespace {

using refhost::ParamInfo;
using refhost::PluginDescription;

// The lookup and parsing tests work on this hand-made description, so they need no plugin. Their
// tables refer to parameters by position, which follows the order of the add calls: Palette is 0
// and Caption is 5, so new entries belong at the end. Mix and MIX differ only in letter case on
// purpose, to test which one a lookup prefers. The remaining tests exercise loading, the test
// picture and PNG files, using temporary files that they remove at the end. Failures are reported
// through a return value plus an error string, and the tests check both.
PluginDescription SampleDescription() {
  PluginDescription d;
  // The returned reference points into the vector, and the next add may move the elements. Finish
  // filling one parameter before adding another, as is done with palette.
  auto add = [&](const std::string& name, uint32_t type) -> ParamInfo& {
    ParamInfo p;
    // The size before the push is the new element's position, so the first parameter gets index 0.
    p.index = static_cast<uint32_t>(d.params.size());
    p.name = name;
    p.type = type;
    d.params.push_back(p);
    return d.params.back();
  };
  ParamInfo& palette = add("Palette", FF_TYPE_OPTION);
  // The two lists run in parallel: "Deep Blue", the third name, goes with the third value, 2.
  palette.elementNames = {"Purple", "Red", "Deep Blue"};
  palette.elementValues = {0.f, 1.f, 2.f};
  add("Render Scale", FF_TYPE_STANDARD);
  add("Mix", FF_TYPE_STANDARD);
  add("MIX", FF_TYPE_STANDARD);
  add("Glow", FF_TYPE_BOOLEAN);
  add("Caption", FF_TYPE_TEXT);
  return d;
}

TEST(FindParam, AcceptsListedAndUnderscoredNames) {
  const PluginDescription d = SampleDescription();
  // Underscores count as spaces, outer blanks are dropped and letter case is ignored, but part of
  // a name never matches. With no exact match, the first candidate in the list wins: "mix" finds
  // Mix at 2, not MIX at 3.
  const struct {
    const char* query;
    int index;  // -1: no match
  } cases[] = {
      {"Render Scale", 1}, {"Render_Scale", 1}, {"render scale", 1}, {"  Render_Scale ", 1},
      {"Scale", -1},       {"Render", -1},      {"", -1},
      {"Mix", 2},          {"MIX", 3},  // an exact match wins over a case-insensitive one
      {"mix", 2},
  };
  for (const auto& c : cases) {
    const ParamInfo* p = refhost::FindParam(d, c.query);
    if (c.index < 0) {
      EXPECT_EQ(p, nullptr) << "'" << c.query << "'";
    } else {
      // Stops the test before the next line would dereference a null result.
      ASSERT_NE(p, nullptr) << "'" << c.query << "'";
      EXPECT_EQ(p->index, static_cast<uint32_t>(c.index)) << "'" << c.query << "'";
    }
  }
}

TEST(ParseParamValue, NumbersAndElementNames) {
  const PluginDescription d = SampleDescription();
  // An option takes an element name, in the same loose spelling as parameter names, or a number.
  // Trailing characters, an empty string, nan and 1e400, which is too large for a double, are all
  // refused as numbers. A text parameter refuses even "1". The message for an unknown element
  // lists the valid ones.
  const struct {
    int param;
    const char* text;
    bool ok;
    float value;
    const char* errorPart;  // expected in the error message
  } cases[] = {
      {0, "Red", true, 1.f, ""},
      {0, "deep_blue", true, 2.f, ""},
      {0, "2", true, 2.f, ""},
      {0, "Green", false, 0.f, "Purple, Red, Deep Blue"},
      {1, "0.5", true, 0.5f, ""},
      {1, " -1.25 ", true, -1.25f, ""},
      {1, "0.5x", false, 0.f, "not a number"},
      {1, "", false, 0.f, "not a number"},
      {1, "1e400", false, 0.f, "not a number"},
      {1, "nan", false, 0.f, "not a number"},
      {4, "on", true, 1.f, ""},
      {4, "Off", true, 0.f, ""},
      {5, "1", false, 0.f, "text"},
  };
  for (const auto& c : cases) {
    // No row expects -99, so a parse that reports success without storing a value is caught.
    float value = -99.f;
    std::string error;
    const bool ok = refhost::ParseParamValue(d.params[c.param], c.text, &value, &error);
    EXPECT_EQ(ok, c.ok) << d.params[c.param].name << " = '" << c.text << "': " << error;
    // The value is compared only when success was both expected and reported; a mismatch has
    // already failed above, and the value would mean nothing.
    if (ok && c.ok) {
      EXPECT_FLOAT_EQ(value, c.value) << "'" << c.text << "'";
    }
    if (!ok && !c.ok) {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
  }
}

TEST(PluginLibrary, LoadFailuresGiveReasonsNotCrashes) {
  // File names are appended directly, so this relies on the directory ending in a separator.
  const std::string dir = ::testing::TempDir();
  const std::string textFile = dir + "refhost_not_a_plugin.txt";
  {
    // The enclosing block closes the stream, so the text is on disk before the loader opens the
    // file.
    std::ofstream f(textFile);
    f << "not a shared library\n";
  }
  // The last case expects the message to contain the file's own path. Its pointer comes from
  // textFile, which must stay unchanged while the table is in use.
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {"", "no plugin path"},
      {dir + "refhost_missing_plugin.so", "no such file"},
      {dir, "folder"},
      {textFile, textFile.c_str()},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(refhost::PluginLibrary::Load(c.path, &error), nullptr) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << "'" << c.path << "': " << error;
  }
  std::remove(textFile.c_str());
}

TEST(TestPicture, RepeatablePremultipliedAndMoving) {
  constexpr uint32_t w = 64, h = 36;
  // The same arguments must give identical bytes, while 4 in place of 3 as the last argument must
  // give a different picture.
  const std::vector<uint8_t> a = refhost::MakeTestPicture(w, h, 3);
  ASSERT_EQ(a.size(), size_t(w) * h * 4);
  EXPECT_EQ(a, refhost::MakeTestPicture(w, h, 3));
  EXPECT_NE(a, refhost::MakeTestPicture(w, h, 4));

  size_t transparent = 0, opaque = 0, partial = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    const uint8_t alpha = a[i + 3];
    // With premultiplied alpha no colour channel can exceed alpha, so a fully transparent pixel
    // must be all zeros.
    EXPECT_LE(a[i], alpha);
    EXPECT_LE(a[i + 1], alpha);
    EXPECT_LE(a[i + 2], alpha);
    if (alpha == 0) ++transparent;
    else if (alpha == 255) ++opaque;
    else ++partial;
  }
  // A figure over a transparent background, with soft or half transparent parts.
  EXPECT_GT(transparent, a.size() / 4 / 2);
  EXPECT_GT(opaque, 50u);
  EXPECT_GT(partial, 20u);
}

// Every build of the host reads and writes PNG files (libpng on Linux, zlib
// alone on Windows): what it writes reads back unchanged, at sizes whose rows
// are not a multiple of anything, and a file that is not a PNG is refused.
TEST(PNGFiles, WhatIsWrittenReadsBackUnchanged) {
  ASSERT_TRUE(refhost::PNGSupported());
  const struct {
    uint32_t width, height;
  } sizes[] = {{1, 1}, {3, 2}, {17, 5}, {64, 36}};
  for (const auto& size : sizes) {
    std::vector<uint8_t> pixels = refhost::MakeTestPicture(size.width, size.height, 2);
    // This byte is the red of the bottom left pixel. It may exceed that pixel's alpha and must
    // still come back as it is, so neither direction may convert or clamp colours.
    pixels[0] = 7;  // not symmetric: a flipped or shifted picture differs
    const std::string path = ::testing::TempDir() + "refhost_round_trip.png";
    std::string error;
    ASSERT_TRUE(refhost::WritePNG(path, size.width, size.height, pixels.data(), &error)) << error;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(refhost::ReadPNG(path, &w, &h, &back, &error)) << error;
    EXPECT_EQ(w, size.width);
    EXPECT_EQ(h, size.height);
    EXPECT_EQ(back, pixels) << size.width << "x" << size.height;
    std::remove(path.c_str());
  }
  const std::string notPng = ::testing::TempDir() + "refhost_not_a_png.png";
  {
    std::ofstream f(notPng, std::ios::binary);
    f << "GIF89a and then some";
  }
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> back;
  std::string error;
  EXPECT_FALSE(refhost::ReadPNG(notPng, &w, &h, &back, &error));
  // The message must name the file that was refused, so a user can tell which one it was.
  EXPECT_NE(error.find(notPng), std::string::npos) << error;
  EXPECT_FALSE(refhost::ReadPNG(notPng + ".missing", &w, &h, &back, &error));
  std::remove(notPng.c_str());
}

#if defined(QOR_TEST_HAVE_PNG)
// Writing and reading with the same flipped row order would still round-trip, so here libpng reads
// the file independently to settle which row comes first.
TEST(WritePNG, BottomRowFirstInMemoryIsTheLastRowOfTheFile) {
  const std::string path = ::testing::TempDir() + "refhost_rows.png";
  // Two rows: bottom red, top blue.
  const uint8_t pixels[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128};
  std::string error;
  ASSERT_TRUE(refhost::WritePNG(path, 2, 2, pixels, &error)) << error;

  png_image image;
  std::memset(&image, 0, sizeof image);
  // libpng's simplified interface requires a zeroed structure with the version set before reading
  // begins.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  // The format must be set between the two read calls: it fixes the output layout and the size
  // computed next, 2 * 2 * 4 = 16 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> topDown(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for tightly packed rows, delivered from the top down.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, topDown.data(), 0, nullptr)) << image.message;
  ASSERT_EQ(topDown.size(), 16u);
  // The first row in the file is the blue one, bytes 8 to 15 in memory; the red row follows. Blue
  // stays 255 beside an alpha of 128, so colours are written without conversion.
  EXPECT_EQ(std::vector<uint8_t>(topDown.begin(), topDown.begin() + 8), std::vector<uint8_t>(pixels + 8, pixels + 16));
  EXPECT_EQ(std::vector<uint8_t>(topDown.begin() + 8, topDown.end()), std::vector<uint8_t>(pixels, pixels + 8));

  uint32_t w = 0, h = 0;
  std::vector<uint8_t> back;
  // The host's own reader must undo the flip and return the bottom row first again.
  ASSERT_TRUE(refhost::ReadPNG(path, &w, &h, &back, &error)) << error;
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(back, std::vector<uint8_t>(pixels, pixels + 16));
  std::remove(path.c_str());
}
#endif

}  // namespace
