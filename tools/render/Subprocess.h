// A child process started from an argv array (posix_spawnp, no shell), with
// optional pipes to its standard input and from its standard output. The
// renderer uses it to feed raw frames to ffmpeg and to read decoded frames
// back; its standard error goes to ours so that ffmpeg's messages reach the
// user unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorrender {

// The full path of an executable found in PATH (or the name itself when it
// contains a slash and is executable); empty when there is none.
std::string FindExecutable(const std::string& name);

class Subprocess {
 public:
  Subprocess() = default;
  ~Subprocess();  // closes the pipes and waits for the child
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  // Starts argv[0] (looked up in PATH). pipeStdin / pipeStdout connect the
  // child's standard input / output to us; otherwise it inherits ours
  // (except stdin, which is then /dev/null). stderrToStdout sends the
  // child's standard error into the same pipe as its output. False with
  // *error on failure.
  bool Start(const std::vector<std::string>& argv, bool pipeStdin, bool pipeStdout, std::string* error,
             bool stderrToStdout = false);

  // Writes all bytes to the child's standard input; false when the child
  // has gone away (EPIPE) or another write error happened.
  bool WriteAll(const void* data, size_t size);
  // Reads exactly size bytes from the child's standard output. Returns the
  // number read: size, or less at end of stream (0 at a clean end).
  size_t ReadUpTo(void* data, size_t size);
  // Reads the child's whole standard output until it closes.
  std::string ReadAll();

  void CloseStdin();
  // Closes both pipes and waits; returns the exit status (0..255), or
  // 128 + signal number when the child was killed, or -1 when not started.
  int Wait();
  bool running() const { return pid_ > 0; }

 private:
  int pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
};

}  // namespace qorrender
