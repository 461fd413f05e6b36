/*
 * Creates each leading part of a path in turn, outermost folder first, then confirms that the
 * whole path is a folder.
 */
#include "render/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace qorrender {

bool MakeDirs(const std::string& path, std::string* error) {
  std::string partial;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    pos = slash + 1;
    if (partial.empty()) continue;
    // An existing plain file also gives EEXIST, which is why the stat check after the loop is
    // needed.
    if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot create folder '" + partial + "': " + std::strerror(errno);
      return false;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "'" + path + "' is not a folder";
    return false;
  }
  return true;
}

}  // namespace qorrender
