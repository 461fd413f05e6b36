// The ISF part of qor-effect-check: reads an ISF folder (its .fs, optional
// sidecar) for the header check, and writes the C++ source that embeds the
// images the .fs names under IMPORTED, decoded here with libpng so that the
// plugin needs no image library.
#include "tools/effect_check/isf_embed.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>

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
  for (const qor::IsfImported& im : out.isf.imported) {
    std::ifstream probe(out.folder + "/" + im.path, std::ios::binary);
    if (!probe) {
      if (error != nullptr) *error = fsFile + ":1: \"IMPORTED." + im.name + ".PATH\": " + im.path + " is not beside the file";
      return false;
    }
  }
  return true;
}

bool WriteIsfImages(const IsfFolder& folder, const std::string& outCpp, const std::string& outHeader, std::string* error) {
  std::string body =
      "// Generated from the images an ISF file imports. Do not edit.\n#include \"IsfImages.h\"\n\nnamespace qor {\n";
  std::string table;
  int count = 0;
  for (const qor::IsfImported& im : folder.isf.imported) {
    const std::string path = folder.folder + "/" + im.path;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
      if (error != nullptr) *error = folder.fsFile + ":1: \"IMPORTED." + im.name + "\": " + path + " is not a PNG file";
      return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    const int stride = -static_cast<int>(PNG_IMAGE_ROW_STRIDE(image));  // bottom row first, as GL wants
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
      if (error != nullptr) *error = folder.fsFile + ":1: \"IMPORTED." + im.name + "\": " + path + ": " + image.message;
      png_image_free(&image);
      return false;
    }
    const std::string array = "kIsfImage" + std::to_string(count);
    body += "static const unsigned char " + array + "[] = {";
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (i % 24 == 0) body += "\n";
      body += std::to_string(pixels[i]) + ",";
    }
    body += "};\n";
    table += "  {\"" + im.name + "\", " + std::to_string(image.width) + ", " + std::to_string(image.height) + ", " +
             array + "},\n";
    ++count;
  }
  if (count == 0) table = "  {\"\", 0, 0, nullptr},\n";
  body += "extern const IsfImage kIsfImages[] = {\n" + table + "};\nextern const int kIsfImageCount = " +
          std::to_string(count) + ";\n}  // namespace qor\n";
  const std::string header =
      "// Generated. Do not edit.\n#pragma once\n#include \"framework/isf/isf_passes.h\"\nnamespace qor {\n"
      "extern const IsfImage kIsfImages[];\nextern const int kIsfImageCount;\n}  // namespace qor\n";
  auto writeIfChanged = [](const std::string& path, const std::string& text) {
    std::string old;
    if (ReadFile(path, old) && old == text) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
  };
  if (!writeIfChanged(outCpp, body) || !writeIfChanged(outHeader, header)) {
    if (error != nullptr) *error = outCpp + ": cannot be written";
    return false;
  }
  return true;
}
