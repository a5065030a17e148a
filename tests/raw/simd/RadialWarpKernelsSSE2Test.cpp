// The SSE2 radial warp (slot 162) against its reference: bit for bit with
// the lens corrections' four taps and with the tap counts the reference
// takes, over several planes, phases and tables; only the destination's
// area changes. Scenes check the rules a corrected image depends on.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raw/kernels/wz_radial_warp_kernels.h"
#include "raw/simd/wz_radial_warp_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace radial_warp_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<int16_t>;
using WarpFn = decltype(&RefWarpRadialS16);

// One call's shape: planes stacked in one harness plane, `rows` rows apart.
struct Warp {
  int32_t taps, phases, planes;
  int32_t rowBegin, colBegin;  // of the destination, from the optical centre
  int32_t srcTop, srcLeft;     // absolute coordinates of the source's first sample
  static constexpr int32_t kMargin = 8;
  int32_t BlockStride() const { return (taps * taps + 7) / 8 * 8; }

  // The source is the destination's size plus a margin of kMargin on every
  // side; factors stay within 3 % of 1 and radii within 60, so every window
  // lies inside it.
  void Run(WarpFn fn, const Plane& src, uint32_t rows, uint32_t cols, int16_t* dst, int32_t dstRowStep,
           int32_t dstPlaneStep, const std::vector<std::vector<float>>& tables, const std::vector<int16_t>& weights,
           float indexScale, float fraction) const {
    std::vector<const float*> t;
    for (const auto& table : tables) t.push_back(table.data());
    const int32_t srcRows = int32_t(src.Rows()) / planes;
    const float rowOrigin = float(srcTop + kMargin - rowBegin - taps / 2 + 1) + fraction;
    const float colOrigin = float(srcLeft + kMargin - colBegin - taps / 2 + 1) + fraction * 0.5f;
    fn(src.Data(), dst, t.data(), weights.data(), rowBegin, rowBegin + int32_t(rows), colBegin,
       colBegin + int32_t(cols), planes, src.RowStep(), dstRowStep, srcRows * src.RowStep(), dstPlaneStep,
       -srcLeft - srcTop * src.RowStep(), BlockStride() * phases, BlockStride(), taps, int32_t(tables[0].size()) - 1,
       indexScale, rowOrigin, colOrigin, srcTop, srcLeft, float(phases), 1.25f);
  }
};

TEST(RadialWarpKernelsSSE2, PassesTheHarnessForEveryTapCount) {
  const Warp shapes[] = {
      {4, 32, 1, -3, -20, 0, 0}, {4, 32, 3, 10, 5, 7, 3},  {4, 4, 2, -40, -40, -2, 11},
      {2, 8, 1, 0, 0, 0, 0},     {6, 32, 2, -5, 30, 4, 4}, {3, 2, 1, 20, -10, 1, 0},
  };
  uint32_t k = 0;
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    const Warp& w = shapes[k++ % std::size(shapes)];
    SCOPED_TRACE(kestrin_test::Describe(c));
    SCOPED_TRACE(testing::Message() << w.taps << " taps, " << w.phases << " phases, " << w.planes << " planes");
    std::mt19937 rng(c.seed);
    const uint32_t srcRows = c.rows + 2 * Warp::kMargin + uint32_t(w.taps);
    Plane src(srcRows * uint32_t(w.planes), c.cols + 2 * Warp::kMargin + uint32_t(w.taps), c.phase);
    src.Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    // Weights whose sums stay inside 32 bits, as a resampling kernel's do.
    std::vector<int16_t> weights(size_t(w.BlockStride()) * size_t(w.phases * w.phases));
    for (int16_t& v : weights) v = int16_t(int32_t(rng() % 4096) - 2048);
    std::vector<std::vector<float>> tables(size_t(w.planes), std::vector<float>(8192));
    for (auto& table : tables)
      for (float& f : table) f = 0.97f + 0.06f * float(rng() % 10000) / 10000.0f;
    const float indexScale = 8191.0f / 5000.0f * float(1 + c.seed % 3);
    const float fraction = float(rng() % 1000) / 1000.0f;
    const uint32_t dstRows = c.rows * uint32_t(w.planes);
    Plane before(dstRows, c.cols, c.phase), want(dstRows, c.cols, c.phase), got(dstRows, c.cols, c.phase, c.pageEnd);
    before.Fill([&] { return kestrin_test::RandomInt16(rng, 0.0); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    const int32_t planeStep = int32_t(c.rows) * want.RowStep();
    w.Run(RefWarpRadialS16, src, c.rows, c.cols, want.Data(), want.RowStep(), planeStep, tables, weights, indexScale,
          fraction);
    w.Run(WarpRadialS16_SSE2, src, c.rows, c.cols, got.Data(), got.RowStep(), planeStep, tables, weights, indexScale,
          fraction);
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
        got, [&](uint32_t r, uint32_t col, int16_t v) { return v == want.At(r, int32_t(col)); }));
    if (HasFailure()) return;
  }
}

