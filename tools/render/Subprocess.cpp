/*
 * Starts one child process at a time and moves bytes through pipes to and from it. Start creates
 * the pipes, wires them to the child and keeps only our ends; WriteAll, ReadUpTo and ReadAll then
 * block on those ends. Wait closes them, collects the exit status and resets the object, so all
 * reading must come before it. A descriptor of -1 means that the pipe is absent or already closed.
 */
#include "render/Subprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// POSIX leaves this declaration to the program; it is passed on so that the child gets our
// environment.
extern char** environ;

namespace qorrender {
namespace {

// The regular-file test is needed because directories usually carry the execute bit too.
bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Resetting the descriptor makes a second call harmless; otherwise it could close an unrelated
// file that had since been given the same number.
void CloseFd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

std::string FindExecutable(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing colon yield one last empty entry: "/bin:" has length 5, and the second
  // round starts at 5 with an empty dir.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // By POSIX convention an empty PATH entry stands for the current directory.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::string();
}

// Blocks until the child exits if it is still running, and drops its exit status.
Subprocess::~Subprocess() { Wait(); }

bool Subprocess::Start(const std::vector<std::string>& argv, bool pipeStdin, bool pipeStdout,
                       std::string* error, bool stderrToStdout) {
  // Takes the error number as an argument because posix_spawnp returns its error instead of
  // setting errno.
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
  };
  if (pid_ > 0 || argv.empty()) {
    if (error) *error = pid_ > 0 ? "process already started" : "empty command";
    return false;
  }

  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  // Close-on-exec everywhere: the child gets only the ends that the file
  // actions duplicate onto its 0 and 1, so a pipe's write end never stays
  // open in the child (which would keep the stream from ending).
  if (pipeStdin && pipe2(inPipe, O_CLOEXEC) != 0) return fail("pipe", errno);
  if (pipeStdout && pipe2(outPipe, O_CLOEXEC) != 0) {
    // Saved first, since the close calls may change errno.
    const int err = errno;
    CloseFd(inPipe[0]);
    CloseFd(inPipe[1]);
    return fail("pipe", err);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates made by dup2 lose the close-on-exec flag, so they survive into the program
  // while the original pipe ends close.
  if (pipeStdin) {
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (pipeStdout) posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  if (pipeStdout && stderrToStdout) posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDERR_FILENO);

  std::vector<char*> args;
  // These pointers borrow from argv's strings, which only have to live until the spawn call
  // returns.
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our copies of the child's ends must go. While we held the output's write end, reads would
  // never see the end of the stream, and while we held the input's read end, writing to a dead
  // child would not fail with EPIPE.
  CloseFd(inPipe[0]);
  CloseFd(outPipe[1]);
  if (rc != 0) {
    CloseFd(inPipe[1]);
    CloseFd(outPipe[0]);
    return fail("cannot start '" + argv[0] + "'", rc);
  }
  pid_ = pid;
  stdinFd_ = inPipe[1];
  stdoutFd_ = outPipe[0];
  return true;
}

// A pipe may take only part of the data per call, so the loop advances until nothing is left. With
// size 0 it succeeds even without a pipe.
bool Subprocess::WriteAll(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (stdinFd_ < 0) return false;
    const ssize_t n = write(stdinFd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // EPIPE (SIGPIPE is ignored by the caller) or a real error
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Loops because a pipe hands over whatever is available, often less than a full frame. A read
// error ends the loop like the end of the stream does, so the count alone does not tell them
// apart.
size_t Subprocess::ReadUpTo(void* data, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(data);
  size_t got = 0;
  while (got < size && stdoutFd_ >= 0) {
    const ssize_t n = read(stdoutFd_, p + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

std::string Subprocess::ReadAll() {
  std::string out;
  char buf[4096];
  for (;;) {
    const size_t n = ReadUpTo(buf, sizeof buf);
    out.append(buf, n);
    // A short count is the end signal. 10000 bytes arrive as 4096, 4096 and 1808; exactly 8192
    // take a third round that returns 0.
    if (n < sizeof buf) break;
  }
  return out;
}

void Subprocess::CloseStdin() { CloseFd(stdinFd_); }

// The pipes close before waiting so that the child cannot hang on them: one reading its input sees
// the end, and one blocked on a full output pipe gets a write error. Unread output is lost.
int Subprocess::Wait() {
  CloseFd(stdinFd_);
  CloseFd(stdoutFd_);
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  // Cleared before the status is examined, so running() turns false on every outcome and a second
  // call returns -1.
  pid_ = -1;
  if (r < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's convention: a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace qorrender
