// Diagnostics for people who tune effects on real hosts. Both are off unless
// switched on from outside the host, and neither changes the picture.
//
// Pass times: with FX_PASS_TIMES set when the library loads, GPU
// time-elapsed queries measure eight sections of every frame; the times of
// all instances are summed and every 30 frame calls their averages over the
// frames whose times came back go to standard error. Each instance reads its
// queries a few frames late from a small ring, so the frame never waits for
// the GPU (a frame that finds every set still in flight goes unmeasured).
//
// Performance log: with FX_PERF set, or an entry "perf_on" in one of the
// candidate log folders, each instance measures its frame rate, GPU frame
// time (timestamp queries, also read late from a ring) and CPU frame time,
// and every 5 seconds appends one line to "perf.log" in the log folder.
//
// Render marks the slots through PassTimer; Init creates and Clean releases
// its GL objects. A steady frame allocates nothing: lines are formatted into
// fixed buffers, and paths are converted once when the folders are found.
//
// The log folder can be on a network share, so frames stay off the file
// system: the switch is looked at when an instance is initialised (Start),
// and while the log is on, once per written line, when the entry that
// switched it on is checked again (one call, beside the line's own file).
// A frame of a log that is off makes no file-system call at all.
//
// Several instances may render at once on different threads, each in its
// own context: what the instances share (the pass-time sums, the folder
// list, the plugin name) is guarded or built once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ffglex/FFGLGL.h"
#include "ffglex/FFGLQueries.h"
#include "framework/diagnostics/pass_clock.h"
#include "platform/Platform.h"

namespace qor {

enum class PassSlot { Stab = 0, Fields, Hist, Pre, State, Main, Blit, Debris };
constexpr int kPassSlots = 8;

// ------------------------------------------------------------------ lines
// The values of one performance-log line.
struct PerfLineValues {
  const char* effect = "";  // registered plugin name
  int width = 0;            // host viewport of the frame that writes
  int height = 0;
  float renderScale = 1.f;
  double fps = 0.0;
  double gpuMs = -1.0;  // -1 when the window had no GPU sample
  double gpuMaxMs = 0.0;
  double cpuMs = 0.0;
  double cpuMaxMs = 0.0;
};

// Formats one log line, newline included, stamped with the given local-time
// text. Returns its length, or 0 when it does not fit into size bytes.
int FormatPerfLine(char* out, std::size_t size, const char* time, const PerfLineValues& values);

// Formats the pass-times line over the frames whose times came back: each
// slot's summed milliseconds divided by the number of those frames that
// measured it (0.000 when none did), then "frames" and their number. A slot
// measured in fewer frames than the line covers gets "/" and its own count
// after its value. Returns the length, or 0 when the line does not fit.
int FormatPassTimesLine(char* out, std::size_t size, const double sumsMs[kPassSlots],
                        const int slotFrames[kPassSlots], int frames);

// ------------------------------------------------------------------ folders
// A candidate log folder with the paths the log uses inside it, converted
// for the file system once.
struct LogFolder {
  std::wstring folder;               // ends with a separator
  platform::NativePath directory;    // the folder without its last separator
  platform::NativePath switchEntry;  // folder + "perf_on"
  platform::NativePath logFile;      // folder + "perf.log"
};

// The candidate folders from their bases, in order: the documents folder
// + "QorFX", then each of the other bases + "Documents" + "QorFX". An empty
// base gives no entry; duplicates stay.
std::vector<LogFolder> BuildLogFolders(const std::wstring& documents, const std::wstring& oneDrive,
                                       const std::wstring& userProfile, const std::wstring& publicFolder);

// The process's candidate folders: documents, "OneDrive", the user profile
// and "PUBLIC", found once per process (by the first caller, whichever
// thread) and never changed. No folder is created.
const std::vector<LogFolder>& FindLogFolders();

// Whether the log is on and where it goes: the first folder with a
// "perf_on" entry (a file or a folder) wins; with only the variable set the
// log goes to the first candidate folder that exists. folder is an index
// into the list, -1 when there is none (the log is then on but writes
// nowhere). The log writes only to that one folder: a file it cannot open
// there loses the line rather than send it to another user's folder.
// byEntry: a "perf_on" entry switched it on (in that folder).
struct LogSwitch {
  bool on = false;
  int folder = -1;
  bool byEntry = false;
};
LogSwitch EvaluateLogSwitch(bool variableSet, const std::vector<LogFolder>& folders);

// ------------------------------------------------------------------ perf log
// One instance's performance log. Times are monotonic seconds handed in by
// the caller. With gpuStamps off (no GL context, as in unit tests) it makes
// no GL call and every line shows -1.00 as the GPU time.
class PerfLog {
 public:
  explicit PerfLog(bool gpuStamps = true) : gpuStamps(gpuStamps) {}

