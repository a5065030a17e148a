// The SSE2 sharpening kernels (slots 164, 166 to 168) against their
// references through the kernel harness, bit for bit over the settings the
// stages pass and beyond; only the written planes' runs change. Small runs
// check the neutral settings a user meets.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "raw/kernels/wz_sharpen_kernels.h"
#include "raw/simd/wz_sharpen_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace sharpen_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<int16_t>;

// `inputs` read-only planes and `outputs` written ones (holding inputs of
// their own before the call), all of the case's shape; run(planes, row,
// count) calls one form on one row, the inputs first.
void RunSharpen(uint32_t inputs, uint32_t outputs,
                const std::function<void(bool sse, int16_t* const* planes, uint32_t count)>& run) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    // Smooth neighbours now and then, so that the small differences
    // sharpening works on are common.
    const bool smooth = c.seed % 2 == 0;
    int16_t last = 0;
    const auto sample = [&] {
      last = smooth ? int16_t(std::clamp<int32_t>(last + int32_t(rng() % 2001) - 1000, -32768, 32767))
                    : kestrin_test::RandomInt16(rng, 0.15);
      return last;
    };
    std::vector<std::unique_ptr<Plane>> in, before, want, got;
    for (uint32_t k = 0; k < inputs; ++k) {
      in.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
      in.back()->Fill(sample);
    }
    for (uint32_t k = 0; k < outputs; ++k) {
      before.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      before.back()->Fill(sample);
      want.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      got.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
      want.back()->CopyFrom(*before.back());
      got.back()->CopyFrom(*before.back());
    }
    for (uint32_t r = 0; r < c.rows; ++r)
      for (bool sse : {false, true}) {
        std::vector<int16_t*> planes;
        for (auto& p : in) planes.push_back(&p->At(r, 0));
        for (auto& p : sse ? got : want) planes.push_back(&p->At(r, 0));
        run(sse, planes.data(), c.cols);
      }
    for (uint32_t k = 0; k < outputs; ++k) {
      SCOPED_TRACE(testing::Message() << "written plane " << k);
      // Both forms keep to the run: neither writes the samples before it.
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*want[k], *before[k]));
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[k], *before[k]));
      EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
          *got[k], [&](uint32_t r, uint32_t col, int16_t v) { return v == want[k]->At(r, int32_t(col)); }));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(SharpenKernelsSSE2, TheUnsharpStepPassesTheHarness) {
  const std::array<float, 3> settings[] = {
      {1.0f, 0.0f, 1.0f}, {2.5f, 0.01f, 0.7f}, {0.4f, 0.2f, 0.0f}, {8.0f, 0.0f, 2.0f}};
  for (const auto& setting : settings) {
    const float amount = setting[0], threshold = setting[1], blend = setting[2];
    SCOPED_TRACE(testing::Message() << amount << " " << threshold << " " << blend);
    RunSharpen(6, 3, [&](bool sse, int16_t* const* p, uint32_t n) {
      (sse ? SharpenRGBS16_SSE2 : RefOutputSharpenStepS16)(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], n,
                                                           amount, threshold, blend);
    });
  }
}

TEST(SharpenKernelsSSE2, TheScaledDifferencePassesTheHarness) {
  for (float k : {0.0f, 1.0f, 0.37f, 1.9f, -0.6f, 300.0f}) {
    SCOPED_TRACE(testing::Message() << "amount " << k);
    RunSharpen(2, 1, [&](bool sse, int16_t* const* p, uint32_t n) {
      (sse ? AddScaledDifferenceS16_SSE2 : RefDeblurStepS16)(p[0], p[2], p[1], n, k);
    });
  }
}

TEST(SharpenKernelsSSE2, TheHaloLimitedCurvePassesTheHarness) {
  for (float amount : {0.0f, 0.5f, 0.14f, 3.0f}) {
    SCOPED_TRACE(testing::Message() << "amount " << amount);
    RunSharpen(2, 1, [&](bool sse, int16_t* const* p, uint32_t n) {
      (sse ? SharpenHaloLimitedS16_SSE2 : RefSharpenHaloLimitedS16)(p[0], p[1], p[2], n, amount);
    });
  }
}

TEST(SharpenKernelsSSE2, TheDetailCombinationPassesTheHarness) {
  wz_sharpen_combine_params a;
  a.fDetail = 0.8f, a.fHaloSpan = 1.4f, a.fHaloBlend = 0.6f, a.fTone[0] = 3.0f, a.fTone[1] = 0.1f;
  a.fTone[2] = -1.2f, a.fTone[3] = 1.3f, a.fMaskFloor = 0.2f, a.fCompression = 0.25f;
  wz_sharpen_combine_params b = a;
  b.fDetail = 0.0f, b.fHaloSpan = 1.0f, b.fCompression = 1.0f, b.fMaskFloor = 1.0f;
  wz_sharpen_combine_params preview = a;
  preview.fMode = 2;
  for (const wz_sharpen_combine_params* params : {&a, &b, &preview}) {
    SCOPED_TRACE(testing::Message() << "mode " << params->fMode << ", detail " << params->fDetail);
    RunSharpen(6, 3, [&](bool sse, int16_t* const* p, uint32_t n) {
      (sse ? SharpenDetailS16_SSE2 : RefSharpenCombineS16)(p[6], p[7], p[8], p[0], p[1], p[2], p[3], p[4], p[5], n,
                                                           *params);
    });
  }
}

