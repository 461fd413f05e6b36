// ISF folders for qor-effect-check: the header check and the embedding of
// imported images (see isf_embed.cpp).
#pragma once

#include <string>
#include <vector>

#include "framework/header/effect_header.h"
#include "framework/isf/isf_header.h"

struct IsfFolder {
  std::string fsFile, folder, sidecarFile;
  std::string fsText, sidecarText;
  qor::IsfManifest isf;
  qor::EffectManifest plugin;
  std::vector<std::string> imagePaths;  // each imported image, resolved inside the folder
};

// Reads and checks the folder of an .fs file (its header, its sidecar or
// derived name and ID, and that every imported image is there).
bool ReadIsfFolder(const std::string& fsFile, IsfFolder& out, std::string* error);

// Writes the source and header that embed the folder's imported images:
// each decoded to RGBA in a file beside `outCpp` that the source includes
// through the assembler (.incbin), so no image becomes a C++ array.
bool WriteIsfImages(const IsfFolder& folder, const std::string& outCpp, const std::string& outHeader, std::string* error);
