/*
 * Does the pixel work around rendered frames: premultiplying, flipping, compositing, resizing and
 * drawing labelled thumbnail sheets. Both sheets work in two stages: adding a frame shrinks it at
 * once, so only thumbnails stay in memory, and Compose later lays them out on a Canvas. For a
 * ContactSheet, Wants should be asked about each frame just before Add, because Add can change the
 * stride that Wants tests. Frames are premultiplied RGBA with the bottom row first while Canvas
 * counts rows from the top, so Picture reverses rows on the way in and OpaqueRgbaBottomFirst on
 * the way out.
 */
#include "render/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorrender {
namespace {

// Source texels that cover one output texel along an axis, with weights.
struct Tap {
  uint32_t src;
  float weight;
};

// Each output texel o covers the input span from o * scale to (o + 1) * scale, and a source texel
// weighs as much as it overlaps that span. Shrinking 5 to 2 has a scale of 2.5: output 0 takes
// texels 0 and 1 in full and half of texel 2, output 1 the other half of 2 plus 3 and 4. Both
// sizes must be above zero.
std::vector<std::vector<Tap>> AreaTaps(uint32_t in, uint32_t out) {
  std::vector<std::vector<Tap>> taps(out);
  const double scale = static_cast<double>(in) / out;
  for (uint32_t o = 0; o < out; ++o) {
    double a = o * scale, b = (o + 1) * scale;
    // Growing 2 to 4, output 1 spans 0.5 to 1 with its middle at 0.75, so it takes texel 0. Equal
    // sizes go through the loop below and get one tap of weight 1.
    if (b - a < 1.0) {  // upscaling: the nearest texel
      const double c = std::min<double>(in - 1, std::floor((a + b) * 0.5));
      taps[o].push_back({static_cast<uint32_t>(c), 1.f});
      continue;
    }
    for (uint32_t s = static_cast<uint32_t>(std::floor(a)); s < in && s < b; ++s) {
      const double w = std::min<double>(s + 1, b) - std::max<double>(s, a);
      // Drops slivers that come only from rounding in the span's ends.
      if (w > 1e-9) taps[o].push_back({s, static_cast<float>(w)});
    }
  }
  return taps;
}

uint8_t Clamp255(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// One premultiplied pixel over a background colour.
void Over(const uint8_t* pm, Rgb bg, uint8_t* rgb) {
  // The pixel's colour already carries its alpha, so only the background is scaled. A value of 100
  // with alpha 128 over 30 gives 100 + 30 * 0.498, rounded to 115.
  const float k = 1.f - pm[3] / 255.f;
  rgb[0] = Clamp255(pm[0] + bg.r * k);
  rgb[1] = Clamp255(pm[1] + bg.g * k);
  rgb[2] = Clamp255(pm[2] + bg.b * k);
}

// A 3 x 5 pixel font for the sheet's labels, rows from the top, bit 2 the
// left column.
struct Glyph {
  char c;
  uint8_t rows[5];
};
constexpr Glyph kFont[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'s', {0, 3, 4, 1, 6}},
    {'#', {5, 7, 5, 7, 5}}, {'-', {0, 0, 7, 0, 0}}, {'=', {0, 7, 0, 7, 0}}, {'%', {5, 1, 2, 4, 5}},
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 7, 3}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}},
};
// A glyph cell of 3 x 5 becomes 6 x 10 pixels on the canvas.
constexpr uint32_t kFontScale = 2;

