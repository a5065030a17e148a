#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "raw/kernels/wz_bayer_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

const wz_raw_kernel_table& K() { return wz_raw_kernel_table_saved(); }

// A 9 x 9 mosaic window of one level with the centre set; the defect kernel
// runs on the centre row (columns 2..6) with the centre at column 4.
struct DefectCase {
  uint16_t level, centre;
  bool greenCentre;
  bool replaced;
};

class HotDeadPixelKernel : public testing::TestWithParam<DefectCase> {};

TEST_P(HotDeadPixelKernel, ReplacesOnlyClearOutliers) {
  const DefectCase c = GetParam();
  std::vector<uint16_t> window(9 * 9, c.level);
  window[4 * 9 + 4] = c.centre;
  std::vector<uint16_t> dst(5, 0);
  auto row = [&window](int r) { return window.data() + r * 9 + 2; };
  // The centre is green when the run's first sample (column 2) is green.
  K().FixHotDeadPixelsRow16(row(2), row(3), row(4), row(5), row(6), dst.data(), 5, c.greenCentre);
  EXPECT_EQ(dst[2], c.replaced ? c.level : c.centre);
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(dst[i], c.level) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, HotDeadPixelKernel,
                         testing::Values(DefectCase{10000, 19000, false, true}, DefectCase{10000, 19000, true, true},
                                         DefectCase{10000, 17000, false, false},  // 7000 above: kept
                                         DefectCase{1000, 9000, true, false},     // exactly 8000 above: kept
                                         DefectCase{1000, 60000, false, true}, DefectCase{52001, 60000, false, false},
                                         DefectCase{0, 8000, false, false},     // never above 8000
                                         DefectCase{6101, 100, false, true},    // dead
                                         DefectCase{6100, 100, true, false}));  // not below by more than 6000

TEST(HotDeadPixelKernel, LeavesAnEdgeAlone) {
  // A step from 1000 to 30000 down the middle: every sample has neighbours
  // on its own side, so nothing is an outlier.
  std::vector<uint16_t> window(9 * 12);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c) window[r * 12 + c] = c < 6 ? 1000 : 30000;
  std::vector<uint16_t> dst(8);
  auto row = [&window](int r) { return window.data() + r * 12 + 2; };
  K().FixHotDeadPixelsRow16(row(2), row(3), row(4), row(5), row(6), dst.data(), 8, false);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], window[4 * 12 + 2 + i]) << i;
}

TEST(HotDeadPixelKernel, MedianOfNineIsTheMiddleOfAnyOrder) {
  // Every pattern of two levels (which decides a selection network), then
  // random samples with many ties, against the middle of the sorted nine.
  auto middle = [](std::vector<uint16_t> v) {
    std::sort(v.begin(), v.end());
    return v[4];
  };
  for (uint32_t bits = 0; bits < 512; ++bits) {
    std::vector<uint16_t> v(9);
    for (int k = 0; k < 9; ++k) v[size_t(k)] = (bits >> k) & 1 ? 60000 : 7;
    EXPECT_EQ(median9_u16(v.data()), middle(v)) << bits;
  }
  std::mt19937 rng(9);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint16_t> v(9);
    for (uint16_t& x : v) x = uint16_t(rng() % 5 * 16000);
    EXPECT_EQ(median9_u16(v.data()), middle(v)) << i;
  }
}

TEST(BayerGainKernels, ScaleRoundAndSaturateInsideTheRun) {
  // gain 2^shift is unity; 16384 at shift 15 halves with rounding up.
  std::vector<uint16_t> row = {1, 3, 65535, 65535, 7, 0xBEEF};
  K().ApplyBayerGains16(row.data(), 32768, 16384, 5, 15, false);
  EXPECT_EQ(row, (std::vector<uint16_t>{1, 2, 65535, 32768, 7, 0xBEEF}));  // the sample after the run stays

  // A gain above 1 saturates, whether or not the caller asked for clipping.
  for (bool clip : {false, true}) {
    std::vector<uint16_t> a = {65535, 40000, 1}, b = {30000, 2, 65535};
    K().ApplyPlaneGains16(a.data(), b.data(), 1024, 0, 3, 9, clip);
    EXPECT_EQ(a, (std::vector<uint16_t>{65535, 65535, 2})) << clip;
    EXPECT_EQ(b, (std::vector<uint16_t>{0, 0, 0})) << clip;
  }
  std::vector<uint16_t> untouched = {5, 6};
  K().ApplyBayerGains16(untouched.data(), 0, 0, 0, 15, true);
  EXPECT_EQ(untouched, (std::vector<uint16_t>{5, 6}));
}