  // GL initialisation: looks at the switch (the variable and every
  // candidate's "perf_on"), and starts a window when it is on.
  void Start(double now);
  // Start of a frame: when on, collects the GPU times that are ready and
  // stamps the frame's start. No file-system call.
  void FrameBegin(double now);
  // End of a frame: stamps its end, adds its CPU time and, once the window
  // is 5 s old, checks that the entry that switched the log on is still
  // there (the log goes off when it is not), appends the line and starts a
  // new window. A line whose file cannot be opened is dropped; the first
  // such line since the last one that was written says so through the
  // host's log callback.
  void FrameEnd(double now, int viewportW, int viewportH, float renderScale);
  // Deletes the timestamp queries (GL context current).
  void Release();

  bool Active() const { return active; }

 private:
  void StartWindow(double now);
  void CollectGpuTimes();
  void WriteLine(double now, int viewportW, int viewportH, float renderScale);

  static constexpr int kRing = 4;
  bool gpuStamps;
  bool active = false;
  bool byEntry = false;  // a "perf_on" entry switched the log on
  // Two timestamps (start, end) per ring entry: entry i's are names 2i and
  // 2i + 1.
  ffglex::FFGLQueries stamps;
  static_assert(2 * kRing <= ffglex::FFGLQueries::kMaxQueries, "the stamps fit one block");
  bool pending[kRing] = {};
  int ringPos = 0;
  double nextWrite = 0.0;
  double windowStart = 0.0;
  double frameStart = 0.0;
  double cpuTotal = 0.0, cpuMax = 0.0;
  double gpuTotal = 0.0, gpuMax = 0.0;
  int frames = 0;
  int gpuSamples = 0;
  int folder = -1;
};

// ------------------------------------------------------------------ pass times
// True when FX_PASS_TIMES was set when the library loaded.
bool PassTimesOn();

// One instance's part of the pass times: a ring of query sets, one set of
// eight time-elapsed queries per frame, read once the GPU has finished them.
class PassTimes {
 public:
  void Create();   // GL initialisation; only when the pass times are on
  void Release();  // Clean
  void FrameBegin();
  void Mark(PassSlot slot);
  // End of the frame: ends the running query, adds the finished sets to the
  // process-wide sums and prints every 30 frame calls.
  void FrameEnd();

 private:
  void Collect();

  static constexpr int kRing = 4;
  bool timing = false;  // this frame's marks begin queries
  // One time-elapsed query per slot per ring entry: set i, slot k is name
  // i * kPassSlots + k.
  ffglex::FFGLQueries queries;
  static_assert(kRing * kPassSlots <= ffglex::FFGLQueries::kMaxQueries, "the ring fits one block");
  bool issued[kRing][kPassSlots] = {};
  bool pending[kRing] = {};
  int ringPos = 0;
  int running = -1;
};

// What Render calls: both diagnostics behind one object per instance.
class PassTimer {
 public:
  // GL initialisation: the pass-time queries, and the log's switch.
  void Create();
  void Release() {
    passes.Release();
    log.Release();
  }
  void FrameBegin();
  // Marks the start of a pass for both per-pass measurements: its slot of
  // the pass times (a slot that is already running goes on) and, in the
  // benchmark's build, the pass clock (pass_clock.h).
  void Mark(PassSlot slot, PassId pass) {
    PassClockMark(pass);
    if (PassTimesOn() && slot != markedSlot) passes.Mark(slot);
    markedSlot = slot;
  }
  void FrameEnd(int viewportW, int viewportH, float renderScale);

 private:
  PassTimes passes;
  PerfLog log;
  // The slot of the latest mark. A frame starts with the "stab" slot and
  // ends with the "debris" slot, so the first mark of a frame always begins
  // a query.
  PassSlot markedSlot = PassSlot::Debris;
};

}  // namespace qor
