// The SSE2 warp coordinate grid (slot 182) and 16-bit resampling at
// coordinate planes (slot 183) against their references: bit for bit over
// the harness's shapes, with coordinates that leave the source, NaN and the
// corners of the float format; only the destination's area changes. Scenes
// check the rules a warped image depends on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "raw/kernels/wz_warp_kernels.h"
#include "raw/simd/wz_warp_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace warp_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using FPlane = kestrin_test::KernelPlane<float>;
using SPlane = kestrin_test::KernelPlane<int16_t>;
using ResampleFn = decltype(&RefWarpResample16);

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(WarpKernelsSSE2, FillsTheGridAsTheReference) {
  for (const KernelCase& c : kestrin_test::KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const int32_t top = int32_t(rng() % 4000) - 2000, left = int32_t(rng() % 4000) - 2000;
    FPlane beforeV(c.rows, c.cols, c.phase), beforeH(c.rows, c.cols, c.phase);
    beforeV.Fill([&] { return kestrin_test::RandomFloat(rng, -1, 1, 0.1); });
    beforeH.Fill([&] { return kestrin_test::RandomFloat(rng, -1, 1, 0.1); });
    FPlane v(c.rows, c.cols, c.phase, c.pageEnd), h(c.rows, c.cols, c.phase, c.pageEnd);
    v.CopyFrom(beforeV);
    h.CopyFrom(beforeH);
    // One plane's rows follow the other's at the same step, as the stage lays them.
    FillCoordinates32_SSE2(v.Data(), h.Data(), c.rows, c.cols, v.RowStep(), top, left);
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(v, beforeV));
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(h, beforeH));
    EXPECT_TRUE(kestrin_test::ExpectArea<float>(
        v, [&](uint32_t r, uint32_t, float x) { return SameBits(x, float(int64_t(top) + r)); }));
    EXPECT_TRUE(kestrin_test::ExpectArea<float>(
        h, [&](uint32_t, uint32_t col, float x) { return SameBits(x, float(int64_t(left) + col)); }));
  }
}

TEST(WarpKernelsSSE2, FillsRowsAndColumnsFromTheirOrigins) {
  // 10, 11, ... down the rows and -2, -1, 0, ... along them; and at the
  // edge of 32 bits, where the vector path steps aside.
  const struct {
    int32_t top, left;
  } origins[] = {{10, -2}, {std::numeric_limits<int32_t>::max() - 2, std::numeric_limits<int32_t>::max() - 6}};
  for (const auto& o : origins) {
    FPlane v(3, 9, 1), h(3, 9, 1);
    FillCoordinates32_SSE2(v.Data(), h.Data(), 3, 9, v.RowStep(), o.top, o.left);
    for (uint32_t r = 0; r < 3; ++r)
      for (uint32_t c = 0; c < 9; ++c) {
        EXPECT_EQ(v.At(r, int32_t(c)), float(int64_t(o.top) + r));
        EXPECT_EQ(h.At(r, int32_t(c)), float(int64_t(o.left) + c));
      }
  }
}

// One call's shape: the source's planes stacked in one harness plane; the
// source pointer addresses (top, left).
struct Shape {
  uint32_t taps, phases, planes;
  int32_t offset, top, left;
};

// A weight table of phases x phases blocks of taps x taps, blocks packed.
std::vector<int16_t> RandomWeights(std::mt19937& rng, const Shape& s) {
  std::vector<int16_t> w(size_t(s.taps * s.taps) * s.phases * s.phases);
  for (int16_t& x : w) x = int16_t(int32_t(rng() % 8192) - 4096);
  return w;
}

wz_warp_resample_args Args(const Shape& s, const FPlane& v, const FPlane& h, uint32_t rows, uint32_t cols,
                           const SPlane& src, uint32_t srcRows, int32_t dstRowStep, int32_t dstPlaneStep) {
  wz_warp_resample_args a;
  a.v = v.Data();
  a.h = h.Data();
  a.coordRowStep = v.RowStep();
  a.rows = rows;
  a.cols = cols;
  a.planes = s.planes;
  a.srcRowStep = src.RowStep();
  a.srcPlaneStep = int32_t(srcRows) * src.RowStep();
  a.dstRowStep = dstRowStep;
  a.dstPlaneStep = dstPlaneStep;
  a.width = s.taps;
  a.offset = s.offset;
  a.weightColStep = s.taps * s.taps;
  a.weightRowStep = a.weightColStep * s.phases;
  a.phases = s.phases;
  a.top = s.top;
  a.left = s.left;
  a.bottom = s.top + int32_t(srcRows);
  a.right = s.left + int32_t(src.Cols());
  return a;
}

