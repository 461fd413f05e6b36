/*
 * Measures frames in two independent ways behind PassTimer. The performance log takes the CPU time
 * and a pair of GPU timestamps of each frame, sums them over a window of about five seconds and
 * appends one line to a file in the chosen log folder. The pass times wrap each marked pass in a
 * time-elapsed query and print averages to stderr, summed over all instances under one mutex. Both
 * keep their queries in a ring and read a result only once it is available, so measuring does not
 * stall the frame. Create comes first, then FrameBegin, the marks and FrameEnd in each frame.
 */
#include "framework/diagnostics/perf_log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ffgl/FFGLHostLog.h"
#include "ffgl/FFGLPluginInfo.h"

namespace qor {

namespace {

// Read once, when the library loads: a host that sets the variable later
// does not switch the pass times on halfway through.
const bool kPassTimesOn = platform::HasEnv("FX_PASS_TIMES");

constexpr int kPassTimesEvery = 30;  // frame calls per printed line
// A line is written by the first frame that ends at or after this time, so a window runs slightly
// longer than five seconds.
constexpr double kWindowSeconds = 5.0;

// Indexed by pass slot number, so the order here must match the PassSlot values.
const char* const kSlotLabels[kPassSlots] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};

// Shared by every instance of the library: the pass-time sums of the
// current 30 frame calls. Instances on other threads add to them at the
// same time, under the mutex.
struct PassTimesShared {
  std::mutex mutex;
  double sumsMs[kPassSlots] = {};
  // Can be lower than frames, because a pass that was not marked in a frame has no query result
  // there. It is the divisor of the slot's average.
  int slotFrames[kPassSlots] = {};  // frames whose time of the slot came back
  int frames = 0;                   // frames whose times came back
  // Counts unmeasured frames too, so lines keep their pace even when no query result comes back.
  long frameCalls = 0;
};
PassTimesShared& SharedPassTimes() {
  static PassTimesShared shared;
  return shared;
}

LogSwitch CurrentLogSwitch() { return EvaluateLogSwitch(platform::HasEnv("FX_PERF"), FindLogFolders()); }

// Says once through the host's log callback that lines are being lost, and
// again only after a line was written in between.
void ReportWrite(bool written, const LogFolder& target) {
  static std::atomic<bool> reported{false};
  if (written) {
    reported = false;
    return;
  }
  // The exchange lets exactly one of several threads failing at once send the message. The others
  // see true and leave.
  if (reported.exchange(true)) return;
  const std::string message = "QorFX: cannot write the performance log " + platform::ToUtf8(target.folder) +
                              "perf.log; its lines are dropped";
  ffglhost::LogToHost(message.c_str());
}

// The registered plugin name, cut at the 16 bytes of its field.
struct PluginName {
  // One byte more than the 16-byte field, which need not end in a zero byte when the name fills
  // it.
  char text[17] = {0};
  PluginName() {
    if (const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered()) {
      const char* field = info->GetPluginInfo()->PluginName;
      std::size_t n = 0;
      while (n < sizeof info->GetPluginInfo()->PluginName && field[n] != '\0') ++n;
      std::memcpy(text, field, n);
      text[n] = '\0';
    }
  }
};
const char* EffectName() {
  // If no plugin is registered at the first call, the name stays empty for as long as the library
  // is loaded.
  static const PluginName name;  // made once, by the first thread that asks
  return name.text;
}

// Appends the parts with exactly one separator between them and always ends in one.
// BuildLogFolders relies on that ending when it cuts the last character and when it appends file
// names.
std::wstring Join(const std::wstring& base, std::initializer_list<const wchar_t*> parts) {
  std::wstring path = base;
  for (const wchar_t* part : parts) {
    if (path.empty() || path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
    path += part;
  }
  path += platform::kPathSeparator;
  return path;
}

double MonotonicSeconds() { return static_cast<double>(platform::MonotonicNanos()) * 1e-9; }

}  // namespace

// ------------------------------------------------------------------ lines

int FormatPerfLine(char* out, std::size_t size, const char* time, const PerfLineValues& v) {
  if (out == nullptr || size == 0) return 0;
  const int n = std::snprintf(
      out, size, "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
      time != nullptr ? time : "", v.effect != nullptr ? v.effect : "", v.width, v.height,
      static_cast<double>(v.renderScale) * 100.0, v.fps, v.gpuMs, v.gpuMaxMs, v.cpuMs, v.cpuMaxMs);
  // snprintf returns the length the full text would need, so a value of size or more means the
  // line was cut. A cut line is dropped whole, since it would lack its line break.
  if (n <= 0 || static_cast<std::size_t>(n) >= size) {
    out[0] = '\0';
    return 0;
  }
  return n;
}

int FormatPassTimesLine(char* out, std::size_t size, const double sumsMs[kPassSlots],
                        const int slotFrames[kPassSlots], int frames) {
  if (out == nullptr || size == 0) return 0;
  std::size_t used = 0;
  // Keeps used below size, leaving room for the terminating zero. With size 256 and used 250, a
  // piece of 5 characters fits, while one of 6 fails because its terminator would not.
  auto append = [&](int n) {
    if (n < 0 || static_cast<std::size_t>(n) >= size - used) return false;
    used += static_cast<std::size_t>(n);
    return true;
  };
  bool fits = append(std::snprintf(out, size, "passes ms:"));
  for (int k = 0; k < kPassSlots && fits; ++k) {
    const int count = slotFrames[k];
    // Averages over the frames in which the slot ran, not over all frames. A pass with 6 ms in 3
    // of 30 frames shows as 2.000/3, and the suffix is left out when it ran in all of them or in
    // none.
    const double ms = count > 0 ? sumsMs[k] / count : 0.0;
    fits = append(std::snprintf(out + used, size - used, " %s %.3f", kSlotLabels[k], ms));
    if (fits && count > 0 && count != frames) fits = append(std::snprintf(out + used, size - used, "/%d", count));
  }
  if (fits) fits = append(std::snprintf(out + used, size - used, " frames %d\n", frames));
  if (!fits) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<int>(used);
}

// ------------------------------------------------------------------ folders

std::vector<LogFolder> BuildLogFolders(const std::wstring& documents, const std::wstring& oneDrive,
                                       const std::wstring& userProfile, const std::wstring& publicFolder) {
  std::vector<LogFolder> folders;
  // Takes a path ending in a separator. The directory entry drops that separator, and the move
  // comes last because the lines before it still read the string.
  auto add = [&](std::wstring folder) {
    LogFolder entry;
    entry.directory = platform::ToNativePath(folder.substr(0, folder.size() - 1));
    entry.switchEntry = platform::ToNativePath(folder + L"perf_on");
    entry.logFile = platform::ToNativePath(folder + L"perf.log");
    entry.folder = std::move(folder);
    folders.push_back(std::move(entry));
  };
  // The order is the priority, as EvaluateLogSwitch takes the first match. Empty bases are
  // skipped, so an index into the list does not stand for a fixed location.
  if (!documents.empty()) add(Join(documents, {L"QorFX"}));
  for (const std::wstring* base : {&oneDrive, &userProfile, &publicFolder}) {
    if (!base->empty()) add(Join(*base, {L"Documents", L"QorFX"}));
  }
  return folders;
}

const std::vector<LogFolder>& FindLogFolders() {
  // Built once and then shared, so folder indices stored by a PerfLog stay valid. Later changes of
  // the environment are not seen.
  static const std::vector<LogFolder> folders =
      BuildLogFolders(platform::DocumentsFolder(), platform::EnvFolder("OneDrive"), platform::UserProfileFolder(),
                      platform::EnvFolder("PUBLIC"));
  return folders;
}

// A switch entry in any folder wins over the variable, even if an earlier folder exists without an
// entry. With the variable alone, the first existing directory is taken. If none exists the log is
// on without a folder, and WriteLine then drops its lines.
LogSwitch EvaluateLogSwitch(bool variableSet, const std::vector<LogFolder>& folders) {
  LogSwitch result;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (platform::NativePathExists(folders[i].switchEntry)) {
      result.on = true;
      result.folder = static_cast<int>(i);
      result.byEntry = true;
      return result;
    }
  }
  if (variableSet) {
    result.on = true;
    for (std::size_t i = 0; i < folders.size() && result.folder < 0; ++i) {
      if (platform::NativePathExists(folders[i].directory)) result.folder = static_cast<int>(i);
    }
  }
  return result;
}

