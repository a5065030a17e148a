/*
 * Exercises the pixel kernels reached through gDNGKernelTable, family by family: bytes, area
 * copies and conversions, fills, repeats, lookups, demosaic, colour, resampling and vignette. The
 * area kernels work on raw pointers with steps counted in samples, so many tests leave padding
 * between rows and check that it stays untouched. CheckCopy and CheckRepeat hold the shared
 * layouts and compare each sample with a result worked out separately. The table is global and
 * writable: the one test that replaces an entry restores it before it ends, and the others rely on
 * that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_hue_sat_map.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_reference.h"

namespace {

// Returns the live table, so each call picks up whatever kernel it holds at that moment.
const dng_kernel_table& K() { return gDNGKernelTable; }

// Offset form of a signed 16-bit sample: the unsigned value with bit 15
// inverted.
int16 Offset(uint32 unsignedValue) { return static_cast<int16>(static_cast<uint16>(unsignedValue ^ 0x8000u)); }
uint32 Unsigned(int16 stored) { return static_cast<uint16>(stored) ^ 0x8000u; }

// -------------------------------------------------------------- the table

int gCopies = 0;
void CountingCopyBytes(const void* s, void* d, uint64 n) {
  ++gCopies;
  // Forwards to the saved table: through gDNGKernelTable it would call itself without end.
  gDNGKernelTableSaved.CopyBytes(s, d, n);
}

TEST(DngKernelTable, HoldsTheReferenceKernelsAndCanBeRestored) {
  // A bytewise comparison covers every entry of the table at once.
  EXPECT_EQ(std::memcmp(&gDNGKernelTable, &gDNGKernelTableSaved, sizeof(dng_kernel_table)), 0);
  gDNGKernelTable.CopyBytes = CountingCopyBytes;
  const auto block = gDefaultDNGAllocator.Allocate(16);
  // Reset after Allocate, so only the copy made by Clone counts.
  gCopies = 0;
  block->Clone(gDefaultDNGAllocator);
  EXPECT_EQ(gCopies, 1);  // callers go through the table
  // Without this, later tests would still go through the counting function.
  dng_restore_kernel_table();
  EXPECT_EQ(std::memcmp(&gDNGKernelTable, &gDNGKernelTableSaved, sizeof(dng_kernel_table)), 0);
}

TEST(DngKernelTable, ZeroCountsWriteNothing) {
  std::vector<uint16> buffer(64, 0xEEEE);
  const std::vector<uint16> before = buffer;
  uint16* p = buffer.data();
  const std::vector<uint16> table(65536, 7);
  // One of the three counts is zero in each round while the others stay at 2, so each has to stop
  // a kernel by itself.
  for (uint32 which = 0; which < 3; ++which) {
    const uint32 rows = which == 0 ? 0 : 2;
    const uint32 cols = which == 1 ? 0 : 2;
    const uint32 planes = which == 2 ? 0 : 2;
    K().SetArea16(p, 1, rows, cols, planes, 8, 2, 1);
    K().CopyArea16(p + 32, p, rows, cols, planes, 8, 2, 1, 8, 2, 1);
    K().RepeatArea16(p + 32, p, rows, cols, planes, 8, 2, 1, 2, 2, 0, 0);
    K().ShiftRight16(p, rows, cols, planes, 8, 2, 1, 3);
    K().MapArea16(p, rows, cols, planes, 8, 2, 1, table.data());
    K().Vignette16(reinterpret_cast<int16*>(p), p + 32, rows, cols, planes, 8, 1, 8, 16);
  }
  K().ZeroBytes(p, 0);
  K().CopyBytes(p + 1, p, 0);
  K().SwapBytes16(p, 0);
  // With no samples to make, the null weight, coordinate and offset pointers must not be read.
  K().ResampleDown16(p + 32, p, 0, 8, nullptr, 2, 65535);
  K().ResampleAcross16(p + 32, p, 0, nullptr, nullptr, 2, 2, 65535);
  K().BilinearRow16(p + 32, p, 0, 0, 1, nullptr, nullptr, nullptr, 0);
  K().VignetteMask16(p, 0, 4, 8, 0, 0, 0, 0, 8, table.data());
  EXPECT_EQ(buffer, before);
}

// -------------------------------------------------------------- bytes

TEST(DngKernelTable, ByteKernels) {
  uint8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8 copy[8] = {};
  K().CopyBytes(bytes, copy, 8);
  EXPECT_TRUE(K().EqualBytes(bytes, copy, 8));
  // Clears bytes 2 to 4 only; bytes 0, 1 and 5 show that neither side is touched.
  K().ZeroBytes(copy + 2, 3);
  EXPECT_FALSE(K().EqualBytes(bytes, copy, 8));
  EXPECT_TRUE(K().EqualBytes(bytes, copy, 2));
  EXPECT_EQ(copy[2] | copy[3] | copy[4], 0);
  EXPECT_EQ(copy[5], 6);

  uint16 words[2] = {0x1234, 0xABCD};
  K().SwapBytes16(words, 2);
  EXPECT_EQ(words[0], 0x3412);
  EXPECT_EQ(words[1], 0xCDAB);
  uint32 longs[2] = {0x11223344u, 0xA0B0C0D0u};
  K().SwapBytes32(longs, 2);
  EXPECT_EQ(longs[0], 0x44332211u);
  EXPECT_EQ(longs[1], 0xD0C0B0A0u);
}

// -------------------------------------------------------------- areas

// Source: planar with one padding column per row. Destination: interleaved
// with two padding samples per row. Rows can be walked bottom up, and a
// source plane step of 0 broadcasts plane 0 to every destination plane.
constexpr uint32 kRows = 3, kCols = 9, kPlanes = 3;
// Source sample (r, c, p) sits at 10r + c + 30p and the destination sample at 29r + 3c + p: (2, 8,
// 1) is read at 58 and written at 83.
constexpr int32 kSRow = kCols + 1, kSCol = 1, kSPlane = kRows * kSRow;
constexpr int32 kDRow = kCols * kPlanes + 2, kDCol = kPlanes, kDPlane = 1;

enum class Walk { kNormal, kBroadcast, kBottomUp };

// std::function takes both table entries and lambdas that bind a trailing range argument.
template <typename S, typename D>
using CopyKernel = std::function<void(const S*, D*, uint32, uint32, uint32, int32, int32, int32, int32, int32, int32)>;

// Runs the kernel once per walk, compares every area sample with expected, then checks that the
// remaining destination samples still hold the sentinel. A failed ASSERT leaves only this helper;
// the calling test goes on with its next kernel.
template <typename S, typename D>
void CheckCopy(const CopyKernel<S, D>& kernel, const std::vector<S>& values, const std::function<D(S)>& expected,
               const char* name) {
  std::vector<S> source(kPlanes * kSPlane);
  // Shorter value lists repeat until all 90 source samples are filled.
  for (size_t i = 0; i < source.size(); ++i) source[i] = values[i % values.size()];
  for (Walk walk : {Walk::kNormal, Walk::kBroadcast, Walk::kBottomUp}) {
    const D sentinel = static_cast<D>(0x5A);
    std::vector<D> dest(kRows * kDRow, sentinel);
    const int32 sRow = walk == Walk::kBottomUp ? -kSRow : kSRow;
    const int32 sPlane = walk == Walk::kBroadcast ? 0 : kSPlane;
    // Bottom up starts at the last row, index 20, and steps by -10, so destination row 0 reads
    // source row 2.
    const S* s = source.data() + (walk == Walk::kBottomUp ? (kRows - 1) * kSRow : 0);
    kernel(s, dest.data(), kRows, kCols, kPlanes, sRow, kSCol, sPlane, kDRow, kDCol, kDPlane);
    std::vector<bool> written(dest.size(), false);
    for (uint32 r = 0; r < kRows; ++r) {
      for (uint32 c = 0; c < kCols; ++c) {
        for (uint32 p = 0; p < kPlanes; ++p) {
          // The casts matter: sRow can be negative, and a product with the unsigned r would wrap
          // to a huge index.
          const S in = s[int64(r) * sRow + c * kSCol + int64(p) * sPlane];
          const size_t at = r * kDRow + c * kDCol + p * kDPlane;
          written[at] = true;
          const D want = expected(in);
          // Compares bits, not values, so a result that is off in its last bit or a zero of the
          // wrong sign fails.
          ASSERT_EQ(std::memcmp(&dest[at], &want, sizeof(D)), 0)
              << name << " walk " << int(walk) << " at " << r << "," << c << "," << p;
        }
      }
    }
    for (size_t i = 0; i < dest.size(); ++i) {
      if (!written[i]) {
        ASSERT_EQ(std::memcmp(&dest[i], &sentinel, sizeof(D)), 0) << name << " padding " << i;
      }
    }
  }
}

std::vector<uint8> Values8() {
  std::vector<uint8> v;
  // 37 is odd, so the 45 products stay distinct modulo 256; the two ends of the range are then put
  // in by hand.
  for (uint32 i = 0; i < 45; ++i) v.push_back(static_cast<uint8>(i * 37 + 11));
  v[0] = 0;
  v[1] = 255;
  return v;
}

std::vector<uint16> Values16() {
  std::vector<uint16> v;
  for (uint32 i = 0; i < 45; ++i) v.push_back(static_cast<uint16>(i * 4099 + 7));
  v[0] = 0;
  v[1] = 65535;
  // These two values lie on both sides of the middle, where the offset form goes from -1 to 0.
  v[2] = 0x8000;
  v[3] = 0x7FFF;
  return v;
}

TEST(DngKernelTable, SameSizeAndWideningCopies) {
  CheckCopy<uint8, uint8>(
      K().CopyArea8, Values8(), [](uint8 x) { return x; }, "CopyArea8");
  CheckCopy<uint16, uint16>(
      K().CopyArea16, Values16(), [](uint16 x) { return x; }, "CopyArea16");
  std::vector<uint32> values32;
  // The product wraps in 32 bits and spreads the values over all four bytes.
  for (uint32 i = 0; i < 45; ++i) values32.push_back(i * 2654435761u);
  CheckCopy<uint32, uint32>(
      K().CopyArea32, values32, [](uint32 x) { return x; }, "CopyArea32");
  CheckCopy<uint8, uint16>(
      K().CopyArea8To16, Values8(), [](uint8 x) { return uint16(x); }, "CopyArea8To16");
  CheckCopy<uint8, uint32>(
      K().CopyArea8To32, Values8(), [](uint8 x) { return uint32(x); }, "CopyArea8To32");
  CheckCopy<uint16, uint32>(
      K().CopyArea16To32, Values16(), [](uint16 x) { return uint32(x); }, "CopyArea16To32");
  // Into offset form: 0 is stored as 0x8000 and 255 as 0x80FF.
  CheckCopy<uint8, int16>(
      K().CopyArea8ToS16, Values8(), [](uint8 x) { return Offset(x); }, "CopyArea8ToS16");
  CheckCopy<uint16, int16>(
      K().CopyArea16ToS16, Values16(), [](uint16 x) { return Offset(x); }, "CopyArea16ToS16");
  int16 stored[2];
  const uint8 edges[2] = {0, 255};
  // One pixel of two planes: only the plane step is used, so the row and column steps can be 0.
  K().CopyArea8ToS16(edges, stored, 1, 1, 2, 0, 0, 1, 0, 0, 1);
  EXPECT_EQ(static_cast<uint16>(stored[0]), 0x8000);
  EXPECT_EQ(static_cast<uint16>(stored[1]), 0x80FF);
}

TEST(DngKernelTable, ThreePlanesInterleaveAtEveryLength) {
  // Rows of every length around the eight- and four-pixel blocks, each
  // sample a distinct value; the padding after each row stays untouched.
  for (uint32 cols = 0; cols <= 27; ++cols) {
    // A column count of 0 still has padding, which must survive, and 27 is three blocks of eight
    // plus a rest of three.
    const uint32 rows = 2, sRow = cols + 3, dRow = 3 * cols + 5;
    std::vector<uint16> source(3 * rows * sRow);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint16(i * 2654435761u >> 16);
    std::vector<uint16> dest(rows * dRow, 0x5A5A);
    // Planar in, interleaved out: column step 1 on the source side and 3 on the destination side.
    K().CopyArea16(source.data(), dest.data(), rows, cols, 3, int32(sRow), 1, int32(rows * sRow), int32(dRow), 3, 1);
    for (uint32 r = 0; r < rows; ++r) {
      for (uint32 c = 0; c < cols; ++c)
        for (uint32 p = 0; p < 3; ++p)
          ASSERT_EQ(dest[r * dRow + 3 * c + p], source[p * rows * sRow + r * sRow + c])
              << "cols " << cols << " at " << r << "," << c << "," << p;
      for (uint32 i = 3 * cols; i < dRow; ++i) ASSERT_EQ(dest[r * dRow + i], 0x5A5A) << "cols " << cols;
    }
  }
}

TEST(DngKernelTable, ConversionsToReal32) {
  // Rounded to real32 once. The comparison is bit for bit, so a kernel has to match a product with
  // this factor; dividing by 255 can differ in the last bit.
  const real32 s255 = static_cast<real32>(1.0L / 255.0L);
  const real32 s65535 = static_cast<real32>(1.0L / 65535.0L);
  // Binds the range, the last kernel argument, so the kernel fits CopyKernel.
  auto with = [](auto kernel, uint32 range) {
    return [kernel, range](auto s, real32* d, uint32 rows, uint32 cols, uint32 planes, int32 a, int32 b, int32 c,
                           int32 e, int32 f, int32 g) { kernel(s, d, rows, cols, planes, a, b, c, e, f, g, range); };
  };
  CheckCopy<uint8, real32>(
      with(K().CopyArea8ToReal32, 255), Values8(), [s255](uint8 x) { return static_cast<real32>(x) * s255; },
      "CopyArea8ToReal32");
  CheckCopy<uint16, real32>(
      with(K().CopyArea16ToReal32, 65535), Values16(), [s65535](uint16 x) { return static_cast<real32>(x) * s65535; },
      "CopyArea16ToReal32");
  std::vector<int16> stored;
  // The same bits read as signed: 0x8000 here stands for the value 0.
  for (uint16 v : Values16()) stored.push_back(static_cast<int16>(v));
  CheckCopy<int16, real32>(
      with(K().CopyAreaS16ToReal32, 65535), stored,
      [s65535](int16 x) { return static_cast<real32>(Unsigned(x)) * s65535; }, "CopyAreaS16ToReal32");

  const int16 edges[3] = {Offset(0), Offset(65535), Offset(32767)};  // stored 0x8000, 0x7FFF, 0xFFFF
  real32 out[3];
  K().CopyAreaS16ToReal32(edges, out, 1, 1, 3, 0, 0, 1, 0, 0, 1, 65535);
  EXPECT_EQ(out[0], 0.0f);
  // The rounded factor need not give exactly 1.
  EXPECT_NEAR(out[1], 1.0f, 1e-7f);
  EXPECT_NEAR(out[2], 32767.0f / 65535.0f, 1e-7f);
  const uint8 full = 255;
  K().CopyArea8ToReal32(&full, out, 1, 1, 1, 0, 0, 0, 0, 0, 0, 255);
  EXPECT_NEAR(out[0], 1.0f, 1e-7f);
}

TEST(DngKernelTable, ConversionsFromReal32ClipAndSendNaNToZero) {
  const real32 nan = std::numeric_limits<real32>::quiet_NaN();
  const real32 inf = std::numeric_limits<real32>::infinity();
  // 0.5 falls on halves, 32767.5 and 127.5, and both round up. Values out of range go to the
  // nearer end, and NaN goes to 0.
  const struct {
    real32 in;
    uint16 to16;
    uint8 to8;
  } cases[] = {
      {1.0f, 65535, 255}, {0.5f, 32768, 128}, {1.0000001f, 65535, 255},
      {-0.0001f, 0, 0},   {nan, 0, 0},        {inf, 65535, 255},
      {-inf, 0, 0},       {0.0f, 0, 0},       {2.0f, 65535, 255},
      {0.25f, 16384, 64},
  };
  std::vector<real32> values;
  for (const auto& c : cases) values.push_back(c.in);
  auto lookup16 = [&](real32 x) {
    for (const auto& c : cases) {
      // Bits are compared because NaN is unequal to itself and would never be found with ==.
      if (std::memcmp(&c.in, &x, sizeof x) == 0) return c.to16;
    }
    ADD_FAILURE() << "no case for " << x;
    return uint16(0);
  };
  auto lookup8 = [&](real32 x) {
    for (const auto& c : cases) {
      if (std::memcmp(&c.in, &x, sizeof x) == 0) return c.to8;
    }
    ADD_FAILURE() << "no case for " << x;
    return uint8(0);
  };
  auto with = [](auto kernel, uint32 range) {
    return [kernel, range](const real32* s, auto d, uint32 rows, uint32 cols, uint32 planes, int32 a, int32 b, int32 c,
                           int32 e, int32 f, int32 g) { kernel(s, d, rows, cols, planes, a, b, c, e, f, g, range); };
  };
  CheckCopy<real32, uint16>(with(K().CopyAreaReal32To16, 65535), values, lookup16, "CopyAreaReal32To16");
  CheckCopy<real32, uint8>(with(K().CopyAreaReal32To8, 255), values, lookup8, "CopyAreaReal32To8");
  // The result is the 16-bit one in offset form, so NaN and negative input are stored as 0x8000.
  CheckCopy<real32, int16>(
      with(K().CopyAreaReal32ToS16, 65535), values, [&](real32 x) { return Offset(lookup16(x)); },
      "CopyAreaReal32ToS16");
  const real32 zero = 0.0f;
  int16 stored = 0;
  K().CopyAreaReal32ToS16(&zero, &stored, 1, 1, 1, 0, 0, 0, 0, 0, 0, 65535);
  EXPECT_EQ(static_cast<uint16>(stored), 0x8000);
}

TEST(DngKernelTable, SetAreaFillsOnlyTheArea) {
  std::vector<uint32> buffer(kRows * kDRow, 1);
  K().SetArea32(buffer.data(), 0xDEADBEEFu, kRows, kCols, kPlanes, kDRow, kDCol, kDPlane);
  std::vector<uint16> buffer16(kRows * kDRow, 1);
  K().SetArea16(buffer16.data(), 0xBEEF, kRows, kCols, kPlanes, kDRow, kDCol, kDPlane);
  std::vector<uint8> buffer8(kRows * kDRow, 1);
  K().SetArea8(buffer8.data(), 0xEF, kRows, kCols, kPlanes, kDRow, kDCol, kDPlane);
  for (uint32 i = 0; i < buffer.size(); ++i) {
    // A row has 29 samples, of which the first 27 belong to the area and the last two are padding.
    const bool inArea = i % kDRow < kCols * kPlanes;
    EXPECT_EQ(buffer[i], inArea ? 0xDEADBEEFu : 1u) << i;
    EXPECT_EQ(buffer16[i], inArea ? 0xBEEF : 1) << i;
    EXPECT_EQ(buffer8[i], inArea ? 0xEF : 1) << i;
  }
}

// Destination pixel (r, c) must equal pattern pixel ((phaseV + r) % periodV, (phaseH + c) %
// periodH). With periods 3 x 2 and phases 2 and 1, the first pixel takes pattern row 2, column 1,
// which holds 211 and 212.
template <typename T>
void CheckRepeat(void (*kernel)(const T*, T*, uint32, uint32, uint32, int32, int32, int32, uint32, uint32, uint32,
                                uint32),
                 uint32 periodV, uint32 periodH, uint32 phaseV, uint32 phaseH) {
  // Interleaved, two planes, rows of 9 pixels plus one padding sample; the
  // pattern sits in the first rows and the destination below it.
  constexpr uint32 planes = 2, cols = 7, rows = 5;
  constexpr int32 colStep = planes, rowStep = 9 * planes + 1, planeStep = 1;
  std::vector<T> buffer((periodV + rows) * rowStep, 0);
  for (uint32 r = 0; r < periodV; ++r) {
    for (uint32 c = 0; c < periodH; ++c) {
      for (uint32 p = 0; p < planes; ++p)
        buffer[r * rowStep + c * colStep + p] = static_cast<T>(100 * r + 10 * c + p + 1);
    }
  }
  T* dest = buffer.data() + periodV * rowStep;
  kernel(buffer.data(), dest, rows, cols, planes, rowStep, colStep, planeStep, periodV, periodH, phaseV, phaseH);
  for (uint32 r = 0; r < rows; ++r) {
    for (uint32 c = 0; c < cols; ++c) {
      for (uint32 p = 0; p < planes; ++p) {
        const uint32 pr = (phaseV + r) % periodV;
        const uint32 pc = (phaseH + c) % periodH;
        ASSERT_EQ(dest[r * rowStep + c * colStep + p], static_cast<T>(100 * pr + 10 * pc + p + 1))
            << r << "," << c << "," << p;
      }
    }
    ASSERT_EQ(dest[r * rowStep + rowStep - 1], 0) << "padding of row " << r;
  }
}

TEST(DngKernelTable, RepeatStartsAtThePhase) {
  CheckRepeat<uint16>(K().RepeatArea16, 2, 2, 1, 0);
  // The largest pattern value here is 212, which still fits a byte.
  CheckRepeat<uint8>(K().RepeatArea8, 3, 2, 2, 1);
  CheckRepeat<uint32>(K().RepeatArea32, 1, 3, 0, 2);

  // Periods 2 x 2 with phase (1, 0): the first destination row is pattern
  // row 1.
  uint16 buffer[4 + 6] = {1, 2, 3, 4};
  K().RepeatArea16(buffer, buffer + 4, 3, 2, 1, 2, 1, 0, 2, 2, 1, 0);
  const uint16 expected[6] = {3, 4, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(buffer + 4, expected, sizeof expected), 0);
}

TEST(DngKernelTable, ShiftAndMapInPlace) {
  std::vector<uint16> buffer = {0xFFFF, 8, 9, 1000, 0x8001, 7};
  // The third sample of each row, 9 and 7, lies outside the area and stays. 0x8001 becomes 0x1000,
  // so zeros move in from the top.
  K().ShiftRight16(buffer.data(), 2, 2, 1, 3, 1, 0, 3);  // a 2 x 2 area of rows of 3
  EXPECT_EQ(buffer, (std::vector<uint16>{0x1FFF, 1, 9, 125, 0x1000, 7}));

  std::vector<uint16> identity(65536), reverse(65536);
  for (uint32 i = 0; i < 65536; ++i) {
    identity[i] = static_cast<uint16>(i);
    reverse[i] = static_cast<uint16>(65535 - i);
  }
  std::vector<uint16> samples(64);
  for (uint32 i = 0; i < 64; ++i) samples[i] = static_cast<uint16>(i * 1021);
  const std::vector<uint16> original = samples;
  // One pixel of 64 planes walks the samples with the plane step alone.
  K().MapArea16(samples.data(), 1, 1, 64, 0, 0, 1, identity.data());
  EXPECT_EQ(samples, original);
  K().MapArea16(samples.data(), 4, 7, 2, 16, 2, 1, reverse.data());  // rows of 16 with 2 spare
  for (uint32 i = 0; i < 64; ++i) {
    const bool inArea = i % 16 < 14;
    EXPECT_EQ(samples[i], inArea ? 65535 - original[i] : original[i]) << i;
  }
}

TEST(DngKernelTable, EqualAreasIgnorePadding) {
  std::vector<uint16> a(kRows * kDRow), b(kRows * kDRow);
  for (uint32 i = 0; i < a.size(); ++i) a[i] = b[i] = static_cast<uint16>(i);
  b[kDRow - 1] = 999;  // padding
  EXPECT_TRUE(K().EqualArea16(a.data(), b.data(), kRows, kCols, kPlanes, kDRow, kDCol, kDPlane, kDRow, kDCol, kDPlane));
  // Row 1, column 1, plane 1, inside the area.
  b[kDRow + 4] = 999;
  EXPECT_FALSE(
      K().EqualArea16(a.data(), b.data(), kRows, kCols, kPlanes, kDRow, kDCol, kDPlane, kDRow, kDCol, kDPlane));

  const uint8 x8[4] = {1, 2, 3, 4};
  const uint8 y8[4] = {1, 9, 3, 9};
  // A column step of 2 meets only 1 and 3, which agree; a step of 1 meets the 9.
  EXPECT_TRUE(K().EqualArea8(x8, y8, 1, 2, 1, 0, 2, 0, 0, 2, 0));
  EXPECT_FALSE(K().EqualArea8(x8, y8, 1, 2, 1, 0, 1, 0, 0, 1, 0));
  const uint32 x32[2] = {5, 6};
  // The two sides may have different steps: here the rows lie 1 and 2 samples apart.
  const uint32 y32[4] = {5, 0, 6, 0};
  EXPECT_TRUE(K().EqualArea32(x32, y32, 2, 1, 1, 1, 0, 0, 2, 0, 0));
}

// -------------------------------------------------------------- demosaic

TEST(DngKernelTable, BilinearRows) {
  const uint16 source[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  const uint32 counts[2] = {1, 2};
  const int32 offsets0[1] = {0};
  const int32 offsets1[2] = {0, 1};
  const int32* offsets[2] = {offsets0, offsets1};
  const uint16 weights0[1] = {256};
  const uint16 weights1[2] = {128, 128};
  const uint16* weights[2] = {weights0, weights1};
  uint16 out[6];
  // Two phases alternate, starting with phase 1, and output j reads from source + (j >> 1). Output
  // 0 is (10 + 20) / 2 = 15, output 1 copies 10 and output 2 is (20 + 30) / 2 = 25.
  K().BilinearRow16(source, out, 6, 1, 2, counts, offsets, weights, 1);
  const uint16 expected[6] = {15, 10, 25, 20, 35, 30};  // halves of x.5 round down after + 128
  EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);

  const uint16 weightsUp[2] = {255, 1};
  const uint16* weightsRound[2] = {weights0, weightsUp};
  // The weights add up to 256 and the added 128 rounds to nearest: (5100 + 30 + 128) >> 8 is 20.
  K().BilinearRow16(source + 1, out, 1, 1, 2, counts, offsets, weightsRound, 0);
  EXPECT_EQ(out[0], (20 * 255 + 30 + 128) >> 8);

  const real32 sourceF[4] = {0.1f, 0.3f, 0.5f, 0.7f};
  const real32 wf0[1] = {1.0f};
  const real32 wf1[2] = {0.25f, 0.75f};
  const real32* weightsF[2] = {wf0, wf1};
  real32 outF[4];
  // Shift 1 again, now starting with phase 0 and without any rounding term.
  K().BilinearRow32(sourceF, outF, 4, 0, 2, counts, offsets, weightsF, 1);
  EXPECT_EQ(outF[0], 0.1f);
  EXPECT_EQ(outF[1], 0.25f * 0.1f + 0.75f * 0.3f);
  EXPECT_EQ(outF[2], 0.3f);
  EXPECT_EQ(outF[3], 0.25f * 0.3f + 0.75f * 0.5f);
}

// -------------------------------------------------------------- colour

class Power : public dng_1d_function {
 public:
  explicit Power(real64 exponent) : fExponent(exponent) {}
  real64 Evaluate(real64 x) const override { return std::pow(x, fExponent); }

 private:
  real64 fExponent;
};

TEST(DngKernelTable, MatrixColourKernelsLimitAndClip) {
  const real32 a[3] = {0.8f, 0.2f, 0.9f};
  const real32 b[3] = {0.5f, 0.4f, 0.9f};
  const real32 c[3] = {0.1f, 0.6f, 0.9f};
  const real32 d[3] = {0.2f, 0.2f, 0.2f};
  real32 r[3], g[3], bl[3];
  // White limits each input before the matrix sees it: 0.8 becomes 0.5, and the first row of m
  // passes that on. The third output of pixel 0 is 0.1 - 0.5 = -0.4 before clipping.
  const dng_vector_3 white(0.5, 1.0, 1.0);
  const dng_matrix_3by3 m(1, 0, 0, 0, 2, 0, 0, -1, 1);
  K().BaselineABCtoRGB(a, b, c, r, g, bl, 3, white, m);
  EXPECT_EQ(r[0], 0.5f);   // limited by the white entry
  EXPECT_EQ(g[0], 1.0f);   // clipped above
  EXPECT_EQ(bl[0], 0.0f);  // clipped below
  EXPECT_FLOAT_EQ(g[1], 0.8f);
  EXPECT_FLOAT_EQ(bl[1], 0.2f);

  dng_matrix m34(3, 4);
  for (uint32 i = 0; i < 3; ++i) {
    for (uint32 j = 0; j < 4; ++j) m34[i][j] = 0.25;
  }
  dng_vector white4(4);
  // All ones, so this white limits nothing.
  white4.SetIdentity(4);
  K().BaselineABCDtoRGB(a, b, c, d, r, g, bl, 3, white4, m34);
  EXPECT_FLOAT_EQ(r[0], 0.25f * (0.8f + 0.5f + 0.1f + 0.2f));
  EXPECT_FLOAT_EQ(bl[2], 0.25f * (0.9f * 3 + 0.2f));

  dng_matrix grey(1, 3);
  grey[0][0] = 0.25;
  grey[0][1] = 0.5;
  grey[0][2] = 0.25;
  K().BaselineRGBtoGray(a, b, c, g, 3, grey);
  EXPECT_FLOAT_EQ(g[0], 0.25f * 0.8f + 0.5f * 0.5f + 0.25f * 0.1f);

  // Swaps the first and third channels and doubles the new third: 2 x 0.8 = 1.6 clips to 1, while
  // pixel 1 gives 2 x 0.2 = 0.4.
  const dng_matrix_3by3 swap(0, 0, 1, 0, 1, 0, 2, 0, 0);
  K().BaselineRGBtoRGB(a, b, c, r, g, bl, 3, swap);
  EXPECT_EQ(r[0], 0.1f);
  EXPECT_EQ(g[0], 0.5f);
  EXPECT_EQ(bl[0], 1.0f);
  EXPECT_FLOAT_EQ(bl[1], 0.4f);
}

TEST(DngKernelTable, TableKernels) {
  dng_1d_table square;
  square.Initialize(gDefaultDNGAllocator, Power(2.0));
  const real32 in[4] = {0.0f, 0.5f, 0.3f, 1.0f};
  real32 out[4];
  K().Baseline1DTable(in, out, 4, square);
  for (uint32 i = 0; i < 4; ++i) EXPECT_NEAR(out[i], in[i] * in[i], 1e-7f);
}

TEST(DngKernelTable, RGBToneMapsTheExtremesAndKeepsTheMiddlesPlace) {
  dng_1d_table identity;
  identity.Initialize(gDefaultDNGAllocator, dng_1d_identity::Get());
  dng_1d_table root;
  root.Initialize(gDefaultDNGAllocator, Power(0.5));
  auto curve = [](real32 x) { return std::sqrt(x); };

  const real32 values[3] = {0.81f, 0.49f, 0.25f};
  // Six orders of three distinct values, then three with two channels equal, where no channel lies
  // strictly between the extremes.
  const uint32 orders[9][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1},
                               {2, 1, 0}, {0, 0, 2}, {2, 0, 0}, {0, 2, 2}};
  for (const auto& order : orders) {
    const real32 r = values[order[0]], g = values[order[1]], b = values[order[2]];
    real32 rr, gg, bb;
    K().BaselineRGBTone(&r, &g, &b, &rr, &gg, &bb, 1, identity);
    EXPECT_NEAR(rr, r, 1e-6f);
    EXPECT_NEAR(gg, g, 1e-6f);
    EXPECT_NEAR(bb, b, 1e-6f);

    K().BaselineRGBTone(&r, &g, &b, &rr, &gg, &bb, 1, root);
    const real32 in[3] = {r, g, b};
    const real32 out[3] = {rr, gg, bb};
    const real32 hi = std::max({r, g, b}), lo = std::min({r, g, b});
    for (uint32 k = 0; k < 3; ++k) {
      real32 want;
      if (in[k] == hi) {
        want = curve(hi);
      } else if (in[k] == lo) {
        want = curve(lo);
      } else {
        // The middle channel keeps its relative place: for 0.81, 0.49 and 0.25 it becomes 0.5 +
        // 0.4 x 0.24 / 0.56 = 0.6714, not the 0.7 that the curve alone would give.
        want = curve(lo) + (curve(hi) - curve(lo)) * (in[k] - lo) / (hi - lo);
      }
      EXPECT_NEAR(out[k], want, 2e-5f) << order[0] << order[1] << order[2] << " channel " << k;
    }
  }
}

TEST(DngKernelTable, HueSatMap) {
  const real32 r[3] = {1.0f, 0.2f, 0.6f};
  const real32 g[3] = {0.0f, 0.5f, 0.6f};
  const real32 b[3] = {0.0f, 0.9f, 0.6f};
  real32 rr[3], gg[3], bb[3];

  const dng_hue_sat_map empty;
  // An empty map passes colours through unchanged.
  K().BaselineHueSatMap(r, g, b, rr, gg, bb, 3, empty, nullptr, nullptr);
  EXPECT_EQ(rr[1], 0.2f);
  EXPECT_EQ(bb[1], 0.9f);

  dng_hue_sat_map map;
  map.SetDimensions(6, 3, 2);
  for (uint32 h = 0; h < 6; ++h) {
    for (uint32 s = 0; s < 3; ++s) {
      // A neutral entry: hue shift 0 and scales of 1 for saturation and value.
      for (uint32 v = 0; v < 2; ++v) map.SetEntry(h, s, v, {0.0f, 1.0f, 1.0f});
    }
  }
  dng_1d_table identity;
  identity.Initialize(gDefaultDNGAllocator, dng_1d_identity::Get());
  // With a neutral map and identity tables, only rounding may separate result and input.
  K().BaselineHueSatMap(r, g, b, rr, gg, bb, 3, map, &identity, &identity);
  for (uint32 i = 0; i < 3; ++i) {
    EXPECT_NEAR(rr[i], r[i], 1e-5f);
    EXPECT_NEAR(gg[i], g[i], 1e-5f);
    EXPECT_NEAR(bb[i], b[i], 1e-5f);
  }

  // A hue shift of 120 degrees everywhere turns red into green; grey has
  // no hue to shift.
  for (uint32 h = 0; h < 6; ++h) {
    for (uint32 s = 0; s < 3; ++s) {
      for (uint32 v = 0; v < 2; ++v) map.SetEntry(h, s, v, {120.0f, 1.0f, 1.0f});
    }
  }
  K().BaselineHueSatMap(r, g, b, rr, gg, bb, 3, map, nullptr, nullptr);
  EXPECT_NEAR(rr[0], 0.0f, 1e-5f);
  EXPECT_NEAR(gg[0], 1.0f, 1e-5f);
  EXPECT_NEAR(bb[0], 0.0f, 1e-5f);
  EXPECT_EQ(rr[2], 0.6f);
  EXPECT_EQ(gg[2], 0.6f);
}

TEST(DngHsv, RoundTripsAndSectors) {
  const real32 colours[][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {0.3f, 0.6f, 0.9f}};
  // Hue counts sixths of the circle, so the six full colours fall on whole numbers. The seventh
  // colour has no entry here and is only checked by its round trip.
  const real32 hues[] = {0, 1, 2, 3, 4, 5};
  for (uint32 i = 0; i < 7; ++i) {
    real32 h, s, v, r, g, b;
    dng_rgb_to_hsv(colours[i][0], colours[i][1], colours[i][2], h, s, v);
    if (i < 6) {
      EXPECT_EQ(h, hues[i]);
    }
    dng_hsv_to_rgb(h, s, v, r, g, b);
    EXPECT_NEAR(r, colours[i][0], 1e-6f);
    EXPECT_NEAR(g, colours[i][1], 1e-6f);
    EXPECT_NEAR(b, colours[i][2], 1e-6f);
  }
  real32 r, g, b;
  dng_hsv_to_rgb(-1.0f, 1.0f, 1.0f, r, g, b);  // wraps to 5
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(b, 1.0f);
  dng_hsv_to_rgb(std::nanf(""), 1.0f, 1.0f, r, g, b);  // no crash, some colour
}

// -------------------------------------------------------------- resampling

TEST(DngKernelTable, VerticalResampling) {
  // Three tap rows of four samples, rows 4 apart.
  const uint16 rows16[12] = {100, 200, 65535, 0, 300, 400, 65535, 0, 5, 6, 7, 8};
  uint16 out[4];
  // Weights are scaled so that 16384 is 1. This pair takes row 1 alone.
  const int16 second[2] = {0, 16384};
  K().ResampleDown16(rows16, out, 4, 4, second, 2, 65535);
  EXPECT_EQ(out[0], 300);
  EXPECT_EQ(out[3], 0);
  const int16 boost[2] = {16384, 16384};
  K().ResampleDown16(rows16, out, 4, 4, boost, 2, 65535);
  EXPECT_EQ(out[2], 65535);  // above range clips
  // For the first sample this gives -100 + 300 / 4 + 5 / 4 = -23.75.
  const int16 negative[3] = {-16384, 4096, 4096};
  K().ResampleDown16(rows16, out, 4, 4, negative, 3, 65535);
  EXPECT_EQ(out[0], 0);  // below zero clips
  const int16 halves[2] = {8192, 8192};
  const uint16 odd[2] = {1, 2};
  K().ResampleDown16(odd, out, 1, 1, halves, 2, 255);
  EXPECT_EQ(out[0], 2);  // 1.5 rounds up
  // (200 + 400) / 2 = 300 lies above the given range.
  K().ResampleDown16(rows16 + 1, out, 1, 4, halves, 2, 255);
  EXPECT_EQ(out[0], 255);  // range 255

  const real32 nan = std::numeric_limits<real32>::quiet_NaN();
  const real32 rows32[8] = {0.2f, 0.9f, -0.5f, nan, 0.4f, 0.9f, 0.1f, 0.0f};
  real32 outF[4];
  const real32 w[2] = {0.5f, 0.5f};
  K().ResampleDown32(rows32, outF, 4, 4, w, 2);
  EXPECT_FLOAT_EQ(outF[0], 0.3f);
  EXPECT_EQ(outF[1], 0.9f);
  EXPECT_EQ(outF[2], 0.0f);
  EXPECT_EQ(outF[3], 1.0f);  // NaN becomes 1
  // 0.5 + 0.5 + 0.1 = 1.1 is cut to 1.
  const real32 big[3] = {1.0f, 1.0f, 0.5f};
  const real32 rows3[3] = {0.5f, 0.5f, 0.2f};
  K().ResampleDown32(rows3, outF, 1, 1, big, 3);
  EXPECT_EQ(outF[0], 1.0f);
}

TEST(DngKernelTable, HorizontalResampling) {
  // Two taps per phase: phase p weighs (128 - p, p) / 128.
  std::vector<int16> weights16(128 * 2);
  std::vector<real32> weights32(128 * 2);
  for (uint32 p = 0; p < 128; ++p) {
    weights16[2 * p] = static_cast<int16>(16384 - 128 * p);
    weights16[2 * p + 1] = static_cast<int16>(128 * p);
    weights32[2 * p] = (128.0f - p) / 128.0f;
    weights32[2 * p + 1] = p / 128.0f;
  }
  const uint16 source[6] = {0, 0, 0, 1280, 2560, 0};
  // A coordinate holds the source index from bit 7 up and the phase in the low 7 bits: 0x1FF = 3 x
  // 128 + 127.
  const int32 coord[3] = {0x1FF, 3 << 7, (3 << 7) + 64};
  uint16 out[3];
  K().ResampleAcross16(source, out, 3, coord, weights16.data(), 2, 2, 65535);
  // This is (2550 x 16384 + 8192) >> 14 = 2550.
  EXPECT_EQ(out[0], (1280 * 128 + 2560 * 16256 + 8192) >> 14);  // sample 3 with phase 127
  EXPECT_EQ(out[1], 1280);
  EXPECT_EQ(out[2], 1920);

  const real32 sourceF[6] = {0, 0, 0, 0.25f, 0.75f, 2.0f};
  const int32 coordF[2] = {(3 << 7) + 64, (4 << 7) + 64};
  real32 outF[2];
  K().ResampleAcross32(sourceF, outF, 2, coordF, weights32.data(), 2, 2);
  EXPECT_EQ(outF[0], 0.5f);
  // (0.75 + 2) / 2 = 1.375 before clipping.
  EXPECT_EQ(outF[1], 1.0f);  // clipped
}

// -------------------------------------------------------------- vignette

TEST(DngKernelTable, VignetteMask) {
  constexpr uint32 bits = 8;
  // One more entry than 2^bits, because index 256 itself can be reached.
  std::vector<uint16> table((1u << bits) + 1);
  for (uint32 i = 0; i < table.size(); ++i) table[i] = static_cast<uint16>(1000 + i);
  std::vector<uint16> mask(3 * 5, 0);
  // Offsets and steps of 0 keep every pixel at distance 0 and so at entry 0; the fifth sample of
  // each row is padding. Nonzero offsets and steps below carry 16 fraction bits.
  K().VignetteMask16(mask.data(), 3, 4, 5, 0, 0, 0, 0, bits, table.data());
  for (uint32 i = 0; i < mask.size(); ++i) EXPECT_EQ(mask[i], i % 5 < 4 ? 1000 : 0) << i;

  // Beyond the table's reach: the last entry.
  K().VignetteMask16(mask.data(), 1, 1, 5, int64(1000000) << 16, 0, 0, 0, bits, table.data());
  EXPECT_EQ(mask[0], 1256);
  // h = 4096, v = 0: (4096^2 + 2^23) >> 24 = 1.
  K().VignetteMask16(mask.data(), 1, 1, 5, int64(4096) << 16, 0, 0, 0, bits, table.data());
  EXPECT_EQ(mask[0], 1001);
  // Steps move across and down: the row below starts again at the offset.
  K().VignetteMask16(mask.data(), 2, 2, 5, 0, 0, int64(8192) << 16, int64(8192) << 16, bits, table.data());
  EXPECT_EQ(mask[0], 1000);
  // 8192^2 is 4 x 2^24, so one step gives entry 4; a step both across and down gives entry 8.
  EXPECT_EQ(mask[1], 1000 + ((int64(8192) * 8192 + (1 << 23)) >> 24));
  EXPECT_EQ(mask[5], mask[1]);
  EXPECT_EQ(mask[6], 1000 + ((2 * int64(8192) * 8192 + (1 << 23)) >> 24));
}

TEST(DngKernelTable, VignetteGains) {
  // Two rows of two pixels with two planes (planar, plane step 8).
  std::vector<int16> samples(16, Offset(0));
  samples[0] = Offset(65535);
  samples[1] = Offset(1000);
  samples[4] = Offset(40000);
  samples[8] = Offset(2);
  const uint16 mask[4] = {0xFFFF, 32768, 32768, 32768};  // rows of two, step 2
  // Shift 16 makes 0xFFFF a gain just under 1: 2 x 65535 / 65536 rounds back to 2, where cutting
  // off would give 1.
  K().Vignette16(samples.data(), mask, 1, 1, 2, 4, 8, 2, 16);
  EXPECT_EQ(Unsigned(samples[0]), 65534u);
  EXPECT_EQ(Unsigned(samples[8]), 2u);  // same mask value for every plane
  // Shift 14 makes 32768 a gain of 2. One row down moves 4 samples and 2 mask values, to
  // samples[5] and mask[3].
  K().Vignette16(samples.data() + 1, mask + 1, 2, 1, 1, 4, 8, 2, 14);
  EXPECT_EQ(Unsigned(samples[1]), 2000u);
  EXPECT_EQ(Unsigned(samples[5]), 0u);
  K().Vignette16(samples.data() + 4, mask + 1, 1, 1, 1, 4, 8, 2, 14);
  EXPECT_EQ(Unsigned(samples[4]), 65535u);  // clipped

  real32 f[4] = {0.8f, -0.4f, 0.8f, 0.3f};
  const uint16 mask32[2] = {32768, 65535};
  // 32768 at shift 16 is a gain of 0.5, and both planes, f[0] and f[2], share the mask value of
  // their column.
  K().Vignette32(f, mask32, 1, 2, 2, 4, 2, 2, 16);
  EXPECT_EQ(f[0], 0.4f);
  EXPECT_EQ(f[2], 0.4f);
  EXPECT_EQ(f[1], -0.4f * (65535.0f / 65536.0f));  // no lower limit
  real32 g = 0.8f;
  const uint16 doubling = 65535;
  // Shift 15 makes 65535 a gain of almost 2, so 0.8 grows to about 1.6 and is cut to 1.
  K().Vignette32(&g, &doubling, 1, 1, 1, 1, 1, 1, 15);
  EXPECT_EQ(g, 1.0f);
}

}  // namespace
