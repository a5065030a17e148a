// The raw engine's host: area tasks run on the engine's worker threads, and
// a host given no sniffer makes and owns one that reports progress.
#pragma once

#include <memory>

#include "dng/foundation/dng_host.h"
#include "raw/pipe/wz_sniffer.h"

class wz_main_thread_rendezvous;

namespace wz_host_detail {
// Made before the host's DNG base so that the base can be given it.
struct owned_sniffer {
  std::unique_ptr<wz_default_sniffer> fOwnedSniffer;
  dng_abort_sniffer* Use(dng_abort_sniffer* given) {
    if (given) return given;
    fOwnedSniffer = std::make_unique<wz_default_sniffer>();
    return fOwnedSniffer.get();
  }
};
}  // namespace wz_host_detail

class wz_host : private wz_host_detail::owned_sniffer, public dng_host {
 public:
  explicit wz_host(dng_memory_allocator* allocator = nullptr, dng_abort_sniffer* sniffer = nullptr)
      : dng_host(allocator, Use(sniffer)) {}

  // On the engine's worker threads (MPPerformAreaTask).
  void PerformAreaTask(dng_area_task& task, const dng_int_rect& area) override;
  uint32 AreaTaskThreadCount() const override;

  // Null after construction: each area task then waits on a queue of its own.
  wz_main_thread_rendezvous* Rendezvous() const { return fRendezvous; }
  void SetRendezvous(wz_main_thread_rendezvous* rendezvous) { fRendezvous = rendezvous; }

 private:
  wz_main_thread_rendezvous* fRendezvous = nullptr;
};
