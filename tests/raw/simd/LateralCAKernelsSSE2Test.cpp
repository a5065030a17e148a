// The SSE2 row sums of the lateral chromatic-aberration study (slot 191)
// against the reference: to within float rounding over the harness's row
// shapes, with levels out of range, flat gradients and rejected shifts
// among the samples, and exactly where each sum holds one term per form.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "raw/kernels/wz_lateral_ca_kernels.h"
#include "raw/simd/wz_lateral_ca_kernels_sse2.h"
#include "tests/support/KernelHarness.h"

namespace lateral_ca_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;
using FitFn = decltype(&RefAccumulateLateralCAFit32);

// The nine planes of one row: A, B, C; A's and C's gradients along columns
// and rows; the reference's gradient strengths.
struct Row {
  enum { kA, kB, kC, kColGradA, kGCol, kColGradC, kRowGradA, kGRow, kRowGradC };
  std::vector<std::unique_ptr<Plane>> planes;
  Row(uint32_t count, uint32_t phase, bool pageEnd) {
    for (int p = 0; p < 9; ++p) planes.push_back(std::make_unique<Plane>(1, count, phase, pageEnd));
  }
  float* operator[](int p) { return planes[size_t(p)]->Data(); }
};

struct Call {
  float offA = 0, offB = 0, offC = 0, hi = 1, lo = 0, k[4] = {1, 0, 0, 0}, dCol = 1, dRow = 0;
  float incA = 0, incB = 0, incC = 0, incK[4] = {}, maxDisp2 = 4, minGrad = 0.01f;
  void Run(FitFn fn, Row& r, uint32_t count, float* sums) const {
    fn(r[Row::kA], r[Row::kB], r[Row::kC], r[Row::kColGradA], r[Row::kGCol], r[Row::kColGradC], r[Row::kRowGradA],
       r[Row::kGRow], r[Row::kRowGradC], count, offA, offB, offC, hi, lo, k[0], k[1], k[2], k[3], dCol, dRow, incA,
       incB, incC, incK[0], incK[1], incK[2], incK[3], maxDisp2, minGrad, sums);
  }
};

TEST(LateralCAKernelsSSE2, SumsAsTheReferenceWithinRounding) {
  for (const KernelCase& c : kestrin_test::KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const uint32_t count = c.cols;
    Row row(count, c.phase, c.pageEnd);
    const auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 100000) / 100000.0f; };
    for (int p = 0; p < 9; ++p)
      for (uint32_t i = 0; i < count; ++i)
        // Levels reach past the valid range; one gradient in eight is flat.
        row[p][i] = p <= Row::kC ? uniform(-0.1f, 1.1f) : (rng() % 8 == 0 ? 0.0f : uniform(-0.5f, 0.5f));
    Call call;
    call.offA = uniform(-0.05f, 0.05f), call.offB = uniform(-0.05f, 0.05f), call.offC = uniform(-0.05f, 0.05f);
    call.incA = 1e-4f, call.incB = -2e-4f, call.incC = 3e-4f;
    call.lo = 0.02f, call.hi = 0.98f;
    for (int j = 0; j < 4; ++j) call.k[j] = uniform(0, 1), call.incK[j] = uniform(-0.002f, 0.002f);
    call.dCol = float(count / 2) + 0.5f, call.dRow = uniform(-200, 200);
    call.maxDisp2 = 2.0f;
    std::vector<float> want(32), got(32);
    for (size_t j = 0; j < 32; ++j) want[j] = got[j] = float(j) * 0.25f;
    call.Run(RefAccumulateLateralCAFit32, row, count, want.data());
    kestrin_test::MxcsrWatch watch;
    call.Run(AccumulateLateralCAFit32_SSE2, row, count, got.data());
    EXPECT_TRUE(watch.Unchanged());
    // Each sum holds at most count terms, each bounded by the magnitudes
    // the limits allow (|shift| < sqrt 2, weights below 0.25, k below 2).
    const float bound = 2e-6f * float(count + 1) * 8.0f + 1e-6f;
    for (size_t j = 0; j < 32; ++j) EXPECT_NEAR(got[j], want[j], bound + 1e-6f * std::fabs(want[j])) << "sum " << j;
  }
}

TEST(LateralCAKernelsSSE2, SkipsOutOfRangeSamplesButAdvancesAndRejectsTheLimit) {
  // Seven samples (one block and a tail of three) with all levels 2 (above
  // hi) except samples 2 and 6; direction along columns (dRow 0), gradients
  // 1 along columns, weights 1; offsets and corner weights moving per sample.
  // A's column shift is 0.5 (its square is maxDisp2 = 0.25, so it is
  // rejected), C's 0.25 (kept), the row shifts 0 (kept).
  for (FitFn fn : {RefAccumulateLateralCAFit32, AccumulateLateralCAFit32_SSE2}) {
    Row row(7, 0, false);
    for (uint32_t i = 0; i < 7; ++i) {
      const bool used = i == 2 || i == 6;
      row[Row::kA][i] = used ? 0.25f : 2.0f;
      row[Row::kB][i] = used ? 0.75f : 2.0f;
      row[Row::kC][i] = used ? 0.5f : 2.0f;
      row[Row::kColGradA][i] = row[Row::kColGradC][i] = row[Row::kGCol][i] = row[Row::kGRow][i] = 1.0f;
      row[Row::kRowGradA][i] = row[Row::kRowGradC][i] = 0.0f;
    }
    Call call;
    call.dCol = 10.0f, call.maxDisp2 = 0.25f, call.hi = 1.0f;
    call.k[0] = 1.0f, call.incK[0] = 0.5f;  // 2 at sample 2, 4 at sample 6
    call.incA = call.incB = call.incC = 0.0f;
    std::vector<float> sums(32, 0.0f);
    call.Run(fn, row, 7, sums.data());
    for (int j = 0; j < 8; ++j) EXPECT_EQ(sums[size_t(j)], 0.0f) << "A's column shift at the limit, sum " << j;
    EXPECT_EQ(sums[8 + 4], 6.0f);           // A row part: weights 1 x k0 of samples 2 and 6
    EXPECT_EQ(sums[8 + 0], 0.0f);           // its shift 0
    EXPECT_EQ(sums[16 + 0], 0.25f * 6.0f);  // C column part: 0.25 x 1 x (2 + 4)
    EXPECT_EQ(sums[16 + 4], 6.0f);
    EXPECT_EQ(sums[24 + 4], 6.0f);
    // No sample at all leaves the sums as they were.
    std::vector<float> untouched(32, 1.5f);
    call.Run(fn, row, 0, untouched.data());
    call.Run(fn, row, 2, untouched.data());  // samples 0 and 1 out of range
    for (float s : untouched) EXPECT_EQ(s, 1.5f);
  }
}

}  // namespace

}  // namespace lateral_ca_kernels_sse2_test