TEST(WarpKernelsSSE2, ResamplesAsTheReference) {
  // The stage's 4 x 4 window with 32 phases for one and three planes, other
  // phase counts and offsets, and the cases the reference takes: six taps,
  // two planes.
  const Shape shapes[] = {
      {4, 32, 1, -1, 0, 0}, {4, 32, 3, -1, -7, 12}, {4, 5, 1, 0, 3, -4},
      {6, 32, 1, -2, 0, 0}, {4, 32, 2, -1, 2, 2},   {4, 1, 3, -3, -20, -30},
  };
  uint32_t k = 0;
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    const Shape& s = shapes[k++ % std::size(shapes)];
    SCOPED_TRACE(kestrin_test::Describe(c));
    SCOPED_TRACE(testing::Message() << s.taps << " taps, " << s.phases << " phases, " << s.planes << " planes");
    std::mt19937 rng(c.seed);
    const uint32_t srcRows = std::max(c.rows, 8u), srcCols = std::max(c.cols, 8u);
    SPlane src(srcRows * s.planes, srcCols, c.phase);
    src.Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    const std::vector<int16_t> weights = RandomWeights(rng, s);
    // Coordinates over the source and a few samples past each edge, with
    // the float format's corners (NaN, infinities, denormals) among them.
    FPlane v(c.rows, c.cols, c.phase), h(c.rows, c.cols, c.phase);
    v.Fill([&] { return kestrin_test::RandomFloat(rng, float(s.top - 3), float(s.top + int32_t(srcRows) + 3), 0.05); });
    h.Fill(
        [&] { return kestrin_test::RandomFloat(rng, float(s.left - 3), float(s.left + int32_t(srcCols) + 3), 0.05); });
    const uint32_t dstRows = c.rows * s.planes;
    SPlane before(dstRows, c.cols, c.phase), want(dstRows, c.cols, c.phase), got(dstRows, c.cols, c.phase, c.pageEnd);
    before.Fill([&] { return kestrin_test::RandomInt16(rng, 0.0); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    const int32_t planeStep = int32_t(c.rows) * want.RowStep();
    const wz_warp_resample_args a = Args(s, v, h, c.rows, c.cols, src, srcRows, want.RowStep(), planeStep);
    RefWarpResample16(a, src.Data(), want.Data(), weights.data());
    ResampleAtCoordinatesS16_SSE2(a, src.Data(), got.Data(), weights.data());
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
        got, [&](uint32_t r, uint32_t col, int16_t x) { return x == want.At(r, int32_t(col)); }));
  }
}

// Scenes on a 12 x 12 source at (top, left) = (-2, 3), 4 taps from offset
// -1, 32 phases, one plane; every coordinate of a 1 x 8 destination the
// same (v, h).
struct Scene {
  static constexpr Shape kShape{4, 32, 1, -1, -2, 3};
  SPlane src{12, 12, 0};
  std::vector<int16_t> weights = std::vector<int16_t>(16 * 32 * 32, 0);

  int16_t& Weight(uint32_t pr, uint32_t pc, uint32_t y, uint32_t x) {
    return weights[(size_t(pr) * 32 + pc) * 16 + y * 4 + x];
  }
  std::vector<int16_t> Run(float v, float h) {
    FPlane pv(1, 8, 0), ph(1, 8, 0);
    for (int32_t c = 0; c < 8; ++c) pv.At(0, c) = v, ph.At(0, c) = h;
    SPlane dst(1, 8, 0);
    const wz_warp_resample_args a = Args(kShape, pv, ph, 1, 8, src, 12, dst.RowStep(), dst.RowStep());
    ResampleAtCoordinatesS16_SSE2(a, src.Data(), dst.Data(), weights.data());
    SPlane want(1, 8, 0);
    RefWarpResample16(a, src.Data(), want.Data(), weights.data());
    std::vector<int16_t> out;
    for (int32_t c = 0; c < 8; ++c) {
      EXPECT_EQ(dst.At(0, c), want.At(0, c)) << "column " << c;
      out.push_back(dst.At(0, c));
    }
    return out;
  }
};

TEST(WarpKernelsSSE2, ScenesOfTheWarp) {
  Scene s;
  for (uint32_t r = 0; r < 12; ++r)
    for (int32_t c = 0; c < 12; ++c) s.src.At(r, c) = int16_t(100 * r + c);
  // A single tap at the window's second row and column (-offset) copies the
  // sample at an integer coordinate.
  for (uint32_t pr = 0; pr < 32; ++pr)
    for (uint32_t pc = 0; pc < 32; ++pc) s.Weight(pr, pc, 1, 1) = 16384;
  const auto at = [&](int32_t row, int32_t col) { return s.src.At(uint32_t(row + 2), col - 3); };
  EXPECT_EQ(s.Run(4.0f, 7.0f)[0], at(4, 7));
  // Past the bottom right the window is pinned so that its last tap is the
  // source's last row and column: the copied tap sits one before (10 - 1 - 2).
  EXPECT_EQ(s.Run(50.0f, 80.0f)[0], at(9 - 2, 14 - 2));
  // NaN takes the low bound: the window starts at the source's first sample.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(s.Run(nan, nan)[0], at(-2 + 1, 3 + 1));
  // -0.25 floors to -1 with phase truncate(0.75 x 32) = 24: only that
  // block's tap reads, at (-1, 5).
  for (uint32_t pr = 0; pr < 32; ++pr)
    for (uint32_t pc = 0; pc < 32; ++pc) s.Weight(pr, pc, 1, 1) = (pr == 24 && pc == 0) ? 16384 : 0;
  EXPECT_EQ(s.Run(-0.25f, 5.0f)[0], at(-1, 5));
  // Weights summing to twice one on a bright area saturate at 32767.
  for (uint32_t r = 0; r < 12; ++r)
    for (int32_t c = 0; c < 12; ++c) s.src.At(r, c) = 30000;
  for (uint32_t pr = 0; pr < 32; ++pr)
    for (uint32_t pc = 0; pc < 32; ++pc) s.Weight(pr, pc, 1, 1) = s.Weight(pr, pc, 2, 2) = 16384;
  for (int16_t x : s.Run(3.5f, 6.5f)) EXPECT_EQ(x, 32767);
}

}  // namespace

}  // namespace warp_kernels_sse2_test
