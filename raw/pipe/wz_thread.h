// The raw engine's threads: a joinable thread object with a name, the
// processor counts and the engine-wide thread limit.
#pragma once

#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_types.h"

// Whatever size a caller asks for: the engine's kernels put tens of
// kilobytes of frames on a worker.
inline constexpr uint64 kWZMinThreadStackBytes = uint64(1) << 20;

class wz_thread {
 public:
  // The name is not owned; it may be null.
  explicit wz_thread(const char* name) : fName(name) {}
  // Waits for the thread. A derived class whose Run uses its own members
  // waits in its own destructor, before those members go.
  virtual ~wz_thread();
  wz_thread(const wz_thread&) = delete;
  wz_thread& operator=(const wz_thread&) = delete;

  // Starts Run on a new thread with a stack of at least
  // kWZMinThreadStackBytes (0: the system's default, which is larger). Memory
  // full (100005) when no thread can be made.
  void Start(uint64 stackBytes);
  // Joins the thread when it was started.
  void Wait();

  bool IsStarted() const { return fStarted; }
  const char* Name() const { return fName; }

  virtual void Run() = 0;

 private:
  static void* Entry(void* self);

  const char* fName;
  bool fStarted = false;
  dng_thread_id fThreadID = 0;
};

// Names the calling thread for debuggers and tools (at most 15 bytes kept).
void wz_set_thread_name(const char* name);

// Sleeps seconds x 1000 milliseconds, rounded half away from zero, at least 1 ms.
void wz_sleep_seconds(real64 seconds);

// Logical or physical processors available to the process, at least 1.
// Counted once from the process's CPU set and the system's core topology;
// the process's affinity is never changed.
uint32 wz_processor_count(bool logical);

// Logical processors the calling thread may run on now, at least 1: counted
// afresh from its CPU set at each call, so that work started on a pinned
// thread sizes itself to that.
uint32 wz_available_processors();

// The physical count pinned to 1..8: how many workers an area task may use.
uint32 wz_thread_limit();

// For benchmarks and tests that compare worker counts: a non-zero value
// (pinned to 1..8) becomes the thread limit whatever the processor count; 0
// goes back to the processors' answer.
void wz_set_bench_thread_maximum(uint32 threads);
