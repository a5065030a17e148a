#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

// A 4-tap window (radius 2) with 2 x 2 phases: blocks of 16 weights, the
// column phase's blocks 16 apart, the row phase's 32 apart.
constexpr int32_t kTaps = 4;
constexpr int32_t kColStride = 16;
constexpr int32_t kRowStride = 32;

struct RadialCase {
  int32_t size = 12;  // source and destination are size x size, centre at (6, 6)
  std::vector<int16_t> src = std::vector<int16_t>(size_t(size) * size);
  std::vector<int16_t> dst = std::vector<int16_t>(size_t(size) * size, -1);
  std::vector<int16_t> weights = std::vector<int16_t>(64);
  std::vector<float> table = std::vector<float>(16, 1.0f);

  // Destination rows and columns 2..9 (relative -4..3), so that every window
  // of a table of factors near 1 lies inside the source.
  void Run(float indexScale = 1.0f, int32_t maxIndex = 15) {
    const float* tables[1] = {table.data()};
    gWZRawKernelTable.WarpRadialS16(src.data(), dst.data() + 2 * size + 2, tables, weights.data(), -4, 4, -4, 4, 1,
                                    size, size, 0, 0, 0, kRowStride, kColStride, kTaps, maxIndex, indexScale,
                                    6.0f - 1.0f, 6.0f - 1.0f, 0, 0, 2.0f, 1.0f);
  }
};

}  // namespace

TEST(RadialWarpKernels, UnitFactorsAndADeltaKernelCopyTheSource) {
  RadialCase k;
  for (size_t i = 0; i < k.src.size(); ++i) k.src[i] = int16_t(int32_t(i * 977 % 65536) - 32768);
  k.weights[1 * kTaps + 1] = 16384;  // phase pair (0, 0): tap (radius - 1, radius - 1)
  k.Run();
  for (int32_t r = 2; r < 10; ++r)
    for (int32_t c = 2; c < 10; ++c) EXPECT_EQ(k.dst[r * k.size + c], k.src[r * k.size + c]) << r << "," << c;
}

TEST(RadialWarpKernels, TheCentreReadsEntryZeroAndARadiusBeyondTheTableTheLast) {
  RadialCase k;
  for (size_t i = 0; i < k.src.size(); ++i) k.src[i] = int16_t(i);
  k.weights[0] = 16384;  // the window's first tap
  // Entry 0 keeps positions; every other entry sends them back to the centre.
  for (size_t i = 1; i < k.table.size(); ++i) k.table[i] = 0.0f;
  k.Run(100.0f, 15);
  // The centre's window starts at (rowOrigin, colOrigin) = (5, 5).
  EXPECT_EQ(k.dst[6 * k.size + 6], k.src[5 * k.size + 5]);
  // (-4, -4) has scaled radius 3200: index 15, factor 0, the centre's window.
  EXPECT_EQ(k.dst[2 * k.size + 2], k.src[5 * k.size + 5]);
  k.table[15] = 1.0f;
  k.Run(100.0f, 15);
  EXPECT_EQ(k.dst[2 * k.size + 2], k.src[1 * k.size + 1]);
}

TEST(RadialWarpKernels, SumsSaturateAtTheSignedRange) {
  for (const int16_t value : {int16_t(32767), int16_t(-32768)}) {
    RadialCase k;
    std::fill(k.src.begin(), k.src.end(), value);
    // Weights summing to 2: twice the range.
    k.weights[1 * kTaps + 1] = 16384;
    k.weights[1 * kTaps + 2] = 16384;
    k.Run();
    EXPECT_EQ(k.dst[6 * k.size + 6], value);
  }
}

TEST(RadialWarpKernels, TheSubPixelPhaseChoosesTheWeightBlock) {
  RadialCase k;
  for (size_t i = 0; i < k.src.size(); ++i) k.src[i] = int16_t(i);
  k.weights[1 * kTaps + 1] = 16384;                            // phases (0, 0)
  k.weights[kRowStride + kColStride + 2 * kTaps + 2] = 16384;  // phases (1, 1): one further on
  k.table.assign(16, 1.25f);
  k.Run(0.0f);  // index 0 everywhere, factor 1.25
  // (2, 2) relative: position 5 + 2.5 = 7.5, phase 1 of 2, window from 7.
  EXPECT_EQ(k.dst[8 * k.size + 8], k.src[(7 + 2) * k.size + 7 + 2]);
  // (-4, 0): row 5 - 5 = 0 exactly, phase 0; column 5, phase 0.
  EXPECT_EQ(k.dst[2 * k.size + 6], k.src[(0 + 1) * k.size + 5 + 1]);
}

TEST(RadialWarpKernels, TheFloatFormWeighsTheSameWindow) {
  const int32_t size = 12;
  std::vector<float> src(size * size), dst(size * size, -1.0f), weights(64, 0.0f);
  for (size_t i = 0; i < src.size(); ++i) src[i] = float(i) / 256.0f;
  weights[1 * kTaps + 1] = 0.25f;
  weights[1 * kTaps + 2] = 0.75f;
  std::vector<float> table(16, 1.0f);
  const float* tables[1] = {table.data()};
  gWZRawKernelTable.WarpRadial32(src.data(), dst.data() + 2 * size + 2, tables, weights.data(), -4, 4, -4, 4, 1, size,
                                 size, 0, 0, 0, kRowStride, kColStride, kTaps, 15, 1.0f, 5.0f, 5.0f, 0, 0, 2.0f, 1.0f);
  for (int32_t r = 2; r < 10; ++r)
    for (int32_t c = 2; c < 10; ++c)
      EXPECT_FLOAT_EQ(dst[r * size + c], 0.25f * src[r * size + c] + 0.75f * src[r * size + c + 1]);
}
