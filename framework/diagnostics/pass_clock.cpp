// The benchmark build's pass clock (see pass_clock.h). Empty in every other
// build. The benchmark reads and resets the accumulated times through two
// extra exported functions of its own plugin modules.
#include "framework/diagnostics/pass_clock.h"

#if defined(QOR_PASS_CLOCK)

#include <chrono>

#include "ffglex/FFGLGL.h"

namespace qor {

namespace {

constexpr int kPassCount = static_cast<int>(PassId::Count);
double passSeconds[kPassCount] = {};
std::chrono::steady_clock::time_point lastMark;
int running = -1;  // the pass booked at the next mark, -1 for none
int piecesAlive = -1;  // live debris pieces after the last debris step, -1 before any

void Book() {
  glFinish();
  const auto now = std::chrono::steady_clock::now();
  if (running >= 0) passSeconds[running] += std::chrono::duration<double>(now - lastMark).count();
  lastMark = now;
}

}  // namespace

void PassClockMark(PassId pass) {
  Book();
  running = static_cast<int>(pass);
}

void PassClockStop() {
  Book();
  running = -1;
}

void PassClockCountPieces(unsigned lifeTexture) {
  float texels[96 * 4] = {};
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, lifeTexture);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  if (width == 96) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  int alive = 0;
  for (int i = 0; i < 96; ++i) alive += texels[i * 4] > 0.f ? 1 : 0;
  piecesAlive = alive;
}

}  // namespace qor

// Copies the seconds booked per pass since the previous call (at most
// `capacity` of them, in PassId order) and resets them. Returns the number
// of passes.
extern "C" __attribute__((visibility("default"))) int QorPassClockTake(double* seconds, int capacity) {
  for (int i = 0; i < qor::kPassCount; ++i) {
    if (seconds != nullptr && i < capacity) seconds[i] = qor::passSeconds[i];
    qor::passSeconds[i] = 0.0;
  }
  return qor::kPassCount;
}

// Live debris pieces after the last debris step of any instance of this
// module, -1 before the first.
extern "C" __attribute__((visibility("default"))) int QorPassClockPiecesAlive() { return qor::piecesAlive; }

// The name of pass i as the benchmark prints it, or null.
extern "C" __attribute__((visibility("default"))) const char* QorPassClockName(int i) {
  static const char* const kNames[] = {"capture+reveal", "mask field", "motion field", "physics",
                                       "inertia low-pass", "echo capture",  "pre",          "state",
                                       "main",             "blit",          "debris sim",   "debris atlas",
                                       "debris tiles",     "debris composite"};
  static_assert(sizeof kNames / sizeof kNames[0] == qor::kPassCount, "one name per pass");
  return i >= 0 && i < qor::kPassCount ? kNames[i] : nullptr;
}

#endif
