// The SSE2 bilateral grid splat and slice (slots 107 and 108) against their
// references through the kernel harness, to single-precision rounding, on
// grids sized to the nodes the references touch; and what the grid means: a
// constant comes back, 1.0 stays inside the bins, empty nodes pass the guide.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raw/kernels/wz_render_kernels.h"
#include "raw/simd/wz_bilateral_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace bilateral_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;

constexpr int32_t kBins = 16;

int32_t FloorDiv(int32_t a, int32_t f) { return (a >= 0 ? a : a - (f - 1)) / f; }

// Sum and weight planes over the nodes an area at (top, left) reaches, and
// no more, so that the address sanitizer sees a read past the last one: the
// splat writes every node of its pixels' cells, the slice reads the far
// nodes of a cell only where a pixel weighs them.
struct Grid {
  Grid(int32_t top, int32_t left, uint32_t rows, uint32_t cols, uint32_t level, bool splat) {
    const int32_t f = 1 << level;
    gTop = FloorDiv(top, f);
    gLeft = FloorDiv(left, f);
    const int32_t lastRow = top + int32_t(rows) - 1, lastCol = left + int32_t(cols) - 1;
    nodeRows = FloorDiv(lastRow, f) + (splat || lastRow % f != 0) - gTop + 1;
    rowStep = FloorDiv(lastCol, f) + (splat || lastCol % f != 0) - gLeft + 1;
    planeStep = nodeRows * rowStep;
    data.assign(size_t(2 * kBins) * planeStep, 0.0f);
  }
  int32_t gTop, gLeft, nodeRows, rowStep, planeStep;
  std::vector<float> data;
};

// Whole-cell and split-cell positions, negative ones among them.
struct Position {
  int32_t top, left;
};
constexpr Position kPositions[] = {{0, 0}, {5, 3}, {-7, 12}, {16, -1}};

TEST(BilateralKernelsSSE2, SplatPassesTheHarness) {
  for (uint32_t level : {0u, 1u, 2u, 3u, 4u, 7u}) {
    for (const KernelCase& c : kestrin_test::KernelCases(4)) {
      if (c.rows == 0 || c.cols == 0) continue;
      const Position at = kPositions[c.seed % 4];
      SCOPED_TRACE(testing::Message() << "level " << level << ", " << kestrin_test::Describe(c) << " at " << at.top
                                      << ", " << at.left);
      std::mt19937 rng(c.seed);
      Plane src(c.rows, c.cols, c.phase, c.pageEnd);
      src.Fill([&] { return kestrin_test::RandomFloat(rng, -0.1f, 1.1f, 0.05); });
      Grid want(at.top, at.left, c.rows, c.cols, level, true), got = want;
      for (size_t i = 0; i < want.data.size(); ++i) want.data[i] = got.data[i] = float(i % 7) * 0.125f;
      const kestrin_test::MxcsrWatch watch;
      RefSplatBilateralGrid32(src.Data(), src.RowStep(), c.rows, c.cols, at.top, at.left, level, want.data.data(),
                              want.rowStep, want.planeStep, want.gTop, want.gLeft);
      SplatBilateralGrid32_SSE2(src.Data(), src.RowStep(), c.rows, c.cols, at.top, at.left, level, got.data.data(),
                                got.rowStep, got.planeStep, got.gTop, got.gLeft);
      EXPECT_TRUE(watch.Unchanged());
      for (size_t i = 0; i < want.data.size(); ++i)
        ASSERT_NEAR(got.data[i], want.data[i], 2e-6f * (1.0f + std::fabs(want.data[i]))) << "node " << i;
    }
  }
}

