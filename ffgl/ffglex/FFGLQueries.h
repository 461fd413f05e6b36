// A block of GL query names (timer and timestamp queries), held inline so
// that owning one allocates no memory. The names are created and deleted
// only by Initialise and Release, with the GL context current (the
// destructor makes no GL calls). Move-only: a move hands the names over and
// leaves the source empty; a move assignment releases what the target held
// first. A query still running must be ended by its user before Release.
#pragma once

#include "ffglex/FFGLGL.h"

namespace ffglex {

class FFGLQueries {
 public:
  static constexpr int kMaxQueries = 32;

  FFGLQueries() = default;
  FFGLQueries(const FFGLQueries&) = delete;
  FFGLQueries& operator=(const FFGLQueries&) = delete;
  FFGLQueries(FFGLQueries&& other) noexcept;
  FFGLQueries& operator=(FFGLQueries&& other) noexcept;

  // Creates count (1 to kMaxQueries) query names. Releases what it had
  // before. False, with nothing created, when count is out of range.
  bool Initialise(int count);
  void Release();

  bool Exists() const { return count > 0; }
  int Count() const { return count; }
  // Name i (0 <= i < Count()); 0 for an index outside the block.
  GLuint name(int i) const { return i >= 0 && i < count ? names[i] : 0u; }

 private:
  GLuint names[kMaxQueries] = {};
  int count = 0;
};

}  // namespace ffglex
