// The resident size of the benchmark's process, and its highest value while
// some work runs, for benchmarks that report what the work holds at its
// peak beside its time.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace kestrin_bench {

// Resident bytes of this process now, from /proc.
inline double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * double(sysconf(_SC_PAGESIZE));
}

// Resident bytes of this process's own memory now, without the pages of
// files mapped into it (which the page cache holds either way), from /proc.
inline double AnonymousResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double kilobytes = 0;
  while (status >> key) {
    if (key == "RssAnon:") {
      status >> kilobytes;
      return kilobytes * 1024;
    }
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

// Samples the resident size (or another measure) every millisecond while
// alive; Peak() is the highest seen.
class ResidentPeak {
 public:
  explicit ResidentPeak(double (*measure)() = ResidentBytes)
      : fMeasure(measure), fThread([this] {
          while (!fStop.load()) {
            Note();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~ResidentPeak() {
    fStop = true;
    fThread.join();
  }
  ResidentPeak(const ResidentPeak&) = delete;
  ResidentPeak& operator=(const ResidentPeak&) = delete;
  double Peak() {
    Note();
    return fPeak.load();
  }

 private:
  void Note() {
    const double now = fMeasure();
    double seen = fPeak.load();
    while (now > seen && !fPeak.compare_exchange_weak(seen, now)) {
    }
  }
  double (*const fMeasure)();
  std::atomic<double> fPeak{0};
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// The bytes `work` adds to the resident size at its peak. What earlier work
// left resident (freed heap pages not yet given back, blocks kept for
// reuse) would be taken again unseen, so `release` gives it back first.
// `measure` may count the process's own memory alone
// (AnonymousResidentBytes).
template <typename Release, typename Work>
double PeakBytesOf(Release release, Work work, double (*measure)() = ResidentBytes) {
  release();
  malloc_trim(0);
  const double before = measure();
  ResidentPeak sampler(measure);
  work();
  return sampler.Peak() - before;
}

}  // namespace kestrin_bench
