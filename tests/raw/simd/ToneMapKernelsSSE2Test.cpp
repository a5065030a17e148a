// The SSE2 edge-aware upsampling of the tone map (slot 202) against its
// reference: bit for bit over the harness's shapes with guides near and far
// from the low-resolution samples; only the destination's area changes.
// Scenes check the constant guide, the range floor and the empty window.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raw/kernels/wz_tone_map_kernels.h"
#include "raw/simd/wz_tone_map_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace tone_map_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;

// A 12 x 12 low-resolution grid (values and guide), positions inside the
// window's reach, 32 phases x 4 spatial weights per axis.
struct Grid {
  static constexpr uint32_t kSize = 12;
  std::vector<float> values = std::vector<float>(kSize * kSize), guide = std::vector<float>(kSize * kSize);
  std::vector<float> weights = std::vector<float>(32 * 4);
};

TEST(ToneMapKernelsSSE2, UpsamplesAsTheReference) {
  const float floors[] = {0.177f, 0.0f, 1e-3f};
  uint32_t n = 0;
  for (const KernelCase& c : kestrin_test::KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 100000) / 100000.0f; };
    Grid g;
    for (float& v : g.values) v = uniform(-2, 2);
    for (float& v : g.guide) v = uniform(-6, 6);
    for (float& v : g.weights) v = uniform(0, 1);
    std::vector<float> rowMap(c.rows), colMap(c.cols);
    for (float& v : rowMap) v = uniform(1.0001f, 9.9999f);
    for (float& v : colMap) v = uniform(1.0001f, 9.9999f);
    Plane full(c.rows, c.cols, c.phase);
    full.Fill([&] { return uniform(-6, 6); });
    Plane before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
    before.Fill([&] { return uniform(-1, 1); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    const float floor = floors[n++ % std::size(floors)];
    RefEdgeAwareUpsample32(g.values.data(), g.guide.data(), Grid::kSize, full.Data(), full.RowStep(), want.Data(),
                           want.RowStep(), c.rows, c.cols, rowMap.data(), colMap.data(), g.weights.data(), floor);
    kestrin_test::MxcsrWatch watch;
    UpsampleEdgeAware32_SSE2(g.values.data(), g.guide.data(), Grid::kSize, full.Data(), full.RowStep(), got.Data(),
                             got.RowStep(), c.rows, c.cols, rowMap.data(), colMap.data(), g.weights.data(), floor);
    EXPECT_TRUE(watch.Unchanged());
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<float>(got, [&](uint32_t r, uint32_t col, float x) {
      return !std::isnan(x) && kestrin_test::UlpDistance(x, want.At(r, int32_t(col))) == 0;
    }));
  }
}

TEST(ToneMapKernelsSSE2, ConstantGuideFloorAndEmptyWindow) {
  // One row of 8 outputs at grid position (5, 5): phase 0, the window rows
  // and columns 4..7; spatial weights 1, 2, 3, 4 per axis at phase 0.
  Grid g;
  for (uint32_t i = 0; i < g.values.size(); ++i) g.values[i] = float(i % 7);
  for (uint32_t t = 0; t < 4; ++t) g.weights[t] = float(t + 1);
  const std::vector<float> rowMap = {5.0f}, colMap(8, 5.0f);
  const auto run = [&](float guide, float floor) {
    Plane full(1, 8, 0), out(1, 8, 0);
    for (int32_t c = 0; c < 8; ++c) full.At(0, c) = guide;
    UpsampleEdgeAware32_SSE2(g.values.data(), g.guide.data(), Grid::kSize, full.Data(), full.RowStep(), out.Data(),
                             out.RowStep(), 1, 8, rowMap.data(), colMap.data(), g.weights.data(), floor);
    return out.At(0, 5);
  };
  // The spatially weighted mean of the window.
  double sum = 0, weight = 0;
  for (int32_t di = 0; di < 4; ++di)
    for (int32_t dj = 0; dj < 4; ++dj) {
      const double w = double(di + 1) * double(dj + 1);
      sum += w * g.values[size_t(4 + di) * Grid::kSize + size_t(4 + dj)];
      weight += w;
    }
  const float mean = float(sum / weight);
  // A constant guide equal to the grid's: every range weight is 1.
  EXPECT_NEAR(run(0.0f, 0.177f), mean, 1e-5f);
  // Every sample 4.5 or more away: each takes the floor, a common factor.
  EXPECT_NEAR(run(4.5f, 0.177f), mean, 1e-5f);
  // No floor and every sample far: no weight at all takes the pixel's own
  // guide value, not 0/0, in both forms.
  EXPECT_EQ(run(10.0f, 0.0f), 10.0f);
  Plane full(1, 3, 0), out(1, 3, 0);
  for (int32_t c = 0; c < 3; ++c) full.At(0, c) = -7.5f;
  RefEdgeAwareUpsample32(g.values.data(), g.guide.data(), Grid::kSize, full.Data(), full.RowStep(), out.Data(),
                         out.RowStep(), 1, 3, rowMap.data(), colMap.data(), g.weights.data(), 0.0f);
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(out.At(0, c), -7.5f);
}

}  // namespace

}  // namespace tone_map_kernels_sse2_test