// A top-first RGB canvas.
struct Canvas {
  uint32_t w, h;
  std::vector<uint8_t> rgb;
  // Does no bounds check, so callers must keep x below w and y below h, as Fill and Picture do.
  uint8_t* At(uint32_t x, uint32_t y) { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
  // The canvas (top row first) as opaque RGBA with the bottom row first, the
  // order the PNG writer takes.
  std::vector<uint8_t> OpaqueRgbaBottomFirst() {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* s = At(x, h - 1 - y);
        uint8_t* d = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
      }
    }
    return rgba;
  }
  void Fill(uint32_t x0, uint32_t y0, uint32_t fw, uint32_t fh, Rgb c) {
    // Clips at the right and bottom edges, so a label that is too long is cut off instead of
    // writing past the buffer.
    for (uint32_t y = y0; y < y0 + fh && y < h; ++y)
      for (uint32_t x = x0; x < x0 + fw && x < w; ++x) {
        uint8_t* p = At(x, y);
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
  }
  // Letters without a glyph of their own are drawn as capitals.
  void Text(uint32_t x, uint32_t y, const std::string& s, Rgb c) {
    for (char ch : s) {
      // Looks for the exact character before capitalising: 's' has a small glyph and keeps it,
      // while 'p' is drawn as 'P'.
      bool own = false;
      for (const Glyph& g : kFont) own = own || g.c == ch;
      if (!own && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      for (const Glyph& g : kFont) {
        if (g.c != ch) continue;
        // The mask starts at bit 2 for the left column, so a row value of 6 fills the left and
        // middle cells.
        for (uint32_t row = 0; row < 5; ++row)
          for (uint32_t col = 0; col < 3; ++col)
            if (g.rows[row] & (4 >> col)) Fill(x + col * kFontScale, y + row * kFontScale, kFontScale, kFontScale, c);
      }
      // Three columns plus one empty one make 8 pixels per character. A character without a glyph,
      // such as a space, draws nothing but still advances.
      x += 4 * kFontScale;
    }
  }
  // A premultiplied bottom-first thumbnail at (x0, y0), over a checkerboard
  // or a solid background.
  void Picture(uint32_t x0, uint32_t y0, const std::vector<uint8_t>& pm, uint32_t pw, uint32_t ph, bool checker,
               Rgb bg) {
    for (uint32_t y = 0; y < ph; ++y) {
      const uint8_t* row = &pm[static_cast<size_t>(ph - 1 - y) * pw * 4];
      for (uint32_t x = 0; x < pw; ++x) {
        Rgb under = bg;
        // The squares are 8 pixels wide and counted from the thumbnail's own corner, so the
        // pattern is the same in every cell.
        if (checker && (((x / 8) + (y / 8)) & 1)) under = {54, 54, 60};
        if (x0 + x < w && y0 + y < h) Over(row + x * 4, under, At(x0 + x, y0 + y));
      }
    }
  }
};

}  // namespace

// Works in place on straight alpha and must run just once per picture, since a second pass would
// darken it again. Adding 127 rounds to the nearest value: 200 with alpha 128 becomes 25727 / 255
// = 100. Opaque pixels keep their exact values.
void Premultiply(std::vector<uint8_t>* rgba) {
  for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
    uint8_t* p = &(*rgba)[i];
    const unsigned a = p[3];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
  }
}

// Swaps between top-first and bottom-first order; applying it twice restores the picture. The
// input must hold width * height * channels bytes without row padding.
std::vector<uint8_t> FlipRows(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels) {
  const size_t stride = static_cast<size_t>(width) * channels;
  std::vector<uint8_t> out(stride * height);
  for (uint32_t y = 0; y < height; ++y) {
    std::copy(pixels + (height - 1 - y) * stride, pixels + (height - y) * stride, out.begin() + y * stride);
  }
  return out;
}

void CompositeToRgbTopFirst(const uint8_t* rgba, uint32_t width, uint32_t height, Rgb background,
                            std::vector<uint8_t>* rgb) {
  // Resizing the caller's buffer lets it be reused from frame to frame.
  rgb->resize(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = rgba + static_cast<size_t>(height - 1 - y) * width * 4;
    uint8_t* dst = rgb->data() + static_cast<size_t>(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x) Over(src + x * 4, background, dst + x * 3);
  }
}