TEST(BilateralKernelsSSE2, SlicePassesTheHarness) {
  for (uint32_t level : {0u, 1u, 2u, 3u, 4u, 7u}) {
    for (const KernelCase& c : kestrin_test::KernelCases(4)) {
      if (c.rows == 0 || c.cols == 0) continue;
      const Position at = kPositions[c.seed % 4];
      SCOPED_TRACE(testing::Message() << "level " << level << ", " << kestrin_test::Describe(c) << " at " << at.top
                                      << ", " << at.left);
      std::mt19937 rng(c.seed);
      // A grid of some empty nodes and some filled ones.
      Grid grid(at.top, at.left, c.rows, c.cols, level, false);
      for (float& v : grid.data) v = rng() % 4 ? kestrin_test::RandomFloat(rng, 0.0f, 3.0f, 0.0) : 0.0f;
      Plane guide(c.rows, c.cols, c.phase, c.pageEnd), before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase),
          got(c.rows, c.cols, c.phase, c.pageEnd);
      guide.Fill([&] { return kestrin_test::RandomFloat(rng, -0.1f, 1.1f, 0.05); });
      before.Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0); });
      want.CopyFrom(before);
      got.CopyFrom(before);
      const kestrin_test::MxcsrWatch watch;
      RefSliceBilateralGrid32(grid.data.data(), grid.rowStep, grid.planeStep, grid.gTop, grid.gLeft, guide.Data(),
                              guide.RowStep(), want.Data(), want.RowStep(), c.rows, c.cols, at.top, at.left, level);
      SliceBilateralGrid32_SSE2(grid.data.data(), grid.rowStep, grid.planeStep, grid.gTop, grid.gLeft, guide.Data(),
                                guide.RowStep(), got.Data(), got.RowStep(), c.rows, c.cols, at.top, at.left, level);
      EXPECT_TRUE(watch.Unchanged());
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(got, [&](uint32_t r, uint32_t col, float v) {
        const float w = want.At(r, int32_t(col));
        return v == w || (std::isnan(v) && std::isnan(w)) || std::fabs(v - w) <= 4e-6f * (1.0f + std::fabs(w));
      }));
      if (HasFailure()) return;
    }
  }
}

TEST(BilateralKernelsSSE2, ConstantsComeBackAndValuesStayInTheBins) {
  constexpr uint32_t kRows = 24, kCols = 40, kLevel = 3;
  std::vector<float> image(kRows * kCols, 0.3f), out(kRows * kCols, -1.0f);
  Grid grid(0, 0, kRows, kCols, kLevel, true);
  SplatBilateralGrid32_SSE2(image.data(), kCols, kRows, kCols, 0, 0, kLevel, grid.data.data(), grid.rowStep,
                            grid.planeStep, grid.gTop, grid.gLeft);
  SliceBilateralGrid32_SSE2(grid.data.data(), grid.rowStep, grid.planeStep, grid.gTop, grid.gLeft, image.data(), kCols,
                            out.data(), kCols, kRows, kCols, 0, 0, kLevel);
  for (float v : out) ASSERT_NEAR(v, 0.3f, 1e-6f);

  // 1.0 falls in bin 14 with a fraction just below 1: nearly all its weight
  // in the last bin, none beyond.
  std::vector<float> one(4 * 4, 0.0f);
  one[0] = 1.0f;
  Grid small(0, 0, 4, 4, 2, true);
  SplatBilateralGrid32_SSE2(one.data(), 4, 1, 1, 0, 0, 2, small.data.data(), small.rowStep, small.planeStep, small.gTop,
                            small.gLeft);
  const float* weights = small.data.data() + kBins * small.planeStep;
  EXPECT_NEAR(weights[15 * small.planeStep], 1.0f, 2e-6f);
  EXPECT_GT(weights[14 * small.planeStep], 0.0f);
  EXPECT_LT(weights[14 * small.planeStep], 2e-6f);

  // Where nothing was splatted the weights are 0: the guide passes, no NaN.
  Grid empty(0, 0, kRows, kCols, kLevel, false);
  std::vector<float> guide(kRows * kCols);
  for (size_t i = 0; i < guide.size(); ++i) guide[i] = float(i % 11) / 10.0f;
  SliceBilateralGrid32_SSE2(empty.data.data(), empty.rowStep, empty.planeStep, empty.gTop, empty.gLeft, guide.data(),
                            kCols, out.data(), kCols, kRows, kCols, 0, 0, kLevel);
  EXPECT_EQ(out, guide);
}

}  // namespace

}  // namespace bilateral_kernels_sse2_test
