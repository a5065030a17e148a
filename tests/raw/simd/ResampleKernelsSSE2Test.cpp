// The SSE2 resampling and vertical filter kernels (slots 60, 61, 63 and 71)
// against their references through the kernel harness: the 16-bit slots bit
// for bit, the float slot to the single-precision operations it is allowed;
// nothing written outside the area, and the tap counts the vector code does
// not cover left to the reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "raw/kernels/wz_resample_kernels.h"
#include "raw/simd/wz_cpu.h"
#include "raw/simd/wz_resample_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace {

using kestrin_test::KernelCase;
using Plane16 = kestrin_test::KernelPlane<int16_t>;
using Plane32 = kestrin_test::KernelPlane<float>;

constexpr int64_t kOne = int64_t(1) << 32;

using ResampleFn = void (*)(const int16_t*, int16_t*, uint32_t, uint32_t, int32_t, int32_t, int64_t, int64_t, int64_t,
                            int64_t, const int16_t*, uint32_t, uint32_t);

// Slot 71 in slot 60's argument order.
void RefPlanes(const int16_t* s, int16_t* d, uint32_t lines, uint32_t n, int32_t ss, int32_t ds, int64_t a, int64_t b,
               int64_t lo, int64_t hi, const int16_t* w, uint32_t taps, uint32_t ws) {
  RefResampleRowPlanesS16(s, d, n, lines, ss, ds, a, b, lo, hi, w, taps, ws);
}
void SSEPlanes(const int16_t* s, int16_t* d, uint32_t lines, uint32_t n, int32_t ss, int32_t ds, int64_t a, int64_t b,
               int64_t lo, int64_t hi, const int16_t* w, uint32_t taps, uint32_t ws) {
  ResampleRowPlanesS16_SSE2(s, d, n, lines, ss, ds, a, b, lo, hi, w, taps, ws);
}

struct ResampleSlot {
  const char* name;
  ResampleFn ref, sse;
};
const ResampleSlot kResample[] = {
    {"ResampleRowsS16", RefResampleRowsS16, ResampleRowsS16_SSE2},
    {"ResampleRowPlanesS16", RefPlanes, SSEPlanes},
};

// A weight of taps whose magnitudes add up to at most 65535, so that no
// 32-bit sum of 16-bit samples overflows; some negative, as lobes are.
int16_t Weight(std::mt19937& rng, uint32_t taps) {
  const int32_t most = int32_t(65535 / taps);
  return int16_t(int32_t(rng() % uint32_t(most + 1)) - most / 5);
}

// 128 phase rows of `step` weights, zero past the taps.
std::vector<int16_t> PhaseRows(std::mt19937& rng, uint32_t taps, uint32_t step) {
  std::vector<int16_t> w(128 * size_t(step), 0);
  for (uint32_t q = 0; q < 128; ++q)
    for (uint32_t k = 0; k < taps; ++k) w[q * step + k] = Weight(rng, taps);
  return w;
}

struct Taps {
  uint32_t taps, step;
  bool vector;  // else the reference runs
};
const Taps kTaps[] = {{1, 8, true},   {4, 8, true},   {6, 8, true},    {8, 8, true},    {12, 16, true}, {16, 16, true},
                      {17, 24, true}, {24, 24, true}, {25, 32, false}, {26, 32, false}, {6, 6, false}};

// As far past the highest index (half the case's count) as the widest form
// reads.
constexpr uint32_t kLineLength = 64;

