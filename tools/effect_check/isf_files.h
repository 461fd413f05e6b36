// The files an ISF folder names, as the build and the corpus check open
// them: one rule for where an imported image may be, and its size read from
// the PNG header before anything is decoded.
#pragma once

#include <cstdint>
#include <string>

#include "framework/isf/isf_header.h"

// Resolves `image` (an IMPORTED entry of `fsFile`) to a file inside the .fs
// file's own folder: no absolute path, no ".." that leaves it, and no
// symbolic link whose target lies outside it (the canonical path of the
// file must lie under the canonical path of the folder). Also reads the
// PNG header and refuses images over kIsfMaxImageSide a side or
// kIsfMaxImagePixels in all. On failure, *error is one line
// "file:line: "IMPORTED.name.PATH": ...".
bool ResolveIsfImage(const std::string& fsFile, const qor::IsfImported& image, std::string* resolved, uint32_t* width,
                     uint32_t* height, std::string* error);

// The width and height a PNG file's header declares (its IHDR chunk), or
// false with *why set when the file is not a PNG or cannot be read.
bool ReadPngSize(const std::string& file, uint32_t* width, uint32_t* height, std::string* why);
