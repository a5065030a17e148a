/*
 * Creates scratch storage held by client callbacks, by allocated memory or by bytes the caller
 * supplies, and copies data in and out of it. Read and Write share one loop that locks a piece at
 * a time, so neither needs the whole scratch locked at once. For client storage, each lock and
 * unlock is forwarded to the callbacks with the handle obtained at creation, and the destructor
 * gives that handle back.
 */
#include "color/engine/optimized/ZelvScratch.h"

#include "color/engine/interface/ZelvGlobals.h"
#include "color/kernels/ZelvKernelTable.h"

using namespace zelv_status;

namespace {

// Splits the range at block boundaries, so no lock spans two blocks. With 100-byte blocks, offset
// 250 and length 120 give a chunk of 50, then one of 70. A zero length takes no lock.
template <typename Copy>
void BlockWise(ZelvScratch& s, uint32_t offset, uint32_t length, bool forWrite, Copy copy) {
  // The sum is taken in 64 bits because a 32-bit one would wrap and pass the test.
  if (uint64_t(offset) + length > 0xFFFFFFFFull) ThrowZelvException(kGeneral);
  uint32_t done = 0;
  while (length > 0) {
    uint32_t chunk = s.BlockSize() - offset % s.BlockSize();
    if (chunk > length) chunk = length;
    ZelvScratchLock lock(s, offset, chunk, forWrite);
    copy(lock.Pointer(), done, chunk);
    offset += chunk;
    done += chunk;
    length -= chunk;
  }
}

}  // namespace

void ZelvScratch::Read(uint32_t offset, uint32_t length, void* destination) {
  auto* out = static_cast<uint8_t*>(destination);
  BlockWise(*this, offset, length, false,
            [&](uint8_t* p, uint32_t at, uint32_t n) { ZelvCopySlot(1)(p, out + at, n); });
}

void ZelvScratch::Write(uint32_t offset, uint32_t length, const void* source) {
  const auto* in = static_cast<const uint8_t*>(source);
  BlockWise(*this, offset, length, true, [&](uint8_t* p, uint32_t at, uint32_t n) { ZelvCopySlot(1)(in + at, p, n); });
}

ZelvMemoryScratch::~ZelvMemoryScratch() {
  if (data_) ZelvFree(data_);
}

ZelvClientScratch::~ZelvClientScratch() {
  if (auto release = context_->Callbacks().releaseScratch) release(handle_);
}

uint8_t* ZelvClientScratch::Lock(uint32_t offset, uint32_t length, bool forWrite) {
  void* pointer = nullptr;
  const ZelvStatus status = context_->Callbacks().lockScratch(handle_, offset, length, forWrite, &pointer);
  if (status) ThrowZelvException(status);
  // A client that grants the lock but gives no bytes cannot be written to.
  if (!pointer) ThrowZelvException(kGeneral);
  return static_cast<uint8_t*>(pointer);
}

void ZelvClientScratch::Unlock(uint32_t offset, uint32_t length, bool forWrite, uint8_t* pointer) {
  if (auto unlock = context_->Callbacks().unlockScratch) unlock(handle_, offset, length, forWrite, pointer);
}

// Null means the client provides no scratch; a failing status is thrown instead.
ZelvScratch* ZelvMakeClientScratch(ZelvGlobals* context, uint32_t size, uint32_t blockSize) {
  const auto& c = context->Callbacks();
  if (!c.acquireScratch) return nullptr;
  // Without a lock callback the bytes could never be reached.
  if (!c.lockScratch) return nullptr;
  uint32_t handle = 0, granted = size;
  const ZelvStatus status = c.acquireScratch(&handle, size, blockSize, &granted);
  if (status) ThrowZelvException(status);
  if (!handle) return nullptr;
  // Until the object exists nothing else owns the handle, so a failed construction must release it
  // here.
  try {
    return ZelvNew<ZelvClientScratch>(context->Allocator(), context, size, granted, handle);
  } catch (...) {
    if (c.releaseScratch) c.releaseScratch(handle);
    throw;
  }
}

ZelvScratch* ZelvMakeMemoryScratch(ZelvGlobals* context, uint32_t size) {
  auto* s = ZelvNew<ZelvMemoryScratch>(context->Allocator(), context, size);
  try {
    // An empty scratch still allocates one byte.
    s->data_ = static_cast<uint8_t*>(ZelvAllocate(size ? size : 1, context->Allocator()));
  } catch (...) {
    s->Destroy();
    throw;
  }
  return s;
}

ZelvScratch* ZelvMakeROMScratch(ZelvGlobals* context, uint32_t size, const uint8_t* bytes) {
  return ZelvNew<ZelvROMScratch>(context->Allocator(), context, size, bytes);
}

ZelvScratch* ZelvMakeScratch(ZelvGlobals* context, uint32_t size, uint32_t blockSize, bool clientOnly) {
  ZelvScratch* s = ZelvMakeClientScratch(context, size, blockSize);
  // Memory replaces only a null result; a client error propagates. With clientOnly, callers must
  // handle null.
  if (!s && !clientOnly) s = ZelvMakeMemoryScratch(context, size);
  return s;
}
