// The SSE2 hue-preserving tone curve and luminance-chroma kernels (slots 82
// to 84) against their references through the kernel harness, bit for bit;
// only the area changes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_tone_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace tone_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<int16_t>;

// Runs run(want planes, got planes, case) on three planes per harness case.
template <typename Run>
void ForEveryCase(Run run) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    std::vector<std::unique_ptr<Plane>> before, want, got;
    // Grey pixels and ties now and then.
    const bool grey = c.seed % 4 == 0;
    for (int i = 0; i < 3; ++i) {
      before.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      std::mt19937 same(c.seed * 7);
      before.back()->Fill(
          [&] { return grey && rng() % 2 ? int16_t(same() % 4 * 1000) : kestrin_test::RandomInt16(rng, 0.2); });
      want.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      got.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
      want.back()->CopyFrom(*before.back());
      got.back()->CopyFrom(*before.back());
    }
    run(want, got, c, rng);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[i], *before[i]));
      EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
          *got[i], [&](uint32_t r, uint32_t col, int16_t v) { return v == want[i]->At(r, int32_t(col)); }));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

using Planes = std::vector<std::unique_ptr<Plane>>;

TEST(ToneKernelsSSE2, ToneCurvePassesTheHarness) {
  std::vector<uint16_t> curve(65536);
  ForEveryCase([&](Planes& want, Planes& got, const KernelCase& c, std::mt19937& rng) {
    // Identity, increasing, decreasing and arbitrary curves.
    for (uint32_t i = 0; i < 65536; ++i) {
      switch (c.seed % 4) {
        case 0: curve[i] = uint16_t(i); break;
        case 1: curve[i] = uint16_t(std::sqrt(double(i) / 65535.0) * 65535.0); break;
        case 2: curve[i] = uint16_t(65535 - i / 2); break;
        default: curve[i] = uint16_t(rng()); break;
      }
    }
    const int32_t s = got[0]->RowStep();
    RefApplyRGBToneS16(want[0]->Data(), want[1]->Data(), want[2]->Data(), c.rows, c.cols, s, curve.data());
    ApplyRGBToneS16_SSE2(got[0]->Data(), got[1]->Data(), got[2]->Data(), c.rows, c.cols, s, curve.data());
  });
}

TEST(ToneKernelsSSE2, LuminanceChromaPassesTheHarness) {
  ForEveryCase([&](Planes& want, Planes& got, const KernelCase& c, std::mt19937& rng) {
    // The stage's scales from a chroma gain, large ones that saturate, and
    // ones beyond 16 bits that go to the reference.
    const double g = c.seed % 5 == 0 ? 11.0 : 0.2 + double(rng() % 1000) / 400.0;
    const int32_t c1 = int32_t(std::lround(g * 4096 * 0.7023319615912208)), c2 = int32_t(std::lround(g * 0.25 * 4096));
    const int32_t s = got[0]->RowStep();
    RefConvertRGBtoYCCS16(want[0]->Data(), want[1]->Data(), want[2]->Data(), c.rows, c.cols, s, c1, c2);
    ConvertRGBtoYCCS16_SSE2(got[0]->Data(), got[1]->Data(), got[2]->Data(), c.rows, c.cols, s, c1, c2);
    RefConvertYCCtoRGBS16(want[0]->Data(), want[1]->Data(), want[2]->Data(), c.rows, c.cols, s);
    ConvertYCCtoRGBS16_SSE2(got[0]->Data(), got[1]->Data(), got[2]->Data(), c.rows, c.cols, s);
  });
}

TEST(ToneKernelsSSE2, GreyDecreasingAndRoundTrip) {
  std::vector<uint16_t> down(65536);
  for (uint32_t i = 0; i < 65536; ++i) down[i] = uint16_t(65535 - i);
  int16_t a[8] = {-32768, 0, 100, 5000, 32767, -20000, 7, 7};
  int16_t b[8] = {-32768, 0, 200, 5000, 32767, -10000, 7, 8};
  int16_t c[8] = {-32768, 0, 400, 5000, 32767, 0, 7, 9};
  ApplyRGBToneS16_SSE2(a, b, c, 1, 8, 8, down.data());
  // Grey stays grey at C(v); the brightest plane becomes the darkest and the
  // middle keeps its place between them.
  EXPECT_EQ(a[0], 32767);
  EXPECT_EQ(b[1], -1);
  EXPECT_EQ(a[3], b[3]);
  EXPECT_EQ(b[3], c[3]);
  EXPECT_GT(a[2], b[2]);
  EXPECT_GT(b[2], c[2]);
  EXPECT_EQ(b[2], -201);

  int16_t r[8] = {-32768, 32767, 1000, -1000, 12345, 0, -5, 5};
  int16_t g[8] = {-32768, 32767, 1000, 2000, -12345, 0, -5, 6};
  int16_t bl[8] = {-32768, 32767, 1000, 500, 30000, 0, -5, 7};
  const int16_t r0[8] = {-32768, 32767, 1000, -1000, 12345, 0, -5, 5};
  const int16_t g0[8] = {-32768, 32767, 1000, 2000, -12345, 0, -5, 6};
  ConvertRGBtoYCCS16_SSE2(r, g, bl, 1, 8, 8, 2877, 1024);
  // A grey pixel: Y is the value, both chroma planes 0.
  for (int i : {0, 1, 2, 5}) {
    EXPECT_EQ(r[i], r0[i]);
    EXPECT_EQ(g[i], 0);
    EXPECT_EQ(bl[i], 0);
  }
  ConvertYCCtoRGBS16_SSE2(r, g, bl, 1, 8, 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(r[i], r0[i], 3) << i;
    EXPECT_NEAR(g[i], g0[i], 3) << i;
  }
}

}  // namespace

}  // namespace tone_kernels_sse2_test
