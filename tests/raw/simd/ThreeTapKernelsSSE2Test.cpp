// The SSE2 three-tap float filters along rows (slot 189) and across rows
// (slot 190) against single-precision models of their steps and their
// references, over the harness's shapes with the float format's corners
// among the samples; only the destination's area changes. Scenes check the
// chromatic-aberration study's derivative and a plain copy.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "raw/kernels/wz_blur_kernels.h"
#include "raw/simd/wz_three_tap_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace three_tap_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;
using FilterFn = decltype(&RefFilter3Rows32);

struct Slot {
  const char* name;
  FilterFn sse2, reference;
  bool acrossRows;
};
const Slot kSlots[] = {
    {"rows", FilterRow3Tap32_SSE2, RefFilter3Rows32, false},
    {"columns", FilterColumn3Tap32_SSE2, RefFilter3Columns32, true},
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

TEST(ThreeTapKernelsSSE2, FiltersAsTheSingleStepsOfTheReference) {
  using kestrin_test::SseAdd;
  using kestrin_test::SseMul;
  for (const Slot& slot : kSlots)
    for (const KernelCase& c : kestrin_test::KernelCases(4)) {
      SCOPED_TRACE(kestrin_test::Describe(c));
      SCOPED_TRACE(slot.name);
      std::mt19937 rng(c.seed);
      // The source holds one sample (or row) beyond the area on each side.
      Plane src(c.rows + 2, c.cols + 2, c.phase);
      src.Fill([&] { return kestrin_test::RandomFloat(rng, -4, 4, 0.05); });
      const float kernel[3] = {kestrin_test::RandomFloat(rng, -1, 1, 0.1), kestrin_test::RandomFloat(rng, -1, 1, 0.1),
                               kestrin_test::RandomFloat(rng, -1, 1, 0.1)};
      Plane before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
      before.Fill([&] { return kestrin_test::RandomFloat(rng, -1, 1, 0.0); });
      want.CopyFrom(before);
      got.CopyFrom(before);
      const float* s = &src.At(1, 1);
      slot.reference(s, src.RowStep(), want.Data(), want.RowStep(), c.rows, c.cols, kernel);
      kestrin_test::MxcsrWatch watch;
      slot.sse2(s, src.RowStep(), got.Data(), got.RowStep(), c.rows, c.cols, kernel);
      EXPECT_TRUE(watch.Unchanged());
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
      const uint32_t whole = c.cols & ~3u;
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(got, [&](uint32_t r, uint32_t col, float x) {
        if (col >= whole) return SameBits(x, want.At(r, int32_t(col)));
        const int32_t j = int32_t(col) + 1;
        const float before = slot.acrossRows ? src.At(r, j) : src.At(r + 1, j - 1);
        const float after = slot.acrossRows ? src.At(r + 2, j) : src.At(r + 1, j + 1);
        const float model =
            SseAdd(SseAdd(SseMul(kernel[0], before), SseMul(kernel[1], src.At(r + 1, j))), SseMul(kernel[2], after));
        return SameBits(x, model);
      }));
    }
}

TEST(ThreeTapKernelsSSE2, CopiesAndDifferentiatesARamp) {
  const struct {
    float k[3];
    float (*expect)(float sample, float slope);
  } cases[] = {
      {{0.0f, 1.0f, 0.0f}, [](float sample, float) { return sample; }},
      {{-0.5f, 0.0f, 0.5f}, [](float, float slope) { return slope; }},
  };
  for (const Slot& slot : kSlots)
    for (const auto& t : cases) {
      SCOPED_TRACE(slot.name);
      // The ramp 3 + 0.25 i along the filter's direction.
      Plane src(9, 15, 2), dst(7, 13, 2);
      for (uint32_t r = 0; r < 9; ++r)
        for (int32_t c = 0; c < 15; ++c) src.At(r, c) = 3.0f + 0.25f * float(slot.acrossRows ? int32_t(r) : c);
      slot.sse2(&src.At(1, 1), src.RowStep(), dst.Data(), dst.RowStep(), 7, 13, t.k);
      for (uint32_t r = 0; r < 7; ++r)
        for (int32_t c = 0; c < 13; ++c) EXPECT_EQ(dst.At(r, c), t.expect(src.At(r + 1, c + 1), 0.25f));
    }
}

}  // namespace

}  // namespace three_tap_kernels_sse2_test