// ------------------------------------------------------------------ perf log

void PerfLog::StartWindow(double now) {
  frames = 0;
  gpuSamples = 0;
  windowStart = now;
  nextWrite = now + kWindowSeconds;
  // The ring of pending stamps is left alone, so a GPU time that arrives late counts in the window
  // in which it is read.
  cpuTotal = cpuMax = 0.0;
  gpuTotal = gpuMax = 0.0;
}

void PerfLog::Start(double now) {
  const LogSwitch sw = CurrentLogSwitch();
  // Taken over even when the log is already active, so a repeated Start can move the log to
  // another folder without restarting the window.
  folder = sw.folder;
  byEntry = sw.byEntry;
  if (!sw.on) {
    active = false;
    // Stamps still in flight belong to the old window.
    std::fill(std::begin(pending), std::end(pending), false);
    return;
  }
  if (!active) {
    StartWindow(now);
    active = true;
  }
}

void PerfLog::FrameBegin(double now) {
  if (!active) return;
  frameStart = now;
  if (!gpuStamps) return;
  if (!stamps.Exists()) {
    stamps.Initialise(2 * kRing);
    std::fill(std::begin(pending), std::end(pending), false);
    ringPos = 0;
  }
  CollectGpuTimes();
  // If this pair is still in flight, the frame gets no GPU time. Stamping it again would overwrite
  // a result not yet read. FrameEnd makes the same test, so begin and end stamps stay paired.
  if (!pending[ringPos]) glQueryCounter(stamps.name(2 * ringPos), GL_TIMESTAMP);
}

