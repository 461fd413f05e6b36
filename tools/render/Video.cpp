/*
 * Reads and writes video by running ffprobe and ffmpeg as child processes. ProbeVideo runs ffprobe
 * and parses its key=value lines into a VideoInfo. The decoder reads raw RGBA frames from ffmpeg's
 * output, and the encoder sends raw RGB24 frames to ffmpeg's input. Raw streams have no frame
 * markers, so both sides depend on the byte count per frame matching the size in the arguments.
 * Call Open first, and end an encode with Finish, which reports whether ffmpeg succeeded.
 */
#include "render/Video.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace qorrender {
namespace {

// Six significant digits without trailing zeros: 30 gives "30" and 30000/1001 gives "29.97".
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string Size(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Every path handed to ffmpeg goes through its file protocol: a name that
// starts with "-" or looks like "http:..." stays a local file name.
std::string FileUrl(const std::string& path) { return "file:" + path; }

// The whole text must be a finite number, so "N/A", "30fps" and "inf" fail, and *v is then left
// unchanged.
bool ParseDouble(const std::string& text, double* v) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(d)) return false;
  *v = d;
  return true;
}

}  // namespace

// Checking before the start lets the user see an install hint instead of a bare spawn error.
bool RequireCommand(const std::string& name, std::string* error) {
  if (!FindExecutable(name).empty()) return true;
  if (error) {
    *error = "'" + name + "' was not found in PATH; install it (Debian package: ffmpeg, e.g. apt-get install ffmpeg)";
  }
  return false;
}

// Accepts a plain number or a fraction: "30000/1001" gives about 29.97. The result 0.0 means
// unknown, which also covers "0/0", as the denominator test comes before the division.
double ParseRate(const std::string& text) {
  const size_t slash = text.find('/');
  double num = 0, den = 1;
  if (slash == std::string::npos) {
    if (!ParseDouble(text, &num)) return 0.0;
  } else if (!ParseDouble(text.substr(0, slash), &num) || !ParseDouble(text.substr(slash + 1), &den)) {
    return 0.0;
  }
  if (den <= 0.0 || num <= 0.0) return 0.0;
  return num / den;
}

// Lines may come in any order, and unknown keys are skipped. Results gather in a local copy, so
// *info changes only on success.
bool ParseProbeOutput(const std::string& text, VideoInfo* info, std::string* error) {
  VideoInfo v;
  double avgRate = 0.0, realRate = 0.0;
  long nbFrames = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    double d = 0.0;
    // A value that is not a positive number, such as "N/A", leaves the field at its default, so a
    // missing entry and an unusable one are treated alike.
    if (key == "width" && ParseDouble(value, &d) && d > 0) v.width = static_cast<uint32_t>(d);
    else if (key == "height" && ParseDouble(value, &d) && d > 0) v.height = static_cast<uint32_t>(d);
    else if (key == "avg_frame_rate") avgRate = ParseRate(value);
    else if (key == "r_frame_rate") realRate = ParseRate(value);
    else if (key == "nb_frames" && ParseDouble(value, &d) && d > 0) nbFrames = static_cast<long>(d);
    else if (key == "duration" && ParseDouble(value, &d) && d > 0) v.duration = d;
  }
  if (v.width == 0 || v.height == 0) {
    if (error) *error = "no video stream";
    return false;
  }
  // The average rate wins because it relates the frame count to the duration; the other one is the
  // fallback when the average is unknown.
  v.fps = avgRate > 0.0 ? avgRate : realRate;
  v.frameCountHint = nbFrames;
  if (v.frameCountHint == 0 && v.duration > 0.0 && v.fps > 0.0) {
    // Rounds because the product may land just below a whole number: 4.004 s at 30000/1001 fps is
    // 120 frames, and truncation could give 119.
    v.frameCountHint = std::lround(v.duration * v.fps);
  }
  *info = v;
  return true;
}

// The output format without section wrappers yields the bare key=value lines that ParseProbeOutput
// expects; an entry added here is ignored until it has a branch there.
std::vector<std::string> ProbeArgs(const std::string& path) {
  return {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
          "stream=width,height,avg_frame_rate,r_frame_rate,nb_frames:format=duration",
          "-of", "default=noprint_wrappers=1", FileUrl(path)};
}

// An fps of 0 or less leaves out the rate filter, and a maxFrames of 0 or less decodes to the end
// of the input.
std::vector<std::string> DecodeArgs(const std::string& path, uint32_t width, uint32_t height, double fps,
                                    long maxFrames) {
  std::string filters;
  if (fps > 0.0) filters = "fps=" + Number(fps) + ",";
  // Forces exactly this size, so that each frame is width * height * 4 bytes, the amount
  // VideoDecoder::Next reads.
  filters += "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bicubic";
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                   "-i", FileUrl(path), "-map", "0:v:0", "-an", "-sn", "-vf", filters};
  // Stopping by itself spares ffmpeg a broken pipe (and its message) when
  // the renderer wants fewer frames than the file has.
  if (maxFrames > 0) args.insert(args.end(), {"-frames:v", std::to_string(maxFrames)});
  args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
  return args;
}

