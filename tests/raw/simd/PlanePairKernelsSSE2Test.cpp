// The SSE2 two-plane arithmetic (slots 173 to 175) against its references
// through the kernel harness, bit for bit, in place and apart; only the
// destination's area changes.
#include <gtest/gtest.h>

#include <random>

#include "raw/kernels/wz_plane_pair_kernels.h"
#include "raw/simd/wz_plane_pair_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace plane_pair_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<int16_t>;
using PairFn = void (*)(const int16_t*, const int16_t*, int16_t*, int32_t, int32_t, int32_t, uint32_t, uint32_t);

// Odd seeds write into b itself, as the noise reduction does.
void RunPair(PairFn ref, PairFn sse) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    // Both ways of calling must give the same samples, so one reference result serves for either.
    const bool inPlace = c.seed % 2 == 1;
    Plane a(c.rows, c.cols, c.phase, c.pageEnd), b(c.rows, c.cols, c.phase, c.pageEnd);
    a.Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    b.Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    Plane before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
    // Taken before any kernel runs: this copy shows what b and the destination held at the start.
    before.CopyFrom(b);
    want.CopyFrom(b);
    got.CopyFrom(b);
    // The reference always runs in place, on a copy of b. The argument order is a, b, destination,
    // their three steps, then rows and columns; the blend takes rows and columns before its steps.
    ref(a.Data(), want.Data(), want.Data(), a.RowStep(), want.RowStep(), want.RowStep(), c.rows, c.cols);
    if (inPlace) {
      sse(a.Data(), got.Data(), got.Data(), a.RowStep(), got.RowStep(), got.RowStep(), c.rows, c.cols);
    } else {
      sse(a.Data(), b.Data(), got.Data(), a.RowStep(), b.RowStep(), got.RowStep(), c.rows, c.cols);
      // Here b is an input only, so it is compared with its copy to catch stray writes.
      EXPECT_TRUE(b.OutsideBlocksUnchanged(before));
    }
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
        got, [&](uint32_t r, uint32_t col, int16_t v) { return v == want.At(r, int32_t(col)); }));
    // Qualified because this is a free function and not the body of a TEST.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(PlanePairKernelsSSE2, AddScaledPairPassesTheHarness) { RunPair(RefAddScaledPair16, AddScaledPairS16_SSE2); }
TEST(PlanePairKernelsSSE2, SubtractScaledPairPassesTheHarness) {
  RunPair(RefSubtractScaledPair16, SubtractScaledPairS16_SSE2);
}

TEST(PlanePairKernelsSSE2, BlendPassesTheHarnessForEveryKindOfWeight) {
  // Inside 0..1 the vector path runs; outside it the reference does.
  const float weights[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.999f, 1e-5f, -0.3f, 1.7f, 3.0f, -2.5f};
  uint32_t k = 0;
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    // The weight advances with the case count and not with the seed, so any ten successive cases
    // use the whole list. In steps of 1/16384, 1e-5 is only about 0.16 of a step and 0.999 about
    // 16367.6, which tests the rounding close to both ends.
    const float weight = weights[k++ % std::size(weights)];
    SCOPED_TRACE(testing::Message() << "weight " << weight);
    std::mt19937 rng(c.seed);
    Plane src(c.rows, c.cols, c.phase, c.pageEnd), before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase),
        got(c.rows, c.cols, c.phase, c.pageEnd);
    src.Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    before.Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    // The blend reads its destination as the second input, so both versions must start from the
    // same contents.
    want.CopyFrom(before);
    got.CopyFrom(before);
    RefBlendPlanes16(src.Data(), want.Data(), c.rows, c.cols, src.RowStep(), want.RowStep(), weight);
    BlendPlanesS16_SSE2(src.Data(), got.Data(), c.rows, c.cols, src.RowStep(), got.RowStep(), weight);
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
        got, [&](uint32_t r, uint32_t col, int16_t v) { return v == want.At(r, int32_t(col)); }));
    if (HasFailure()) return;
  }
}

