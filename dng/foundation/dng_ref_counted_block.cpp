/*
 * Keeps a reference count, a mutex and the data in one heap allocation that several holders can
 * share. Copying a holder raises the count, releasing lowers it, and the holder that reaches zero
 * frees the block. A writer must call MakePrivate before changing data, because Buffer itself does
 * not separate shared holders.
 */
#include "dng/foundation/dng_ref_counted_block.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_mutex.h"

struct dng_ref_counted_block::header {
  dng_mutex fMutex{"dng_ref_counted_block", -1};
  uint32 fRefCount = 1;
  uint32 fSize = 0;
};

namespace {

// The data starts on a 16-byte boundary after the header.
constexpr size_t kDataOffset = (sizeof(dng_ref_counted_block::header) + 15) & ~size_t(15);

}  // namespace

void dng_ref_counted_block::Allocate(uint32 size) {
  // Dropping the old block first means a failed allocation leaves this holder empty.
  Release();
  if (size == 0) return;
  void* memory = std::malloc(kDataOffset + size_t(size));
  if (!memory) dng_throw_memory_full();
  fHeader = new (memory) header;
  fHeader->fSize = size;
}

void dng_ref_counted_block::Release() {
  if (!fHeader) return;
  header* h = fHeader;
  fHeader = nullptr;
  bool last = false;
  {
    dng_scoped_mutex_lock lock(h->fMutex);
    // The result is decided under the lock but acted on after it, because the mutex lives inside
    // the memory about to be freed.
    last = --h->fRefCount == 0;
  }
  if (last) {
    h->~header();
    std::free(h);
  }
}

dng_ref_counted_block::dng_ref_counted_block(const dng_ref_counted_block& other) : fHeader(other.fHeader) {
  if (fHeader) {
    dng_scoped_mutex_lock lock(fHeader->fMutex);
    ++fHeader->fRefCount;
  }
}

dng_ref_counted_block& dng_ref_counted_block::operator=(const dng_ref_counted_block& other) {
  if (this == &other || fHeader == other.fHeader) return *this;
  // The new block is counted before the old one is released, so it cannot vanish in between.
  if (other.fHeader) {
    dng_scoped_mutex_lock lock(other.fHeader->fMutex);
    ++other.fHeader->fRefCount;
  }
  Release();
  fHeader = other.fHeader;
  return *this;
}

void dng_ref_counted_block::MakePrivate() {
  if (!fHeader) return;
  header* old = fHeader;
  dng_scoped_mutex_lock lock(old->fMutex);
  // A sole owner keeps its block and address; pointers from Buffer change only when a copy is
  // made.
  if (old->fRefCount <= 1) return;
  void* memory = std::malloc(kDataOffset + size_t(old->fSize));
  if (!memory) dng_throw_memory_full();
  header* fresh = new (memory) header;
  fresh->fSize = old->fSize;
  std::memcpy(reinterpret_cast<uint8*>(fresh) + kDataOffset, reinterpret_cast<const uint8*>(old) + kDataOffset,
              old->fSize);
  // The count was at least 2, so the old block survives this decrement and its mutex can still be
  // unlocked.
  --old->fRefCount;
  fHeader = fresh;
}

uint32 dng_ref_counted_block::LogicalSize() const { return fHeader ? fHeader->fSize : 0; }

uint32 dng_ref_counted_block::RefCount() const {
  if (!fHeader) return 0;
  dng_scoped_mutex_lock lock(fHeader->fMutex);
  return fHeader->fRefCount;
}

void* dng_ref_counted_block::Buffer() { return fHeader ? reinterpret_cast<uint8*>(fHeader) + kDataOffset : nullptr; }

const void* dng_ref_counted_block::Buffer() const {
  return fHeader ? reinterpret_cast<const uint8*>(fHeader) + kDataOffset : nullptr;
}
