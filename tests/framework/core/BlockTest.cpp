/*
 * Checks the byte blocks through their public calls: how sizes round up to the granularity, how
 * bytes are copied, inserted, extracted and removed, and how the pointer and typed views count
 * elements over the same kind of storage. Make builds a block from a literal and Text turns one
 * back into a string, so expectations can read as plain text. CountingBlock replaces the storage
 * hooks to show when SetLength asks for other memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/core/data/CBlock.h"
#include "framework/core/messaging/CException.h"

namespace Tarvo {
namespace {

// A block that counts its reallocations.
class CountingBlock : public CBlock {
 public:
  explicit CountingBlock(std::uint32_t granularity) : CBlock(granularity) {}
  // Once the base destructor runs, the overrides below can no longer be reached, so this class
  // releases the storage itself.
  ~CountingBlock() override { Tarvo::Free(fData); }
  int reallocations = 0;

 protected:
  void Reallocate(std::size_t newSize, std::size_t) override {
    ++reallocations;
    fData = static_cast<std::uint8_t*>(Tarvo::Realloc(fData, newSize));
  }
  void Free(std::size_t) override {
    Tarvo::Free(fData);
    fData = nullptr;
  }
};

std::string Text(const CBlock& b) { return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength()); }

// The terminating zero is left out, so the block's length is that of the text.
CMemoryBlock Make(const char* text) { return CMemoryBlock(text, 0, static_cast<std::uint32_t>(std::strlen(text)), 1); }

TEST(Block, GranularityDecidesWhenStorageMoves) {
  // With a granularity of 16, length 1 already reserves 16 bytes, so 16 still fits and 17 moves on
  // to 32.
  CountingBlock b(16);
  b.SetLength(1);
  EXPECT_EQ(b.reallocations, 1);
  b.SetLength(16);
  EXPECT_EQ(b.reallocations, 1);
  b.SetLength(17);
  EXPECT_EQ(b.reallocations, 2);
  EXPECT_EQ(b.AllocationSize(17), 32u);
  b.SetLength(0);
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetLength(), 0u);
}

TEST(Block, AllocationSizeCannotWrap) {
  CMemoryBlock b(0, 0x10000);
  // Rounding 0xFFFFFFFF up to a multiple of 0x10000 needs a 33rd bit; a 32-bit result would wrap
  // to 0.
  EXPECT_EQ(b.AllocationSize(0xFFFFFFFFu), std::size_t{0x100000000});
  CMemoryBlock c(8);
  // 8 + 0xFFFFFFFC is 0x100000004, which would wrap to a length of 4 in 32 bits.
  EXPECT_THROW(c.InsertSpace(0, 0xFFFFFFFCu), CSystemError);
  EXPECT_EQ(c.GetLength(), 8u);  // unchanged after the refusal
}

TEST(Block, ConstructorsCopyAndFill) {
  CMemoryBlock filled(4, std::uint8_t{'z'}, 8);
  EXPECT_EQ(Text(filled), "zzzz");
  EXPECT_EQ(filled.GetGranularity(), 8u);
  CMemoryBlock copy(filled);
  EXPECT_EQ(copy.GetGranularity(), 8u);
  EXPECT_TRUE(copy.IsEqual(filled));
  CObjectBlock part(Make("abcdef"), 2, 3);
  EXPECT_EQ(Text(part), "cde");
  CPointerBlock fromHeap(Make("xy"), 4);
  EXPECT_EQ(Text(fromHeap), "xy");
  EXPECT_EQ(CMemoryBlock(0, 0).GetGranularity(), 1u);
  EXPECT_TRUE(CMemoryBlock().IsEqual(CObjectBlock()));
}

TEST(Block, EditingOperations) {
  CMemoryBlock b = Make("hello");
  b.Insert(b.GetLength(), " world", 0, 6);
  EXPECT_EQ(Text(b), "hello world");
  b.InsertFilled(0, 2, '>');
  EXPECT_EQ(Text(b), ">>hello world");
  b.RemoveRange(b.GetLength() - 6, 6);
  EXPECT_EQ(Text(b), ">>hello");
  CMemoryBlock out;
  b.Extract(0, 2, out);
  EXPECT_EQ(Text(out), ">>");
  EXPECT_EQ(Text(b), "hello");
  // 7 is the new total length, not an increment, so two fill bytes follow the five of "hello".
  b.Grow(7, '!');
  EXPECT_EQ(Text(b), "hello!!");
  b.RemoveFromEnd(100);
  EXPECT_EQ(b.GetLength(), 0u);
  // out still holds ">>" here, and extracting nothing has to empty it.
  b.Extract(0, 0, out);
  EXPECT_EQ(out.GetLength(), 0u);
  b.Insert(0, nullptr, 0, 3);  // room made, nothing copied
  EXPECT_EQ(b.GetLength(), 3u);
}

TEST(Block, SelfAssignmentAndSelfInsertionAreSafe) {
  CMemoryBlock b = Make("abc");
  CBlock& alias = b;
  b = static_cast<const CMemoryBlock&>(b);
  alias = b;
  EXPECT_EQ(Text(b), "abc");
  // Inserting a piece of itself when the insertion has to reallocate.
  b.Insert(3, b.GetData(), 0, 3);
  EXPECT_EQ(Text(b), "abcabc");
  // Source and target are one block, so the last three bytes have to outlive its shortening.
  b.Assign(b, 3, 3);
  EXPECT_EQ(Text(b), "abc");
}

TEST(Block, PointerListFindsInsertsAndRemoves) {
  int a = 0, b = 0, c = 0, absent = 0;
  CPointerBlock list;
  list.AppendPointer(&a);
  list.AppendPointer(&c);
  list.InsertPointerAt(1, &b);
  EXPECT_EQ(list.GetCount(), 3u);
  std::uint32_t index = 99;
  EXPECT_TRUE(list.Find(&b, 0, &index));
  EXPECT_EQ(index, 1u);
  // A miss stores the count as the index: starting at 2 passes over &b, which sits at 1.
  EXPECT_FALSE(list.Find(&b, 2, &index));
  EXPECT_EQ(index, 3u);
  EXPECT_FALSE(list.Find(&absent, 0, &index));
  EXPECT_EQ(index, 3u);
  list.Remove(&absent);
  EXPECT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(list.RemovePointerAt(0), &a);
  EXPECT_EQ(list.RemoveLastPointer(), &c);
  EXPECT_EQ(list.GetPointer(0), &b);
}

TEST(Block, TypedViewCountsInElements) {
  CTypedBlock<char16_t> units(0, 4);
  units.Append(u'b');
  units.InsertUnitAt(0, u'a');
  EXPECT_EQ(units.GetCount(), 2u);
  EXPECT_EQ(units.GetLength(), 4u);
  EXPECT_EQ(units[0], u'a');
  EXPECT_EQ(units.RemoveAt(1), u'b');
  EXPECT_EQ(units.GetCount(), 1u);
}

}  // namespace
}  // namespace Tarvo
