#include "dng/foundation/dng_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_kernel_table.h"

namespace {

constexpr uint64 kMallocSlack = 64;
constexpr uintptr_t kAlignment = 16;

// Constant-initialised and never destroyed, so static constructors and
// destructors elsewhere may use it in any order.
union DefaultAllocatorStorage {
  dng_memory_allocator allocator;
  constexpr DefaultAllocatorStorage() : allocator() {}
  ~DefaultAllocatorStorage() {}
};

constinit DefaultAllocatorStorage sDefaultAllocator;

void* CheckedMalloc(uint64 size, uint64 budget) {
  if (size > budget || size > SIZE_MAX) dng_throw_memory_full();
  void* p = std::malloc(static_cast<size_t>(size));
  if (!p) dng_throw_memory_full();
  return p;
}

// Whole images are tens of megabytes that are written once right after
// allocation: backed by huge pages, they take a few hundred page faults
// instead of thousands, which is most of the cost of reading an uncompressed
// image. Advice only; the kernel may decline.
void AdviseHugePages(void* p, uint64 size) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (size < 2 * kHuge) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kHuge - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

constinit dng_memory_allocator& gDefaultDNGAllocator = sDefaultAllocator.allocator;

uint64 dng_checked_add(uint64 a, uint64 b) {
  uint64 sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) dng_throw_memory_full();
  return sum;
}

uint64 dng_checked_multiply(uint64 a, uint64 b) {
  uint64 product = 0;
  if (__builtin_mul_overflow(a, b, &product)) dng_throw_memory_full();
  return product;
}

std::unique_ptr<dng_memory_block> dng_memory_block::Clone(dng_memory_allocator& allocator) const {
  std::unique_ptr<dng_memory_block> copy = allocator.Allocate(fLogicalSize);
  gDNGKernelTable.CopyBytes(fBuffer, copy->Buffer(), fLogicalSize);
  return copy;
}

dng_malloc_block::dng_malloc_block(uint64 logicalSize) : dng_memory_block(logicalSize) {
  fMalloc = CheckedMalloc(dng_checked_add(logicalSize, kMallocSlack), UINT64_MAX);
  AdviseHugePages(fMalloc, logicalSize + kMallocSlack);
  const uintptr_t start = reinterpret_cast<uintptr_t>(fMalloc);
  SetBuffer(reinterpret_cast<void*>((start + kAlignment - 1) & ~(kAlignment - 1)));
}

dng_malloc_block::~dng_malloc_block() { std::free(fMalloc); }

std::unique_ptr<dng_memory_block> dng_memory_allocator::Allocate(uint64 size) {
  if (size > fMemoryBudget) dng_throw_memory_full();
  try {
    return std::make_unique<dng_malloc_block>(size);
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  }
}

dng_malloc_holder::dng_malloc_holder(uint64 size) { malloc_holder_init(*this, size); }

dng_malloc_holder::~dng_malloc_holder() { std::free(fBuffer); }

void* dng_malloc_holder::Release() {
  void* p = fBuffer;
  fBuffer = nullptr;
  return p;
}

void malloc_holder_init(dng_malloc_holder& holder, uint64 size) {
  std::free(holder.fBuffer);
  holder.fBuffer = nullptr;
  if (size != 0) holder.fBuffer = CheckedMalloc(size, gDefaultDNGAllocator.MemoryBudget());
}

void malloc_holder_reallocate(dng_malloc_holder& holder, uint64 size) { malloc_holder_init(holder, size); }
