// The SSE2 coordinate-plane transforms (slots 184 to 187) against their
// references: bit for bit over the harness's shapes, with positions that
// leave the limits, NaN and the corners of the float format, the reference
// run under the same flush-to-zero mode; only the area changes.
#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "raw/kernels/wz_coordinate_kernels.h"
#include "raw/kernels/wz_warp_table_kernels.h"
#include "raw/simd/wz_coordinate_kernels_sse2.h"
#include "raw/simd/wz_fpu_mode_guard.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace {

using kestrin_test::KernelCase;
using FPlane = kestrin_test::KernelPlane<float>;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One transform of a pair, by the form given.
using Transform = std::function<void(const wz_coordinate_planes&, bool sse2)>;

// The limits of the pair: v, then h.
struct Limits {
  float minV = -1.0f, maxV = 1199.0f, minH = 0.0f, maxH = 1799.0f;
};

// Runs both forms on the same random pair and compares them, on every
// `every`th case of the harness.
void ExpectBothFormsAgree(const std::string& name, const Transform& transform, const Limits& limits = {},
                          size_t every = 1) {
  SCOPED_TRACE(name);
  const std::vector<KernelCase> cases = kestrin_test::KernelCases(4);
  for (size_t i = 0; i < cases.size(); i += every) {
    const KernelCase& c = cases[i];
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    FPlane beforeV(c.rows, c.cols, c.phase), beforeH(c.rows, c.cols, c.phase);
    beforeV.Fill([&] { return kestrin_test::RandomFloat(rng, -600.0f, 1800.0f, 0.1); });
    beforeH.Fill([&] { return kestrin_test::RandomFloat(rng, -600.0f, 2600.0f, 0.1); });
    FPlane wantV(c.rows, c.cols, c.phase), wantH(c.rows, c.cols, c.phase);
    FPlane gotV(c.rows, c.cols, c.phase, c.pageEnd), gotH(c.rows, c.cols, c.phase, c.pageEnd);
    wantV.CopyFrom(beforeV);
    wantH.CopyFrom(beforeH);
    gotV.CopyFrom(beforeV);
    gotH.CopyFrom(beforeH);
    wz_coordinate_planes p;
    p.rows = c.rows;
    p.cols = c.cols;
    p.rowStep = gotV.RowStep();
    p.minV = limits.minV;
    p.maxV = limits.maxV;
    p.minH = limits.minH;
    p.maxH = limits.maxH;
    p.v = wantV.Data();
    p.h = wantH.Data();
    {
      const wz_sse2_kernel_mode mode;
      transform(p, false);
    }
    p.v = gotV.Data();
    p.h = gotH.Data();
    const kestrin_test::MxcsrWatch watch;
    transform(p, true);
    EXPECT_TRUE(watch.Unchanged());
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(gotV, beforeV));
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(gotH, beforeH));
    EXPECT_TRUE(kestrin_test::ExpectArea<float>(
        gotV, [&](uint32_t r, uint32_t col, float x) { return SameBits(x, wantV.At(r, int32_t(col))); }));
    EXPECT_TRUE(kestrin_test::ExpectArea<float>(
        gotH, [&](uint32_t r, uint32_t col, float x) { return SameBits(x, wantH.At(r, int32_t(col))); }));
  }
}

TEST(CoordinateKernelsSSE2, ProjectiveMapAsTheReference) {
  // A keystone-like map, one whose denominator leaves 0.2..5 across the
  // grid, and a degenerate one whose sums overflow.
  const float maps[][9] = {{1.02f, 0.03f, -4.5f, -0.01f, 0.98f, 2.25f, 1e-5f, -2e-5f, 1.01f},
                           {0.5f, 0.0f, 10.0f, 0.0f, 0.5f, 20.0f, 2e-3f, 1e-3f, -0.5f},
                           {3e38f, 0.0f, 0.0f, 0.0f, -3e38f, 0.0f, 0.0f, 0.0f, 1.0f}};
  for (const auto& m : maps)
    ExpectBothFormsAgree("projective", [&](const wz_coordinate_planes& p, bool sse2) {
      (sse2 ? ProjectCoordinates32_SSE2 : RefProjectCoordinates32)(p, m, 0.2f, 5.0f);
    });
}

