// Test support: a DNG host that splits area tasks over a fixed number of
// threads, as the raw engine's host does, so results can be compared across
// thread counts.
#pragma once

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_host.h"

namespace kestrin_test {

class ThreadedDngHost : public dng_host {
 public:
  explicit ThreadedDngHost(uint32 threads, dng_abort_sniffer* sniffer = nullptr,
                           dng_memory_allocator* allocator = nullptr)
      : dng_host(allocator, sniffer), fThreads(threads) {}
  void PerformAreaTask(dng_area_task& task, const dng_int_rect& area) override {
    dng_area_task::PerformThreaded(task, area, &Allocator(), Sniffer(), fThreads);
  }
  uint32 AreaTaskThreadCount() const override { return fThreads; }

 private:
  uint32 fThreads;
};

}  // namespace kestrin_test