// Averages the source area under each output pixel and keeps the row order of the input. The input
// should be premultiplied, so that the colour of transparent pixels does not bleed into the edges.
// If a source dimension is zero the result is fully transparent.
std::vector<uint8_t> ResizeArea(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t outWidth,
                                uint32_t outHeight) {
  std::vector<uint8_t> out(static_cast<size_t>(outWidth) * outHeight * 4);
  if (width == 0 || height == 0 || outWidth == 0 || outHeight == 0) return out;
  const auto tx = AreaTaps(width, outWidth), ty = AreaTaps(height, outHeight);
  for (uint32_t oy = 0; oy < outHeight; ++oy) {
    for (uint32_t ox = 0; ox < outWidth; ++ox) {
      float sum[4] = {0, 0, 0, 0}, total = 0.f;
      for (const Tap& a : ty[oy]) {
        const uint8_t* row = rgba + static_cast<size_t>(a.src) * width * 4;
        for (const Tap& b : tx[ox]) {
          const float w = a.weight * b.weight;
          const uint8_t* p = row + b.src * 4;
          for (int c = 0; c < 4; ++c) sum[c] += p[c] * w;
          total += w;
        }
      }
      uint8_t* o = &out[(static_cast<size_t>(oy) * outWidth + ox) * 4];
      // Dividing by the summed weights turns the sum into an average: halving both sides adds four
      // texels of weight 1 and divides by 4.
      for (int c = 0; c < 4; ++c) o[c] = Clamp255(sum[c] / total);
    }
  }
  return out;
}

// Picks ascending indexes without repeats, including both ends when there are at least two cells.
// For 10 frames in 4 cells the step is 9 / 3, giving 0, 3, 6 and 9.
std::vector<long> EvenlySpaced(long total, uint32_t cells) {
  std::vector<long> out;
  if (total <= 0 || cells == 0) return out;
  if (total <= static_cast<long>(cells)) {
    for (long i = 0; i < total; ++i) out.push_back(i);
    return out;
  }
  // The formula below would divide by zero for a single cell, so that case returns the first
  // frame.
  if (cells == 1) return {0};
  for (uint32_t k = 0; k < cells; ++k) {
    out.push_back(std::lround(static_cast<double>(k) * (total - 1) / (cells - 1)));
  }
  return out;
}

// An expectedFrames of zero or less means that the length is unknown, which switches Wants and Add
// to thinning by stride.
ContactSheet::ContactSheet(uint32_t frameWidth, uint32_t frameHeight, uint32_t cells, long expectedFrames,
                           double fps, uint32_t inputs)
    : frameW_(frameWidth),
      frameH_(frameHeight),
      cells_(std::max(1u, cells)),
      inputs_(std::min(inputs, 2u)),
      expected_(expectedFrames),
      fps_(fps) {
  // Thumbnails at most 240 wide and 180 high, never larger than the frame.
  const double scale = std::min({1.0, 240.0 / std::max(1u, frameW_), 180.0 / std::max(1u, frameH_)});
  // A 1920 x 1080 frame has a scale of 0.125 and becomes 240 x 135. The minimum of 1 keeps a very
  // long, thin frame from rounding to a zero side.
  thumbW_ = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(frameW_ * scale)));
  thumbH_ = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(frameH_ * scale)));
}

bool ContactSheet::Wants(long index) const {
  if (expected_ > 0) {
    // EvenlySpaced returns ascending indexes, which binary_search relies on.
    const std::vector<long> chosen = EvenlySpaced(expected_, cells_);
    // Past the expected end (the source had more frames than announced),
    // the last frame seen stands in for the end.
    return index >= expected_ || std::binary_search(chosen.begin(), chosen.end(), index);
  }
  return index % stride_ == 0;
}

