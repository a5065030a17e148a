/*
 * Exercises the allocator, its blocks, the malloc holder and the overflow-checked arithmetic,
 * mostly at their limits: zero bytes, exactly the budget, one byte more, and sizes that would
 * wrap. Each refused size shows up as error 100005. The last test follows the same budget through
 * dng_host, which uses the allocator it was given or else the global default.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "DngTestSupport.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"

namespace {

bool Aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

TEST(DngMemory, BlocksAreAlignedEvenWhenEmpty) {
  const auto empty = gDefaultDNGAllocator.Allocate(0);
  EXPECT_NE(empty->Buffer(), nullptr);
  EXPECT_TRUE(Aligned16(empty->Buffer()));
  EXPECT_EQ(empty->LogicalSize(), 0u);
  for (uint64 size : {1u, 3u, 15u, 17u, 100u, 4097u}) {
    const auto block = gDefaultDNGAllocator.Allocate(size);
    EXPECT_TRUE(Aligned16(block->Buffer())) << size;
    EXPECT_EQ(block->LogicalSize(), size);
    // Every byte of the logical size and the spare bytes behind it belong
    // to the block.
    std::memset(block->Buffer(), 0xA5, size + 48);
  }
}

TEST(DngMemory, CloneCopiesIntoANewBuffer) {
  const auto block = gDefaultDNGAllocator.Allocate(1000);
  // The factor 7 is odd, so the bytes repeat only after 256 positions and a copy shifted by less
  // than that would not compare equal.
  for (uint32 i = 0; i < 1000; ++i) block->Buffer_T<uint8>()[i] = static_cast<uint8>(i * 7);
  const auto copy = block->Clone(gDefaultDNGAllocator);
  EXPECT_NE(copy->Buffer(), block->Buffer());
  EXPECT_EQ(copy->LogicalSize(), 1000u);
  EXPECT_EQ(std::memcmp(copy->Buffer(), block->Buffer(), 1000), 0);
}

TEST(DngMemory, SizesAboveTheBudgetOrThatWouldWrapFailBeforeAllocating) {
  dng_memory_allocator small(4096);
  // The budget is inclusive: 4096 bytes pass, 4097 do not.
  EXPECT_EQ(small.Allocate(4096)->LogicalSize(), 4096u);
  EXPECT_EQ(DngErrorOf([&] { small.Allocate(4097); }), 100005);
  // A size that wrapped in 32 bits plus the slack is refused, not shrunk.
  EXPECT_EQ(DngErrorOf([] { gDefaultDNGAllocator.Allocate(0xFFFFFFF0ull + 0x100); }), 100005);
  // Adding more than 10 bytes of slack to this size would wrap 64 bits and leave a tiny
  // allocation.
  EXPECT_EQ(DngErrorOf([] { dng_malloc_block block(UINT64_MAX - 10); }), 100005);
  EXPECT_EQ(DngErrorOf([] { gDefaultDNGAllocator.Allocate(uint64(1) << 40); }), 100005);
  EXPECT_EQ(gDefaultDNGAllocator.MemoryBudget(), kDNGDefaultMemoryBudget);
}

TEST(DngMemory, CheckedArithmetic) {
  EXPECT_EQ(dng_checked_add(1, 2), 3u);
  // 2^31 * 4 = 2^33 no longer fits 32 bits, so the product has to be formed in 64.
  EXPECT_EQ(dng_checked_multiply(uint64(1) << 31, 4), uint64(1) << 33);
  EXPECT_EQ(DngErrorOf([] { dng_checked_add(UINT64_MAX, 1); }), 100005);
  EXPECT_EQ(DngErrorOf([] { dng_checked_multiply(uint64(1) << 32, uint64(1) << 32); }), 100005);
}

TEST(DngMemory, MallocHolder) {
  dng_malloc_holder holder;
  malloc_holder_init(holder, 0);
  EXPECT_EQ(holder.Buffer(), nullptr);
  malloc_holder_init(holder, 32);
  EXPECT_NE(holder.Buffer(), nullptr);
  std::memset(holder.Buffer(), 1, 32);
  malloc_holder_reallocate(holder, 0);
  EXPECT_EQ(holder.Buffer(), nullptr);
  // Growing from a null buffer must work, since size 0 has just left the holder empty.
  malloc_holder_reallocate(holder, 8);
  EXPECT_NE(holder.Buffer(), nullptr);
  EXPECT_EQ(DngErrorOf([&] { malloc_holder_reallocate(holder, uint64(1) << 50); }), 100005);
  // A failed reallocation leaves the holder empty; the earlier 8 bytes are not kept.
  EXPECT_EQ(holder.Buffer(), nullptr);
}

TEST(DngHost, AllocatesFromItsAllocatorOrTheDefault) {
  const dng_host plain;
  EXPECT_EQ(&plain.Allocator(), &gDefaultDNGAllocator);
  EXPECT_EQ(plain.Sniffer(), nullptr);

  dng_memory_allocator small(64);
  dng_host limited(&small);
  EXPECT_EQ(&limited.Allocator(), &small);
  EXPECT_EQ(limited.Allocate(64)->LogicalSize(), 64u);
  EXPECT_EQ(DngErrorOf([&] { limited.Allocate(65); }), 100005);
}

}  // namespace
