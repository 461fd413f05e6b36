// Output folders of the renderer and the preview.
#pragma once

#include <string>

namespace qorrender {

// Creates a folder and its parents (like mkdir -p). False, with a message in
// *error, when a part cannot be created or the path is not a folder.
bool MakeDirs(const std::string& path, std::string* error);

}  // namespace qorrender
