// Owned memory blocks from allocators, and a single owner of small C
// run-time buffers. Sizes are 64-bit and checked: a size that would wrap,
// or one above the allocator's memory budget, is refused with memory full
// before anything is allocated.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_memory_allocator;

// The largest block the default allocator hands out: absurd sizes computed
// from damaged files fail cleanly instead of exhausting the machine.
inline constexpr uint64 kDNGDefaultMemoryBudget = uint64(1) << 32;

// a + b and a * b, throwing memory full instead of wrapping.
uint64 dng_checked_add(uint64 a, uint64 b);
uint64 dng_checked_multiply(uint64 a, uint64 b);

class dng_memory_block {
 public:
  virtual ~dng_memory_block() = default;
  dng_memory_block(const dng_memory_block&) = delete;
  dng_memory_block& operator=(const dng_memory_block&) = delete;

  uint64 LogicalSize() const { return fLogicalSize; }

  void* Buffer() { return fBuffer; }
  const void* Buffer() const { return fBuffer; }

  template <typename T>
  T* Buffer_T() {
    return static_cast<T*>(fBuffer);
  }
  template <typename T>
  const T* Buffer_T() const {
    return static_cast<const T*>(fBuffer);
  }

  // A new block of the same size from the allocator, with the same bytes.
  std::unique_ptr<dng_memory_block> Clone(dng_memory_allocator& allocator) const;

 protected:
  explicit dng_memory_block(uint64 logicalSize) : fLogicalSize(logicalSize) {}
  void SetBuffer(void* buffer) { fBuffer = buffer; }

 private:
  uint64 fLogicalSize;
  void* fBuffer = nullptr;
};

// What the default allocator returns: malloc'ed with 64 spare bytes, the
// data starting on a 16-byte boundary.
class dng_malloc_block : public dng_memory_block {
 public:
  explicit dng_malloc_block(uint64 logicalSize);
  ~dng_malloc_block() override;

 private:
  void* fMalloc = nullptr;
};

class dng_memory_allocator {
 public:
  constexpr explicit dng_memory_allocator(uint64 memoryBudget = kDNGDefaultMemoryBudget)
      : fMemoryBudget(memoryBudget) {}
  virtual ~dng_memory_allocator() = default;

  // Memory full for a size above the budget or when memory runs out.
  virtual std::unique_ptr<dng_memory_block> Allocate(uint64 size);

  uint64 MemoryBudget() const { return fMemoryBudget; }

 private:
  uint64 fMemoryBudget;
};

// The process-wide allocator; it lives until the process ends.
extern dng_memory_allocator& gDefaultDNGAllocator;

// A single owner of a C run-time buffer; null when nothing is held.
class dng_malloc_holder {
 public:
  dng_malloc_holder() = default;
  explicit dng_malloc_holder(uint64 size);
  ~dng_malloc_holder();
  dng_malloc_holder(const dng_malloc_holder&) = delete;
  dng_malloc_holder& operator=(const dng_malloc_holder&) = delete;

  void* Buffer() const { return fBuffer; }
  template <typename T>
  T* Buffer_T() const {
    return static_cast<T*>(fBuffer);
  }

  // Gives up ownership; the caller frees the buffer.
  void* Release();

 private:
  friend void malloc_holder_init(dng_malloc_holder& holder, uint64 size);
  friend void malloc_holder_reallocate(dng_malloc_holder& holder, uint64 size);

  void* fBuffer = nullptr;
};

// A size of 0 holds nothing; otherwise an uninitialised buffer of the size
// (memory full when it cannot be had or exceeds the default budget).
void malloc_holder_init(dng_malloc_holder& holder, uint64 size);
// Frees what is held, then as malloc_holder_init; old contents are lost.
void malloc_holder_reallocate(dng_malloc_holder& holder, uint64 size);