TEST(ResampleKernelsSSE2, ResamplingPassesTheHarness) {
  for (const ResampleSlot& slot : kResample) {
    for (const KernelCase& c : kestrin_test::KernelCases(2)) {
      std::mt19937 rng(c.seed);
      const Taps& t = kTaps[c.seed % std::size(kTaps)];
      SCOPED_TRACE(std::string(slot.name) + " " + std::to_string(t.taps) + " taps, step " + std::to_string(t.step) +
                   ", " + kestrin_test::Describe(c));
      // Steps from a zoom of 3 to a reduction of 2, starting left of the
      // lowest index and running past the highest.
      const int64_t step = kOne / 3 + int64_t(rng() % uint32_t(kOne * 5 / 3 >> 16)) * 65536;
      const int64_t start = -3 * kOne + int64_t(rng() % uint32_t(kOne >> 1) * 4);
      const int64_t lo = kOne + 12345, hi = int64_t(c.cols / 2 + 2) * kOne + 777;
      const uint32_t lineLength = kLineLength + c.cols / 2;
      std::vector<int16_t> src(size_t(lineLength) * (c.rows ? c.rows : 1));
      for (int16_t& v : src) v = kestrin_test::RandomInt16(rng, 0.2);
      const std::vector<int16_t> w = PhaseRows(rng, t.taps, t.step);
      Plane16 before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
      before.Fill([&] { return kestrin_test::RandomInt16(rng, 0.0); });
      want.CopyFrom(before);
      got.CopyFrom(before);
      const int32_t ds = got.RowStep(), ss = int32_t(lineLength);
      slot.ref(src.data(), want.Data(), c.rows, c.cols, ss, ds, start, step, lo, hi, w.data(), t.taps, t.step);
      slot.sse(src.data(), got.Data(), c.rows, c.cols, ss, ds, start, step, lo, hi, w.data(), t.taps, t.step);
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
      EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
          got, [&](uint32_t r, uint32_t col, int16_t v) { return v == want.At(r, int32_t(col)); }));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(ResampleKernelsSSE2, CopiesHoldsTheEndsAndSaturates) {
  alignas(16) int16_t src[64], dst[24];
  for (int i = 0; i < 64; ++i) src[i] = int16_t(i * 100 - 3000);
  std::vector<int16_t> w(128 * 8, 0);
  for (uint32_t q = 0; q < 128; ++q) w[q * 8] = 16384;
  for (const ResampleSlot& slot : kResample) {
    SCOPED_TRACE(slot.name);
    // Step 1.0 with all weight on tap 0 copies from the start index.
    slot.sse(src, dst + 3, 1, 16, 64, 24, 5 * kOne, kOne, 0, 40 * kOne, w.data(), 1, 8);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[3 + i], src[5 + i]) << i;
    // Left of the lowest index and right of the highest the ends are held.
    slot.sse(src, dst + 3, 1, 16, 64, 24, -4 * kOne, kOne, 2 * kOne, 7 * kOne + 99, w.data(), 1, 8);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[3 + i], src[std::clamp(i - 4, 2, 7)]) << i;
  }
  // Two taps of 16384 on the extremes pin to the 16-bit range.
  std::vector<int16_t> two(128 * 8, 0);
  for (uint32_t q = 0; q < 128; ++q) two[q * 8] = two[q * 8 + 1] = 16384;
  for (int16_t v : {int16_t(32767), int16_t(-32768)}) {
    std::fill(std::begin(src), std::end(src), v);
    ResampleRowsS16_SSE2(src, dst, 1, 16, 64, 24, 0, kOne / 2, 0, 40 * kOne, two.data(), 2, 8);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], v);
  }
}

TEST(ResampleKernelsSSE2, TapCountsChooseTheVectorForm) {
  // Weights past the taps are not zero here, which only the vector form
  // takes in (its 8, 16 or 24 products): the result shows which form ran.
  std::mt19937 rng(11);
  std::vector<int16_t> src(kLineLength);
  for (int16_t& v : src) v = int16_t(int32_t(rng() % 20000) - 10000);
  for (const Taps& t : kTaps) {
    SCOPED_TRACE(std::to_string(t.taps) + " taps, step " + std::to_string(t.step));
    std::vector<int16_t> w(128 * size_t(t.step) + 8);
    for (int16_t& v : w) v = int16_t(rng() % 1200);
    alignas(16) int16_t got[24], want[24];
    ResampleRowsS16_SSE2(src.data(), got, 1, 24, kLineLength, 24, kOne / 3, kOne * 7 / 11, 0, 20 * kOne, w.data(),
                         t.taps, t.step);
    RefResampleRowsS16(src.data(), want, 1, 24, kLineLength, 24, kOne / 3, kOne * 7 / 11, 0, 20 * kOne, w.data(),
                       t.vector ? t.step : t.taps, t.step);
    for (int i = 0; i < 24; ++i) ASSERT_EQ(got[i], want[i]) << i;
  }
}