void PerfLog::CollectGpuTimes() {
  for (int i = 0; i < kRing; ++i) {
    if (!pending[i]) continue;
    GLint available = 0;
    // Pair i uses query 2i for the begin and 2i + 1 for the end. Only the end is asked for, since
    // the begin was issued before it and is complete by then.
    glGetQueryObjectiv(stamps.name(2 * i + 1), GL_QUERY_RESULT_AVAILABLE, &available);
    if (available == 0) continue;
    GLuint64 begin = 0, end = 0;
    glGetQueryObjectui64v(stamps.name(2 * i), GL_QUERY_RESULT, &begin);
    glGetQueryObjectui64v(stamps.name(2 * i + 1), GL_QUERY_RESULT, &end);
    pending[i] = false;
    // The values are unsigned, so an end before its begin would give a huge difference. Such a
    // pair is dropped without counting as a sample.
    if (begin < end) {
      const double ms = static_cast<double>(end - begin) / 1e6;
      gpuTotal += ms;
      gpuSamples += 1;
      gpuMax = std::max(gpuMax, ms);
    }
  }
}

void PerfLog::FrameEnd(double now, int viewportW, int viewportH, float renderScale) {
  if (!active) return;
  if (gpuStamps && stamps.Exists() && !pending[ringPos]) {
    glQueryCounter(stamps.name(2 * ringPos + 1), GL_TIMESTAMP);
    pending[ringPos] = true;
    ringPos = (ringPos + 1) % kRing;
  }
  // Host clock time from FrameBegin to here, including any time the thread spent blocked in
  // between.
  const double cpuMs = (now - frameStart) * 1000.0;
  cpuTotal += cpuMs;
  cpuMax = std::max(cpuMax, cpuMs);
  frames += 1;
  if (now < nextWrite) return;
  const std::vector<LogFolder>& folders = FindLogFolders();
  // The entry that switched the log on: one look per line. Without it the
  // log goes off (unless the variable keeps it on: then the switch is
  // looked at again, a change that happens once).
  if (byEntry && folder >= 0 && static_cast<std::size_t>(folder) < folders.size() &&
      !platform::NativePathExists(folders[static_cast<std::size_t>(folder)].switchEntry)) {
    Start(now);
    // Start has turned the log off, so the unfinished window is discarded without a line.
    if (!active) return;
  }
  WriteLine(now, viewportW, viewportH, renderScale);
  StartWindow(now);
}

