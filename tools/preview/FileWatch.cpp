/*
 * Detects saves by polling stat and reads the saved text in a separate step. Changed overwrites
 * the stored time, size and inode on each successful look, so one save is reported once, and a
 * caller that then fails to read must wait for another save.
 */
#include "preview/FileWatch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qorpreview {

bool FileWatch::Changed() {
  struct stat st;
  if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const bool changed = !seen_ || mtime != mtimeNs_ || st.st_size != size_ || st.st_ino != inode_;
  seen_ = true;
  mtimeNs_ = mtime;
  size_ = st.st_size;
  inode_ = st.st_ino;
  return changed;
}

bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

}  // namespace qorpreview
