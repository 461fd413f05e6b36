// The ISF part of qor-effect-check: reads an ISF folder (its .fs, optional
// sidecar) for the header check, and writes the C++ source that embeds the
// images the .fs names under IMPORTED, decoded here with libpng so that the
// plugin needs no image library. The pixels go to a binary file the source
// pulls in with the assembler's .incbin: a large image costs its bytes, not
// a C++ array the compiler has to parse.
#include "tools/effect_check/isf_embed.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/text/identifier.h"
#include "tools/effect_check/isf_files.h"

namespace {

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

std::string Folder(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

std::string BaseName(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

bool ReadIsfFolder(const std::string& fsFile, IsfFolder& out, std::string* error) {
  out.fsFile = fsFile;
  out.folder = Folder(fsFile);
  const std::string base = BaseName(fsFile);
  out.sidecarFile = out.folder + "/" + base + ".json";
  if (!ReadFile(fsFile, out.fsText)) {
    if (error != nullptr) *error = fsFile + ": cannot be read";
    return false;
  }
  ReadFile(out.sidecarFile, out.sidecarText);
  if (!qor::ParseIsfHeader(out.fsText, fsFile, out.isf, error)) return false;
  const size_t slash = out.folder.find_last_of('/');
  const std::string folderName = slash == std::string::npos ? out.folder : out.folder.substr(slash + 1);
  if (!qor::IsfPluginManifest(folderName, out.sidecarText, out.sidecarFile, out.isf, fsFile, out.plugin, error))
    return false;
  out.imagePaths.clear();
  for (const qor::IsfImported& im : out.isf.imported) {
    std::string resolved;
    uint32_t width = 0, height = 0;
    if (!ResolveIsfImage(fsFile, im, &resolved, &width, &height, error)) return false;
    out.imagePaths.push_back(resolved);
  }
  return true;
}

namespace {

// A path the assembler reads between quotes in a C++ string: kept plain.
bool PlainPath(const std::string& path) {
  return path.find_first_of("\"\\\n") == std::string::npos;
}

}  // namespace

bool WriteIsfImages(const IsfFolder& folder, const std::string& outCpp, const std::string& outHeader, std::string* error) {
  auto writeIfChanged = [](const std::string& path, const std::string& text) {
    std::string old;
    if (ReadFile(path, old) && old == text) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
  };
  // A symbol prefix of this effect alone (a build may link several).
  std::string prefix = "qor_isf_";
  for (char c : BaseName(folder.fsFile)) prefix += qor::IsIdentifierChar(c) ? c : '_';
  const std::filesystem::path outDir = std::filesystem::absolute(std::filesystem::path(outCpp)).parent_path();
  std::string body =
      "// Generated from the images an ISF file imports. Do not edit.\n#include \"IsfImages.h\"\n\n"
      "#ifdef _WIN32\n#define QOR_IMAGE_SECTION \".section .rdata,\\\"dr\\\"\\n\"\n#define QOR_IMAGE_SYMBOL(s) \"\"\n"
      "#else\n#define QOR_IMAGE_SECTION \".section .rodata\\n\"\n#define QOR_IMAGE_SYMBOL(s) \".hidden \" s \"\\n\"\n#endif\n\n";
  std::string table;
  int count = 0;
  for (size_t n = 0; n < folder.isf.imported.size(); ++n) {
    const qor::IsfImported& im = folder.isf.imported[n];
    const std::string& path = folder.imagePaths[n];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
      if (error != nullptr) *error = folder.fsFile + ":" + std::to_string(im.line) + ": \"" + im.key + "\": " + path + " is not a PNG file";
      return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    const int stride = -static_cast<int>(PNG_IMAGE_ROW_STRIDE(image));  // bottom row first, as GL wants
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
      if (error != nullptr) *error = folder.fsFile + ":" + std::to_string(im.line) + ": \"" + im.key + "\": " + path + ": " + image.message;
      png_image_free(&image);
      return false;
    }
    const std::string binFile = (outDir / ("IsfImage" + std::to_string(count) + ".rgba")).string();
    if (!PlainPath(binFile)) {
      if (error != nullptr) *error = binFile + ": the build folder's path must hold no quotes or backslashes";
      return false;
    }
    if (!writeIfChanged(binFile, std::string(pixels.begin(), pixels.end()))) {
      if (error != nullptr) *error = binFile + ": cannot be written";
      return false;
    }
    // The pixels' hash in the source: a compiler cache that sees only the
    // source then still tells one image from another.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : pixels) hash = (hash ^ c) * 1099511628211ull;
    const std::string symbol = prefix + "_" + std::to_string(count);
    body += "static_assert(true, \"pixels " + std::to_string(hash) + "\");\n";
    body += "asm(QOR_IMAGE_SECTION \".balign 16\\n.globl " + symbol + "\\n\" QOR_IMAGE_SYMBOL(\"" + symbol + "\") \"" +
            symbol + ":\\n.incbin \\\"" + binFile + "\\\"\\n.text\\n\");\n";
    body += "extern \"C\" const unsigned char " + symbol + "[];\n";
    table += "  {\"" + im.name + "\", " + std::to_string(image.width) + ", " + std::to_string(image.height) + ", " +
             symbol + "},\n";
    ++count;
  }
  if (count == 0) table = "  {\"\", 0, 0, nullptr},\n";
  body += "\nnamespace qor {\nextern const IsfImage kIsfImages[] = {\n" + table + "};\nextern const int kIsfImageCount = " +
          std::to_string(count) + ";\n}  // namespace qor\n";
  const std::string header =
      "// Generated. Do not edit.\n#pragma once\n#include \"framework/isf/isf_passes.h\"\nnamespace qor {\n"
      "extern const IsfImage kIsfImages[];\nextern const int kIsfImageCount;\n}  // namespace qor\n";
  if (!writeIfChanged(outCpp, body) || !writeIfChanged(outHeader, header)) {
    if (error != nullptr) *error = outCpp + ": cannot be written";
    return false;
  }
  return true;
}
