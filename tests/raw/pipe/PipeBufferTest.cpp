/*
 * Checks the sample buffers a pipe hands between its stages by laying them over caller-allocated
 * blocks and looking at steps, addresses and stored values. The tests go from the layout sums,
 * through moving and re-signing a buffer in place, to conversion between 16-bit and float and the
 * alignment of a destination to its source. A buffer is a view here: Initialize binds it to a
 * block that must be large enough, which is why most tests size the block with BytesNeeded first.
 * Samples in 16 bits have two codings, unsigned and offset signed, and both have to stand for the
 * same value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "dng/foundation/dng_memory.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

// The plane step is the width rounded up to a group (8 samples in 16 bits, 4 in float) plus one
// more group. Width 13 gives 16 + 8 = 24 and 16 + 4 = 20; width 0 still gives 8 and 4. One row of
// all three planes lies together, so the row step is three plane steps.
TEST(PipeBuffer, LayoutPadsEachPlaneRow) {
  struct Case {
    dng_int_rect area;
    int32 step16, step32;
  } cases[] = {
      {dng_int_rect(0, 0, 4, 13), 24, 20},
      {dng_int_rect(5, 7, 6, 7 + 16), 24, 20},  // a multiple of 8 still gets a whole group of padding
      {dng_int_rect(0, 10, 3, 5), 8, 4},        // right < left binds as width 0
  };
  auto block = gDefaultDNGAllocator.Allocate(4096);
  for (const Case& c : cases) {
    wz_pipe_buffer_16 b16;
    b16.Initialize(c.area, 3, *block, false);
    EXPECT_EQ(b16.fBuffer.fPlaneStep, c.step16);
    EXPECT_EQ(b16.fBuffer.fRowStep, 3 * c.step16);
    EXPECT_EQ(b16.fBuffer.fPixelType, uint32(ttShort));
    // The samples start 32 bytes into the block, so there is room before the first one as well as
    // after the last.
    EXPECT_EQ(b16.fBuffer.fData, static_cast<uint8_t*>(block->Buffer()) + 32);
    wz_pipe_buffer_32 b32;
    b32.Initialize(c.area, 3, *block);
    EXPECT_EQ(b32.fBuffer.fPlaneStep, c.step32);
    EXPECT_EQ(b32.fBuffer.fRowStep, 3 * c.step32);
    EXPECT_EQ(b32.fBuffer.fPixelType, uint32(ttFloat));
  }
  // In 16 bits the plane step is 264, so 264 x 3 planes x 256 rows x 2 bytes = 405,504, plus 64
  // bytes around the samples. In float the step is 260, and 260 x 3 x 256 x 4 + 64 = 798,784.
  EXPECT_EQ(wz_pipe_buffer_16::BytesNeeded(dng_int_point(256, 256), 3), 405568u);
  EXPECT_EQ(wz_pipe_buffer_32::BytesNeeded(dng_int_point(256, 256), 3), 798784u);
}

TEST(PipeBuffer, SetAreaMovesTheOriginNotTheSamples) {
  auto block = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_16::BytesNeeded(dng_int_point(10, 10), 2));
  wz_pipe_buffer_16 b;
  b.Initialize(dng_int_rect(0, 0, 10, 10), 2, *block, false);
  *b.fBuffer.DirtyPixel_T<uint16_t>(3, 4, 1) = 777;
  // Shrinking the area keeps the steps and the address of a given coordinate. Plane 1 can
  // therefore still be read below although the buffer now reports one plane.
  b.SetArea(dng_int_rect(2, 2, 8, 8), 1);
  EXPECT_EQ(*b.fBuffer.ConstPixel_T<uint16_t>(3, 4, 1), 777);
  EXPECT_EQ(b.Planes(), 1u);
  // Offset shifts the coordinates alone: the sample written at (3, 4) answers to (103, 2) from
  // here on.
  b.Offset(dng_int_point(100, -2));
  EXPECT_EQ(b.Area(), dng_int_rect(102, 0, 108, 6));
  EXPECT_EQ(*b.fBuffer.ConstPixel_T<uint16_t>(103, 2, 1), 777);
}

TEST(PipeBuffer, FlipTwiceRestoresSamplesAndType) {
  auto block = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_16::BytesNeeded(dng_int_point(3, 5), 2));
  wz_pipe_buffer_16 b;
  b.Initialize(dng_int_rect(0, 0, 3, 5), 2, *block, false);
  // The values sit at both ends and on both sides of the midpoint, where a wrong offset or a
  // wrapped sign would show.
  const uint16_t values[] = {0, 1, 32767, 32768, 65535};
  for (int32 r = 0; r < 3; ++r)
    for (uint32 p = 0; p < 2; ++p)
      for (int32 c = 0; c < 5; ++c) *b.fBuffer.DirtyPixel_T<uint16_t>(r, c, p) = values[c];
  // The samples are recoded in place: 0 becomes -32768, 32768 becomes 0 and 65535 becomes 32767. A
  // second flip undoes the first exactly.
  b.FlipSignedness();
  EXPECT_TRUE(b.IsSigned());
  // The offset form: a signed sample s stands for s + 32768.
  EXPECT_EQ(*b.fBuffer.ConstPixel_T<int16_t>(2, 0, 1), -32768);
  EXPECT_EQ(*b.fBuffer.ConstPixel_T<int16_t>(2, 3, 1), 0);
  EXPECT_EQ(*b.fBuffer.ConstPixel_T<int16_t>(2, 4, 1), 32767);
  b.FlipSignedness();
  EXPECT_FALSE(b.IsSigned());
  for (int32 c = 0; c < 5; ++c) EXPECT_EQ(*b.fBuffer.ConstPixel_T<uint16_t>(1, c, 0), values[c]);
}

// 0.25 x 65535 = 16383.75 rounds to 16384, and 0.5 x 65535 = 32767.5 goes up to 32768. NaN pins to
// 0, like a negative.
TEST(PipeBuffer, PinAndConvertByTheScale65535) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in, pinned;
    uint16_t unsignedOut;
  } cases[] = {{0.25f, 0.25f, 16384}, {1.0f, 1.0f, 65535}, {1.5f, 1.0f, 65535},
               {-0.1f, 0.0f, 0},      {nan, 0.0f, 0},      {0.5f, 0.5f, 32768}};
  const uint32 n = sizeof(cases) / sizeof(cases[0]);
  const dng_int_rect area(0, 0, 1, n);
  auto fb = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_32::BytesNeeded(area.Size(), 1));
  auto ub = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_16::BytesNeeded(area.Size(), 1));
  auto sb = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_16::BytesNeeded(area.Size(), 1));
  wz_pipe_buffer_32 f;
  f.Initialize(area, 1, *fb);
  wz_pipe_buffer_16 u, s;
  u.Initialize(area, 1, *ub, false);
  s.Initialize(area, 1, *sb, true);
  for (uint32 i = 0; i < n; ++i) *f.fBuffer.DirtyPixel_T<float>(0, int32(i)) = cases[i].in;
  // Pinning comes before the conversions, so 1.5 and NaN reach them as 1 and 0.
  f.PinToRange();
  wz_convert_pipe_buffer(f, u, area, 1);
  wz_convert_pipe_buffer(f, s, area, 1);
  for (uint32 i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(*f.fBuffer.ConstPixel_T<float>(0, int32(i)), cases[i].pinned);
    EXPECT_EQ(*u.fBuffer.ConstPixel_T<uint16_t>(0, int32(i)), cases[i].unsignedOut);
    EXPECT_EQ(*s.fBuffer.ConstPixel_T<int16_t>(0, int32(i)), int32(cases[i].unsignedOut) - 32768);
  }
  // And back: both codings of one value give the same float.
  wz_pipe_buffer_32 fromU, fromS;
  auto b1 = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_32::BytesNeeded(area.Size(), 1));
  auto b2 = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_32::BytesNeeded(area.Size(), 1));
  fromU.Initialize(area, 1, *b1);
  fromS.Initialize(area, 1, *b2);
  wz_convert_pipe_buffer(u, fromU, area, 1);
  wz_convert_pipe_buffer(s, fromS, area, 1);
  for (uint32 i = 0; i < n; ++i) {
    const float v = *fromU.fBuffer.ConstPixel_T<float>(0, int32(i));
    EXPECT_NEAR(v, cases[i].unsignedOut / 65535.0, 1e-7);
    // Exact equality, unlike the check above: a stage may be given either coding, and its float
    // input must not depend on which.
    EXPECT_EQ(v, *fromS.fBuffer.ConstPixel_T<float>(0, int32(i)));
  }
}

TEST(PipeBuffer, AlignPhaseGivesSourceAndDestinationOneAlignment) {
  auto srcBlock = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_16::BytesNeeded(dng_int_point(12, 40), 3));
  auto dstBlock = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_16::BytesNeeded(dng_int_point(10, 38), 3));
  for (int32 margin = 0; margin < 9; ++margin) {
    wz_pipe_buffer_16 src, dst;
    src.Initialize(dng_int_rect(0, 0, 12, 40), 3, *srcBlock, true);
    // The destination starts 1 to 3 columns into the source, that is 2, 4 or 6 bytes further along
    // a row, so the two differ in alignment until the call below. It is 30 columns wide in a block
    // sized for 38, which leaves slack for its start to move.
    dst.Initialize(dng_int_rect(1, 1 + margin % 3, 11, 1 + margin % 3 + 30), 3, *dstBlock, true);
    dst.AlignPhaseWith(src);
    const dng_int_rect a = dst.Area();
    // Both addresses are taken at the same coordinate, the destination's top left, since that is
    // where a row loop over the two would begin.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(dst.fBuffer.ConstPixel(a.t, a.l)) % 16,
              reinterpret_cast<uintptr_t>(src.fBuffer.ConstPixel(a.t, a.l)) % 16);
    // The shift must be paid for out of the padding, never by running over the end of the block.
    EXPECT_TRUE(dst.InsideBlock());
  }
}

}  // namespace