TEST(SharpenKernelsSSE2, TheOverlayPassesTheHarness) {
  const wz_output_sharpen_final_params settings[] = {
      {0.0f, 0.1f, 0.9f, 1.0f, 1.0f}, {0.2f, 0.4f, 0.6f, 0.8f, 0.5f}, {0.0f, 0.5f, 0.5f, 1.0f, 0.0f}};
  for (const auto& params : settings) {
    SCOPED_TRACE(testing::Message() << "amount " << params.fAmount);
    RunSharpen(2, 1, [&](bool sse, int16_t* const* p, uint32_t n) {
      (sse ? BlendOverlayDetailS16_SSE2 : RefOutputSharpenFinalS16)(p[2], p[0], p[1], n, params);
    });
  }
}

// Sixteen samples across the range, two vector blocks.
std::vector<int16_t> Ramp(int32_t from = -32768, int32_t by = 4369) {
  std::vector<int16_t> v(16);
  for (int32_t i = 0; i < 16; ++i) v[size_t(i)] = int16_t(std::min(from + i * by, 32767));
  return v;
}

TEST(SharpenKernelsSSE2, NeutralSettingsKeepThePlanes) {
  // The unsharp step with a threshold above every difference copies; black
  // stays black.
  std::vector<int16_t> r = Ramp(), g = Ramp(-32768, 3000), b = Ramp(-32768, 1000), o0(16), o1(16), o2(16);
  std::vector<int16_t> blur = Ramp(-32000, 4300);
  SharpenRGBS16_SSE2(r.data(), g.data(), b.data(), blur.data(), blur.data(), blur.data(), o0.data(), o1.data(),
                     o2.data(), 16, 1.0f, 2.0f, 1.0f);
  EXPECT_EQ(o0, r);
  EXPECT_EQ(o1, g);
  EXPECT_EQ(o2, b);
  EXPECT_EQ(o0[0], -32768);
  // The scaled difference: amount 0 gives the base, amount 1 base + (plane - sub).
  const std::vector<int16_t> base = Ramp(-30000, 3000), sub = Ramp(-20000, 1000);
  std::vector<int16_t> plane = Ramp(-10000, 1500);
  AddScaledDifferenceS16_SSE2(base.data(), plane.data(), sub.data(), 16, 0.0f);
  EXPECT_EQ(plane, base);
  plane = Ramp(-10000, 1500);
  AddScaledDifferenceS16_SSE2(base.data(), plane.data(), sub.data(), 16, 1.0f);
  for (size_t i = 0; i < 16; ++i)
    EXPECT_EQ(plane[i], std::clamp(base[i] + (Ramp(-10000, 1500)[i] - sub[i]), -32768, 32767)) << i;
  // The overlay: strength 0, or equal detail planes, leave the plane.
  std::vector<int16_t> x = Ramp();
  const std::vector<int16_t> y = Ramp(-32768, 2000), z = Ramp(-32768, 1000);
  BlendOverlayDetailS16_SSE2(x.data(), y.data(), z.data(), 16, {0.0f, 0.1f, 0.9f, 1.0f, 0.0f});
  EXPECT_EQ(x, Ramp());
  BlendOverlayDetailS16_SSE2(x.data(), y.data(), y.data(), 16, {0.0f, 0.1f, 0.9f, 1.0f, 1.0f});
  EXPECT_EQ(x, Ramp());
}

TEST(SharpenKernelsSSE2, TheDetailCombinationScalesByTheNewLuminance) {
  // Mask 1, full tone weights and no compression: the planes scale by the
  // detail's luminance over the old one; the preview shows 0.7 where the
  // luminance does not change.
  wz_sharpen_combine_params p;
  p.fDetail = 0.0f, p.fHaloSpan = 1e6f, p.fHaloBlend = 0.0f, p.fCompression = 1.0f;
  p.fTone[0] = 0.0f, p.fTone[1] = 1.0f, p.fTone[2] = 0.0f, p.fTone[3] = 1.0f;
  const std::vector<int16_t> L(16, 0), detail(16, 16384), lo(16, -32768), hi(16, 32767), mask(16, 32767);
  std::vector<int16_t> r(16, -16384), g(16, 0), b(16, -32768);
  SharpenDetailS16_SSE2(r.data(), g.data(), b.data(), L.data(), detail.data(), detail.data(), lo.data(), hi.data(),
                        mask.data(), 16, p);
  // L = 0.5, detail 0.75: a gain of 1.5 (0.25 to 0.375, 0.5 to 0.75).
  EXPECT_EQ(r[3], -8192);
  EXPECT_EQ(g[12], 16384);
  EXPECT_EQ(b[0], -32768);
  p.fMode = 2;
  SharpenDetailS16_SSE2(r.data(), g.data(), b.data(), L.data(), L.data(), L.data(), lo.data(), hi.data(), mask.data(),
                        16, p);
  const int16_t shown = int16_t(int32_t(double(0.7f) * 65535.0 + 0.5) - 32768);
  EXPECT_EQ(r[5], shown);
  EXPECT_EQ(b[15], shown);
}

}  // namespace

}  // namespace sharpen_kernels_sse2_test
