// Reads the process's own standard error stream, where the plugin writes its
// diagnostics (shader compiler messages, the per-pass times): fd 2 becomes a
// pipe that a reader thread drains line by line, copying every byte to the
// original stream so that the terminal still shows it.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qorpreview {

class LogCapture {
 public:
  LogCapture() = default;
  ~LogCapture();  // puts the original stream back and joins the reader
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Starts capturing. False (and nothing changed) when the pipe or the
  // thread cannot be made.
  bool Start();
  void Stop();
  // The complete lines read since the last call, in order.
  std::vector<std::string> TakeLines();

 private:
  void ReadLoop();

  int originalFd_ = -1;
  int readFd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::deque<std::string> lines_;
};

}  // namespace qorpreview
