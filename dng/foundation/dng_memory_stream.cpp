/*
 * Keeps a stream's bytes in equally sized blocks, so the byte at some offset sits in block offset
 * / fPageSize at position offset % fPageSize. Writing first grows the block list to cover the end
 * of the data and then copies; reading checks the range against the current length. Both split a
 * request wherever it crosses a page boundary.
 */
#include "dng/foundation/dng_memory_stream.h"

#include <algorithm>
#include <cstring>

#include "dng/foundation/dng_exception.h"

dng_memory_stream::dng_memory_stream(dng_memory_allocator& allocator, dng_abort_sniffer* sniffer, uint32 pageSize)
    : dng_stream(sniffer, kDNGStreamBufferSize, kDNGStreamInvalidOffset), fAllocator(allocator), fPageSize(pageSize) {
  if (pageSize == 0) dng_throw_program_error("page size 0");
}

dng_memory_stream::~dng_memory_stream() = default;

void dng_memory_stream::PhysicalRead(void* data, uint32 count, uint64 offset) {
  // Subtracting after the first test keeps the check from wrapping, which offset + count could do.
  if (offset > fMemoryStreamLength || count > fMemoryStreamLength - offset) dng_throw_end_of_file();
  auto* out = static_cast<uint8*>(data);
  while (count) {
    const uint64 page = offset / fPageSize;
    const uint32 inside = static_cast<uint32>(offset % fPageSize);
    const uint32 piece = std::min(fPageSize - inside, count);
    std::memcpy(out, fPages[page]->Buffer_T<uint8>() + inside, piece);
    out += piece;
    offset += piece;
    count -= piece;
  }
}

void dng_memory_stream::PhysicalSetLength(uint64 length) {
  // Pages are only added here: shortening keeps them for later growth. A length of 65537 with
  // 65536-byte pages needs two. The length is stored last, so a failed allocation leaves the old
  // one.
  while (uint64(fPages.size()) * fPageSize < length) {
    if (fPages.size() == fPages.capacity()) fPages.reserve(std::max(fPages.size() + 32, fPages.size() * 2));
    fPages.push_back(fAllocator.Allocate(fPageSize));
  }
  fMemoryStreamLength = length;
}

void dng_memory_stream::PhysicalWrite(const void* data, uint32 count, uint64 offset) {
  const uint64 end = dng_checked_add(offset, count);
  PhysicalSetLength(std::max(fMemoryStreamLength, end));
  const auto* in = static_cast<const uint8*>(data);
  while (count) {
    const uint64 page = offset / fPageSize;
    const uint32 inside = static_cast<uint32>(offset % fPageSize);
    const uint32 piece = std::min(fPageSize - inside, count);
    std::memcpy(fPages[page]->Buffer_T<uint8>() + inside, in, piece);
    in += piece;
    offset += piece;
    count -= piece;
  }
}

void dng_memory_stream::CopyToStream(dng_stream& destination, uint64 count) {
  if (count < 65536) {
    dng_stream::CopyToStream(destination, count);
    return;
  }
  // The pages are read directly below, so buffered writes must reach them first.
  Flush();
  const uint64 start = Position();
  if (count > Length() || start > Length() - count) dng_throw_end_of_file();
  uint64 offset = start;
  uint64 left = count;
  while (left) {
    const uint64 page = offset / fPageSize;
    const uint32 inside = static_cast<uint32>(offset % fPageSize);
    const uint32 piece = static_cast<uint32>(std::min<uint64>(fPageSize - inside, left));
    destination.WriteBytes(fPages[page]->Buffer_T<uint8>() + inside, piece);
    offset += piece;
    left -= piece;
  }
  SeekForRead(start + count);
}
