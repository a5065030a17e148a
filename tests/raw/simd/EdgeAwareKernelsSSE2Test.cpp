// The SSE2 edge-aware smoothing along rows and columns, a weight per plane
// (slots 169 and 170) and the joint weight (slots 171 and 172), against the
// references through the kernel harness: bit for bit, NaN, infinities and
// denormals included; only the outputs' areas change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "raw/kernels/wz_edge_aware_kernels.h"
#include "raw/simd/wz_edge_aware_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace edge_aware_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;
using SmoothFn = decltype(&RefSmoothEdgeAwareRowsSpatial32);

// Slots 169 and 170 called as the joint kernels are, the distance term unused.
template <auto kKernel>
void PerPlane(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB, uint32_t rows,
              uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius, float wG, float wA, float wB,
              float, float) {
  kKernel(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius, wG, wA, wB);
}

struct Setting {
  int32_t radius;
  float wG, wA, wB, spatial, spatialMix;
};

void RunSmooth(SmoothFn ref, SmoothFn sse, bool columns) {
  const Setting settings[] = {
      {2, -40.0f, -200.0f, -150.0f, 0.1f, 0.3f}, {0, -40.0f, -200.0f, -150.0f, 0.1f, 0.3f},
      {5, -3000.0f, -1.0f, 0.0f, 0.02f, 1.0f},   {1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {3, 5.0f, -80.0f, -80.0f, -0.5f, 0.25f},   {7, -1e30f, -20.0f, -20.0f, 0.01f, 0.5f},
  };
  uint32_t n = 0;
  for (const KernelCase& c : kestrin_test::KernelCases(4)) {
    const Setting& s = settings[n++ % std::size(settings)];
    SCOPED_TRACE(kestrin_test::Describe(c));
    SCOPED_TRACE(testing::Message() << "radius " << s.radius << ", wG " << s.wG << ", spatial " << s.spatial);
    std::mt19937 rng(c.seed);
    const uint32_t r2 = 2 * uint32_t(s.radius);
    const uint32_t srcRows = c.rows + (columns ? r2 : 0), srcCols = c.cols + (columns ? 0 : r2);
    Plane guide(srcRows, srcCols, c.phase, c.pageEnd), a(srcRows, srcCols, c.phase), b(srcRows, srcCols, c.phase);
    // Neighbours close in value now and then, so that weights fall between 0 and 1.
    const double special = c.seed % 3 == 0 ? 0.05 : 0.0;
    const float spread = c.seed % 2 ? 1.0f : 0.05f;
    for (Plane* p : {&guide, &a, &b})
      p->Fill([&] { return kestrin_test::RandomFloat(rng, 0.5f, 0.5f + spread, special); });
    Plane before(c.rows, c.cols, c.phase);
    before.Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0); });
    Plane wantA(c.rows, c.cols, c.phase), wantB(c.rows, c.cols, c.phase);
    Plane gotA(c.rows, c.cols, c.phase, c.pageEnd), gotB(c.rows, c.cols, c.phase);
    for (Plane* p : {&wantA, &wantB, &gotA, &gotB}) p->CopyFrom(before);
    const auto origin = [&](const Plane& p) { return columns ? &p.At(uint32_t(s.radius), 0) : &p.At(0, s.radius); };
    ref(origin(guide), origin(a), origin(b), wantA.Data(), wantB.Data(), c.rows, c.cols, guide.RowStep(),
        wantA.RowStep(), s.radius, s.wG, s.wA, s.wB, s.spatial, s.spatialMix);
    sse(origin(guide), origin(a), origin(b), gotA.Data(), gotB.Data(), c.rows, c.cols, guide.RowStep(), gotA.RowStep(),
        s.radius, s.wG, s.wA, s.wB, s.spatial, s.spatialMix);
    for (const auto& [got, want] : {std::pair{&gotA, &wantA}, {&gotB, &wantB}}) {
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got, before));
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(*got, [&, want = want](uint32_t r, uint32_t col, float v) {
        const float w = want->At(r, int32_t(col));
        return std::memcmp(&v, &w, sizeof v) == 0 || (std::isnan(v) && std::isnan(w));
      }));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(EdgeAwareKernelsSSE2, RowsPassTheHarness) {
  RunSmooth(RefSmoothEdgeAwareRowsSpatial32, SmoothEdgeAwareRowsSpatial32_SSE2, false);
}
TEST(EdgeAwareKernelsSSE2, ColumnsPassTheHarness) {
  RunSmooth(RefSmoothEdgeAwareColumnsSpatial32, SmoothEdgeAwareColumnsSpatial32_SSE2, true);
}
TEST(EdgeAwareKernelsSSE2, PerPlaneRowsPassTheHarness) {
  RunSmooth(PerPlane<RefSmoothEdgeAwareRows32>, PerPlane<SmoothEdgeAwareRows32_SSE2>, false);
}
TEST(EdgeAwareKernelsSSE2, PerPlaneColumnsPassTheHarness) {
  RunSmooth(PerPlane<RefSmoothEdgeAwareColumns32>, PerPlane<SmoothEdgeAwareColumns32_SSE2>, true);
}

// Rows of 8 outputs (two vector blocks) inside a margin of 3 on each side.
TEST(EdgeAwareKernelsSSE2, TheWeightsAUserMeets) {
  struct Case {
    const char* what;
    int32_t radius;
    float wA, spatial, mix;
    float want3;  // outA at column 3
  };
  // planeA is 0 1 2 ... along the row, the guide and planeB flat.
  const Case cases[] = {
      {"radius 0 copies", 0, -50.0f, 0.1f, 0.3f, 6.0f},
      {"no range or spatial term: the plain mean", 3, 0.0f, 0.0f, 0.0f, 6.0f},
      {"spatial and mix 0 weigh every tap 1", 2, -1e6f, 0.0f, 0.0f, 6.0f},
      // Taps 1 and more away have 1 + 0.2 q <= 0: only the centre counts.
      {"weights below 0 drop out", 3, -5.0f, 0.0f, 1.0f, 6.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> guide(14, 0.25f), a(14), b(14, 0.5f), outA(8), outB(8);
    for (int32_t i = 0; i < 14; ++i) a[size_t(i)] = float(i);
    // On this ramp the per-plane weights give the same means.
    for (SmoothFn fn : {RefSmoothEdgeAwareRowsSpatial32, SmoothEdgeAwareRowsSpatial32_SSE2,
                        PerPlane<RefSmoothEdgeAwareRows32>, PerPlane<SmoothEdgeAwareRows32_SSE2>}) {
      fn(guide.data() + 3, a.data() + 3, b.data() + 3, outA.data(), outB.data(), 1, 8, 14, 8, c.radius, -10.0f, c.wA,
         -10.0f, c.spatial, c.mix);
      EXPECT_FLOAT_EQ(outA[3], c.want3);
      EXPECT_FLOAT_EQ(outB[5], 0.5f);
    }
  }
}

}  // namespace

}  // namespace edge_aware_kernels_sse2_test
