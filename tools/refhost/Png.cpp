// PNG files: through libpng's simplified API where the build has it, else
// through zlib alone. Pixels in memory are bottom row first (GL order); a
// negative row stride tells libpng so.
#include <cstring>
#include <string>

#include "refhost/RefHost.h"

#if defined(QOR_REFHOST_HAVE_PNG)
#include <png.h>
#elif defined(QOR_REFHOST_HAVE_ZLIB)
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#if defined(_WIN32)
#include <windows.h>
#endif
#endif

namespace refhost {

#if defined(QOR_REFHOST_HAVE_PNG)

bool PNGSupported() { return true; }

bool WritePNG(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba,
              std::string* error) {
  if (width == 0 || height == 0 || !rgba) {
    if (error) *error = "cannot write an empty picture to '" + path + "'";
    return false;
  }
  png_image image;
  // libpng needs the structure zeroed, with its version set, before the first call that uses it.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // The stride is negated after the cast to a signed type: a width of 3 gives -12. The pixel
  // pointer still names the start of the buffer, and libpng finds the top row at its end.
  const png_int_32 stride = -static_cast<png_int_32>(width * 4);
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba, stride, nullptr)) {
    if (error) *error = "cannot write '" + path + "': " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool ReadPNG(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba,
             std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error) *error = "cannot read '" + path + "': " + image.message;
    png_image_free(&image);
    return false;
  }
  // Begin-read has filled in the file's own format. Replacing it asks libpng to convert to RGBA,
  // and it must happen before the size and stride macros, which compute from this field.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
  // The caller's outputs are assigned only after this succeeds, so a damaged file leaves them as
  // they were.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
    if (error) *error = "cannot decode '" + path + "': " + image.message;
    png_image_free(&image);
    return false;
  }
  *width = image.width;
  *height = image.height;
  *rgba = std::move(pixels);
  return true;
}

#elif defined(QOR_REFHOST_HAVE_ZLIB)

// Builds without libpng (the Windows build) encode and decode PNG themselves
// over zlib: 8-bit pictures, not interlaced; writing is RGBA with one filter
// per row.

namespace {

// Passing an earlier result as crc continues that checksum over more data; 0 starts a new one.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(n)));
}

// PNG stores numbers with the high byte first: 256 is written as 0, 0, 1, 0.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 24));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

uint32_t Get32(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift; as a plain int, a first byte of 128 or more
  // would be shifted into the sign bit.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The length field counts the data alone, while the checksum covers type and data. An empty IEND
// therefore takes 12 bytes: length 0, four type bytes and their checksum.
void Chunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t n) {
  Put32(out, static_cast<uint32_t>(n));
  // An index rather than a pointer, because the inserts below may move the buffer.
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  if (n) out->insert(out->end(), data, data + n);
  Put32(out, Crc32(out->data() + start, n + 4));
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Picks the neighbour closest to a + b - c, where a is left, b above and c above left. With 10, 20
// and 15 the estimate is 15, so c wins. Ties go to a, then b; the order is part of the format, and
// changing it would decode other encoders' files wrongly.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Reverses one row's filter in place; prev is the unfiltered row above (zeros for the first).
bool Unfilter(int filter, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
  for (size_t i = 0; i < n; ++i) {
    // The left neighbour is read from the row being rewritten, so it is already unfiltered; this
    // needs the left to right order. Neighbours before the first pixel count as 0.
    const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    int v = row[i];
    switch (filter) {
      case 0: break;
      case 1: v += a; break;
      case 2: v += b; break;
      // The sum is formed in int, so 200 and 100 average to 150 without wrapping first.
      case 3: v += (a + b) / 2; break;
      case 4: v += Paeth(a, b, c); break;
      default: return false;
    }
    // Filter arithmetic is modulo 256: 250 plus 10 is stored as 4.
    row[i] = static_cast<uint8_t>(v);
  }
  return true;
}

FILE* OpenFile(const std::string& path, bool write) {
#if defined(_WIN32)
  // UTF-8 names through the wide API.
  std::wstring wide;
  // Length -1 counts the terminator too. When the conversion fails, n is 0 and the plain fopen
  // below is tried with the original bytes.
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (n > 0) {
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], n);
    return _wfopen(wide.c_str(), write ? L"wb" : L"rb");
  }
#endif
  // Binary mode matters on Windows, where text mode would alter the newline bytes inside the data.
  return std::fopen(path.c_str(), write ? "wb" : "rb");
}

}  // namespace

bool PNGSupported() { return true; }

