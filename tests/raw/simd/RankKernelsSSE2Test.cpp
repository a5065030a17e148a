// The SSE2 separable median and deviation limit (slots 38 to 40) against
// their references through the kernel harness, bit for bit, for the radii
// with and without a vector path; only the destination's area changes.
#include <gtest/gtest.h>

#include <random>

#include "raw/kernels/wz_rank_kernels.h"
#include "raw/simd/wz_rank_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace rank_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<int16_t>;

using MedianFn = void (*)(const int16_t*, int16_t*, uint32_t, uint32_t, int32_t, int32_t, uint32_t);

// Runs one slot per harness case: the source holds the window's context of
// `radius` samples (or rows) around the area.
void RunMedian(MedianFn ref, MedianFn sse, bool columns) {
  for (uint32_t radius : {1u, 2u, 3u, 4u, 7u, 12u, 13u}) {
    SCOPED_TRACE(testing::Message() << "radius " << radius);
    for (const KernelCase& c : kestrin_test::KernelCases(2)) {
      SCOPED_TRACE(kestrin_test::Describe(c));
      std::mt19937 rng(c.seed + radius);
      const uint32_t extraRows = columns ? 2 * radius : 0, extraCols = columns ? 0 : 2 * radius;
      Plane src(c.rows + extraRows, c.cols + extraCols, c.phase, c.pageEnd);
      // Few distinct values now and then, so that ties are common.
      const bool coarse = c.seed % 3 == 0;
      src.Fill(
          [&] { return coarse ? int16_t(int32_t(rng() % 5) * 16000 - 32768) : kestrin_test::RandomInt16(rng, 0.1); });
      Plane before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
      before.Fill([&] { return kestrin_test::RandomInt16(rng, 0.0); });
      want.CopyFrom(before);
      got.CopyFrom(before);
      const int16_t* s = columns ? &src.At(radius, 0) : &src.At(0, int32_t(radius));
      ref(s, want.Data(), c.rows, c.cols, src.RowStep(), want.RowStep(), radius);
      sse(s, got.Data(), c.rows, c.cols, src.RowStep(), got.RowStep(), radius);
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
      EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
          got, [&](uint32_t r, uint32_t col, int16_t v) { return v == want.At(r, int32_t(col)); }));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(RankKernelsSSE2, RowMedianPassesTheHarness) { RunMedian(RefMedianFilterRowsS16, MedianFilterRowsS16_SSE2, false); }
TEST(RankKernelsSSE2, ColumnMedianPassesTheHarness) {
  RunMedian(RefMedianFilterColumnsS16, MedianFilterColumnsS16_SSE2, true);
}

TEST(RankKernelsSSE2, DeviationLimitPassesTheHarness) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const int32_t limits[] = {0, 1, 300, 20000, 32767, -5, 40000};
    const int32_t limit = limits[c.seed % 7];
    Plane src(c.rows, c.cols, c.phase, c.pageEnd), before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase),
        got(c.rows, c.cols, c.phase, c.pageEnd);
    src.Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    before.Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    RefLimitDeviationS16(src.Data(), want.Data(), c.rows, c.cols, src.RowStep(), want.RowStep(), limit);
    LimitDeviationS16_SSE2(src.Data(), got.Data(), c.rows, c.cols, src.RowStep(), got.RowStep(), limit);
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(got, [&](uint32_t r, uint32_t col, int16_t v) {
      return v == want.At(r, int32_t(col)) && (limit != 0 || v == src.At(r, int32_t(col)));
    }));
    if (HasFailure()) return;
  }
}

TEST(RankKernelsSSE2, OutliersFlattenAndTheEndsAreValues) {
  // Radius 2: one outlier among equal samples disappears.
  int16_t row[24];
  for (int16_t& v : row) v = 1000;
  row[10] = 30000;
  int16_t out[16];
  MedianFilterRowsS16_SSE2(row + 2, out, 1, 16, 24, 16, 2);
  for (int16_t v : out) EXPECT_EQ(v, 1000);
  // Radius 4: four -32768 and five 32767 in a window give 32767.
  int16_t ends[24];
  for (int i = 0; i < 24; ++i) ends[i] = i % 9 < 4 ? -32768 : 32767;
  int16_t column[9 * 8];
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 8; ++c) column[r * 8 + c] = ends[r];
  int16_t median[8];
  MedianFilterColumnsS16_SSE2(column + 4 * 8, median, 1, 8, 8, 8, 4);
  for (int16_t v : median) EXPECT_EQ(v, 32767);
}

}  // namespace

}  // namespace rank_kernels_sse2_test
