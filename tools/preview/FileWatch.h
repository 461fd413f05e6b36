// Notices when a file has been saved: compares its modification time, size
// and inode with the last look. Editors that save by writing a new file and
// renaming it over the old one are noticed too (the inode changes).
#pragma once

#include <cstdint>
#include <string>

namespace qorpreview {

class FileWatch {
 public:
  explicit FileWatch(std::string path) : path_(std::move(path)) {}
  // True when the file exists and differs from the last look (the first look
  // counts as a change). A missing file is no change: the watch waits for it.
  bool Changed();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool seen_ = false;
  int64_t mtimeNs_ = 0, size_ = 0;
  uint64_t inode_ = 0;
};

// The whole file, or false with *error.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error);

}  // namespace qorpreview