void PerfLog::WriteLine(double now, int viewportW, int viewportH, float renderScale) {
  PerfLineValues v;
  v.effect = EffectName();
  v.width = viewportW;
  v.height = viewportH;
  v.renderScale = renderScale;
  // The lower bound avoids dividing by zero. For example, 300 frames in 5 s give 60 fps.
  v.fps = static_cast<double>(frames) / std::max(now - windowStart, 0.001);
  // An average of -1 marks a window in which no GPU time came back, as opposed to a measured time
  // near zero.
  v.gpuMs = gpuSamples > 0 ? gpuTotal / gpuSamples : -1.0;
  v.gpuMaxMs = gpuMax;
  v.cpuMs = cpuTotal / std::max(frames, 1);
  v.cpuMaxMs = cpuMax;
  char time[32];
  platform::FormatLocalTime(time, sizeof time);
  char line[256];
  const int length = FormatPerfLine(line, sizeof line, time, v);
  const std::vector<LogFolder>& folders = FindLogFolders();
  if (length <= 0 || folder < 0 || static_cast<std::size_t>(folder) >= folders.size()) return;
  // Only the log folder: the next candidate can be a folder that every
  // user of the machine reads.
  const LogFolder& target = folders[static_cast<std::size_t>(folder)];
  std::FILE* file = platform::AppendToFile(target.logFile);
  bool written = false;
  if (file != nullptr) {
    written = std::fwrite(line, 1, static_cast<std::size_t>(length), file) == static_cast<std::size_t>(length);
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes buffered data, so its failure counts as a lost line.
    written = std::fclose(file) == 0 && written;
  }
  ReportWrite(written, target);
}

void PerfLog::Release() {
  // The pending flags must go with the queries. FrameBegin creates new ones when the log is still
  // active.
  stamps.Release();
  std::fill(std::begin(pending), std::end(pending), false);
  ringPos = 0;
}

// ------------------------------------------------------------------ pass times

bool PassTimesOn() { return kPassTimesOn; }

void PassTimes::Create() {
  if (!kPassTimesOn || queries.Exists()) return;
  // Each ring position owns kPassSlots consecutive queries, so slot k of set i is query i *
  // kPassSlots + k.
  queries.Initialise(kRing * kPassSlots);
  for (int i = 0; i < kRing; ++i) {
    pending[i] = false;
    std::fill(std::begin(issued[i]), std::end(issued[i]), false);
  }
  ringPos = 0;
  running = -1;
  timing = false;
}

void PassTimes::Release() {
  // The running query is ended while its name still exists, otherwise the target would stay busy.
  if (queries.Exists() && running >= 0) glEndQuery(GL_TIME_ELAPSED);
  queries.Release();
  timing = false;
  running = -1;
  ringPos = 0;
  std::fill(&issued[0][0], &issued[0][0] + kRing * kPassSlots, false);
  std::fill(std::begin(pending), std::end(pending), false);
}

void PassTimes::FrameBegin() {
  timing = false;
  if (!queries.Exists()) return;
  // A frame that stopped between marks left its query running.
  if (running >= 0) {
    glEndQuery(GL_TIME_ELAPSED);
    running = -1;
  }
  // Runs before the test below, so a set whose results have just arrived can be reused by this
  // frame.
  Collect();
  // All sets still in flight: this frame goes unmeasured rather than wait.
  if (pending[ringPos]) return;
  // Time-elapsed queries cannot nest: while the host times the frame call
  // itself, ours stay off so that its query keeps running untouched.
  GLint hostQuery = 0;
  glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &hostQuery);
  if (hostQuery != 0) return;
  // A frame that never reached FrameEnd leaves its marks here without advancing the ring. Kept,
  // they would make Collect read queries that do not belong to this frame.
  std::fill(std::begin(issued[ringPos]), std::end(issued[ringPos]), false);
  timing = true;
}

