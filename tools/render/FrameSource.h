// Where the renderer's input frames come from: the built-in clip, a folder
// of PNG frames, or a video file decoded by ffmpeg. Every source hands out
// premultiplied RGBA8 frames, bottom row first, as the host's input texture
// takes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/RenderOptions.h"

namespace qorrender {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The next frame; false at the end (error empty) or on a failure (error
  // set).
  virtual bool Next(std::vector<uint8_t>* rgba, std::string* error) = 0;

  uint32_t width = 0, height = 0;  // size of every frame
  double fps = 30.0;
  long frames = 0;             // frames to render; with countExact false an estimate (0: unknown)
  bool countExact = true;
  std::string description;     // for the start line: "built-in clip", "42 PNG frames in dir/", ...
};

// Builds the source that the options ask for. The output size defaults to
// the source's size; --size changes only the output for PNG folders (the
// plugin samples its input by coordinate) and is the decode size for video.
std::unique_ptr<FrameSource> OpenFrameSource(const RenderOptions& options, std::string* error);

// The PNG files of a folder (extension .png in any case), sorted by name.
bool ListPngFiles(const std::string& dir, std::vector<std::string>* files, std::string* error);

}  // namespace qorrender
