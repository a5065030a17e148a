#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "raw/kernels/wz_edge_aware_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

// One output at the centre of a 9-sample line, along a row or down a
// column of a 9 x 9 block; returns (outA, outB).
std::pair<float, float> Smooth(bool rows, const std::vector<float>& guide, const std::vector<float>& a,
                               const std::vector<float>& b, int32_t radius, float wG, float wA, float wB, float spatial,
                               float mix) {
  std::vector<float> g(81, 0.0f), pa(81, 0.0f), pb(81, 0.0f);
  for (int32_t i = 0; i < 9; ++i) {
    const int32_t at = rows ? 4 * 9 + i : i * 9 + 4;
    g[at] = guide[i], pa[at] = a[i], pb[at] = b[i];
  }
  float outA = -1.0f, outB = -1.0f;
  const int32_t centre = 4 * 9 + 4;
  auto kernel =
      rows ? gWZRawKernelTable.SmoothEdgeAwareRowsSpatial32 : gWZRawKernelTable.SmoothEdgeAwareColumnsSpatial32;
  kernel(&g[centre], &pa[centre], &pb[centre], &outA, &outB, 1, 1, 9, 1, radius, wG, wA, wB, spatial, mix);
  return {outA, outB};
}

}  // namespace

TEST(EdgeAwareKernels, JointSpatialWeights) {
  const std::vector<float> flat(9, 0.25f), ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8}, ramp2 = {8, 7, 6, 5, 4, 3, 2, 1, 0};
  const std::vector<float> spike = {0, 0, 0, 0, 0, 0, 0, 0, 100};
  for (bool rows : {true, false}) {
    SCOPED_TRACE(rows);
    // Radius 0 copies; spatial and mix 0 weigh every tap 1 whatever the
    // differences: the plain mean.
    EXPECT_EQ(Smooth(rows, ramp, ramp, ramp2, 0, -1.0f, -1.0f, -1.0f, 0.1f, 0.5f), std::make_pair(4.0f, 4.0f));
    auto [a, b] = Smooth(rows, ramp, ramp, ramp2, 4, -1e6f, -1e6f, -1e6f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a, 4.0f);
    EXPECT_FLOAT_EQ(b, 4.0f);
    // A flat guide and no plane terms: every weight 1 whatever the distance.
    std::tie(a, b) = Smooth(rows, flat, ramp, ramp, 2, -0.5f, 0.0f, 0.0f, 0.3f, 1.0f);
    EXPECT_FLOAT_EQ(a, 4.0f);
    // Plane differences weigh with the distance term: with spatial 1/4 and
    // no mix, steps of -1 and +2 at offsets -1 and +1 give (1 - 0.1)^3 and
    // (1 - 0.4)^3; the joint weight serves both planes.
    const std::vector<float> uneven = {0, 0, 0, 3, 4, 6, 0, 0, 0};
    std::tie(a, b) = Smooth(rows, flat, uneven, ramp, 1, 0.0f, -2.0f, 0.0f, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(a, (0.729f * 3 + 4 + 0.216f * 6) / (0.729f + 1 + 0.216f));
    EXPECT_FLOAT_EQ(b, (0.729f * 3 + 4 + 0.216f * 5) / (0.729f + 1 + 0.216f));
    // A tap whose 1 + 0.2 q falls below 0 has no weight: the spike at
    // distance 4 is dropped, its neighbours kept.
    std::tie(a, b) = Smooth(rows, spike, flat, ramp, 4, -1.0f, 0.0f, 0.0f, 1.0f / 16.0f, 0.0f);
    EXPECT_FLOAT_EQ(b, 3.5f);
    EXPECT_FLOAT_EQ(a, 0.25f);
  }
}

TEST(EdgeAwareKernels, PerPlaneWeights) {
  // Along a row and down a column of a 3 x 3 block, through the table.
  for (bool rows : {true, false}) {
    SCOPED_TRACE(rows);
    auto kernel = rows ? gWZRawKernelTable.SmoothEdgeAwareRows32 : gWZRawKernelTable.SmoothEdgeAwareColumns32;
    const auto run = [&](const std::vector<float>& guide, const std::vector<float>& a, const std::vector<float>& b,
                         int32_t radius, float wG, float wA, float wB) {
      std::vector<float> g(9, 0.0f), pa(9, 0.0f), pb(9, 0.0f);
      for (int32_t i = 0; i < 3; ++i) {
        const int32_t at = rows ? 3 + i : i * 3 + 1;
        g[size_t(at)] = guide[size_t(i)], pa[size_t(at)] = a[size_t(i)], pb[size_t(at)] = b[size_t(i)];
      }
      float outA = -1.0f, outB = -1.0f;
      kernel(&g[4], &pa[4], &pb[4], &outA, &outB, 1, 1, 3, 1, radius, wG, wA, wB);
      return std::make_pair(outA, outB);
    };
    const std::vector<float> flat(3, 0.25f), uneven = {3, 4, 6}, ramp = {3, 4, 5};
    // Radius 0 copies; flat planes give the plain mean.
    EXPECT_EQ(run(flat, uneven, ramp, 0, -1.0f, -1.0f, -1.0f), std::make_pair(4.0f, 4.0f));
    EXPECT_EQ(run(flat, flat, flat, 1, -9.0f, -9.0f, -9.0f), std::make_pair(0.25f, 0.25f));
    // Each plane weighs its own differences: plane A's steps of -1 and +2
    // give (1 - 0.4)^3 and a weight below 0 (none); plane B, without a term
    // of its own, keeps the plain mean.
    auto [a, b] = run(flat, uneven, ramp, 1, -3.0f, -2.0f, 0.0f);
    EXPECT_FLOAT_EQ(a, (0.216f * 3 + 4) / (0.216f + 1));
    EXPECT_FLOAT_EQ(b, 4.0f);
    // The guide's term enters both weights.
    std::tie(a, b) = run({0.0f, 0.5f, 0.5f}, ramp, ramp, 1, -4.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a, (0.8f * 0.8f * 0.8f * 3 + 4 + 5) / (0.512f + 2));
    EXPECT_FLOAT_EQ(b, a);
  }
}
