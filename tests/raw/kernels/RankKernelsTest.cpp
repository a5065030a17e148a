/*
 * Checks the median, deviation limit, rank clamp and wavelet kernels reached through
 * gWZRawKernelTable against slow recomputation or values worked by hand. The two brute-force tests
 * draw seeded random samples, keep a margin around the filtered part and sort each window to get
 * the expected result. The wavelet tests transform a buffer in place, then look at its
 * coefficients or undo the transform. The tests share nothing but the kernel table and the two
 * helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

std::vector<int16_t> RandomSamples(size_t count, uint32_t seed, int lo = -32768, int hi = 32767) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(lo, hi);
  std::vector<int16_t> v(count);
  for (int16_t& s : v) s = int16_t(value(random));
  return v;
}

// The window comes by value, so the sort leaves the caller's vector alone. It must not be empty;
// an odd size of 2r + 1 puts the median at index r, so nine samples give index 4.
int16_t BruteMedian(std::vector<int16_t> window) {
  std::sort(window.begin(), window.end());
  return window[window.size() / 2];
}

}  // namespace

// Row and column medians of every radius from 0 to 13 equal a sort of each
// window; few distinct values make ties common.
TEST(RankKernels, MediansEqualBruteForce) {
  constexpr uint32_t kRows = 9, kCols = 23;
  for (uint32_t r = 0; r <= 13; ++r)
    for (int spread : {5, 65535}) {
      // The source keeps a margin of r samples on all four sides, because windows reach past the
      // filtered part. At r = 13 that makes 35 rows of 49 samples, with the origin at index 13 *
      // 49 + 13 = 650.
      const uint32_t stride = kCols + 2 * r;
      const std::vector<int16_t> src = RandomSamples(size_t(kRows + 2 * r) * stride, 38 + r, -32768, -32768 + spread);
      std::vector<int16_t> rows(size_t(kRows) * kCols), cols(size_t(kRows) * kCols);
      const int16_t* origin = src.data() + size_t(r) * stride + r;
      gWZRawKernelTable.MedianFilterRowsS16(origin, rows.data(), kRows, kCols, int32_t(stride), kCols, r);
      gWZRawKernelTable.MedianFilterColumnsS16(origin, cols.data(), kRows, kCols, int32_t(stride), kCols, r);
      for (uint32_t y = 0; y < kRows; ++y)
        for (uint32_t x = 0; x < kCols; ++x) {
          std::vector<int16_t> h, v;
          for (int d = -int(r); d <= int(r); ++d) {
            h.push_back(origin[ptrdiff_t(y) * stride + x + d]);
            // The row sum is signed because y + d is negative for windows that start in the upper
            // margin; in uint32_t it would wrap and index far outside the buffer.
            v.push_back(origin[(ptrdiff_t(y) + d) * stride + x]);
          }
          ASSERT_EQ(rows[y * kCols + x], BruteMedian(h)) << "radius " << r;
          ASSERT_EQ(cols[y * kCols + x], BruteMedian(v)) << "radius " << r;
        }
    }
}

TEST(RankKernels, MedianExtremesAndLimit) {
  // Five of the nine samples are 32767, so index 4 of the sorted window is 32767. The single
  // output sits at window[4], and radius 4 uses the array from end to end.
  const int16_t window[9] = {-32768, 32767, -32768, 32767, -32768, 32767, -32768, 32767, 32767};
  int16_t out;
  gWZRawKernelTable.MedianFilterRowsS16(window + 4, &out, 1, 1, 9, 1, 4);
  EXPECT_EQ(out, 32767);

  const int16_t src[4] = {-32768, 0, 32767, 100};
  // Each dst sample is held to within the limit of its src sample: 32767 against -32768 with limit
  // 1000 becomes -31768. The difference there is 65535, so a plain int16_t subtraction would wrap.
  int16_t dst[4] = {32767, -32768, -32768, 100};
  int16_t wide[4] = {32767, -32768, -32768, 100};
  int16_t copy[4] = {1, 2, 3, 4};
  gWZRawKernelTable.LimitDeviationS16(src, dst, 1, 4, 4, 4, 1000);
  EXPECT_EQ(dst[0], -31768);
  EXPECT_EQ(dst[1], -1000);
  EXPECT_EQ(dst[2], 31767);
  EXPECT_EQ(dst[3], 100);
  // At the largest limit the bounds still move from the source: -32768 + 32767 = -1 and 32767 -
  // 32767 = 0. Limit 0 below leaves no room, so the result is the source itself.
  gWZRawKernelTable.LimitDeviationS16(src, wide, 1, 4, 4, 4, 32767);
  EXPECT_EQ(wide[0], -1);
  EXPECT_EQ(wide[2], 0);
  gWZRawKernelTable.LimitDeviationS16(src, copy, 1, 4, 4, 4, 0);
  EXPECT_TRUE(std::equal(copy, copy + 4, src));
}

// The rank clamp's modes on one window, in 16-bit and float.
TEST(RankKernels, RankClampModes) {
  struct Case {
    int16_t window[9];  // rows above, centre row, below; the centre is [4]
    // The part above the low byte is a rank k, and the low byte is a weight in 1/256 that moves
    // both limits towards the next rank inwards. 0 and values above 1024 must write nothing.
    uint32_t mode;
    int16_t out;  // kUntouched: nothing written
  };
  constexpr int16_t kUntouched = -7;
  // Mode 128 puts the upper limit halfway between the two largest samples: (80 * 128 + 70 * 128 +
  // 128) >> 8 = 75. With -5 and 0 as the two smallest, the lower limit is -2.5, which the 16-bit
  // kernel rounds up to -2.
  const Case cases[] = {
      {{1, 2, 3, 4, 9, 6, 7, 8, 5}, 1024, 5},
      {{1, 2, 3, 4, 100, 6, 7, 8, 5}, 256, 8},  // a lone spike to the second largest
      {{1, 2, 3, 4, 50, 6, 7, 8, 5}, 768, 6},
      {{0, 10, 20, 30, 80, 40, 50, 60, 70}, 128, 75},
      {{0, 10, 20, 30, -5, 40, 50, 60, 70}, 128, -2},
      {{0, 10, 20, 30, 80, 40, 50, 60, 70}, 0, kUntouched},
      {{0, 10, 20, 30, 80, 40, 50, 60, 70}, 1280, kUntouched},
      {{0, 10, 20, 30, 80, 40, 50, 60, 70}, 1029, kUntouched},
  };
  for (const Case& c : cases) {
    int16_t out = kUntouched;
    gWZRawKernelTable.FilterRankClamp3x3S16(c.window + 1, c.window + 4, c.window + 7, &out, 1, c.mode);
    EXPECT_EQ(out, c.out) << c.mode;
    float w[9], o = kUntouched;
    for (int i = 0; i < 9; ++i) w[i] = c.window[i];
    gWZRawKernelTable.RankFilterRows32(w + 1, w + 4, w + 7, &o, 1, c.mode);
    // The float kernel does not round its limits, so it gives -2.5 where the table says -2; the
    // tolerance is just over that half.
    EXPECT_NEAR(o, c.out, 0.51f) << c.mode;
  }
}

// Every mode on random rows, wide and narrow in value, equals the limits
// taken from a full sort of each window.
TEST(RankKernels, RankClampEqualsBruteForce) {
  constexpr uint32_t kCount = 300;
  for (int spread : {3, 65535}) {
    // Each of the three rows has 302 samples, one spare at either end for the outermost windows.
    // The centres start at indices 1, 303 and 605, and the float pointers below repeat these
    // offsets.
    const std::vector<int16_t> rows = RandomSamples(3 * (kCount + 2), 128 + spread, -32768, -32768 + spread);
    const int16_t* above = rows.data() + 1;
    const int16_t* row = above + kCount + 2;
    const int16_t* below = row + kCount + 2;
    for (uint32_t mode : {1u, 77u, 255u, 256u, 300u, 512u, 700u, 768u, 1000u, 1023u, 1024u}) {
      std::vector<int16_t> out(kCount);
      std::vector<float> outF(kCount);
      std::vector<float> rowsF(rows.begin(), rows.end());
      gWZRawKernelTable.FilterRankClamp3x3S16(above, row, below, out.data(), kCount, mode);
      gWZRawKernelTable.RankFilterRows32(rowsF.data() + 1, rowsF.data() + kCount + 3, rowsF.data() + 2 * kCount + 5,
                                         outF.data(), kCount, mode);
      // Mode 300 means k = 1 and w = 44, so the lower limit is (v[1] * 212 + v[2] * 44 + 128) >> 8
      // and the upper one mixes v[7] and v[6] likewise. At 1024 both limits are v[4], the median.
      // The lower limit cannot pass the upper, as neither crosses v[4].
      const uint32_t k = mode >> 8, w = mode & 255;
      for (uint32_t i = 0; i < kCount; ++i) {
        std::vector<int32_t> v;
        for (int d = -1; d <= 1; ++d) v.insert(v.end(), {above[int(i) + d], row[int(i) + d], below[int(i) + d]});
        std::sort(v.begin(), v.end());
        int32_t lo = v[k], hi = v[8 - k];
        if (w) {
          lo = (lo * int32_t(256 - w) + v[k + 1] * int32_t(w) + 128) >> 8;
          hi = (hi * int32_t(256 - w) + v[7 - k] * int32_t(w) + 128) >> 8;
        }
        ASSERT_EQ(out[i], std::max(lo, std::min(hi, int32_t(row[i])))) << mode << " " << i;
        const double exactLo = v[k] + (double(v[k + (w ? 1 : 0)]) - v[k]) * w / 256.0;
        const double exactHi = v[8 - k] + (double(v[8 - k - (w ? 1 : 0)]) - v[8 - k]) * w / 256.0;
        ASSERT_NEAR(outF[i], std::max(exactLo, std::min(exactHi, double(row[i]))), 0.01) << mode << " " << i;
      }
    }
  }
}

// One level of the 5/3 lifting along rows and along columns, and back, for
// odd and even lengths: the line returns to within 1e-6, a trailing odd
// sample is untouched, a constant line has no detail.
TEST(RankKernels, WaveletRoundTrip) {
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  for (uint32_t size : {2u, 7u, 16u, 33u}) {
    // size and size + 3 differ in parity, so every pass of the loop has one odd and one even
    // dimension.
    const uint32_t rows = size, cols = size + 3;
    std::mt19937 random(124 + size);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::vector<float> plane(size_t(rows) * cols);
    for (float& v : plane) v = value(random);
    const std::vector<float> original = plane;
    const uint32_t n = std::max(rows, cols) / 2 + 1;
    std::vector<float> low(4 * n + 4), high(4 * n + 8);
    // h starts four floats into its buffer, which leaves valid entries in front of it.
    float* h = high.data() + 4;
    k.ForwardWaveletRows32(plane.data(), low.data(), h, rows, cols, int32_t(cols));
    if (cols % 2) {
      // This has to be checked before the column pass, which rewrites the last column as well.
      for (uint32_t r = 0; r < rows; ++r) ASSERT_EQ(plane[r * cols + cols - 1], original[r * cols + cols - 1]);
    }
    k.ForwardWaveletColumns32(plane.data(), low.data(), h, rows, cols, int32_t(cols));
    k.InverseWaveletColumns32(plane.data(), low.data(), h, rows, cols, int32_t(cols));
    k.InverseWaveletRows32(plane.data(), low.data(), h, rows, cols, int32_t(cols), 0);
    float worst = 0.0f;
    for (size_t i = 0; i < plane.size(); ++i) worst = std::max(worst, std::fabs(plane[i] - original[i]));
    EXPECT_LE(worst, 1e-6f) << size;
  }

  // The 0.9 must stay out of the transform: used as a neighbour of line[3], it would make that
  // detail non-zero. The row then holds two low values, two details and the untouched sample.
  float line[5] = {0.3f, 0.3f, 0.3f, 0.3f, 0.9f};
  float low[4], high[4];
  k.ForwardWaveletRows32(line, low, high + 1, 1, 5, 5);
  EXPECT_FLOAT_EQ(line[0], 0.3f);
  EXPECT_FLOAT_EQ(line[1], 0.3f);
  EXPECT_EQ(line[2], 0.0f);
  EXPECT_EQ(line[3], 0.0f);
  EXPECT_EQ(line[4], 0.9f);

  float pair[2] = {0.2f, 0.6f};
  k.ForwardWaveletRows32(pair, low, high + 1, 1, 2, 2);
  EXPECT_FLOAT_EQ(pair[1], 0.4f);
  EXPECT_FLOAT_EQ(pair[0], 0.2f + 0.5f * 0.4f);
}

// The inverse along rows clips the rebuilt samples to 0..1 when asked.
TEST(RankKernels, WaveletInverseClips) {
  float line[2] = {-0.1f, 1.2f};
  float low[4], high[4];
  gWZRawKernelTable.ForwardWaveletRows32(line, low, high + 1, 1, 2, 2);
  // The copy is taken before the first inverse overwrites line. It holds the low value -0.1 + 0.65
  // = 0.55 and the detail 1.3, which rebuild to -0.1 and 1.2 before any clipping.
  float clipped[2] = {line[0], line[1]};
  gWZRawKernelTable.InverseWaveletRows32(line, low, high + 1, 1, 2, 2, 0);
  gWZRawKernelTable.InverseWaveletRows32(clipped, low, high + 1, 1, 2, 2, 1);
  EXPECT_NEAR(line[0], -0.1f, 1e-7f);
  EXPECT_NEAR(line[1], 1.2f, 1e-7f);
  EXPECT_EQ(clipped[0], 0.0f);
  EXPECT_EQ(clipped[1], 1.0f);
}