std::vector<std::string> EncodeArgs(const std::string& path, uint32_t width, uint32_t height, double fps) {
  // Options before -i describe the input, which carries no header of its own: without them ffmpeg
  // could not know the pixel format, size or rate. The -y replaces an existing output file without
  // asking.
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", Size(width, height),
                                   "-framerate", Number(fps), "-i", "pipe:0"};
  // yuv420p stores colour at half the width and height, so libx264 needs even sizes. Padding adds
  // at most one column and one row: 641x359 becomes 642x360.
  if (width % 2 != 0 || height % 2 != 0) {
    args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
                           "-movflags", "+faststart", "-f", "mp4", FileUrl(path)});
  return args;
}

bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error) {
  if (!RequireCommand("ffprobe", error)) return false;
  Subprocess probe;
  if (!probe.Start(ProbeArgs(path), false, true, error)) return false;
  // Must come before Wait, which closes the pipe.
  const std::string text = probe.ReadAll();
  const int status = probe.Wait();
  std::string why;
  // A failed exit skips the parse, so why is filled only when ffprobe succeeded but its output was
  // unusable; the message below relies on that.
  if (status != 0 || !ParseProbeOutput(text, info, &why)) {
    if (error) {
      *error = "cannot read video '" + path + "'" +
               (status != 0 ? " (ffprobe exit status " + std::to_string(status) + ")" : ": " + why);
    }
    return false;
  }
  return true;
}

// The size is that of the decoded frames, not of the file, and ffmpeg scales to it.
bool VideoDecoder::Open(const std::string& path, uint32_t width, uint32_t height, double fps,
                        long maxFrames, std::string* error) {
  width_ = width;
  height_ = height;
  if (!RequireCommand("ffmpeg", error)) return false;
  return proc_.Start(DecodeArgs(path, width, height, fps, maxFrames), false, true, error);
}

// False means either the end of the clip or a failure; error_ is set only for a failure. The
// buffer is resized on each call, so the caller can reuse one vector, but its contents are no full
// frame after false.
bool VideoDecoder::Next(std::vector<uint8_t>* rgba) {
  if (closed_ || !proc_.running()) return false;
  // The cast comes first so that the product is computed in size_t rather than in 32 bits.
  const size_t bytes = static_cast<size_t>(width_) * height_ * 4;
  rgba->resize(bytes);
  const size_t got = proc_.ReadUpTo(rgba->data(), bytes);
  if (got == bytes) return true;
  // A short read means the stream is over, so the child is collected here. Exit status 0 with no
  // bytes read is the normal end.
  const int status = proc_.Wait();
  closed_ = true;
  if (status != 0) error_ = "ffmpeg failed while decoding (exit status " + std::to_string(status) + ")";
  else if (got != 0) error_ = "ffmpeg ended in the middle of a frame";
  return false;
}

// For stopping early. After Next has reached the end this does nothing, as the child is already
// collected.
void VideoDecoder::Close() {
  if (closed_) return;
  closed_ = true;
  proc_.Wait();  // closing our end stops ffmpeg; its exit status does not matter here
}

bool VideoEncoder::Open(const std::string& path, uint32_t width, uint32_t height, double fps,
                        std::string* error) {
  path_ = path;
  // Three bytes per pixel, matching the rgb24 input format in EncodeArgs.
  frameBytes_ = static_cast<size_t>(width) * height * 3;
  if (!RequireCommand("ffmpeg", error)) return false;
  return proc_.Start(EncodeArgs(path, width, height, fps), true, false, error);
}

// rgb must hold a full frame of frameBytes_ bytes. A failed write collects the child at once to
// get its exit status, so a later Finish reports that ffmpeg is not running.
bool VideoEncoder::Write(const uint8_t* rgb, std::string* error) {
  if (proc_.WriteAll(rgb, frameBytes_)) return true;
  const int status = proc_.Wait();
  if (error) *error = "ffmpeg stopped while encoding '" + path_ + "' (exit status " + std::to_string(status) + ")";
  return false;
}

bool VideoEncoder::Finish(std::string* error) {
  if (!proc_.running()) {
    if (error) *error = "ffmpeg is not running";
    return false;
  }
  // Wait closes ffmpeg's input, which tells it that the last frame has come, and then blocks while
  // it completes the file. Do not use the file before this returns; leaving it to the destructor
  // would lose the exit status.
  const int status = proc_.Wait();
  if (status != 0) {
    if (error) *error = "ffmpeg failed to write '" + path_ + "' (exit status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

}  // namespace qorrender
