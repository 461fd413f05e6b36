/*
 * Moves stderr through a pipe to a reader thread, which forwards the bytes and queues whole lines
 * under mutex_ for TakeLines. Start saves the original stream before replacing it, and Stop
 * restores it before joining. The two descriptors are set before the thread starts and closed
 * after it has ended, so the reader uses them without the lock.
 */
#include "preview/LogCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qorpreview {

namespace {
// Lines kept when nobody takes them (the panel reads them every frame).
constexpr size_t kMaxQueuedLines = 2000;
}  // namespace

LogCapture::~LogCapture() { Stop(); }

bool LogCapture::Start() {
  if (readFd_ >= 0) return true;
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(stderr);
  const int original = dup(STDERR_FILENO);
  if (original < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
    if (original >= 0) close(original);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  // With fds[1] closed, fd 2 is the write end that Stop replaces; a spare one left open here would
  // keep the reader from seeing the end.
  close(fds[1]);
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(original, F_SETFD, FD_CLOEXEC);
  originalFd_ = original;
  readFd_ = fds[0];
  try {
    reader_ = std::thread(&LogCapture::ReadLoop, this);
  } catch (...) {
    Stop();
    return false;
  }
  return true;
}

void LogCapture::Stop() {
  if (originalFd_ < 0) return;
  // Putting the original stream back closes the pipe's last write end, so
  // the reader sees the end of the stream and finishes.
  std::fflush(stderr);
  dup2(originalFd_, STDERR_FILENO);
  if (reader_.joinable()) reader_.join();
  close(originalFd_);
  originalFd_ = -1;
  if (readFd_ >= 0) close(readFd_);
  readFd_ = -1;
}

std::vector<std::string> LogCapture::TakeLines() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out(lines_.begin(), lines_.end());
  lines_.clear();
  return out;
}

void LogCapture::ReadLoop() {
  std::string partial;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(readFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = write(originalFd_, buf + off, static_cast<size_t>(n - off));
      // A failed write gives up forwarding this chunk, but its lines are still queued below.
      if (w <= 0) break;
      off += w;
    }
    partial.append(buf, static_cast<size_t>(n));
    size_t start = 0, nl;
    std::lock_guard<std::mutex> lock(mutex_);
    while ((nl = partial.find('\n', start)) != std::string::npos) {
      lines_.push_back(partial.substr(start, nl - start));
      if (lines_.size() > kMaxQueuedLines) lines_.pop_front();
      start = nl + 1;
    }
    // An unfinished line stays in partial for the next read: "ab\ncd" queues "ab" and keeps "cd".
    partial.erase(0, start);
  }
  if (!partial.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(partial);
  }
}

}  // namespace qorpreview
