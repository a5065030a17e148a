// The SSE2 clarity gain, luminance sharpen and edge mask (slots 134 to 136)
// against their references through the kernel harness, bit for bit; and
// what they mean: no amount leaves the pixel, black stays black, equal
// extremes mask nothing, the edge-mask mode alone writes white.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "raw/kernels/wz_clarity_kernels.h"
#include "raw/kernels/wz_sharpen_kernels.h"
#include "raw/simd/wz_detail_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace detail_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<int16_t>;
using Planes = std::vector<std::unique_ptr<Plane>>;

// Runs run(want planes, got planes, inputs, row) for every row of every
// harness case: `outputs` planes changed in place, `inputs` read only; the
// outputs must equal the reference's and nothing beside them change.
template <typename Run>
void ForEveryCase(uint32_t outputs, uint32_t inputs, Run run) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    // Dark, grey and equal samples now and then.
    const bool coarse = c.seed % 4 == 0;
    const auto sample = [&] {
      return coarse ? int16_t(int32_t(rng() % 3) * 32767 - 32768) : kestrin_test::RandomInt16(rng, 0.2);
    };
    Planes before, want, got, in;
    for (uint32_t i = 0; i < outputs; ++i) {
      before.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      before.back()->Fill(sample);
      want.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      got.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
      want.back()->CopyFrom(*before.back());
      got.back()->CopyFrom(*before.back());
    }
    for (uint32_t i = 0; i < inputs; ++i) {
      in.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
      in.back()->Fill(sample);
    }
    const kestrin_test::MxcsrWatch watch;
    for (uint32_t r = 0; r < c.rows; ++r) run(want, got, in, r, c.cols, c.seed);
    EXPECT_TRUE(watch.Unchanged());
    for (uint32_t i = 0; i < outputs; ++i) {
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[i], *before[i]));
      EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
          *got[i], [&](uint32_t r, uint32_t col, int16_t v) { return v == want[i]->At(r, int32_t(col)); }));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

constexpr float kAmounts[] = {0.0f, 0.5f, 1.0f, 3.0f, -0.3f, -1.0f};

TEST(DetailKernelsSSE2, ClarityPassesTheHarness) {
  ForEveryCase(3, 1, [](Planes& want, Planes& got, Planes& in, uint32_t r, uint32_t n, uint32_t seed) {
    const float amount = kAmounts[seed % 6];
    RefClarityS16(&want[0]->At(r, 0), &want[1]->At(r, 0), &want[2]->At(r, 0), &in[0]->At(r, 0), n, amount);
    ApplyLocalContrastS16_SSE2(&got[0]->At(r, 0), &got[1]->At(r, 0), &got[2]->At(r, 0), &in[0]->At(r, 0), n, amount);
  });
}

TEST(DetailKernelsSSE2, EdgeMaskPassesTheHarness) {
  ForEveryCase(1, 1, [](Planes& want, Planes& got, Planes& in, uint32_t r, uint32_t n, uint32_t seed) {
    const float gains[] = {0.0f, 1.0f, 4.0f, 30.0f, -0.999f, -5.0f};
    const float gain = gains[seed % 6];
    RefEdgeMaskS16(&in[0]->At(r, 0), &want[0]->At(r, 0), n, gain);
    ApplyContrastCurveS16_SSE2(&in[0]->At(r, 0), &got[0]->At(r, 0), n, gain);
  });
}

TEST(DetailKernelsSSE2, LuminanceSharpenPassesTheHarness) {
  // Every mode (7 takes the main path, as 0 and 3 do), with and without the
  // edge mask, and factors from the stage's ranges and beyond.
  ForEveryCase(1, 6, [](Planes& want, Planes& got, Planes& in, uint32_t r, uint32_t n, uint32_t seed) {
    const uint32_t modes[] = {0, 1, 2, 3, 4, 7};
    const uint32_t mode = modes[seed % 6];
    std::mt19937 rng(seed);
    wz_sharpen_luma_params params;
    params.fEdgeMask = uint8_t(seed / 6 % 2);
    for (float& k : params.p) k = kestrin_test::RandomFloat(rng, -0.2f, 1.5f, 0.0);
    params.p[6] = kestrin_test::RandomFloat(rng, 0.0f, 8.0f, 0.0);
    params.p[11] = kestrin_test::RandomFloat(rng, 0.0f, 8.0f, 0.0);
    const int16_t* s[6];
    for (int i = 0; i < 6; ++i) s[i] = &in[size_t(i)]->At(r, 0);
    RefSharpenLumaS16(s[0], s[1], s[2], s[3], s[4], s[5], &want[0]->At(r, 0), n, params, mode);
    SharpenLightnessS16_SSE2(s[0], s[1], s[2], s[3], s[4], s[5], &got[0]->At(r, 0), n, params, mode);
  });
}

TEST(DetailKernelsSSE2, NoAmountKeepsPixelsAndBlackStaysBlack) {
  constexpr uint32_t kCount = 19;
  std::mt19937 rng(7);
  int16_t r[kCount], g[kCount], b[kCount], blur[kCount], r0[kCount], g0[kCount], b0[kCount];
  for (uint32_t i = 0; i < kCount; ++i) {
    r0[i] = r[i] = kestrin_test::RandomInt16(rng, 0.0);
    g0[i] = g[i] = kestrin_test::RandomInt16(rng, 0.0);
    b0[i] = b[i] = kestrin_test::RandomInt16(rng, 0.0);
    blur[i] = kestrin_test::RandomInt16(rng, 0.0);
  }
  // Amount 0: the gain is 16384 or one below it, which moves a sample by at
  // most two codes (at the top of the range).
  ApplyLocalContrastS16_SSE2(r, g, b, blur, kCount, 0.0f);
  for (uint32_t i = 0; i < kCount; ++i) {
    EXPECT_LE(std::abs(r[i] - r0[i]), 2) << i;
    EXPECT_LE(std::abs(g[i] - g0[i]), 2) << i;
    EXPECT_LE(std::abs(b[i] - b0[i]), 2) << i;
  }
  // Black: the luminance 0 divides by one unit, and the pixel stays black.
  for (uint32_t i = 0; i < kCount; ++i) r[i] = g[i] = b[i] = -32768;
  ApplyLocalContrastS16_SSE2(r, g, b, blur, kCount, 2.0f);
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(r[i] + g[i] + b[i], 3 * -32768) << i;
  // Equal minimum and maximum: no edge.
  int16_t mx[kCount];
  for (uint32_t i = 0; i < kCount; ++i) mx[i] = blur[i];
  ApplyContrastCurveS16_SSE2(blur, mx, kCount, 5.0f);
  for (int16_t v : mx) EXPECT_EQ(v, -32768);
  // Mode 4 without the edge mask writes encode(1) everywhere; the planes it
  // does not read may be null.
  int16_t sharp[kCount];
  const wz_sharpen_luma_params params;
  SharpenLightnessS16_SSE2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, sharp, kCount, params, 4);
  for (int16_t v : sharp) EXPECT_EQ(v, 32767);
}

}  // namespace

}  // namespace detail_kernels_sse2_test
