// The resident size of the benchmark's process, and its highest value while
// some work runs, for benchmarks that report what the work holds at its
// peak beside its time.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace kestrin_bench {

// Resident bytes of this process now, from /proc.
inline double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * double(sysconf(_SC_PAGESIZE));
}

// Samples the resident size every millisecond while alive; Peak() is the
// highest seen.
class ResidentPeak {
 public:
  ResidentPeak()
      : fThread([this] {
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
    const double now = ResidentBytes();
    double seen = fPeak.load();
    while (now > seen && !fPeak.compare_exchange_weak(seen, now)) {
    }
  }
  std::atomic<double> fPeak{0};
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// The bytes `work` adds to the resident size at its peak. What earlier work
// left resident (freed heap pages not yet given back, blocks kept for
// reuse) would be taken again unseen, so `release` gives it back first.
template <typename Release, typename Work>
double PeakBytesOf(Release release, Work work) {
  release();
  malloc_trim(0);
  const double before = ResidentBytes();
  ResidentPeak sampler;
  work();
  return sampler.Peak() - before;
}

}  // namespace kestrin_bench