// The values a user meets at the ends of the range, through the vector path
// (a row of 16, two whole blocks).
TEST(PlanePairKernelsSSE2, EndsOfTheRangeAndRoundTrips) {
  // The expected sum is 2a + 4b + 98304 and the expected difference (a - 4b - 98304) >> 1, both
  // saturated to 16 bits. For a = -3, b = -24576 the constant cancels: the sum is -6, and -3 >> 1
  // gives -2.
  struct Case {
    int16_t a, b, add, subtract;  // subtract: of a and b themselves
  };
  const Case cases[] = {
      {32767, 32767, 32767, -32768},                                  // the sum saturates high; a - 4b - 98304 low
      {-32768, -32768, -32768, 0},                                    // 2a + 4b + 98304 = -98304
      {-32768, 32767, 32767, -32768}, {32767, -32768, 32766, 32767},  // (32767 + 131072 - 98304) >> 1 exactly
      {0, 0, 32767, -32768},          {-3, -24576, -6, -2},           // the shift rounds toward minus infinity
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "a " << c.a << ", b " << c.b);
    int16_t a[16], b[16], sum[16], back[16];
    for (int i = 0; i < 16; ++i) a[i] = c.a, b[i] = c.b;
    AddScaledPairS16_SSE2(a, b, sum, 16, 16, 16, 1, 16);
    SubtractScaledPairS16_SSE2(a, b, back, 16, 16, 16, 1, 16);
    // Samples 3 and 11 are probed so that each of the two blocks of eight is checked by one of the
    // calls.
    EXPECT_EQ(sum[3], c.add);
    EXPECT_EQ(back[11], c.subtract);
  }
  // Slot 174 undoes slot 173 wherever 173 did not saturate.
  std::mt19937 rng(7);
  int16_t a[64], b[64], sum[64], back[64];
  for (int i = 0; i < 64; ++i) {
    // b stays within -24576..-8193, so 4b + 98304 lies in 0..65532. With a over the full range,
    // some sums fit 16 bits and others saturate.
    b[i] = int16_t(int32_t(rng() % 16384) - 24576);
    a[i] = int16_t(int32_t(rng() % 65536) - 32768);
  }
  AddScaledPairS16_SSE2(a, b, sum, 64, 64, 64, 1, 64);
  SubtractScaledPairS16_SSE2(sum, b, back, 64, 64, 64, 1, 64);
  // A saturated sum has lost a, so those samples are skipped. Otherwise the trip is exact: a =
  // 100, b = -20000 gives 18504, then (18504 + 80000 - 98304) >> 1 = 100.
  for (int i = 0; i < 64; ++i)
    if (2 * a[i] + 4 * b[i] + 98304 >= -32768 && 2 * a[i] + 4 * b[i] + 98304 <= 32767) {
      EXPECT_EQ(back[i], a[i]) << i;
    }
}

TEST(PlanePairKernelsSSE2, BlendHalfKeepAndCopy) {
  int16_t src[16], dst[16];
  // Each blend overwrites dst, so both ramps are rebuilt before the next call. Their ends,
  // -32768..27247 and 32767 down to -12248, fit 16 bits.
  const auto reset = [&] {
    for (int i = 0; i < 16; ++i) src[i] = int16_t(i * 4001 - 32768), dst[i] = int16_t(32767 - i * 3001);
  };
  reset();
  BlendPlanesS16_SSE2(src, dst, 1, 16, 16, 16, 0.5f);
  // The old dst value is recomputed from its ramp because the call has replaced it. Adding 8192
  // rounds to nearest: at i = 0 the inputs sum to -1 and give 0, where a bare shift would give -1;
  // at i = 1 they sum to 999 and give 500.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], (8192 * (src[i] + (32767 - i * 3001)) + 8192) >> 14) << i;
  reset();
  BlendPlanesS16_SSE2(src, dst, 1, 16, 16, 16, 1.0f);
  // A weight of 1 keeps the destination, and a weight of 0 below copies the source.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], 32767 - i * 3001) << i;
  reset();
  BlendPlanesS16_SSE2(src, dst, 1, 16, 16, 16, 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], src[i]) << i;
  // No rows: nothing written.
  reset();
  BlendPlanesS16_SSE2(src, dst, 0, 16, 16, 16, 0.5f);
  // The zero is the row count, which is the seventh argument here but the third in the blend
  // above. One check after both calls is enough, as neither may touch dst.
  AddScaledPairS16_SSE2(src, src, dst, 16, 16, 16, 0, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], 32767 - i * 3001) << i;
}

}  // namespace

}  // namespace plane_pair_kernels_sse2_test