// A 4-tap, 2-phase scene of 12 x 40 samples, the centre at (6, 20): the
// destination covers rows -4..3 and columns -16..15 from it.
struct Scene {
  static constexpr int32_t kRows = 12, kCols = 40;
  std::vector<int16_t> src = std::vector<int16_t>(kRows * kCols);
  std::vector<int16_t> weights = std::vector<int16_t>(64);  // blocks of 16: column phase 16, row phase 32 apart
  std::vector<float> table = std::vector<float>(16, 1.0f);

  std::vector<int16_t> Run(WarpFn fn, float indexScale = 1.0f, int32_t rowBegin = -4, int32_t colBegin = -16,
                           float origin = 5.0f) const {
    std::vector<int16_t> dst(8 * 32, -1);
    const float* tables[1] = {table.data()};
    fn(src.data(), dst.data(), tables, weights.data(), rowBegin, rowBegin + 8, colBegin, colBegin + 32, 1, kCols, 32, 0,
       0, 0, 32, 16, 4, int32_t(table.size()) - 1, indexScale, origin, origin + 14.0f, 0, 0, 2.0f, 1.0f);
    return dst;
  }
  std::vector<int16_t> Both(float indexScale = 1.0f, int32_t rowBegin = -4, int32_t colBegin = -16,
                            float origin = 5.0f) const {
    const auto want = Run(RefWarpRadialS16, indexScale, rowBegin, colBegin, origin);
    const auto got = Run(WarpRadialS16_SSE2, indexScale, rowBegin, colBegin, origin);
    EXPECT_EQ(got, want);
    return got;
  }
  int16_t Src(int32_t r, int32_t c) const { return src[size_t(r * kCols + c)]; }
};

TEST(RadialWarpKernelsSSE2, UnitFactorsAndADeltaKernelCopy) {
  Scene k;
  for (size_t i = 0; i < k.src.size(); ++i) k.src[i] = int16_t(int32_t(i * 977 % 65536) - 32768);
  k.weights[1 * 4 + 1] = 16384;  // phase pair (0, 0): tap (radius - 1, radius - 1)
  const auto got = k.Both();
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 32; ++c) EXPECT_EQ(got[size_t(r * 32 + c)], k.Src(r + 2, c + 4)) << r << "," << c;
}

TEST(RadialWarpKernelsSSE2, TheCentreReadsEntryZeroAndFarRadiiTheLast) {
  Scene k;
  for (size_t i = 0; i < k.src.size(); ++i) k.src[i] = int16_t(i);
  k.weights[0] = 16384;  // the window's first tap
  for (size_t i = 1; i < k.table.size(); ++i) k.table[i] = 0.0f;
  auto got = k.Both(100.0f);
  // The centre's window starts at (rowOrigin, colOrigin) = (5, 19).
  EXPECT_EQ(got[4 * 32 + 16], k.Src(5, 19));
  // (-4, -16) lies far past the table: the last entry, factor 0.
  EXPECT_EQ(got[0], k.Src(5, 19));
  k.table[15] = 1.0f;
  got = k.Both(100.0f);
  EXPECT_EQ(got[0], k.Src(1, 3));
  // A radius of a huge image: x^2 + y^2 far beyond 32 bits still takes the
  // last entry (factor 0: every window at the origin) and nothing else.
  k.table.assign(16, 1e6f);
  k.table[15] = 0.0f;
  got = k.Both(1.0f, 46000, 60000);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [&](int16_t v) { return v == k.Src(5, 19); }));
  // A negative scale reads entry 0, not before the table.
  k.table.assign(16, 0.0f);
  got = k.Both(-3.0f);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [&](int16_t v) { return v == k.Src(5, 19); }));
}

TEST(RadialWarpKernelsSSE2, SumsSaturateAtTheSignedRange) {
  Scene k;
  k.weights.assign(64, 2048);  // 16 taps: twice the unit gain
  k.src.assign(k.src.size(), 32767);
  auto got = k.Both();
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](int16_t v) { return v == 32767; }));
  k.src.assign(k.src.size(), -32768);
  got = k.Both();
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](int16_t v) { return v == -32768; }));
}

}  // namespace

}  // namespace radial_warp_kernels_sse2_test
