// The SSE2 lifting wavelet (slots 124 to 127) against its references through
// the kernel harness, to single-precision rounding, with the scratch
// contract the stages rely on; and the transform's own properties: forward
// then inverse gives the line back, constants have no detail, short and odd
// lines, the clip of the rebuilt samples.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raw/kernels/wz_rank_kernels.h"
#include "raw/simd/wz_wavelet_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace wavelet_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;
using WaveletFn = void (*)(float*, float*, float*, uint32_t, uint32_t, int32_t);

// Scratch as the stage hands it: n + 1 elements each (four floats apiece
// for the column forms) and one before high[0].
struct Scratch {
  explicit Scratch(uint32_t elements) : low(elements + 8), high(elements + 8) {}
  float* Low() { return low.data(); }
  float* High() { return high.data() + 4; }
  std::vector<float> low, high;
};

void InverseRowsClipped(float* p, float* l, float* h, uint32_t rows, uint32_t cols, int32_t step) {
  RefInverseWaveletRows32(p, l, h, rows, cols, step, 0x101);
}
void InverseRowsClippedSSE2(float* p, float* l, float* h, uint32_t rows, uint32_t cols, int32_t step) {
  InverseWaveletRows32_SSE2(p, l, h, rows, cols, step, 0x101);
}
void InverseRows(float* p, float* l, float* h, uint32_t rows, uint32_t cols, int32_t step) {
  RefInverseWaveletRows32(p, l, h, rows, cols, step, 0x100);  // low byte clear: no clip
}
void InverseRowsSSE2(float* p, float* l, float* h, uint32_t rows, uint32_t cols, int32_t step) {
  InverseWaveletRows32_SSE2(p, l, h, rows, cols, step, 0x100);
}

struct Slot {
  const char* name;
  WaveletFn ref, sse;
  bool columns;
};
const Slot kSlots[] = {
    {"forward rows", RefForwardWaveletRows32, ForwardWaveletRows32_SSE2, false},
    {"forward columns", RefForwardWaveletColumns32, ForwardWaveletColumns32_SSE2, true},
    {"inverse columns", RefInverseWaveletColumns32, InverseWaveletColumns32_SSE2, true},
    {"inverse rows", InverseRows, InverseRowsSSE2, false},
    {"inverse rows, clipped", InverseRowsClipped, InverseRowsClippedSSE2, false},
};

TEST(WaveletKernelsSSE2, EverySlotPassesTheHarness) {
  for (const Slot& slot : kSlots) {
    SCOPED_TRACE(slot.name);
    for (const KernelCase& c : kestrin_test::KernelCases(4)) {
      SCOPED_TRACE(kestrin_test::Describe(c));
      // The column forms take the plane's columns down lines of c.rows + 4k.
      const uint32_t rows = slot.columns ? c.rows + 4 * (c.seed % 4) : c.rows;
      std::mt19937 rng(c.seed);
      Plane before(rows, c.cols, c.phase), want(rows, c.cols, c.phase), got(rows, c.cols, c.phase, c.pageEnd);
      before.Fill([&] { return kestrin_test::RandomFloat(rng, -0.5f, 1.5f, 0.0); });
      want.CopyFrom(before);
      got.CopyFrom(before);
      const uint32_t elements = (slot.columns ? 4 : 1) * (std::max(rows, c.cols) / 2 + 1);
      Scratch a(elements), b(elements);
      const kestrin_test::MxcsrWatch watch;
      slot.ref(want.Data(), a.Low(), a.High(), rows, c.cols, want.RowStep());
      slot.sse(got.Data(), b.Low(), b.High(), rows, c.cols, got.RowStep());
      EXPECT_TRUE(watch.Unchanged());
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
      // Two lifting steps of operands up to 1.5 and a little more: a few
      // units in the last place of 2.
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(
          got, [&](uint32_t r, uint32_t col, float v) { return std::fabs(v - want.At(r, int32_t(col))) <= 1e-6f; }));
      // Nothing written beyond the scratch the contract names.
      for (size_t i = elements + 4; i < b.low.size(); ++i) EXPECT_EQ(b.low[i], 0.0f);
      if (HasFailure()) return;
    }
  }
}

