// The SSE2 symmetric convolution and minimum and maximum filters (slots 87,
// 88, 91 to 94) against their references through the kernel harness: equal
// bit for bit over the area, nothing written outside the area's blocks, and
// the calls the vector code does not cover left to the reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "raw/kernels/wz_blur_kernels.h"
#include "raw/simd/wz_blur_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace blur_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<int16_t>;

// Columns of source beside a row kernel's area, a whole number of blocks so
// that the source keeps the destination's phase.
constexpr int32_t kMargin = 24;

// One row or column kernel in the slots' row-at-a-time form; `step` is the
// source row step (columns) or 0 (rows).
using RowFn = void (*)(const int16_t* src, int32_t step, int16_t* dst, uint32_t count, uint32_t radius);

struct Slot {
  const char* name;
  bool columns;
  void (*ref)(const int16_t*, int32_t, int16_t*, uint32_t, const int16_t*, uint32_t);
  void (*sse)(const int16_t*, int32_t, int16_t*, uint32_t, const int16_t*, uint32_t);
};

// Row and column kernels behind one signature; taps are null for the rank
// filters.
template <void (*F)(const int16_t*, int16_t*, uint32_t, const int16_t*, uint32_t)>
void RowConvolve(const int16_t* s, int32_t, int16_t* d, uint32_t n, const int16_t* t, uint32_t r) {
  F(s, d, n, t, r);
}
template <void (*F)(const int16_t*, int32_t, int16_t*, uint32_t, const int16_t*, uint32_t)>
void ColumnConvolve(const int16_t* s, int32_t step, int16_t* d, uint32_t n, const int16_t* t, uint32_t r) {
  F(s, step, d, n, t, r);
}
template <void (*F)(const int16_t*, int16_t*, uint32_t, uint32_t)>
void RowRank(const int16_t* s, int32_t, int16_t* d, uint32_t n, const int16_t*, uint32_t r) {
  F(s, d, n, r);
}
template <void (*F)(const int16_t*, int32_t, int16_t*, uint32_t, uint32_t)>
void ColumnRank(const int16_t* s, int32_t step, int16_t* d, uint32_t n, const int16_t*, uint32_t r) {
  F(s, step, d, n, r);
}

const Slot kConvolve[] = {
    {"ConvolveRowsS16", false, RowConvolve<RefBlurRows16>, RowConvolve<ConvolveRowsS16_SSE2>},
    {"ConvolveColumnsS16", true, ColumnConvolve<RefBlurColumns16>, ColumnConvolve<ConvolveColumnsS16_SSE2>},
};
const Slot kRank[] = {
    {"FilterMinRowsS16", false, RowRank<RefFilterMinRows16>, RowRank<FilterMinRowsS16_SSE2>},
    {"FilterMaxRowsS16", false, RowRank<RefFilterMaxRows16>, RowRank<FilterMaxRowsS16_SSE2>},
    {"FilterMinColumnsS16", true, ColumnRank<RefFilterMinColumns16>, ColumnRank<FilterMinColumnsS16_SSE2>},
    {"FilterMaxColumnsS16", true, ColumnRank<RefFilterMaxColumns16>, ColumnRank<FilterMaxColumnsS16_SSE2>},
};

// Weights that add up to 16384, as the blurs build them.
std::vector<int16_t> Normalised(std::mt19937& rng, uint32_t radius) {
  std::vector<int16_t> t(radius + 1, 0);
  int32_t left = 16384;
  for (uint32_t k = radius; k >= 1; --k) {
    t[k] = int16_t(rng() % uint32_t(left / int32_t(2 * k + 1) + 1));
    left -= 2 * t[k];
  }
  t[0] = int16_t(left);
  return t;
}

