// A stream growing in memory in fixed pages that never move.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_stream.h"

class dng_memory_stream : public dng_stream {
 public:
  dng_memory_stream(dng_memory_allocator& allocator, dng_abort_sniffer* sniffer = nullptr, uint32 pageSize = 64 * 1024);
  ~dng_memory_stream() override;

  void CopyToStream(dng_stream& destination, uint64 count) override;

  uint32 PageCount() const { return static_cast<uint32>(fPages.size()); }

 protected:
  uint64 PhysicalLength() override { return fMemoryStreamLength; }
  void PhysicalRead(void* data, uint32 count, uint64 offset) override;
  void PhysicalSetLength(uint64 length) override;
  void PhysicalWrite(const void* data, uint32 count, uint64 offset) override;

 private:
  // Held by reference, so the allocator must outlive any growth of the stream.
  dng_memory_allocator& fAllocator;
  uint32 fPageSize;
  // Growing the vector moves the pointers only, so page addresses stay valid.
  std::vector<std::unique_ptr<dng_memory_block>> fPages;
  // Bytes in use; the pages may hold more, since they are allocated whole and kept when the stream
  // is shortened.
  uint64 fMemoryStreamLength = 0;
};
