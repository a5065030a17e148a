// The context every operation of the DNG library receives: memory, the
// abort sniffer and the rule for which failures are transient. (Reader
// options, factories and the area-task runner join it with their users.)
#pragma once

#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_types.h"

class dng_abort_sniffer;

class dng_host {
public:
  // Neither is owned; both outlive the host. A null allocator means
  // gDefaultDNGAllocator.
  explicit dng_host(dng_memory_allocator* allocator = nullptr, dng_abort_sniffer* sniffer = nullptr)
      : fAllocator(allocator), fSniffer(sniffer) {}
  virtual ~dng_host() = default;
  dng_host(const dng_host&) = delete;
  dng_host& operator=(const dng_host&) = delete;

  dng_memory_allocator& Allocator() const { return fAllocator ? *fAllocator : gDefaultDNGAllocator; }
  dng_abort_sniffer* Sniffer() const { return fSniffer; }

  virtual std::unique_ptr<dng_memory_block> Allocate(uint64 size) { return Allocator().Allocate(size); }

  // Transient failures (user cancel, memory full) end a whole operation;
  // any other failure in an optional step only makes that part absent.
  virtual bool IsTransientError(int32 code) const;

private:
  dng_memory_allocator* fAllocator;
  dng_abort_sniffer* fSniffer;
};