void ContactSheet::Add(long index, const uint8_t* input, uint32_t inputWidth, uint32_t inputHeight,
                       const uint8_t* output, const uint8_t* second) {
  Entry e{index, {}, ResizeArea(output, frameW_, frameH_, thumbW_, thumbH_), {}};
  if (inputs_ >= 1) e.input = ResizeArea(input, inputWidth, inputHeight, thumbW_, thumbH_);
  // A missing second picture is replaced by the first, so each entry fills the same number of
  // slots. It must have the first input's size.
  if (inputs_ >= 2) e.second = ResizeArea(second != nullptr ? second : input, inputWidth, inputHeight, thumbW_, thumbH_);
  // With 10 frames expected, frame 10 pushes out frame 9 and frame 11 pushes out frame 10, so the
  // last cell follows the newest frame.
  if (expected_ > 0) {
    // Frames past the expected end replace each other in the last cell.
    if (index >= expected_ && !entries_.empty() && entries_.back().index >= expected_ - 1) entries_.pop_back();
    entries_.push_back(std::move(e));
    return;
  }
  entries_.push_back(std::move(e));
  // Unknown length: keep at most four times the cells, thinning out to
  // every second kept frame (and doubling the stride) when that is exceeded.
  if (entries_.size() > 4 * cells_) {
    // With 4 cells and a stride of 1, the 17th entry (frame 16) triggers this: frames 0, 2, up to
    // 16 remain, nine in all, and the stride becomes 2. The survivors are multiples of the new
    // stride, so they stay evenly spaced with the frames Wants accepts next.
    std::vector<Entry> kept;
    for (Entry& k : entries_) {
      if (k.index % (2 * stride_) == 0) kept.push_back(std::move(k));
    }
    entries_ = std::move(kept);
    stride_ *= 2;
  }
}

// Returns positions in entries_, not frame numbers. Nine kept entries in 4 cells give positions 0,
// 3, 5 and 8.
std::vector<size_t> ContactSheet::ChosenEntries() const {
  std::vector<size_t> out;
  if (expected_ > 0 && entries_.size() <= cells_) {
    for (size_t i = 0; i < entries_.size(); ++i) out.push_back(i);
    return out;
  }
  // Spread the cells over the kept frames; the last one always shows.
  for (long i : EvenlySpaced(static_cast<long>(entries_.size()), cells_)) out.push_back(static_cast<size_t>(i));
  return out;
}

// Uses the same selection as Compose, so these are the frame numbers printed on the sheet.
std::vector<long> ContactSheet::ChosenFrames() const {
  std::vector<long> out;
  for (size_t i : ChosenEntries()) out.push_back(entries_[i].index);
  return out;
}

std::vector<uint8_t> ContactSheet::Compose(uint32_t* width, uint32_t* height) const {
  const std::vector<size_t> chosen = ChosenEntries();
  // Counting at least one cell keeps columns above zero for the division below and gives an empty
  // sheet a valid size.
  const uint32_t count = static_cast<uint32_t>(std::max<size_t>(1, chosen.size()));
  const uint32_t columns = std::min(count, 4u);
  // Rounds up, so 6 cells in 4 columns take 2 rows.
  const uint32_t rows = (count + columns - 1) / columns;
  constexpr uint32_t kMargin = 12, kGap = 10, kLabel = 5 * kFontScale + 6, kInOutGap = 2;
  // Stacks the label, the inputs and the output, with no gap after the last picture. One input and
  // a thumbnail height of 135 give 16 + 2 * 137 - 2 = 288.
  const uint32_t cellW = thumbW_, cellH = kLabel + (inputs_ + 1) * (thumbH_ + kInOutGap) - kInOutGap;

  Canvas canvas;
  canvas.w = 2 * kMargin + columns * cellW + (columns - 1) * kGap;
  canvas.h = 2 * kMargin + rows * cellH + (rows - 1) * kGap;
  canvas.rgb.assign(static_cast<size_t>(canvas.w) * canvas.h * 3, 0);
  canvas.Fill(0, 0, canvas.w, canvas.h, {30, 30, 34});

  for (uint32_t n = 0; n < chosen.size(); ++n) {
    const Entry& e = entries_[chosen[n]];
    const uint32_t x = kMargin + (n % columns) * (cellW + kGap);
    const uint32_t y = kMargin + (n / columns) * (cellH + kGap);
    char label[64];
    if (fps_ > 0) std::snprintf(label, sizeof label, "#%ld  %.2fs", e.index, e.index / fps_);
    else std::snprintf(label, sizeof label, "#%ld", e.index);
    canvas.Text(x, y + 1, label, {200, 200, 205});
    uint32_t top = y + kLabel;
    // Inputs that were not collected are empty and take no space, so the output moves up. The
    // checkerboard makes an input's transparency visible.
    for (const std::vector<uint8_t>* in : {&e.input, &e.second}) {
      if (in->empty()) continue;
      canvas.Picture(x, top, *in, thumbW_, thumbH_, true, {38, 38, 44});
      top += thumbH_ + kInOutGap;
    }
    canvas.Picture(x, top, e.output, thumbW_, thumbH_, false, kVideoBackground);
  }

  *width = canvas.w;
  *height = canvas.h;
  return canvas.OpaqueRgbaBottomFirst();
}