bool WritePNG(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba,
              std::string* error) {
  if (width == 0 || height == 0 || !rgba) {
    if (error) *error = "cannot write an empty picture to '" + path + "'";
    return false;
  }
  const size_t stride = static_cast<size_t>(width) * 4;
  // Rows top first (memory is bottom row first), each after its filter byte:
  // Sub for every row, which suits gradients and flat areas alike.
  std::vector<uint8_t> raw(height * (stride + 1));
  for (uint32_t y = 0; y < height; ++y) {
    // Row 0 of the file is taken from the last row in memory, which turns the picture top first.
    const uint8_t* src = rgba + static_cast<size_t>(height - 1 - y) * stride;
    uint8_t* dst = &raw[y * (stride + 1)];
    dst[0] = 1;
    // The first pixel has no left neighbour and is stored as it is; later bytes hold the
    // difference to the same channel one pixel back. 5 after 10 is stored as 251, and Unfilter
    // restores it because 251 + 10 wraps to 5.
    for (size_t i = 0; i < stride; ++i) dst[1 + i] = static_cast<uint8_t>(src[i] - (i >= 4 ? src[i - 4] : 0));
  }
  // compressBound gives the worst case, so the packed data fits. compress2 then replaces
  // packedSize with the length used, and only that many bytes go into IDAT.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
    if (error) *error = "cannot write '" + path + "': compression failed";
    return false;
  }
  // The whole file is built in memory before the path is opened, so a compression failure neither
  // creates nor empties a file.
  std::vector<uint8_t> file(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  Put32(&header, width);
  Put32(&header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
  Chunk(&file, "IHDR", header.data(), header.size());
  Chunk(&file, "IDAT", packed.data(), packedSize);
  Chunk(&file, "IEND", nullptr, 0);
  FILE* f = OpenFile(path, true);
  if (!f) {
    if (error) *error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // The stream is closed even after a short write. The result counts because buffered bytes may
  // only reach the disk here, so a full disk can show up at this point.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    if (error) *error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

// Decodes in local buffers and assigns the three outputs at the end, so each failure leaves them
// unchanged. error may be null.
bool ReadPNG(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba,
             std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot read '" + path + "': " + why;
    return false;
  };
  FILE* f = OpenFile(path, false);
  if (!f) return fail(std::strerror(errno));
  std::vector<uint8_t> file;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) file.insert(file.end(), buffer, buffer + n);
  std::fclose(f);
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return fail("not a PNG file");

  uint32_t w = 0, h = 0;
  int depth = 0, colour = -1, interlace = 0;
  std::vector<uint8_t> packed, palette, paletteAlpha;
  // 12 is the smallest chunk: length, type and checksum without data. An IHDR at offset 8 with 13
  // data bytes puts the next chunk at 8 + 12 + 13 = 33.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t len = Get32(&file[at]);
    // The loop condition keeps this subtraction from going below zero, and leaving len alone on
    // its side avoids an overflowing sum. The reads below rely on this check.
    if (len > file.size() - at - 12) return fail("truncated chunk");
    const uint8_t* type = &file[at + 4];
    const uint8_t* data = &file[at + 8];
    if (Crc32(type, len + 4) != Get32(data + len)) return fail("chunk checksum mismatch");
    if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13) {
      w = Get32(data);
      h = Get32(data + 4);
      depth = data[8];
      colour = data[9];
      interlace = data[12];
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      palette.assign(data, data + len);
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      paletteAlpha.assign(data, data + len);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // A picture may be split over several IDAT chunks; joined in file order they form one zlib
      // stream.
      packed.insert(packed.end(), data, data + len);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + len;
  }
  // Also catches a file without IHDR, since w and h are then still 0. The upper limit bounds the
  // buffer sizes computed below.
  if (w == 0 || h == 0 || w > 65536 || h > 65536) return fail("no valid picture header");
  if (depth != 8 || interlace != 0) return fail("only 8-bit, non-interlaced pictures are read by this build");
  // With 8-bit samples this is also the bytes per pixel, the distance Unfilter looks back. A
  // palette picture has one index byte per pixel.
  size_t channels = 0;
  switch (colour) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return fail("unknown colour type");
  }
  if (colour == 3 && palette.empty()) return fail("palette picture without a palette");
  const size_t stride = w * channels;
  std::vector<uint8_t> raw(h * (stride + 1));
  // Capacity on the way in, bytes produced on the way out. The picture must fill the buffer
  // exactly: a 2 by 2 RGBA picture needs 2 * (8 + 1) = 18 bytes, and less or more is an error.
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size()) {
    return fail("corrupt picture data");
  }
  std::vector<uint8_t> zeros(stride, 0);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = &raw[y * (stride + 1)];
    // Rows are unfiltered in place from the top down, so the row above already holds real pixel
    // values when it is used here.
    const uint8_t* prev = y > 0 ? &raw[(y - 1) * (stride + 1) + 1] : zeros.data();
    if (!Unfilter(row[0], row + 1, prev, stride, channels)) return fail("unknown row filter");
    uint8_t* dst = &out[static_cast<size_t>(h - 1 - y) * w * 4];  // bottom row first
    for (uint32_t x = 0; x < w; ++x, dst += 4) {
      const uint8_t* px = row + 1 + x * channels;
      switch (colour) {
        case 0: dst[0] = dst[1] = dst[2] = px[0]; dst[3] = 255; break;
        case 4: dst[0] = dst[1] = dst[2] = px[0]; dst[3] = px[1]; break;
        case 2: dst[0] = px[0]; dst[1] = px[1]; dst[2] = px[2]; dst[3] = 255; break;
        case 6: std::memcpy(dst, px, 4); break;
        case 3: {
          const size_t i = px[0];
          // Checks the last of the three bytes to be read. A 6-byte palette has two colours: index
          // 1 reads up to byte 5 and passes, index 2 would need byte 8 and fails.
          if (i * 3 + 2 >= palette.size()) return fail("palette index out of range");
          dst[0] = palette[i * 3];
          dst[1] = palette[i * 3 + 1];
          dst[2] = palette[i * 3 + 2];
          // The alpha list may be shorter than the palette; colours beyond its end are opaque.
          dst[3] = i < paletteAlpha.size() ? paletteAlpha[i] : 255;
          break;
        }
      }
    }
  }
  *width = w;
  *height = h;
  *rgba = std::move(out);
  return true;
}

#else

bool PNGSupported() { return false; }

bool WritePNG(const std::string& path, uint32_t, uint32_t, const uint8_t*, std::string* error) {
  if (error) *error = "cannot write '" + path + "': this build has no PNG support";
  return false;
}

// Leaves the outputs untouched; the unnamed parameters only keep the signature the same in each
// build.
bool ReadPNG(const std::string& path, uint32_t*, uint32_t*, std::vector<uint8_t>*, std::string* error) {
  if (error) *error = "cannot read '" + path + "': this build has no PNG support";
  return false;
}

#endif

}  // namespace refhost