// Rows of 12 floats; kernels run on columns 3..8 of row 3 of seven.
struct FloatRows {
  static constexpr int kStep = 12;
  std::vector<float> data = std::vector<float>(7 * kStep, 0.0f);
  float* At(int r, int c) { return data.data() + r * kStep + c; }
};

TEST(BayerDemosaicKernels, SpreadOfEqualSamplesIsZero) {
  FloatRows h, v, outH, outV;
  for (float& x : h.data) x = 0.3f;
  for (float& x : v.data) x = 0.7f;
  K().MeasureGradientSpread32(h.At(3, 3), v.At(3, 3), FloatRows::kStep, outH.At(3, 3), outV.At(3, 3), 6);
  for (int c = 3; c < 9; ++c) {
    EXPECT_EQ(*outH.At(3, c), 0.0f);
    EXPECT_EQ(*outV.At(3, c), 0.0f);
  }
}

TEST(BayerDemosaicKernels, ColourDifferencesKeepTheOwnSampleAndClampEstimates) {
  FloatRows color, green, a, b;
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 12; ++c) *color.At(r, c) = 0.9f, *green.At(r, c) = 0.5f;
  *color.At(3, 3) = 1.5f;  // an own sample out of range is copied as it is
  *green.At(3, 4) = 0.8f;  // green site: 0.9 - 0.5 + 0.8 = 1.2 clamps to 1
  *color.At(2, 6) = std::numeric_limits<float>::quiet_NaN();
  K().InterpolateColorDifferences32(color.At(3, 3), green.At(3, 3), FloatRows::kStep, FloatRows::kStep, a.At(3, 3),
                                    b.At(3, 3), 6, false);
  EXPECT_EQ(*a.At(3, 3), 1.5f);
  EXPECT_FLOAT_EQ(*b.At(3, 3), 0.9f);
  EXPECT_EQ(*a.At(3, 4), 1.0f);
  EXPECT_EQ(*b.At(3, 6), 1.0f);  // a NaN estimate clamps to 1
}

TEST(BayerDemosaicKernels, RefinementVisitsItsSitesAndFollowsTheWeight) {
  FloatRows ref, pa, pb, weight;
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 12; ++c) {
      *ref.At(r, c) = 0.5f;
      *pa.At(r, c) = ((r + c) & 1) ? 0.6f : 0.5f;  // a checker the estimate smooths
      *pb.At(r, c) = 0.4f;
      *weight.At(r, c) = 1.0f;
    }
  *weight.At(3, 5) = 0.0f;
  FloatRows oRef, oA, oB;
  K().RefineBayerColors32(ref.At(3, 3), pa.At(3, 3), pb.At(3, 3), weight.At(3, 3), FloatRows::kStep, oRef.At(3, 3),
                          oA.At(3, 3), oB.At(3, 3), 6, true, 0.011444267f, 0.022888534f);
  // Sites 4, 6 and 8 (parity set starts at the second column); 6 has weight 0.
  EXPECT_FLOAT_EQ(*oA.At(3, 4), 0.6f - 0.011444267f);  // estimate 0.5 limited below
  EXPECT_FLOAT_EQ(*oA.At(3, 6), 0.6f - 0.011444267f);
  EXPECT_EQ(*oA.At(3, 3), *pa.At(3, 3));
  EXPECT_EQ(*oA.At(3, 5), *pa.At(3, 5));
  FloatRows cA, cRef, cB;
  K().RefineBayerColorsCross32(pa.At(3, 3), ref.At(3, 3), pb.At(3, 3), weight.At(3, 3), cA.At(3, 3), cRef.At(3, 3),
                               cB.At(3, 3), FloatRows::kStep, 6, true, 0.011444267f, 0.022888534f);
  // Sites 3, 5, 7: site 5's weight is the mean of its four neighbours (1).
  EXPECT_FLOAT_EQ(*cA.At(3, 3), 0.5f + 0.022888534f);  // estimate 0.6 limited above
  EXPECT_EQ(*cA.At(3, 4), *pa.At(3, 4));
  EXPECT_FLOAT_EQ(*cB.At(3, 5), 0.4f);
}

}  // namespace
