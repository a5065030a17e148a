// The coordinate-plane transforms through the kernel table: the projective
// map, the radial distortion, the scaling and the table-driven lens warp,
// on small grids whose results are known, including the limits, the
// clamped denominator and NaN positions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raw/kernels/wz_coordinate_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_warp_table_kernels.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 2 x 3 pair (v, h) with the given positions, limits 0..99 down and
// 0..199 across.
struct Pair {
  std::vector<float> v, h;
  wz_coordinate_planes planes;
  Pair(std::vector<float> vs, std::vector<float> hs) : v(std::move(vs)), h(std::move(hs)) {
    planes.v = v.data();
    planes.h = h.data();
    planes.rows = 2;
    planes.cols = 3;
    planes.rowStep = 3;
    planes.maxV = 99.0f;
    planes.maxH = 199.0f;
  }
};

const std::vector<float> kV = {10.0f, 50.5f, 120.0f, -3.0f, kNaN, 99.0f};
const std::vector<float> kH = {20.0f, 300.0f, 100.25f, 5.0f, 7.0f, kNaN};

float Clamp(float x, float lo, float hi) { return std::isnan(x) ? lo : std::fmin(std::fmax(x, lo), hi); }

TEST(CoordinateKernels, ProjectiveMap) {
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  // The identity: only the clamps act; a NaN in either coordinate reaches
  // both sums, and both take their low bounds.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Pair p(kV, kH);
  k.ProjectCoordinates32(p.planes, identity, 0.2f, 5.0f);
  for (size_t i = 0; i < 6; ++i) {
    const bool nan = std::isnan(kV[i]) || std::isnan(kH[i]);
    EXPECT_EQ(p.v[i], nan ? 0.0f : Clamp(kV[i], 0, 99)) << i;
    EXPECT_EQ(p.h[i], nan ? 0.0f : Clamp(kH[i], 0, 199)) << i;
  }
  EXPECT_EQ(p.v[2], 99.0f);   // beyond the bounds: exactly the last row
  EXPECT_EQ(p.h[1], 199.0f);  // and column
  // A denominator of 10 is held at 5; of 0.01 at 0.2.
  const struct { float m8, divisor; } dens[] = {{10.0f, 5.0f}, {0.01f, 0.2f}, {2.0f, 2.0f}};
  for (const auto& d : dens) {
    const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, d.m8};
    Pair q({10, 20, 30, 40, 50, 60}, {5, 15, 25, 35, 45, 55});
    q.planes.maxV = q.planes.maxH = 1000.0f;
    k.ProjectCoordinates32(q.planes, m, 0.2f, 5.0f);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(q.v[i], float(10 * (i + 1)) / d.divisor) << d.m8;
      EXPECT_EQ(q.h[i], float(10 * i + 5) / d.divisor) << d.m8;
    }
  }
  // A translation and a shear: h' = h + 0.5 v + 3, v' = v - 2.
  const float shear[9] = {1, 0.5f, 3, 0, 1, -2, 0, 0, 1};
  Pair s({10, 20, 30, 40, 50, 60}, {0, 1, 2, 3, 4, 5});
  k.ProjectCoordinates32(s.planes, shear, 0.2f, 5.0f);
  EXPECT_EQ(s.h[4], 4.0f + 25.0f + 3.0f);
  EXPECT_EQ(s.v[4], 48.0f);
}