TEST(WaveletKernelsSSE2, LinesComeBackAndShortLinesFollowTheSteps) {
  // Lengths around the blocks of four pairs, odd ones among them.
  for (uint32_t cols : {2u, 3u, 7u, 8u, 9u, 16u, 17u, 33u}) {
    SCOPED_TRACE(testing::Message() << cols << " samples");
    std::mt19937 rng(cols);
    std::vector<float> line(cols), plane(cols);
    for (float& v : line) v = kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0);
    plane = line;
    Scratch s(cols);
    ForwardWaveletRows32_SSE2(plane.data(), s.Low(), s.High(), 1, cols, int32_t(cols));
    if (cols % 2) {
      EXPECT_EQ(plane[cols - 1], line[cols - 1]);
    }  // the odd sample stays
    if (cols == 2) {
      EXPECT_FLOAT_EQ(plane[1], line[1] - line[0]);
      EXPECT_FLOAT_EQ(plane[0], line[0] + 0.5f * plane[1]);
    }
    InverseWaveletRows32_SSE2(plane.data(), s.Low(), s.High(), 1, cols, int32_t(cols), 0);
    for (uint32_t i = 0; i < cols; ++i) EXPECT_NEAR(plane[i], line[i], 3e-7f) << i;
  }
  // A constant down four columns: low the constant, high 0, and back.
  constexpr uint32_t kRows = 10, kCols = 4;
  std::vector<float> block(kRows * kCols, 0.625f);
  Scratch s(4 * (kRows / 2 + 1));
  ForwardWaveletColumns32_SSE2(block.data(), s.Low(), s.High(), kRows, kCols, kCols);
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t c = 0; c < kCols; ++c) EXPECT_EQ(block[r * kCols + c], r < kRows / 2 ? 0.625f : 0.0f);
  InverseWaveletColumns32_SSE2(block.data(), s.Low(), s.High(), kRows, kCols, kCols);
  for (float v : block) EXPECT_EQ(v, 0.625f);
}

TEST(WaveletKernelsSSE2, ClipLimitsTheRebuiltSamples) {
  // Bands of 8 pairs whose rebuilt samples are -0.1, 1.2, 0.5 and NaN.
  constexpr uint32_t kCols = 16;
  const float line[kCols] = {-0.1f, 1.2f, 0.5f, 0.5f, -0.1f, 1.2f, 0.5f, 0.5f,
                             -0.1f, 1.2f, 0.5f, 0.5f, -0.1f, 1.2f, 0.5f, NAN};
  float plane[kCols];
  std::copy(line, line + kCols, plane);
  Scratch s(kCols);
  RefForwardWaveletRows32(plane, s.Low(), s.High(), 1, kCols, kCols);
  float ref[kCols];
  std::copy(plane, plane + kCols, ref);
  InverseWaveletRows32_SSE2(plane, s.Low(), s.High(), 1, kCols, kCols, 1);
  RefInverseWaveletRows32(ref, s.Low(), s.High(), 1, kCols, kCols, 1);
  for (uint32_t i = 0; i + 3 < kCols; ++i) {  // the NaN spreads to its neighbours
    const float want = line[i] < 0 ? 0.0f : (line[i] > 1 ? 1.0f : line[i]);
    EXPECT_NEAR(plane[i], want, 1e-6f) << i;
  }
  EXPECT_EQ(plane[0], 0.0f);
  EXPECT_EQ(plane[1], 1.0f);
  for (uint32_t i = 0; i < kCols; ++i) EXPECT_EQ(std::isnan(plane[i]), std::isnan(ref[i])) << i;
}

}  // namespace

}  // namespace wavelet_kernels_sse2_test
