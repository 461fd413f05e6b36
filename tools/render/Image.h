// Small picture helpers for the renderer: premultiplication, compositing
// over a background, row flips, area downscaling and the contact sheet.
// Buffers are RGBA8 with the bottom row first (GL order) unless a name says
// TopFirst.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qorrender {

struct Rgb {
  uint8_t r, g, b;
};

// The background that the output's premultiplied pixels are composited
// over, in the video and on the contact sheet.
constexpr Rgb kVideoBackground = {16, 16, 20};

// Straight alpha -> premultiplied, in place.
void Premultiply(std::vector<uint8_t>* rgba);
// Reverses the row order (bottom-first <-> top-first).
std::vector<uint8_t> FlipRows(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels);
// Premultiplied RGBA (bottom row first) over a solid background -> RGB24 with
// the top row first, as the encoder takes it. Alpha above 1 in a pixel
// (rgb > a) is kept, clamped at 255.
void CompositeToRgbTopFirst(const uint8_t* rgbaBottomFirst, uint32_t width, uint32_t height, Rgb background,
                            std::vector<uint8_t>* rgb);
// Area-average resize of premultiplied RGBA (any row order is kept).
std::vector<uint8_t> ResizeArea(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t outWidth,
                                uint32_t outHeight);

// Collects small copies of the inputs and output of chosen frames and lays
// them out in a grid: each cell shows the plugin's inputs (over a
// checkerboard, so transparency shows; none for a source, two for a mixer)
// above its output (over the video background), under a label with the
// frame number and its time.
class ContactSheet {
 public:
  // cells: how many frames the sheet shows. expectedFrames: the number of
  // frames the render will have, or 0 when unknown (then the choice adapts
  // as frames arrive and is even to within a few frames).
  // inputs: how many input pictures each cell shows (0, 1 or 2).
  ContactSheet(uint32_t frameWidth, uint32_t frameHeight, uint32_t cells, long expectedFrames, double fps,
               uint32_t inputs = 1);

  // Whether frame `index` (0-based, frames arrive in order) is worth a
  // thumbnail; callers skip the copy when it is not.
  bool Wants(long index) const;
  // Keeps a thumbnail of a frame; both pictures premultiplied, bottom row
  // first. The input may have another size than the output.
  // A mixer's second input (`second`, of the same size as the first) is
  // kept when the sheet shows two inputs.
  void Add(long index, const uint8_t* input, uint32_t inputWidth, uint32_t inputHeight, const uint8_t* output,
           const uint8_t* second = nullptr);
  // The frames that the sheet would show now, in order.
  std::vector<long> ChosenFrames() const;
  // The whole sheet, RGBA8, bottom row first; sets its size.
  std::vector<uint8_t> Compose(uint32_t* width, uint32_t* height) const;

  uint32_t thumbWidth() const { return thumbW_; }
  uint32_t thumbHeight() const { return thumbH_; }

 private:
  struct Entry {
    long index;
    std::vector<uint8_t> input, output, second;  // thumbW_ x thumbH_, premultiplied, bottom row first
  };
  std::vector<size_t> ChosenEntries() const;

  uint32_t frameW_, frameH_, thumbW_, thumbH_, cells_, inputs_;
  long expected_;
  double fps_;
  long stride_ = 1;  // unknown length: keep every stride_-th frame
  std::vector<Entry> entries_;
};

// A grid of output thumbnails: one row per setting of a parameter, each
// row under its label, the frames of the row side by side.
class ParamSheet {
 public:
  ParamSheet(uint32_t frameWidth, uint32_t frameHeight);
  // Adds a row: its label and the outputs (premultiplied, bottom row first,
  // frame size) of its frames, with their frame labels.
  void AddRow(const std::string& label, const std::vector<std::vector<uint8_t>>& outputs,
              const std::vector<std::string>& frameLabels);
  // RGBA8, bottom row first; sets its size.
  std::vector<uint8_t> Compose(uint32_t* width, uint32_t* height) const;

 private:
  struct Row {
    std::string label;
    std::vector<std::vector<uint8_t>> thumbs;
    std::vector<std::string> frameLabels;
  };
  uint32_t frameW_, frameH_, thumbW_, thumbH_;
  std::vector<Row> rows_;
};

// Frames to show from 0..total-1: `cells` indices spread evenly from the
// first to the last (all of them when there are fewer).
std::vector<long> EvenlySpaced(long total, uint32_t cells);

}  // namespace qorrender