// Ends the previous pass and starts the next, so passes are timed back to back. Each slot should
// be marked once per frame, because beginning its query again discards the earlier result. A slot
// out of range is ignored and its time goes to the pass still running.
void PassTimes::Mark(PassSlot slot) {
  if (!timing) return;
  const int k = static_cast<int>(slot);
  if (k < 0 || k >= kPassSlots) return;
  if (running >= 0) glEndQuery(GL_TIME_ELAPSED);
  glBeginQuery(GL_TIME_ELAPSED, queries.name(ringPos * kPassSlots + k));
  issued[ringPos][k] = true;
  running = k;
}

void PassTimes::Collect() {
  PassTimesShared& shared = SharedPassTimes();
  std::lock_guard<std::mutex> lock(shared.mutex);
  for (int i = 0; i < kRing; ++i) {
    if (!pending[i]) continue;
    // A set is taken only when all its issued queries are ready, so a frame adds to the sums
    // completely or not at all.
    bool ready = true;
    for (int k = 0; k < kPassSlots && ready; ++k) {
      if (!issued[i][k]) continue;
      GLint available = 0;
      glGetQueryObjectiv(queries.name(i * kPassSlots + k), GL_QUERY_RESULT_AVAILABLE, &available);
      ready = available != 0;
    }
    if (!ready) continue;
    for (int k = 0; k < kPassSlots; ++k) {
      if (!issued[i][k]) continue;
      GLuint64 ns = 0;
      glGetQueryObjectui64v(queries.name(i * kPassSlots + k), GL_QUERY_RESULT, &ns);
      shared.sumsMs[k] += static_cast<double>(ns) / 1e6;
      shared.slotFrames[k] += 1;
      issued[i][k] = false;
    }
    shared.frames += 1;
    pending[i] = false;
  }
}

void PassTimes::FrameEnd() {
  if (!kPassTimesOn) return;
  if (timing) {
    if (running >= 0) glEndQuery(GL_TIME_ELAPSED);
    running = -1;
    timing = false;
    pending[ringPos] = true;
    ringPos = (ringPos + 1) % kRing;
  }
  // Must come before the lock below, because Collect locks the same non-recursive mutex.
  if (queries.Exists()) Collect();
  PassTimesShared& shared = SharedPassTimes();
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.frameCalls += 1;
  // The count covers the calls of all instances together. With two instances running, each
  // contributes about 15 frames to a line.
  if (shared.frameCalls % kPassTimesEvery != 0) return;
  char line[256];
  if (FormatPassTimesLine(line, sizeof line, shared.sumsMs, shared.slotFrames, shared.frames) > 0) {
    std::fputs(line, stderr);
    std::fflush(stderr);
  }
  // Cleared even if the line did not fit, so each line covers only its own 30 calls. Results still
  // in flight go into the next one.
  std::fill(std::begin(shared.sumsMs), std::end(shared.sumsMs), 0.0);
  std::fill(std::begin(shared.slotFrames), std::end(shared.slotFrames), 0);
  shared.frames = 0;
}

// ------------------------------------------------------------------ both

void PassTimer::Create() {
  passes.Create();
  // An inactive log does not look for its switch during frames, so an entry added later takes
  // effect only at another Start.
  log.Start(MonotonicSeconds());
}

void PassTimer::FrameBegin() {
  if (kPassTimesOn) passes.FrameBegin();
  if (log.Active()) log.FrameBegin(MonotonicSeconds());
}

void PassTimer::FrameEnd(int viewportW, int viewportH, float renderScale) {
  // Ends before the log reads the clock, so the cost of collecting and printing pass times is part
  // of the logged CPU time.
  if (kPassTimesOn) passes.FrameEnd();
  if (log.Active()) log.FrameEnd(MonotonicSeconds(), viewportW, viewportH, renderScale);
}

}  // namespace qor
