// PNG files through libpng's simplified API. Pixels in memory are bottom row
// first (GL order); a negative row stride tells libpng so.
#include <cstring>
#include <string>

#include "refhost/RefHost.h"

#if defined(QOR_REFHOST_HAVE_PNG)
#include <png.h>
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
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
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
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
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

#else

bool PNGSupported() { return false; }

bool WritePNG(const std::string& path, uint32_t, uint32_t, const uint8_t*, std::string* error) {
  if (error) *error = "cannot write '" + path + "': this build has no PNG support";
  return false;
}

bool ReadPNG(const std::string& path, uint32_t*, uint32_t*, std::vector<uint8_t>*, std::string* error) {
  if (error) *error = "cannot read '" + path + "': this build has no PNG support";
  return false;
}

#endif

}  // namespace refhost
