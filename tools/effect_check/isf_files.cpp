/*
 * Turns an image path named in an ISF header into a canonical file path and its PNG dimensions,
 * without decoding any pixels. ResolveIsfImage checks the path's text, then where it leads, then
 * that it is a regular file, and only then lets ReadPngSize open it. The first check that fails
 * ends the call with its message, so *resolved is written only on success.
 */
#include "tools/effect_check/isf_files.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

bool ReadPngSize(const std::string& file, uint32_t* width, uint32_t* height, std::string* why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *why = "cannot be read";
    return false;
  }
  // The signature, then the first chunk, which must be IHDR: length (13),
  // type, width and height as big-endian 32-bit numbers.
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // A file shorter than 24 bytes stops here, so the zeros left in `head` are never taken for a
  // size.
  if (in.gcount() != static_cast<std::streamsize>(sizeof head) || !std::equal(kSignature, kSignature + 8, head) ||
      std::string(reinterpret_cast<const char*>(head + 12), 4) != "IHDR") {
    *why = "is not a PNG file";
    return false;
  }
  // Bytes 00 00 07 80 give 7 * 256 + 128 = 1920.
  auto be32 = [&](int at) {
    return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) | (uint32_t{head[at + 2]} << 8) | head[at + 3];
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

bool ResolveIsfImage(const std::string& fsFile, const qor::IsfImported& image, std::string* resolved, uint32_t* width,
                     uint32_t* height, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error != nullptr)
      *error = fsFile + ":" + std::to_string(image.line) + ": \"" + image.key + ".PATH\": " + message;
    return false;
  };
  if (const std::string problem = qor::IsfPathProblem(image.path); !problem.empty()) return fail(problem);
  std::error_code ec;
  const fs::path folder = fs::path(fsFile).parent_path();
  const fs::path base = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return fail("the folder of the file cannot be read");
  // The weak form accepts a missing file, which then gets the clearer message of the regular-file
  // check below.
  const fs::path target = fs::weakly_canonical(base / image.path, ec);
  if (ec) return fail(image.path + " cannot be resolved");
  // Component by component: "a/bc" does not lie under "a/b".
  auto b = base.begin();
  auto t = target.begin();
  for (; b != base.end(); ++b, ++t)
    if (t == target.end() || *t != *b) return fail("\"" + image.path + "\" leads outside the effect's folder");
  if (!fs::is_regular_file(target, ec)) return fail(image.path + " is not beside the file");
  std::string why;
  if (!ReadPngSize(target.string(), width, height, &why)) return fail(image.path + " " + why);
  // The 64-bit product cannot wrap, as 65536 x 65536 would in 32 bits. A refused size stays in
  // *width and *height.
  if (*width == 0 || *height == 0 || *width > static_cast<uint32_t>(qor::kIsfMaxImageSide) ||
      *height > static_cast<uint32_t>(qor::kIsfMaxImageSide) ||
      static_cast<long long>(*width) * *height > qor::kIsfMaxImagePixels)
    return fail(image.path + " is " + std::to_string(*width) + "x" + std::to_string(*height) + "; images are at most " +
                std::to_string(qor::kIsfMaxImageSide) + " a side and " + std::to_string(qor::kIsfMaxImagePixels) +
                " pixels");
  *resolved = target.string();
  return true;
}
