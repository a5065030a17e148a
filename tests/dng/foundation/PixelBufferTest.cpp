/*
 * Exercises dng_pixel_buffer on small arrays owned by each test, so expected samples can be worked
 * out by index. Buffer and Interleaved describe that memory, an operation runs on the descriptor,
 * and the test then reads the array or the buffer's typed accessors. Operations that must be
 * refused run inside DngErrorOf, which yields the error code to compare. The last test covers
 * dng_optimize_loop_order directly, working on bare counts and steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "DngTestSupport.h"
#include "dng/foundation/dng_pixel_buffer.h"

namespace {

// A buffer over caller memory with the given layout.
dng_pixel_buffer Buffer(void* data, const dng_int_rect& area, uint32 planes, uint32 type, int32 rowStep, int32 colStep,
                        int32 planeStep) {
  // The buffer only points at the caller's array, which must outlive it. The data pointer is the
  // sample at the top left of the area, which need not be the lowest address when a step is
  // negative.
  dng_pixel_buffer b;
  b.fArea = area;
  b.fPlanes = planes;
  b.fPixelType = type;
  // Types not named here get 4 bytes, ttSByte included, so a test that reads such samples must set
  // the size itself.
  b.fPixelSize = type == ttByte ? 1 : (type == ttShort || type == ttSShort) ? 2 : type == ttDouble ? 8 : 4;
  // Steps count samples, not bytes.
  b.fRowStep = rowStep;
  b.fColStep = colStep;
  b.fPlaneStep = planeStep;
  b.fData = data;
  return b;
}

dng_pixel_buffer Interleaved(void* data, int32 rows, int32 cols, uint32 planes, uint32 type) {
  // Samples of one pixel are adjacent and rows have no padding: 2 rows of 3 columns with 3 planes
  // give a row step of 9, a column step of 3 and a plane step of 1.
  return Buffer(data, dng_int_rect(0, 0, rows, cols), planes, type, cols * int32(planes), int32(planes), 1);
}

}  // namespace

TEST(PixelBufferTest, DefaultsAndAddressing) {
  dng_pixel_buffer b;
  EXPECT_TRUE(b.fArea.IsEmpty());
  EXPECT_EQ(b.fPlanes, 1u);
  EXPECT_EQ(b.fPixelType, ttUndefined);
  EXPECT_EQ(b.fPixelSize, 0u);
  EXPECT_TRUE(b.fDirty);
  uint16 mem[2 * 3 * 2];
  // The area starts at row 10, column 20 and the first stored plane is 1, so addresses are
  // relative to those origins. Sample (11, 22, 2) is 1 * 6 + 2 * 2 + 1 * 1 = 11 samples in, the
  // last of the 12.
  dng_pixel_buffer p = Buffer(mem, dng_int_rect(10, 20, 12, 23), 2, ttShort, 6, 2, 1);
  p.fPlane = 1;
  EXPECT_EQ(p.PixelAddress(11, 22, 2), static_cast<void*>(mem + 6 + 4 + 1));
  EXPECT_EQ(p.PixelRange(), 65535u);
}

// Every supported type pair, one sample each, compared with the rule of the pair.
TEST(PixelBufferTest, CopyAreaTypePairs) {
  struct Case {
    uint32 src, dst;
    uint64 in;    // source bits
    uint64 want;  // destination bits
  };
  // Gives the bit pattern of a float, so that float and integer cases fit the same table and are
  // compared exactly.
  auto f = [](float v) {
    uint32 b;
    std::memcpy(&b, &v, 4);
    return uint64(b);
  };
  // Integer pairs keep the low bits and do not rescale, so 0x1234 becomes 0x34. ttSShort holds the
  // unsigned value with its top bit inverted: 0x1234 is stored as 0x9234, and 0x7FFF stands for
  // 65535, which is 1.0 as a float. Float to integer scales by the full range, rounds and pins:
  // 0.5 * 255 = 127.5 gives 128, 1.5 gives 255, and both -0.2 and NaN give 0.
  const Case cases[] = {
      {ttByte, ttShort, 0xAB, 0xAB},          {ttByte, ttSShort, 0xAB, 0x80AB},
      {ttByte, ttLong, 0xAB, 0xAB},           {ttByte, ttFloat, 255, f(1.0f)},
      {ttShort, ttByte, 0x1234, 0x34},        {ttShort, ttLong, 0xBEEF, 0xBEEF},
      {ttShort, ttSShort, 0x1234, 0x9234},    {ttShort, ttFloat, 65535, f(1.0f)},
      {ttLong, ttByte, 0x12345678, 0x78},     {ttLong, ttShort, 0x12345678, 0x5678},
      {ttSShort, ttByte, 0x9234, 0x34},       {ttSShort, ttShort, 0x9234, 0x1234},
      {ttSShort, ttFloat, 0x7FFF, f(1.0f)},   {ttFloat, ttByte, f(0.5f), 128},
      {ttFloat, ttByte, f(1.5f), 255},        {ttFloat, ttByte, f(-0.2f), 0},
      {ttFloat, ttByte, f(std::nanf("")), 0}, {ttFloat, ttShort, f(1.0f), 65535},
      {ttFloat, ttSShort, f(0.0f), 0x8000},   {ttDouble, ttDouble, 0x0123456789ABCDEFull, 0x0123456789ABCDEFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.src << "->" << c.dst << " in " << std::hex << c.in);
    // The sample is taken from the first bytes of each word, so the masks below expect a
    // little-endian machine. The 0xDD fill makes a write past the sample visible.
    uint64 s = c.in, d = 0xDDDDDDDDDDDDDDDDull;
    // One sample; the rest of the 8-byte word must stay untouched.
    dng_pixel_buffer sb = Interleaved(&s, 1, 1, 1, c.src);
    dng_pixel_buffer db = Interleaved(&d, 1, 1, 1, c.dst);
    db.CopyArea(sb, sb.fArea, 0, 1);
    const uint32 size = db.fPixelSize;
    // A shift by 64 bits is undefined in C++, so 8-byte samples get their full mask separately. A
    // 2-byte sample gives 0xFFFF.
    const uint64 mask = size == 8 ? ~0ull : ((1ull << (8 * size)) - 1);
    EXPECT_EQ(d & mask, c.want);
    if (size < 8) {
      EXPECT_EQ(d & ~mask, 0xDDDDDDDDDDDDDDDDull & ~mask);
    }
  }
  // Pairs without a kernel are refused before anything is written.
  const uint32 refused[][2] = {{ttLong, ttFloat}, {ttFloat, ttLong}, {ttByte, ttDouble}, {ttSByte, ttShort}};
  for (const auto& r : refused) {
    uint64 s = 1, d = 7;
    dng_pixel_buffer sb = Interleaved(&s, 1, 1, 1, r[0]);
    dng_pixel_buffer db = Interleaved(&d, 1, 1, 1, r[1]);
    EXPECT_EQ(DngErrorOf([&] { db.CopyArea(sb, sb.fArea, 0, 1); }), dng_error_not_implemented);
    EXPECT_EQ(d, 7u);
  }
}

// Layouts: a bottom-up planar source into an interleaved destination, and
// type 12 with padded rows (no merge into one run, so no kernel).
TEST(PixelBufferTest, CopyAreaLayouts) {
  const int32 rows = 3, cols = 4, planes = 2;
  std::vector<uint16> planar(size_t(rows * cols * planes));
  // Each sample has its own value and none is 0, so a swapped or skipped sample cannot go
  // unnoticed.
  for (size_t i = 0; i < planar.size(); ++i) planar[i] = static_cast<uint16>(i * 7 + 1);
  // Planar memory, row 0 stored last.
  dng_pixel_buffer src =
      Buffer(planar.data() + (rows - 1) * cols, dng_int_rect(0, 0, rows, cols), planes, ttShort, -cols, 1, rows * cols);
  std::vector<uint16> out(size_t(rows * cols * planes), 0);
  dng_pixel_buffer dst = Interleaved(out.data(), rows, cols, planes, ttShort);
  dst.CopyArea(src, dst.fArea, 0, planes);
  for (int32 r = 0; r < rows; ++r) {
    for (int32 c = 0; c < cols; ++c) {
      for (int32 p = 0; p < planes; ++p) {
        // The expected index is computed from the storage order alone. Row 0 of plane 1 starts at
        // 12 + 2 * 4 = 20, which the source reaches from its data pointer at 8 plus one plane step
        // of 12.
        EXPECT_EQ(*dst.ConstPixel_T<uint16>(r, c, p), planar[size_t(p * rows * cols + (rows - 1 - r) * cols + c)]);
      }
    }
  }

  std::vector<double> a(12, 1.25), b(12, 0.0);
  // Here the row step equals the 4 columns, so the three rows form one run of 12 doubles. In the
  // padded case below the step is 5, which leaves a gap after each row.
  dng_pixel_buffer da = Interleaved(a.data(), 3, 4, 1, ttDouble);
  dng_pixel_buffer db = Interleaved(b.data(), 3, 4, 1, ttDouble);
  db.CopyArea(da, da.fArea, 0, 1);
  EXPECT_EQ(b, a);
  std::vector<double> padded(3 * 5, 0.0);
  dng_pixel_buffer dp = Buffer(padded.data(), dng_int_rect(0, 0, 3, 4), 1, ttDouble, 5, 1, 1);
  EXPECT_EQ(DngErrorOf([&] { dp.CopyArea(da, da.fArea, 0, 1); }), dng_error_not_implemented);
}

TEST(PixelBufferTest, SetZeroAndConstant) {
  uint16 s16[6];
  std::fill(std::begin(s16), std::end(s16), 0x1111);
  dng_pixel_buffer b = Interleaved(s16, 2, 3, 1, ttSShort);
  // Zero for ttSShort is stored as 0x8000, in line with the inverted top bit used by CopyArea.
  b.SetZero(b.fArea, 0, 1);
  for (uint16 v : s16) EXPECT_EQ(v, 0x8000);
  float f[4] = {1, 2, 3, 4};
  dng_pixel_buffer bf = Interleaved(f, 2, 2, 1, ttFloat);
  // The rectangle is top, left, bottom, right, so this clears column 1 only, which is f[1] and
  // f[3].
  bf.SetZero(dng_int_rect(0, 1, 2, 2), 0, 1);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[3], 0.0f);
  // Only the chosen plane of an interleaved buffer, and an empty area writes nothing.
  uint8 rgb[2 * 2 * 3] = {};
  dng_pixel_buffer b8 = Interleaved(rgb, 2, 2, 3, ttByte);
  // The value is cut to the sample size, so 0x1FF is stored as 0xFF. The next call has equal top
  // and bottom; had it written its 9, the loop would find it.
  b8.SetConstant(b8.fArea, 1, 1, 0x1FF);
  b8.SetConstant(dng_int_rect(1, 1, 1, 2), 0, 3, 9);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rgb[i], i % 3 == 1 ? 0xFF : 0) << i;
  double d = 3;
  dng_pixel_buffer bd = Interleaved(&d, 1, 1, 1, ttDouble);
  EXPECT_EQ(DngErrorOf([&] { bd.SetZero(bd.fArea, 0, 1); }), dng_error_not_implemented);
}

TEST(PixelBufferTest, RepeatPhaseAndSubArea) {
  // The phase is the distance from the pattern's origin, wrapped to a non-negative remainder. Row
  // 7 against a 2-row pattern at 10 is -3, which wraps to 1, where the % operator would give -1.
  // In the third case column 3 - 5 = -2 wraps to 1 in a width of 3. An empty pattern has no size
  // to divide by and gives {0, 0}.
  const struct {
    dng_int_rect rep, dst;
    dng_int_point want;
  } phases[] = {
      {dng_int_rect(10, 0, 12, 1), dng_int_rect(7, 0, 8, 1), {1, 0}},
      {dng_int_rect(10, 0, 12, 1), dng_int_rect(13, 0, 14, 1), {1, 0}},
      {dng_int_rect(0, 5, 3, 8), dng_int_rect(4, 3, 5, 4), {1, 1}},
      {dng_int_rect(0, 0, 0, 0), dng_int_rect(4, 3, 5, 4), {0, 0}},
  };
  for (const auto& p : phases) EXPECT_EQ(dng_pixel_buffer::RepeatPhase(p.rep, p.dst), p.want);

  // A 2x2 mosaic inside a 10x10 buffer; the margins continue its phase.
  std::vector<uint16> mem(100, 0);
  dng_pixel_buffer b = Interleaved(mem.data(), 10, 10, 1, ttShort);
  // Moving the area keeps its 10x10 size, so the steps still fit, and the first array element
  // becomes pixel (-3, -3).
  b.fArea = dng_int_rect(-3, -3, 7, 7);
  const dng_int_rect inner(0, 0, 4, 4);
  // Values run from 1 to 4, so a margin pixel left at 0 fails. Masking with 1 gives the right
  // parity for negative coordinates too: (-3, 2) is 1 + 2 + 0 = 3.
  auto cfa = [](int32 r, int32 c) { return uint16(1 + ((r & 1) << 1) + (c & 1)); };
  for (int32 r = inner.t; r < inner.b; ++r)
    for (int32 c = inner.l; c < inner.r; ++c) *b.DirtyPixel_T<uint16>(r, c) = cfa(r, c);
  b.RepeatSubArea(inner, 2, 2);
  for (int32 r = -3; r < 7; ++r)
    for (int32 c = -3; c < 7; ++c) EXPECT_EQ(*b.ConstPixel_T<uint16>(r, c), cfa(r, c)) << r << "," << c;
}

TEST(PixelBufferTest, ShiftRightAndMaxDifference) {
  uint16 v[4] = {0xFFFF, 0x8000, 3, 0};
  dng_pixel_buffer b = Interleaved(v, 2, 2, 1, ttShort);
  // The shift is unsigned: 0x8000 becomes 0x0800 with zeros moving in, and the bits shifted out of
  // 3 are dropped.
  b.ShiftRight(4);
  EXPECT_EQ(v[0], 0x0FFF);
  EXPECT_EQ(v[1], 0x0800);
  EXPECT_EQ(v[2], 0);
  uint8 bytes[1] = {};
  dng_pixel_buffer b8 = Interleaved(bytes, 1, 1, 1, ttByte);
  EXPECT_EQ(DngErrorOf([&] { b8.ShiftRight(1); }), dng_error_not_implemented);

  struct Case {
    uint32 type;
    std::vector<uint8> a, b;  // two samples each, raw bytes
    double want;
  };
  // Packs two samples as raw bytes, so cases of different types share one table. Both arguments
  // must have the same type, since the size of the first sets the layout.
  auto bytesOf = [](auto x, auto y) {
    std::vector<uint8> out(sizeof x * 2);
    std::memcpy(out.data(), &x, sizeof x);
    std::memcpy(out.data() + sizeof x, &y, sizeof y);
    return out;
  };
  // The integer extremes check that the difference is not formed in the sample's own type:
  // INT32_MAX - INT32_MIN is 4294967295, which an int32 cannot hold.
  const Case cases[] = {
      {ttByte, bytesOf(uint8(0), uint8(255)), bytesOf(uint8(255), uint8(250)), 255.0},
      {ttSByte, bytesOf(int8(-128), int8(0)), bytesOf(int8(127), int8(0)), 255.0},
      {ttShort, bytesOf(uint16(0), uint16(1)), bytesOf(uint16(65535), uint16(1)), 65535.0},
      {ttSShort, bytesOf(int16(-32768), int16(0)), bytesOf(int16(32767), int16(0)), 65535.0},
      {ttLong, bytesOf(uint32(0), uint32(0)), bytesOf(uint32(0xFFFFFFFF), uint32(0)), 4294967295.0},
      {ttSLong, bytesOf(int32(INT32_MIN), int32(0)), bytesOf(int32(INT32_MAX), int32(0)), 4294967295.0},
      {ttFloat, bytesOf(0.25f, 1.0f), bytesOf(0.5f, -1.0f), 2.0},
      {ttDouble, bytesOf(1e300, 0.0), bytesOf(-1e300, 0.0), 2e300},
  };
  for (const Case& c : cases) {
    std::vector<uint8> a = c.a, bb = c.b;
    dng_pixel_buffer pa = Interleaved(a.data(), 1, 2, 1, c.type);
    dng_pixel_buffer pb = Interleaved(bb.data(), 1, 2, 1, c.type);
    // Takes the size from the data in place of the helper's choice: ttSByte has 2 bytes for two
    // samples, hence 1 and not 4.
    pa.fPixelSize = pb.fPixelSize = uint32(a.size() / 2);
    EXPECT_EQ(pa.MaxDifference(pb, pa.fArea, 0, 1), c.want) << c.type;
    // No columns means nothing to compare, and the result is 0.
    EXPECT_EQ(pa.MaxDifference(pb, dng_int_rect(0, 0, 1, 0), 0, 1), 0.0);
  }
  uint16 s[1] = {};
  dng_pixel_buffer p16 = Interleaved(s, 1, 1, 1, ttShort);
  dng_pixel_buffer p8 = Interleaved(bytes, 1, 1, 1, ttByte);
  EXPECT_EQ(DngErrorOf([&] { p16.MaxDifference(p8, p8.fArea, 0, 1); }), dng_error_program);
}

// The loop order never changes what is written; merged runs become one.
TEST(PixelBufferTest, OptimizeLoopOrder) {
  int32 buf[24];
  void* p = buf;
  uint32 c0 = 2, c1 = 3, c2 = 4;
  int32 s0 = 12, s1 = 4, s2 = 1;
  // The pointer, counts and steps are updated in place. The inner run of 4 fills a step of 4, and
  // 3 of those fill a step of 12, so all 24 samples join. Nothing reads buf; it only supplies
  // addresses.
  dng_optimize_loop_order(p, 4, c0, c1, c2, s0, s1, s2);
  EXPECT_EQ(c2, 24u);
  EXPECT_EQ(c0 * c1, 1u);
  EXPECT_EQ(s2, 1);
  // Planar bottom-up: the pointer moves to the last row and the step turns positive.
  p = buf + 20;
  c0 = 6, c1 = 4, c2 = 1;
  s0 = -4, s1 = 1, s2 = 24;
  // Five steps of -4 from element 20 reach element 0. With the row step now 4, six rows of four
  // join into a run of 24.
  dng_optimize_loop_order(p, 4, c0, c1, c2, s0, s1, s2);
  EXPECT_EQ(p, static_cast<void*>(buf));
  EXPECT_EQ(c2, 24u);
}
