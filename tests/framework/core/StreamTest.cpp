/*
 * Tests typed reading and writing on streams, then the containers that keep the bytes in memory.
 * Typed calls pass through ReadBytes and WriteBytes, with the swap flag deciding whether each
 * value's bytes are reversed on the way. A recording stream shows how calls are split up, while
 * memory containers show the resulting bytes, sizes and positions. Reading and writing share one
 * position, so tests go back to the start before reading what they wrote. The expected bytes
 * assume a little-endian machine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/core/data/CContainer.h"
#include "framework/core/messaging/CException.h"

namespace Tarvo {
namespace {

// Records every write call.
struct RecordingStream : CStream {
  // One inner vector for each call, so tests can check how the data was split as well as what it
  // was.
  std::vector<std::vector<std::uint8_t>> writes;
  std::vector<std::uint8_t> input;
  std::size_t at = 0;
  void ReadBytes(void* buffer, std::uint32_t count) override {
    // Checked before copying, so a read that is too long changes neither the buffer nor the
    // position.
    if (at + count > input.size()) CContainer::ThrowEndOfData();
    std::memcpy(buffer, input.data() + at, count);
    at += count;
  }
  void WriteBytes(const void* buffer, std::uint32_t count) override {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    writes.emplace_back(p, p + count);
  }
  void SkipRead(std::int64_t) override {}
  void SkipWrite(std::int64_t) override {}
};

std::vector<std::uint8_t> Bytes(CMemoryContainer& c) {
  const std::uint8_t* p = c.GetBlock().GetData();
  return std::vector<std::uint8_t>(p, p + c.GetSize());
}

TEST(Stream, SwapFlagReversesValuesNotVariables) {
  CMemoryContainer big;
  big.SetSwap(true);
  std::uint32_t one = 1;
  // The swap works on a copy: the stream gets 0, 0, 0, 1 while the caller's variable stays 1.
  big.Write(one);
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(Bytes(big), (std::vector<std::uint8_t>{0, 0, 0, 1}));
  CMemoryContainer little;
  little.Write(std::uint32_t{1}).Write(std::int16_t{-2});
  EXPECT_EQ(Bytes(little), (std::vector<std::uint8_t>{1, 0, 0, 0, 0xFE, 0xFF}));
}

TEST(Stream, TypedReadsSwapEachValue) {
  CMemoryContainer c;
  const std::uint8_t doubleBE[] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};  // 1.0
  c.WriteBytes(doubleBE, 8);
  const std::uint16_t units[] = {0x0102, 0x0304, 0x0506};
  // Written before the swap is switched on, so 0x0102 is stored as 02 01 and the swapped read
  // below gives 0x0201.
  c.WriteArray(units, 3);
  // A stored byte of 2 reads as true, and writing that flag again gives 1, so odd values are
  // normalised.
  c.WriteBytes("\x02", 1);
  c.SetReadPosition(0);
  c.SetSwap(true);
  EXPECT_EQ(c.Read<double>(), 1.0);
  std::uint16_t back[3] = {};
  c.ReadArray(back, 3);
  EXPECT_EQ(back[0], 0x0201);
  EXPECT_EQ(back[2], 0x0605);
  bool flag = false;
  c.Read(flag);
  EXPECT_TRUE(flag);
  CMemoryContainer out;
  out.Write(flag);
  EXPECT_EQ(Bytes(out), std::vector<std::uint8_t>{1});
  CValue128 v{};
  for (int i = 0; i < 16; ++i) v.bytes[i] = static_cast<std::uint8_t>(i);
  out.SetSwap(true);
  out.Write(v);
  // Index 0 holds the flag, so index 1 is the first byte of the 128-bit value. It is 15 because
  // all sixteen bytes are reversed as one unit.
  EXPECT_EQ(Bytes(out)[1], 15);
}

// Without a swap the array goes out in one call. With it, two elements add two calls, making three
// in total, and an empty array adds none.
TEST(Stream, SwappedArraysWriteOneElementPerCall) {
  RecordingStream s;
  const std::uint32_t values[] = {1, 2};
  s.WriteArray(values, 2);
  EXPECT_EQ(s.writes.size(), 1u);
  s.SetSwap(true);
  s.WriteArray(values, 2);
  EXPECT_EQ(s.writes.size(), 3u);
  EXPECT_EQ(s.writes[2], (std::vector<std::uint8_t>{0, 0, 0, 2}));
  s.WriteArray(values, 0);
  EXPECT_EQ(s.writes.size(), 3u);
}

// Fills go out in blocks of at most 16384 bytes: 40000 becomes 16384 + 16384 + 7232. A count of 0
// makes no call.
TEST(Stream, WriteFillInChunks) {
  struct Case {
    std::uint64_t count;
    std::vector<std::size_t> writes;
  } cases[] = {{0, {}}, {100, {100}}, {16384, {16384}}, {40000, {16384, 16384, 7232}}};
  for (const Case& c : cases) {
    RecordingStream s;
    s.WriteFill(c.count, 0x5A);
    std::vector<std::size_t> sizes;
    for (const auto& w : s.writes) sizes.push_back(w.size());
    EXPECT_EQ(sizes, c.writes) << c.count;
    if (!s.writes.empty()) {
      EXPECT_EQ(s.writes.back().back(), 0x5A);
    }
  }
}

TEST(Container, ReadsStopAtTheEnd) {
  CMemoryContainer c;
  c.WriteBytes("0123456789", 10);
  EXPECT_EQ(c.GetSize(), 10u);
  EXPECT_EQ(c.GetPosition(), 10u);
  char byte = 0;
  // Writing left the position at 10, the end of the data, so there is nothing to read until it is
  // moved back.
  EXPECT_THROW(c.Read(byte), CError);
  c.SetReadPosition(0);
  for (int i = 0; i < 10; ++i) c.Read(byte);
  EXPECT_EQ(byte, '9');
  EXPECT_THROW(c.Read(byte), CError);
  EXPECT_EQ(c.GetPosition(), 10u);
  try {
    c.Read(byte);
  } catch (const CError& e) {
    EXPECT_EQ(e.GetExplanation().ToUTF8String(),
              "$$$/Tarvo/Container/Error/EndOfData=The end of data was reached while reading from a container.");
  }
}

TEST(Container, PositionsSizesAndAlignment) {
  CMemoryContainer c;
  // A read position past the end is refused, while a write position past it grows the container,
  // here from 0 to 100 bytes.
  EXPECT_THROW(c.SetReadPosition(100), CError);
  c.SetWritePosition(100);
  EXPECT_EQ(c.GetSize(), 100u);
  c.SetWritePosition(8);
  // Shrinking below the position pulls it back, from 8 to 5. Aligning to 4 then fills 5 up to 8,
  // and a second call finds 8 aligned and adds nothing.
  c.SetSize(5);
  EXPECT_EQ(c.GetPosition(), 5u);
  c.AlignWriteFill(4, 0);
  EXPECT_EQ(c.GetSize(), 8u);
  c.AlignWriteFill(4, 0xFF);
  EXPECT_EQ(c.GetSize(), 8u);
  c.AlignWrite(16);
  EXPECT_EQ(c.GetSize(), 16u);
  c.SetReadPosition(1);
  c.AlignRead(8);
  EXPECT_EQ(c.GetPosition(), 8u);
  // Going back 100 from position 8 would land before the start.
  EXPECT_THROW(c.SkipRead(-100), CError);
}

TEST(Container, BlockContainersAndCopies) {
  CMemoryBlock block(reinterpret_cast<const void*>("abcdef"), 0, 6, 1);
  CBlockContainer over(&block);
  EXPECT_EQ(over.GetSize(), 6u);
  char two[2];
  over.ReadBytes(two, 2);
  over.SetWritePosition(6);
  over.WriteBytes("gh", 2);
  // The container works on the caller's block directly, so writing two bytes at its end makes the
  // block itself longer.
  EXPECT_EQ(block.GetLength(), 8u);
  block.SetLength(3);  // the caller shrinks the block under the container
  // The read would reach byte 6 of a block that now has 3, so the container must check the block's
  // present length.
  EXPECT_THROW(over.ReadAt(two, 2, 4), CError);
  over.Reset();
  EXPECT_EQ(over.GetSize(), 3u);
  CBlockContainer none(nullptr);
  EXPECT_EQ(none.GetSize(), 0u);

  CMemoryContainer source;
  source.WriteFill(2621440, 7);  // 2.5 MiB
  // The copy takes what lies after the source's position, which the fill has left at the end.
  source.SetReadPosition(0);
  CMemoryContainer copy;
  CopyContainer(copy, source);
  EXPECT_EQ(copy.GetSize(), 2621440u);
  CMemoryContainer nested;
  nested.WriteContainer(copy);
  // The same size as the copy: the content is written without a length in front, so the reader
  // must know how much to ask for.
  EXPECT_EQ(nested.GetSize(), 2621440u);
  nested.SetReadPosition(0);
  nested.SetSwap(true);
  CMemoryContainer part;
  // The part receives 16 bytes, is set back to position 0 ready for reading, and takes over the
  // swap flag of its source.
  nested.ReadContainer(part, 16);
  EXPECT_EQ(part.GetSize(), 16u);
  EXPECT_EQ(part.GetPosition(), 0u);
  EXPECT_TRUE(part.GetSwap());
}

}  // namespace
}  // namespace Tarvo
