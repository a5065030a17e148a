/*
 * Provides a joinable thread object, sleeping and naming helpers, and the processor counts that
 * size the engine's work. Start hands the object itself to Entry on the new thread, so it must
 * outlive Run, and Wait joins it. The thread limit comes from a processor count taken once, unless
 * a bench maximum is set.
 */
#include "raw/pipe/wz_thread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "dng/foundation/dng_exception.h"

namespace {

constexpr uint32 kMinThreads = 1;
constexpr uint32 kMaxThreads = 8;

// Zero means that no override is set.
std::atomic<uint32> gBenchThreadMaximum{0};

struct processor_counts {
  uint32 logical = 1;
  uint32 physical = 1;
};

bool ReadNumber(const std::string& path, long& value) {
  std::ifstream in(path);
  // A missing file and one without a leading number both fail the extraction and give false.
  return static_cast<bool>(in >> value);
}

// The processors the calling thread may run on: its CPU set (a pinned run's,
// a container's), or every online one where the set cannot be read.
std::set<int> AvailableProcessors() {
  std::set<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) cpus.insert(cpu);
    }
  }
  if (cpus.empty()) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf may return -1, so at least processor 0 is listed.
    for (int cpu = 0; cpu < std::max(online, 1L); ++cpu) cpus.insert(cpu);
  }
  return cpus;
}

processor_counts CountProcessors() {
  processor_counts counts;
  const std::set<int> cpus = AvailableProcessors();
  counts.logical = uint32(cpus.size());

  // Logical processors sharing a package and core id are one core's threads.
  std::set<std::pair<long, long>> cores;
  // One unreadable topology file drops the whole core count, and the physical count then equals
  // the logical one. Otherwise eight processors sharing four package and core pairs count as 4.
  for (int cpu : cpus) {
    const std::string topology = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    long package = 0, core = 0;
    if (!ReadNumber(topology + "physical_package_id", package) || !ReadNumber(topology + "core_id", core)) {
      cores.clear();
      break;
    }
    cores.emplace(package, core);
  }
  counts.physical = cores.empty() ? counts.logical : uint32(cores.size());
  counts.logical = std::max(counts.logical, 1u);
  counts.physical = std::max(counts.physical, 1u);
  return counts;
}

}  // namespace

wz_thread::~wz_thread() { Wait(); }

void* wz_thread::Entry(void* self) {
  wz_thread& thread = *static_cast<wz_thread*>(self);
  if (thread.fName) wz_set_thread_name(thread.fName);
  // Nothing may leave a thread's entry; Run reports its own failures.
  try {
    thread.Run();
  } catch (...) {
  }
  return nullptr;
}

void wz_thread::Start(uint64 stackBytes) {
  if (fStarted) dng_throw_program_error("thread started twice");
  dng_thread_attr* attr = nullptr;
  if (dng_thread_attr_create(&attr) != 0) dng_throw_memory_full();
  int failed = 0;
  if (stackBytes != 0) failed = dng_thread_attr_set_stack_size(attr, std::max(stackBytes, kWZMinThreadStackBytes));
  // The attributes are destroyed whether or not creation succeeds, and fStarted is set only after
  // success, so Wait never joins a thread that was not made.
  if (failed == 0) failed = dng_thread_create(&fThreadID, attr, &wz_thread::Entry, this);
  dng_thread_attr_destroy(attr);
  if (failed != 0) dng_throw_memory_full();
  fStarted = true;
}

void wz_thread::Wait() {
  if (!fStarted) return;
  dng_thread_join(fThreadID, nullptr);
  // Clearing the flag makes a second Wait, such as the destructor's, do nothing, and lets Start be
  // called again.
  fStarted = false;
}

void wz_set_thread_name(const char* name) {
  if (!name) return;
  // Linux refuses names longer than 16 bytes with the terminator, so longer ones are cut; the last
  // byte stays zero.
  char shortName[16] = {};
  std::strncpy(shortName, name, sizeof(shortName) - 1);
  pthread_setname_np(pthread_self(), shortName);
}

void wz_sleep_seconds(real64 seconds) {
  // NaN and negative times sleep the least; absurd ones a day at most.
  const real64 bounded = seconds > 0.0 ? std::min(seconds, 86400.0) : 0.0;
  // For example, 0.0004 s rounds to 0 ms and is raised to 1.
  const long long ms = std::max(1LL, std::llround(bounded * 1000.0));
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32 wz_processor_count(bool logical) {
  static processor_counts counts;
  static std::once_flag once;
  // The first caller's CPU set decides the answer for the life of the process.
  std::call_once(once, [] { counts = CountProcessors(); });
  return logical ? counts.logical : counts.physical;
}

uint32 wz_available_processors() { return std::max(uint32(AvailableProcessors().size()), 1u); }

uint32 wz_thread_limit() {
  const uint32 bench = gBenchThreadMaximum.load(std::memory_order_relaxed);
  // A bench value of 20 gives 8, as do 12 physical cores without one.
  if (bench != 0) return std::clamp(bench, kMinThreads, kMaxThreads);
  return std::clamp(wz_processor_count(false), kMinThreads, kMaxThreads);
}

void wz_set_bench_thread_maximum(uint32 threads) { gBenchThreadMaximum.store(threads, std::memory_order_relaxed); }