TEST(CoordinateKernels, RadialDistortionAndScaling) {
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  // k0 1, k2 0, one centre: the identity up to the clamps.
  Pair p(kV, kH);
  k.DistortCoordinatesRadial32(p.planes, 1.0f, 0.0f, 40.0f, 30.0f, 40.0f, 30.0f, 1.0f, 1e6f);
  for (size_t i = 0; i < 6; ++i) {
    // A NaN in either coordinate takes both low bounds.
    const bool nan = std::isnan(kV[i]) || std::isnan(kH[i]);
    EXPECT_EQ(p.v[i], nan ? 0.0f : Clamp(kV[i], 0, 99)) << i;
    EXPECT_EQ(p.h[i], nan ? 0.0f : Clamp(kH[i], 0, 199)) << i;
  }
  // f = 1 + 0.001 s: at (dv, dh) = (3, 4) s is 25; far off s stops at r2Max
  // 100, so f is at most 1.1; the output centre moves everything by (5, 7).
  Pair q({33, 130, 30, 30, 30, 30}, {44, 40, 40, 40, 40, 40});
  q.planes.maxV = q.planes.maxH = 1000.0f;
  k.DistortCoordinatesRadial32(q.planes, 1.0f, 0.001f, 40.0f, 30.0f, 47.0f, 35.0f, 1.0f, 100.0f);
  EXPECT_FLOAT_EQ(q.v[0], 35.0f + 3.0f * 1.025f);
  EXPECT_FLOAT_EQ(q.h[0], 47.0f + 4.0f * 1.025f);
  EXPECT_FLOAT_EQ(q.v[1], 35.0f + 100.0f * 1.1f);
  EXPECT_EQ(q.h[1], 47.0f);
  EXPECT_EQ(q.v[2], 35.0f);
  // The aspect stretches h in the radius only: dh 4 at aspect 2 counts 8.
  Pair a({30, 30, 30, 30, 30, 30}, {44, 40, 40, 40, 40, 40});
  a.planes.maxV = a.planes.maxH = 1000.0f;
  k.DistortCoordinatesRadial32(a.planes, 1.0f, 0.001f, 40.0f, 30.0f, 40.0f, 30.0f, 2.0f, 100.0f);
  EXPECT_FLOAT_EQ(a.h[0], 40.0f + 4.0f * 1.064f);

  // Scale 1 ignores the centres; another scale works about them.
  Pair one(kV, kH);
  k.ScaleCoordinates32(one.planes, 1.0f, 1e6f, -1e6f, 3e7f, 5.0f);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(one.v[i], Clamp(kV[i], 0, 99)) << i;
    EXPECT_EQ(one.h[i], Clamp(kH[i], 0, 199)) << i;
  }
  Pair two({10, 20, 30, 40, 50, 60}, {10, 20, 30, 40, 50, 60});
  k.ScaleCoordinates32(two.planes, 2.0f, 30.0f, 40.0f, 31.0f, 41.0f);
  EXPECT_EQ(two.h[0], 0.0f);  // 31 + 2 (10 - 30) = -9, clamped
  EXPECT_EQ(two.h[3], 31.0f + 2.0f * 10.0f);
  EXPECT_EQ(two.v[3], 41.0f + 2.0f * 0.0f);
  EXPECT_EQ(two.v[5], 41.0f + 2.0f * 20.0f);
}

TEST(CoordinateKernels, TableWarpAtTheCentreAndBeyondTheEdge) {
  // Four intervals and the guard copy: ratios 2, 3, 4, 5, 6 and 6.
  const std::vector<float> table = {2, 3, 4, 5, 6, 6};
  std::vector<float> v = {30, 30, 30, 30, 30, 30}, h = {40, 45, 50, 90, 40, kNaN};
  v[4] = 130;
  wz_warp_table_args a;
  a.v = v.data();
  a.h = h.data();
  a.rows = 1;
  a.cols = 6;
  a.rowStep = 6;
  a.maxV = 1000;
  a.maxH = 1000;
  a.minH = -1000;
  a.centerH = 40;
  a.centerV = 30;
  a.qH = a.qV = 0.02f;  // radius 1 at 50 pixels
  a.mH = a.mV = 50.0f;  // back to pixels
  a.table = table.data();
  a.intervals = 4;
  gWZRawKernelTable.WarpCoordinatesByTable32(a);
  EXPECT_EQ(h[0], 40.0f);                       // the centre stays
  EXPECT_FLOAT_EQ(h[1], 40.0f + 5.0f * 2.4f);   // radius 0.1: 2 + 1 x 0.4
  EXPECT_FLOAT_EQ(h[2], 40.0f + 10.0f * 2.8f);  // 0.2: 2 + 1 x 0.8
  EXPECT_FLOAT_EQ(h[3], 40.0f + 50.0f * 6.0f);  // at 1 and beyond: table[4]
  EXPECT_FLOAT_EQ(v[4], 30.0f + 100.0f * 6.0f);
  EXPECT_EQ(h[5], -1000.0f);  // NaN: the low bound, for that coordinate only
  EXPECT_EQ(v[5], 30.0f);
}

}  // namespace
