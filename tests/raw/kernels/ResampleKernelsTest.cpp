// The resampling slots' contract, which faster variants must keep: where a
// position is held and with which phase, when the nearest-neighbour kernel
// holds its indices, and the transpose.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

constexpr int64_t kOne = int64_t(1) << 32;

// Two taps whose weights tell the phase apart: phase q gives (16384 - 128 q,
// 128 q) in 1/16384.
template <typename W>
std::vector<W> PhaseWeights(W scale) {
  std::vector<W> w(128 * 8, W(0));
  for (int q = 0; q < 128; ++q) {
    w[q * 8] = W((16384 - 128 * q) * scale);
    w[q * 8 + 1] = W(128 * q * scale);
  }
  return w;
}

}  // namespace

TEST(ResampleKernels, PositionsHeldAtTheLimitsWithPhaseZero) {
  // Samples 1000 i; the first tap held to [2, 6]. A position reads between
  // its two samples by its phase unless its integer part lies outside the
  // limits, where it reads the limit's sample.
  std::vector<int16_t> src16(10);
  std::vector<float> src32(10);
  for (int i = 0; i < 10; ++i) src16[i] = int16_t(src32[i] = float(1000 * i));
  const std::vector<int16_t> w16 = PhaseWeights<int16_t>(1);
  const std::vector<float> w32 = PhaseWeights<float>(1.0f / 16384.0f);
  const struct {
    double position;
    int16_t expected;
  } cases[] = {{3.5, 3500}, {1.5, 2000}, {2.0, 2000}, {6.75, 6750}, {7.25, 6000}, {-3.25, 2000}};
  const int64_t lo = 2 * kOne, hi = 6 * kOne;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.position);
    const int64_t pos = int64_t(k.position * double(kOne));
    int16_t d16[2] = {};
    gWZRawKernelTable.ResampleRowsS16(src16.data(), d16, 1, 1, 10, 1, pos, 0, lo, hi, w16.data(), 2, 8);
    EXPECT_EQ(d16[0], k.expected);
    float d32 = 0;
    gWZRawKernelTable.Resample32Taps(src32.data(), &d32, 1, 1, 10, 1, pos, 0, lo, hi, w32.data(), 2, 8);
    EXPECT_NEAR(d32, k.expected, 0.01);
    // Several planes of one row take the same positions.
    std::vector<int16_t> planes(20);
    for (int i = 0; i < 10; ++i) planes[i] = planes[10 + i] = src16[i];
    gWZRawKernelTable.ResampleRowPlanesS16(planes.data(), d16, 1, 2, 10, 1, pos, 0, lo, hi, w16.data(), 2, 8);
    EXPECT_EQ(d16[0], k.expected);
    EXPECT_EQ(d16[1], k.expected);
  }
}

TEST(ResampleKernels, ColumnsNearestAndTranspose) {
  // Two rows filtered down the columns with weights 3/4 and 1/4.
  const int16_t rows16[6] = {0, 4000, -8000, 400, 0, 8000};
  const float rows32[6] = {0, 4000, -8000, 400, 0, 8000};
  const int16_t w16[2] = {12288, 4096};
  const float w32[2] = {0.75f, 0.25f};
  int16_t d16[3];
  float d32[3];
  gWZRawKernelTable.FilterColumnsS16(rows16, d16, 3, 3, w16, 2);
  gWZRawKernelTable.FilterColumns32(rows32, d32, 3, 3, w32, 2);
  EXPECT_EQ(std::vector<int16_t>(d16, d16 + 3), (std::vector<int16_t>{100, 3000, -4000}));
  EXPECT_EQ(std::vector<float>(d32, d32 + 3), (std::vector<float>{100, 3000, -4000}));

  // Nearest: positions 0.5, 1.5, 2.5, 3.5 hold to [1, 2] only when the
  // row's first or last position lies outside the limits.
  const int16_t src[6] = {10, 11, 12, 13, 14, 15};
  int16_t near[4];
  gWZRawKernelTable.ResampleNearestS16(src, near, 1, 4, 6, 4, kOne / 2, kOne, 0, 5 * kOne);
  EXPECT_EQ(std::vector<int16_t>(near, near + 4), (std::vector<int16_t>{10, 11, 12, 13}));
  gWZRawKernelTable.ResampleNearestS16(src, near, 1, 4, 6, 4, kOne / 2, kOne, kOne, 2 * kOne);
  EXPECT_EQ(std::vector<int16_t>(near, near + 4), (std::vector<int16_t>{11, 11, 12, 12}));

  // Transpose of 2 x 3 into 3 runs of 2 (destination step 4).
  const int16_t m[6] = {1, 2, 3, 4, 5, 6};
  int16_t t[12] = {};
  gWZRawKernelTable.CopyTransposedS16(m, t, 2, 3, 3, 4);
  EXPECT_EQ(std::vector<int16_t>(t, t + 10), (std::vector<int16_t>{1, 4, 0, 0, 2, 5, 0, 0, 3, 6}));
}
