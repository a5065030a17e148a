/*
 * Runs the fast area copies and the saved reference kernels on identical buffers and demands equal
 * results, guard samples and row gaps included. A table of step layouts covers interleaved, planar
 * and repeated-plane copies at three sample widths. Two tests put counting wrappers into the live
 * kernel tables to see which route a copy takes; the counters are globals, reset before each case.
 * The last test calls the 8-bit deinterleave kernel directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dng/foundation/dng_kernel_table.h"
#include "raw/kernels/wz_copy_area_fast.h"
#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

// Counting stand-ins for the kernels the fast copies call through the
// tables; the tables are put back by each test.
int gBlocks = 0, gInterleaves = 0, gDeinterleaves = 0;

// Forwards through the saved table: while Counting lives, gDNGKernelTable.CopyBytes is this very
// function, and calling it here would recurse without end.
void CountBytes(const void* s, void* d, uint64 n) {
  ++gBlocks;
  gDNGKernelTableSaved.CopyBytes(s, d, n);
}
// With Slot as a template argument, each instance is a plain function that fits its table slot and
// still knows which saved kernel to call.
template <typename T, wz_interleave3_fn<T> wz_raw_kernel_table::*Slot>
void CountInterleave(const T* a, const T* b, const T* c, T* d, uint32_t n) {
  ++gInterleaves;
  (wz_raw_kernel_table_saved().*Slot)(a, b, c, d, n);
}
template <typename T, wz_deinterleave3_fn<T> wz_raw_kernel_table::*Slot>
void CountDeinterleave(const T* s, T* a, T* b, T* c, uint32_t n) {
  ++gDeinterleaves;
  (wz_raw_kernel_table_saved().*Slot)(s, a, b, c, n);
}

struct Counting {
  Counting() {
    gDNGKernelTable.CopyBytes = CountBytes;
    gWZRawKernelTable.InterleaveThreePlanes8 = CountInterleave<uint8_t, &wz_raw_kernel_table::InterleaveThreePlanes8>;
    gWZRawKernelTable.InterleaveThreePlanes16 =
        CountInterleave<uint16_t, &wz_raw_kernel_table::InterleaveThreePlanes16>;
    gWZRawKernelTable.DeinterleaveThreePlanes8 =
        CountDeinterleave<uint8_t, &wz_raw_kernel_table::DeinterleaveThreePlanes8>;
    gWZRawKernelTable.DeinterleaveThreePlanes16 =
        CountDeinterleave<uint16_t, &wz_raw_kernel_table::DeinterleaveThreePlanes16>;
  }
  ~Counting() { wz_install_raw_kernels(false); }
  void Reset() { gBlocks = gInterleaves = gDeinterleaves = 0; }
};

template <typename T>
using CopyFn = void (*)(const T*, T*, uint32, uint32, uint32, int32, int32, int32, int32, int32, int32);

template <typename T>
CopyFn<T> Fast();
template <>
CopyFn<uint8> Fast<uint8>() {
  return CopyArea8_Fast;
}
template <>
CopyFn<uint16> Fast<uint16>() {
  return CopyArea16_Fast;
}
template <>
CopyFn<uint32> Fast<uint32>() {
  return CopyArea32_Fast;
}
template <typename T>
CopyFn<T> Reference();
template <>
CopyFn<uint8> Reference<uint8>() {
  return gDNGKernelTableSaved.CopyArea8;
}
template <>
CopyFn<uint16> Reference<uint16>() {
  return gDNGKernelTableSaved.CopyArea16;
}
template <>
CopyFn<uint32> Reference<uint32>() {
  return gDNGKernelTableSaved.CopyArea32;
}

struct Steps {
  int32 sCol, sPlane, dCol, dPlane;
};

// Samples spanned by one row, whatever the signs of the steps: 16 columns and 3 planes at steps 1
// and -16 give 15 + 32 + 1 = 48.
int32 Extent(uint32 cols, uint32 planes, int32 col, int32 plane) {
  return int32(cols - 1) * std::abs(col) + int32(planes - 1) * std::abs(plane) + 1;
}

// Where the first sample lies in a row, so that negative steps stay inside.
int32 Origin(uint32 cols, uint32 planes, int32 col, int32 plane) {
  // For 16 columns and 3 planes at steps 1 and -16 this is 32: plane 2 then starts at 0 and plane
  // 0 ends at 47.
  return (col < 0 ? int32(cols - 1) * -col : 0) + (plane < 0 ? int32(planes - 1) * -plane : 0);
}

// Copies with the fast and the reference kernel into buffers with guard
// samples around the area; the whole buffers must agree.
template <typename T>
void ExpectSameAsReference(uint32 rows, uint32 cols, uint32 planes, const Steps& st, uint32 phase) {
  constexpr int32 guard = 48;
  const int32 sRow = Extent(cols, planes, st.sCol, st.sPlane) + 5;
  // The 3 spare samples part the rows, so a write past a row's end changes a gap sample and fails
  // the comparison.
  const int32 dRow = Extent(cols, planes, st.dCol, st.dPlane) + 3;
  static std::vector<T> pattern, blank, src, fast, ref;
  // The buffers' first contents depend on the index alone: made once for
  // the largest buffer yet, and copied for each case.
  const size_t sourceSize = size_t(2 * guard + sRow * int32(rows));
  const size_t destinationSize = size_t(2 * guard + dRow * int32(rows) + 16);
  for (size_t i = pattern.size(); i < sourceSize; ++i) pattern.push_back(T(i * 2654435761u >> 7));
  if (blank.size() < destinationSize) blank.resize(destinationSize, T(0x5A));
  src.assign(pattern.begin(), pattern.begin() + ptrdiff_t(sourceSize));
  fast.assign(blank.begin(), blank.begin() + ptrdiff_t(destinationSize));
  ref = fast;
  const T* s = src.data() + guard + Origin(cols, planes, st.sCol, st.sPlane);
  // The phase moves only the destination, which varies its alignment against the source; the 16
  // extra samples of destinationSize take up the shift.
  const int32 d = guard + int32(phase) + Origin(cols, planes, st.dCol, st.dPlane);
  Fast<T>()(s, fast.data() + d, rows, cols, planes, sRow, st.sCol, st.sPlane, dRow, st.dCol, st.dPlane);
  Reference<T>()(s, ref.data() + d, rows, cols, planes, sRow, st.sCol, st.sPlane, dRow, st.dCol, st.dPlane);
  ASSERT_TRUE(fast == ref) << sizeof(T) << "-byte rows " << rows << " cols " << cols << " planes " << planes
                           << " steps " << st.sCol << "/" << st.sPlane << " -> " << st.dCol << "/" << st.dPlane
                           << " phase " << phase;
}

template <typename T>
void LayoutTable() {
  for (uint32 planes = 1; planes <= 70; ++planes) {
    for (uint32 cols = 1; cols <= 40; ++cols) {
      const int32 p = int32(planes), c = int32(cols);
      // The next multiple of 16 not below either count: 17 columns and 3 planes give 32, so planes
      // this far apart never overlap.
      const int32 k16 = 16 * ((std::max(c, p) + 15) / 16);
      std::vector<Steps> layouts = {{p, 1, p, 1}, {1, 0, p, 1}, {1, 0, 1, c}};
      // Short steps make destination samples coincide: with 16 columns, 3 planes and q = 8, plane
      // 1's first sample lands on plane 0's column 8. The last write wins, so the fast copy must
      // leave the same one as the reference.
      for (int32 q : {1, 3, 8, 16, k16, -k16}) {
        layouts.push_back({p, 1, 1, q});  // pixel-interleaved to planar
        layouts.push_back({1, q, p, 1});  // planar to pixel-interleaved
        layouts.push_back({1, c, q, 1});  // the same with columns and planes exchanged
        layouts.push_back({q, 1, 1, c});
        layouts.push_back({1, 0, 1, q});  // one source plane repeated
      }
      for (const Steps& st : layouts) {
        ExpectSameAsReference<T>(2, cols, planes, st, (cols + planes) % 4);
        // A failed ASSERT_TRUE leaves only the helper it stands in; the loops have to be stopped
        // here.
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TEST(CopyAreaFast, EqualsTheReferenceOverTheLayoutTable8) { LayoutTable<uint8>(); }
TEST(CopyAreaFast, EqualsTheReferenceOverTheLayoutTable16) { LayoutTable<uint16>(); }
TEST(CopyAreaFast, EqualsTheReferenceOverTheLayoutTable32) { LayoutTable<uint32>(); }

TEST(CopyAreaFast, BlockCopiesFromSixtyFourContiguousSamples) {
  Counting counting;
  for (uint32 planes : {63u, 64u}) {
    counting.Reset();
    const int32 p = int32(planes);
    ExpectSameAsReference<uint8>(3, 5, planes, {p, 1, p, 1}, 1);
    ExpectSameAsReference<uint16>(3, 5, planes, {p, 1, p, 1}, 1);
    ExpectSameAsReference<uint32>(3, 5, planes, {p, 1, p, 1}, 1);
    // At 64 planes, three widths of 3 rows and 5 columns make 45 calls, one per pixel. Only a
    // pixel's own planes count as the run: at 63 the row still holds 315 contiguous samples, yet
    // no block copy is expected.
    EXPECT_EQ(gBlocks, planes == 64 ? 3 * 3 * 5 : 0) << planes;
  }
}

TEST(CopyAreaFast, InterleavedThreeChannelsGoThroughTheInterleaveKernels) {
  Counting counting;
  // The cases bracket the limits: 16 columns for bytes, 8 for 16-bit samples. A plane step shorter
  // than the columns rules the kernels out, a negative one does not, and 32-bit samples use none.
  struct Case {
    int bytes;
    uint32 cols;
    int32 planeStep;
    int expected;  // kernel calls (one per row)
  } cases[] = {
      {1, 16, 16, 4}, {1, 15, 16, 0}, {1, 16, 8, 0}, {1, 40, 48, 4}, {1, 16, -16, 4},
      {2, 8, 8, 4},   {2, 7, 8, 0},   {2, 8, 4, 0},  {2, 16, 16, 4}, {4, 16, 16, 0},
  };
  for (const Case& c : cases) {
    for (bool toPlanes : {true, false}) {
      counting.Reset();
      const Steps st = toPlanes ? Steps{3, 1, 1, c.planeStep} : Steps{1, c.planeStep, 3, 1};
      if (c.bytes == 1) ExpectSameAsReference<uint8>(4, c.cols, 3, st, 2);
      if (c.bytes == 2) ExpectSameAsReference<uint16>(4, c.cols, 3, st, 2);
      if (c.bytes == 4) ExpectSameAsReference<uint32>(4, c.cols, 3, st, 2);
      EXPECT_EQ(toPlanes ? gDeinterleaves : gInterleaves, c.expected)
          << c.bytes << "-byte, " << c.cols << " columns, plane step " << c.planeStep << (toPlanes ? " to planes" : "");
      // Columns and planes exchanged: three columns of c.cols planes each.
      counting.Reset();
      // Exchanging steps and counts together visits the same samples in another order, so the
      // number of kernel calls must stay the same.
      const Steps swapped = toPlanes ? Steps{1, 3, c.planeStep, 1} : Steps{c.planeStep, 1, 1, 3};
      if (c.bytes == 1) ExpectSameAsReference<uint8>(4, 3, c.cols, swapped, 2);
      if (c.bytes == 2) ExpectSameAsReference<uint16>(4, 3, c.cols, swapped, 2);
      if (c.bytes == 4) ExpectSameAsReference<uint32>(4, 3, c.cols, swapped, 2);
      EXPECT_EQ(toPlanes ? gDeinterleaves : gInterleaves, c.expected) << "exchanged";
    }
  }
}

TEST(CopyAreaFast, DeinterleaveAlignsTheFirstPlaneAndWritesOnlyItsPixels) {
  // Plane 1 always starts one byte further past a 4-byte boundary than plane 0, so no start aligns
  // both.
  for (uint32 start = 0; start < 4; ++start)
    for (uint32 count : {0u, 1u, 3u, 4u, 5u, 9u, 17u}) {
      alignas(16) uint8_t src[64], planes[3][40];
      // The values 1 to 64 are distinct and differ from the fill 0xEE (238), so misplaced and
      // stray writes both show.
      for (int i = 0; i < 64; ++i) src[i] = uint8_t(i + 1);
      std::memset(planes, 0xEE, sizeof planes);
      gWZRawKernelTable.DeinterleaveThreePlanes8(src, planes[0] + start, planes[1] + start + 1, planes[2] + 3, count);
      for (uint32 i = 0; i < 40; ++i) {
        const bool in0 = i >= start && i < start + count, in1 = i >= start + 1 && i < start + 1 + count,
                   in2 = i >= 3 && i < 3 + count;
        EXPECT_EQ(planes[0][i], in0 ? src[3 * (i - start)] : 0xEE);
        EXPECT_EQ(planes[1][i], in1 ? src[3 * (i - start - 1) + 1] : 0xEE);
        EXPECT_EQ(planes[2][i], in2 ? src[3 * (i - 3) + 2] : 0xEE);
      }
    }
}

}  // namespace