ParamSheet::ParamSheet(uint32_t frameWidth, uint32_t frameHeight) : frameW_(frameWidth), frameH_(frameHeight) {
  // Thumbnails at most 320 wide and 180 high (small debris stays visible),
  // never larger than the frame.
  const double scale = std::min({1.0, 320.0 / std::max(1u, frameW_), 180.0 / std::max(1u, frameH_)});
  // Here 1920 x 1080 becomes 320 x 180, as both limits give the same scale.
  thumbW_ = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(frameW_ * scale)));
  thumbH_ = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(frameH_ * scale)));
}

// Each output must be a full RGBA frame of the constructor's size, because ResizeArea gets only a
// pointer. Rows may hold different numbers of frames.
void ParamSheet::AddRow(const std::string& label, const std::vector<std::vector<uint8_t>>& outputs,
                        const std::vector<std::string>& frameLabels) {
  Row row{label, {}, frameLabels};
  for (const auto& out : outputs) row.thumbs.push_back(ResizeArea(out.data(), frameW_, frameH_, thumbW_, thumbH_));
  rows_.push_back(std::move(row));
}

std::vector<uint8_t> ParamSheet::Compose(uint32_t* width, uint32_t* height) const {
  // The label column is 96 pixels wide, room for 12 characters at 8 pixels each.
  constexpr uint32_t kMargin = 12, kGap = 6, kLabel = 5 * kFontScale + 6, kRowLabelW = 24 * 4 * kFontScale / 2;
  size_t columns = 1;
  // The longest row sets the sheet's width; shorter rows leave plain background at their right.
  for (const Row& r : rows_) columns = std::max(columns, r.thumbs.size());
  const uint32_t rows = static_cast<uint32_t>(std::max<size_t>(1, rows_.size()));
  const uint32_t cols = static_cast<uint32_t>(columns);
  const uint32_t cellH = kLabel + thumbH_;

  Canvas canvas;
  canvas.w = 2 * kMargin + kRowLabelW + cols * thumbW_ + (cols - 1) * kGap;
  canvas.h = 2 * kMargin + rows * cellH + (rows - 1) * kGap;
  canvas.rgb.assign(static_cast<size_t>(canvas.w) * canvas.h * 3, 0);
  canvas.Fill(0, 0, canvas.w, canvas.h, {30, 30, 34});
  for (uint32_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    const uint32_t y = kMargin + r * (cellH + kGap);
    // Subtracting 5, half the height of the text, centres the label on the thumbnail.
    canvas.Text(kMargin, y + kLabel + thumbH_ / 2 - 5, row.label, {230, 230, 235});
    for (uint32_t c = 0; c < row.thumbs.size(); ++c) {
      const uint32_t x = kMargin + kRowLabelW + c * (thumbW_ + kGap);
      // Frame labels are optional, so a row with fewer labels than pictures leaves the rest
      // unlabelled.
      if (c < row.frameLabels.size()) canvas.Text(x, y + 1, row.frameLabels[c], {200, 200, 205});
      canvas.Picture(x, y + kLabel, row.thumbs[c], thumbW_, thumbH_, false, kVideoBackground);
    }
  }

  *width = canvas.w;
  *height = canvas.h;
  return canvas.OpaqueRgbaBottomFirst();
}

}  // namespace qorrender