// Limits the clamps' shorter forms must not take: upper limits below the
// lower, denormal or NaN, and a denominator bound that is denormal or NaN.
TEST(CoordinateKernelsSSE2, AwkwardLimitsAsTheReference) {
  const float tiny = std::numeric_limits<float>::denorm_min(), nan = std::numeric_limits<float>::quiet_NaN();
  const float m[9] = {1.02f, 0.03f, -4.5f, -0.01f, 0.98f, 2.25f, 1e-5f, -2e-5f, 1.01f};
  const Limits cases[] = {{1199.0f, -1.0f, 1799.0f, 0.0f},
                          {-1.0f, tiny, -tiny, tiny},
                          {-1.0f, nan, 0.0f, 1799.0f},
                          {nan, 1199.0f, -0.0f, 0.0f}};
  for (const Limits& limits : cases)
    for (const float denMax : {5.0f, tiny, nan}) {
      ExpectBothFormsAgree(
          "projective",
          [&](const wz_coordinate_planes& p, bool sse2) {
            (sse2 ? ProjectCoordinates32_SSE2 : RefProjectCoordinates32)(p, m, -tiny, denMax);
          },
          limits, 7);
      ExpectBothFormsAgree(
          "scale",
          [&](const wz_coordinate_planes& p, bool sse2) {
            (sse2 ? ScaleCoordinates32_SSE2 : RefScaleCoordinates32)(p, 0.9375f, 900.5f, 600.25f, 880.0f, 610.0f);
          },
          limits, 7);
    }
}

TEST(CoordinateKernelsSSE2, RadialDistortionAndScalingAsTheReference) {
  for (const float k2 : {0.0f, 1.5e-7f, -2e-7f})
    ExpectBothFormsAgree("radial", [&](const wz_coordinate_planes& p, bool sse2) {
      (sse2 ? DistortCoordinatesRadial32_SSE2 : RefDistortCoordinatesRadial32)(p, 1.0f - k2 * 1e5f, k2, 900.5f, 600.25f,
                                                                               899.5f, 599.5f, 1.0625f, 1.3e6f);
    });
  // Scale 1 is only the clamps, exact whatever the centres.
  for (const float scale : {1.0f, 0.9375f, 1.3f})
    ExpectBothFormsAgree("scale", [&](const wz_coordinate_planes& p, bool sse2) {
      (sse2 ? ScaleCoordinates32_SSE2 : RefScaleCoordinates32)(p, scale, 900.5f, 600.25f, 880.0f, 610.0f);
    });
}

TEST(CoordinateKernelsSSE2, TableWarpAsTheReference) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> ratio(0.9f, 1.1f);
  std::vector<float> table(4096 + 2);
  for (float& t : table) t = ratio(rng);
  table.back() = table[4096];
  ExpectBothFormsAgree("table", [&](const wz_coordinate_planes& p, bool sse2) {
    wz_warp_table_args a;
    a.v = p.v;
    a.h = p.h;
    a.rows = p.rows;
    a.cols = p.cols;
    a.rowStep = p.rowStep;
    a.minV = p.minV;
    a.maxV = p.maxV;
    a.minH = p.minH;
    a.maxH = p.maxH;
    a.centerH = 900.5f;
    a.centerV = 600.25f;
    a.qH = a.qV = 1.0f / 1081.0f;
    a.mH = a.mV = 1081.0f;
    a.table = table.data();
    a.intervals = 4096;
    (sse2 ? WarpCoordinatesByTable32_SSE2 : RefWarpGridByTable32)(a);
  });
}

}  // namespace