// Runs a slot over every harness case: a source plane (margins of rows or
// columns around the area), the reference's destination and the vector
// form's, compared over the area, outside which nothing may change.
void RunSlot(const Slot& slot, uint32_t radius, const std::function<std::vector<int16_t>(std::mt19937&)>& taps) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(std::string(slot.name) + " radius " + std::to_string(radius) + ", " + kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const uint32_t extraRows = slot.columns ? 2 * radius : 0;
    const uint32_t srcCols = slot.columns ? c.cols : c.cols + 2 * kMargin;
    Plane src(c.rows + extraRows, srcCols, c.phase, slot.columns && c.pageEnd);
    src.Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    Plane before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
    before.Fill([&] { return kestrin_test::RandomInt16(rng, 0.0); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    const std::vector<int16_t> t = taps ? taps(rng) : std::vector<int16_t>();
    for (uint32_t r = 0; r < c.rows; ++r) {
      const int16_t* s = slot.columns ? &src.At(r + radius, 0) : &src.At(r, kMargin);
      slot.ref(s, src.RowStep(), &want.At(r, 0), c.cols, t.data(), radius);
      slot.sse(s, src.RowStep(), &got.At(r, 0), c.cols, t.data(), radius);
    }
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
        got, [&](uint32_t r, uint32_t col, int16_t v) { return v == want.At(r, int32_t(col)); }));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(BlurKernelsSSE2, ConvolutionPassesTheHarness) {
  // The unrolled radii, the general kernel, and taps that could overflow 32
  // bits (left to the reference).
  for (const Slot& slot : kConvolve) {
    for (uint32_t radius : {0u, 1u, 2u, 3u, 7u, 8u, 13u})
      RunSlot(slot, radius, [&](std::mt19937& rng) { return Normalised(rng, radius); });
    RunSlot(slot, 2, [](std::mt19937&) { return std::vector<int16_t>{32767, 32767, -32768}; });
  }
}

TEST(BlurKernelsSSE2, MinimumAndMaximumPassTheHarness) {
  for (const Slot& slot : kRank)
    for (uint32_t radius : {0u, 1u, 2u, 5u, 16u}) RunSlot(slot, radius, nullptr);
}

// A row of n samples with `margin` readable samples on each side, the
// first sample at 16-byte phase `phase`.
struct Row {
  Row(uint32_t n, uint32_t margin, uint32_t phase) : store(n + 2 * margin + 32) {
    int16_t* base = store.data() + margin;
    while ((reinterpret_cast<uintptr_t>(base) & 15) != phase * 2) ++base;
    at = base;
  }
  std::vector<int16_t> store;
  int16_t* at;
};

TEST(BlurKernelsSSE2, RadiusLimitsAndCopies) {
  std::mt19937 rng(7);
  const uint32_t n = 37;
  for (uint32_t radius : {0u, 8u, 256u, 257u}) {
    SCOPED_TRACE(radius);
    std::vector<int16_t> taps = Normalised(rng, radius);
    if (radius == 0) taps[0] = 16384;
    // Rows: a long row with radius + 8 samples beside it; columns: a plane
    // 16 samples wide with radius rows above and below.
    Row src(n, radius + 16, 3), want(n, 16, 3), got(n, 16, 3);
    for (int32_t i = -int32_t(radius) - 8; i < int32_t(n + radius + 8); ++i) src.at[i] = int16_t(rng());
    RefBlurRows16(src.at, want.at, n, taps.data(), radius);
    ConvolveRowsS16_SSE2(src.at, got.at, n, taps.data(), radius);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(got.at[i], want.at[i]) << i;
    if (radius == 0) {
      for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(got.at[i], src.at[i]);
    }
    EXPECT_EQ(got.at[-1], int16_t(0));
    EXPECT_EQ(got.at[n], int16_t(0));

    const int32_t step = 16;
    std::vector<int16_t> plane(size_t(2 * radius + 1) * step + 8);
    int16_t* first = plane.data();
    while (reinterpret_cast<uintptr_t>(first) & 15) ++first;
    for (size_t i = 0; i < size_t(2 * radius + 1) * step; ++i) first[i] = int16_t(rng());
    alignas(16) int16_t colWant[16] = {}, colGot[16] = {};
    const int16_t* centre = first + ptrdiff_t(radius) * step;
    RefBlurColumns16(centre, step, colWant, 16, taps.data(), radius);
    ConvolveColumnsS16_SSE2(centre, step, colGot, 16, taps.data(), radius);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(colGot[i], colWant[i]) << i;
  }
}

TEST(BlurKernelsSSE2, SaturatesSignedAndWritesNothingForNoSamples) {
  // Two taps of 16384 take 32767 past the 16-bit range: both forms pin it.
  alignas(16) int16_t src[32], got[8], want[8];
  const int16_t taps[2] = {16384, 16384};
  for (int16_t v : {int16_t(32767), int16_t(-32768)}) {
    std::fill(std::begin(src), std::end(src), v);
    ConvolveRowsS16_SSE2(src + 8, got, 8, taps, 1);
    RefBlurRows16(src + 8, want, 8, taps, 1);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(got[i], v);
      EXPECT_EQ(want[i], v);
    }
  }
  // Minimum and maximum compare signed values.
  alignas(16) int16_t mixed[24] = {};
  mixed[10] = -32768;
  mixed[12] = 32767;
  alignas(16) int16_t lo[8], hi[8];
  FilterMinRowsS16_SSE2(mixed + 8, lo, 8, 1);
  FilterMaxRowsS16_SSE2(mixed + 8, hi, 8, 1);
  const int16_t wantLo[8] = {0, -32768, -32768, -32768, 0, 0, 0, 0};
  const int16_t wantHi[8] = {0, 0, 0, 32767, 32767, 32767, 0, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(lo[i], wantLo[i]) << i;
    EXPECT_EQ(hi[i], wantHi[i]) << i;
  }
  // No samples at an unaligned destination: nothing is written.
  alignas(16) int16_t dst[16];
  for (uint32_t phase = 0; phase < 8; ++phase) {
    std::fill(std::begin(dst), std::end(dst), int16_t(99));
    const int16_t t3[3] = {8192, 4096, 0};
    ConvolveRowsS16_SSE2(src + 8 + phase, dst + phase, 0, t3, 2);
    ConvolveColumnsS16_SSE2(src + 8 + phase, 8, dst + phase, 0, t3, 1);
    FilterMaxRowsS16_SSE2(src + 8 + phase, dst + phase, 0, 1);
    FilterMinColumnsS16_SSE2(src + 8 + phase, 8, dst + phase, 0, 1);
    for (int16_t v : dst) EXPECT_EQ(v, 99) << phase;
  }
}

}  // namespace

}  // namespace blur_kernels_sse2_test