TEST(ResampleKernelsSSE2, ColumnFiltersPassTheHarness) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const uint32_t taps = 1 + c.seed % 9;
    std::vector<int16_t> w(taps);
    for (int16_t& v : w) v = Weight(rng, taps);
    Plane16 src(c.rows + taps, c.cols, c.phase);
    src.Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    Plane16 before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
    before.Fill([&] { return kestrin_test::RandomInt16(rng, 0.0); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    for (uint32_t r = 0; r < c.rows; ++r) {
      RefFilterColumnsS16(&src.At(r, 0), &want.At(r, 0), c.cols, src.RowStep(), w.data(), taps);
      FilterColumnsS16_SSE2(&src.At(r, 0), &got.At(r, 0), c.cols, src.RowStep(), w.data(), taps);
    }
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
        got, [&](uint32_t r, uint32_t col, int16_t v) { return v == want.At(r, int32_t(col)); }));
    if (::testing::Test::HasFailure()) return;
  }
  const kestrin_test::MxcsrWatch mxcsr;
  for (const KernelCase& c : kestrin_test::KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const uint32_t taps = 1 + c.seed % 9;
    std::vector<float> w(taps);
    for (float& v : w) v = rng() % 5 == 0 ? 0.0f : kestrin_test::RandomFloat(rng, -0.5f, 1.5f, 0.05);
    Plane32 src(c.rows + taps, c.cols, c.phase);
    src.Fill([&] { return kestrin_test::RandomFloat(rng, -1.0f, 2.0f, 0.1); });
    Plane32 before(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
    got.CopyFrom(before);
    for (uint32_t r = 0; r < c.rows; ++r)
      FilterColumns32_SSE2(&src.At(r, 0), &got.At(r, 0), c.cols, src.RowStep(), w.data(), taps);
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
    EXPECT_TRUE(mxcsr.Unchanged());
    // The vector form's own operations, in the reference's order: a zero
    // weight still takes its sample.
    EXPECT_TRUE(kestrin_test::ExpectArea<float>(got, [&](uint32_t r, uint32_t col, float v) {
      float sum = 0.0f;
      for (uint32_t k = 0; k < taps; ++k)
        sum = kestrin_test::SseAdd(sum, kestrin_test::SseMul(w[k], src.At(r + k, int32_t(col))));
      return kestrin_test::UlpDistance(kestrin_test::FlushDenormal(sum), v) == 0;
    }));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ResampleKernelsSSE2, ColumnFiltersCopyKeepConstantsAndWriteOnlyTheArea) {
  alignas(16) int16_t src[4][16], dst[16];
  alignas(16) float fsrc[4][16], fdst[16];
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 16; ++i) {
      src[r][i] = int16_t(r * 1000 + i * 37 - 9000);
      fsrc[r][i] = float(r) + float(i) / 16.0f;
    }
  // A single whole tap copies its row; one sample 14 bytes past a boundary
  // is all that is written.
  const int16_t one = 16384;
  const float fone = 1.0f;
  std::fill(std::begin(dst), std::end(dst), int16_t(99));
  FilterColumnsS16_SSE2(&src[1][7], &dst[7], 1, 16, &one, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], i == 7 ? src[1][7] : 99) << i;
  FilterColumnsS16_SSE2(&src[1][0], dst, 16, 16, &one, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], src[1][i]) << i;
  FilterColumns32_SSE2(&fsrc[2][0], fdst, 16, 16, &fone, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fdst[i], fsrc[2][i]);
  // Weights adding up to 16384 keep a constant exactly.
  for (int16_t v : {int16_t(-32768), int16_t(-1), int16_t(12345), int16_t(32767)}) {
    for (auto& row : src) std::fill(std::begin(row), std::end(row), v);
    const int16_t w[4] = {1000, 7000, 7384, 1000};
    FilterColumnsS16_SSE2(&src[0][0], dst, 16, 16, w, 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], v);
  }
  // No samples: nothing written whatever the destination's phase.
  for (uint32_t phase = 0; phase < 8; ++phase) {
    std::fill(std::begin(dst), std::end(dst), int16_t(99));
    std::fill(std::begin(fdst), std::end(fdst), 99.0f);
    FilterColumnsS16_SSE2(&src[0][phase], &dst[phase], 0, 16, &one, 1);
    FilterColumns32_SSE2(&fsrc[0][phase % 4], &fdst[phase % 4], 0, 16, &fone, 1);
    ResampleRowsS16_SSE2(&src[0][0], &dst[phase], 1, 0, 16, 16, 0, kOne, 0, kOne, nullptr, 1, 8);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(dst[i], 99) << phase;
      EXPECT_EQ(fdst[i], 99.0f) << phase;
    }
  }
}

}  // namespace
