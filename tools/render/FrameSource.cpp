/*
 * Turns the render options into one of three frame producers that are all read through Next.
 * OpenFrameSource picks the built-in clip for an empty input, the PNG reader for a folder and the
 * decoder for other paths, and fills in size, rate and frame count before handing the source over.
 * The caller then pulls frames until Next returns false; each source keeps its own position and
 * only moves forward. PNG and video pixels are premultiplied on the way out, and video rows are
 * also flipped to bottom first.
 */
#include "render/FrameSource.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "refhost/RefHost.h"
#include "render/DefaultClip.h"
#include "render/Image.h"
#include "render/Video.h"

namespace qorrender {
namespace {

constexpr double kDefaultFps = 30.0;
constexpr uint32_t kClipWidth = 640, kClipHeight = 360;

class ClipSource : public FrameSource {
 public:
  bool Next(std::vector<uint8_t>* rgba, std::string*) override {
    // Frame n shows the time n / fps, so frame 45 at 30 fps is the picture at 1.5 s.
    if (index_ >= frames) return false;
    *rgba = MakeFigureFrame(width, height, static_cast<double>(index_++) / fps);
    return true;
  }

 private:
  long index_ = 0;
};

class PngFolderSource : public FrameSource {
 public:
  std::vector<std::string> files;
  bool Next(std::vector<uint8_t>* rgba, std::string* error) override {
    if (index_ >= frames) return false;
    // OpenFrameSource caps frames at the number of files, which keeps this index in range.
    const std::string& path = files[static_cast<size_t>(index_++)];
    uint32_t w = 0, h = 0;
    if (!refhost::ReadPNG(path, &w, &h, rgba, error)) return false;
    if (w != width || h != height) {
      *error = "'" + path + "' is " + std::to_string(w) + "x" + std::to_string(h) + ", but the first frame is " +
               std::to_string(width) + "x" + std::to_string(height) + " (all frames must have one size)";
      return false;
    }
    Premultiply(rgba);  // PNG alpha is straight; the host passes premultiplied pictures
    return true;
  }

 private:
  long index_ = 0;
};

class VideoFileSource : public FrameSource {
 public:
  VideoDecoder decoder;
  long limit = 0;  // --frames, 0 for the whole file
  bool Next(std::vector<uint8_t>* rgba, std::string* error) override {
    if (limit > 0 && index_ >= limit) {
      decoder.Close();
      return false;
    }
    if (!decoder.Next(&topFirst_)) {
      // The decoder returns false both at the end and on a failure; its error text tells the two
      // apart.
      if (!decoder.error().empty()) *error = decoder.error();
      return false;
    }
    ++index_;
    *rgba = FlipRows(topFirst_.data(), width, height, 4);
    Premultiply(rgba);
    return true;
  }

 private:
  long index_ = 0;
  std::vector<uint8_t> topFirst_;
};

bool HasPngExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // tolower is undefined for negative char values, so bytes above 127 must go through unsigned
  // char first.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

}  // namespace

bool ListPngFiles(const std::string& dir, std::vector<std::string>* files, std::string* error) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    *error = "cannot read folder '" + dir + "': " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.' || !HasPngExtension(name)) continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  // readdir gives no useful order. The sort compares characters, so "f10.png" comes before
  // "f2.png" and numbered frames need leading zeros.
  std::sort(names.begin(), names.end());
  files->clear();
  for (const std::string& n : names) files->push_back(dir + "/" + n);
  return true;
}

std::unique_ptr<FrameSource> OpenFrameSource(const RenderOptions& o, std::string* error) {
  // Both dimensions must be set; one alone counts as no size.
  const bool sizeGiven = o.width > 0 && o.height > 0;

  if (o.input.empty()) {
    auto s = std::make_unique<ClipSource>();
    s->width = sizeGiven ? o.width : kClipWidth;
    s->height = sizeGiven ? o.height : kClipHeight;
    s->fps = o.fps > 0 ? o.fps : kDefaultFps;
    // Without a frame limit the clip runs for one whole loop: 4 s at 30 fps gives 120 frames. The
    // minimum of 1 matters at very low rates, where 4 s at 0.1 fps would round to 0.
    s->frames = o.frames > 0 ? o.frames : std::max(1L, std::lround(kDefaultClipLoopSeconds * s->fps));
    s->description = "built-in clip";
    return s;
  }

  struct stat st;
  if (stat(o.input.c_str(), &st) != 0) {
    *error = "cannot read input '" + o.input + "': " + std::strerror(errno);
    return nullptr;
  }

  if (S_ISDIR(st.st_mode)) {
    auto s = std::make_unique<PngFolderSource>();
    if (!ListPngFiles(o.input, &s->files, error)) return nullptr;
    if (s->files.empty()) {
      *error = "no PNG frames (*.png) in folder '" + o.input + "'";
      return nullptr;
    }
    // Only the size of this picture is used; Next reads the file again and holds every frame to
    // that size.
    std::vector<uint8_t> first;
    if (!refhost::ReadPNG(s->files[0], &s->width, &s->height, &first, error)) return nullptr;
    s->fps = o.fps > 0 ? o.fps : kDefaultFps;
    const long count = static_cast<long>(s->files.size());
    s->frames = o.frames > 0 ? std::min(o.frames, count) : count;
    s->description = std::to_string(count) + " PNG frame" + (count == 1 ? "" : "s") + " in " + o.input;
    return s;
  }

  // stat can succeed on a file that may not be read, so this check reports the reason before the
  // probe runs.
  if (access(o.input.c_str(), R_OK) != 0) {
    *error = "cannot read input '" + o.input + "': " + std::strerror(errno);
    return nullptr;
  }
  VideoInfo info;
  if (!ProbeVideo(o.input, &info, error)) return nullptr;
  auto s = std::make_unique<VideoFileSource>();
  s->width = sizeGiven ? o.width : info.width;
  s->height = sizeGiven ? o.height : info.height;
  s->fps = o.fps > 0 ? o.fps : (info.fps > 0 ? info.fps : kDefaultFps);
  // With --fps the decoder resamples to that rate; otherwise it passes the
  // file's frames through one by one.
  long estimate = info.frameCountHint;
  // A 10 s video at --fps 25 is estimated at 250 frames. A limit of 100 then gives 100, and with
  // no estimate the limit itself becomes the count.
  if (o.fps > 0 && info.duration > 0) estimate = std::lround(info.duration * o.fps);
  s->limit = o.frames;
  s->frames = o.frames > 0 ? (estimate > 0 ? std::min(o.frames, estimate) : o.frames) : estimate;
  s->countExact = false;
  if (!s->decoder.Open(o.input, s->width, s->height, o.fps, o.frames, error)) return nullptr;
  s->description = "video " + o.input + " (" + std::to_string(info.width) + "x" + std::to_string(info.height) +
                   (info.fps > 0 ? ", " + std::to_string(static_cast<int>(std::lround(info.fps))) + " fps" : "") +
                   ")";
  return s;
}

}  // namespace qorrender
