// Draws a premultiplied RGBA texture into a rectangle of the window, fitted
// with its aspect kept, over a checkerboard (so that transparency shows) or
// a dark background.
#pragma once

#include <cstdint>

namespace qorpreview {

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // window pixels, y down
};

// The largest rectangle of the picture's aspect inside `area`, centred.
Rect FitRect(const Rect& area, uint32_t pictureWidth, uint32_t pictureHeight);

class Viewer {
 public:
  Viewer() = default;
  ~Viewer() = default;  // Release() makes the GL calls
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  bool Create();
  void Release();
  // Draws texture (its used part is maxU x maxV of the allocation) into
  // `where` of the default framebuffer of size fbWidth x fbHeight.
  void Draw(uint32_t texture, float maxU, float maxV, const Rect& where, int fbWidth, int fbHeight, bool checker);

 private:
  uint32_t program_ = 0, vao_ = 0;
  int locTex_ = -1, locMaxUV_ = -1, locChecker_ = -1, locOrigin_ = -1;
};

}  // namespace qorpreview
