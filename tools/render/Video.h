// Video files through the ffmpeg and ffprobe commands: probing a file,
// decoding it to raw RGBA frames and encoding raw RGB frames to H.264. The
// commands run without a shell; paths go to them as single argv entries
// with the "file:" protocol, so that no path is ever read as an option or
// another protocol.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/Subprocess.h"

namespace qorrender {

// Checks that the named command exists in PATH; otherwise a message that
// tells the user which package provides it.
bool RequireCommand(const std::string& name, std::string* error);

struct VideoInfo {
  uint32_t width = 0, height = 0;
  double fps = 0.0;            // average frame rate; 0 when unknown
  double duration = 0.0;       // seconds; 0 when unknown
  long frameCountHint = 0;     // from the container or duration x fps; 0 when unknown
};

// Parses ffprobe's "key=value" lines (the format ProbeVideo asks for).
bool ParseProbeOutput(const std::string& text, VideoInfo* info, std::string* error);
// "30000/1001" or "25" -> frames per second; 0 for "0/0" or garbage.
double ParseRate(const std::string& text);

bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error);

// Decodes the first video stream of a file into RGBA frames of a fixed size
// (the file's frames are scaled to it) at a fixed rate (frames are dropped
// or repeated to it when fps > 0; the file's own timing when fps is 0).
class VideoDecoder {
 public:
  // maxFrames > 0 makes ffmpeg stop by itself after that many frames.
  bool Open(const std::string& path, uint32_t width, uint32_t height, double fps, long maxFrames,
            std::string* error);
  // Next frame, top row first, width*height*4 bytes. False at the end of
  // the stream (or when ffmpeg failed: then error() says so).
  bool Next(std::vector<uint8_t>* rgbaTopFirst);
  // Stops decoding early; a decoder stopped this way reports no error.
  void Close();
  const std::string& error() const { return error_; }

 private:
  Subprocess proc_;
  uint32_t width_ = 0, height_ = 0;
  std::string error_;
  bool closed_ = false;
};

// Encodes RGB24 frames (top row first) into an H.264 yuv420p MP4. Odd
// sizes are padded by one black row or column (yuv420p needs even sizes).
class VideoEncoder {
 public:
  bool Open(const std::string& path, uint32_t width, uint32_t height, double fps, std::string* error);
  bool Write(const uint8_t* rgbTopFirst, std::string* error);
  // Ends the stream and waits for ffmpeg; false when it failed.
  bool Finish(std::string* error);

 private:
  Subprocess proc_;
  size_t frameBytes_ = 0;
  std::string path_;
};

// The argv vectors, exposed so that their shape can be checked without
// running anything.
std::vector<std::string> ProbeArgs(const std::string& path);
std::vector<std::string> DecodeArgs(const std::string& path, uint32_t width, uint32_t height, double fps,
                                    long maxFrames);
std::vector<std::string> EncodeArgs(const std::string& path, uint32_t width, uint32_t height, double fps);

}  // namespace qorrender
