// The SSE2 camera-to-RGB kernels (slots 75, 76, 79 and 80) against their
// references through the kernel harness, in the plain case they vectorise
// and in the cases they hand to the reference: the 16-bit forms bit for bit,
// the float ones within an ulp; only the area of the outputs changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "raw/kernels/wz_reference_kernels.h"
#include "raw/kernels/wz_render_kernels.h"
#include "raw/simd/wz_camera_kernels_sse2.h"
#include "raw/simd/wz_fpu_mode_guard.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace camera_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<int16_t>;

struct Setup {
  uint32_t w[3], clip, highlight, shift;
  int32_t k[12];
};

// The stage's plain case (scales round(4096 / multiplier), entries within
// 16000 / 2^shift per row), now and then a scale, white level or highlight
// scale that the vector path leaves to the reference.
Setup Pick(std::mt19937& rng, uint32_t seed, uint32_t planes) {
  Setup s{{uint32_t(1000 + rng() % 7192), uint32_t(1000 + rng() % 7192), uint32_t(1000 + rng() % 7192)},
          0xFFFF,
          0x8000,
          uint32_t(1 + rng() % 12),
          {}};
  const int32_t limit = int32_t(16000u >> s.shift) / int32_t(planes);
  for (int32_t& v : s.k) v = int32_t(rng() % uint32_t(2 * limit + 1)) - limit / 3;
  if (seed % 5 == 0) s.w[seed % 2] = 0x8000 + rng() % 0x7FFF;
  if (seed % 7 == 0) s.highlight = 0x9000;
  if (seed % 11 == 0) s.clip = 0xF000;
  return s;
}

template <uint32_t K>
void RunSlot() {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const Setup s = Pick(rng, c.seed, K);
    std::vector<std::unique_ptr<Plane>> in, before, want, got;
    for (uint32_t i = 0; i < K; ++i) {
      in.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
      in.back()->Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
    }
    for (uint32_t i = 0; i < 3; ++i) {
      before.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      before.back()->Fill([&] { return kestrin_test::RandomInt16(rng, 0.0); });
      want.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      got.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
      want.back()->CopyFrom(*before.back());
      got.back()->CopyFrom(*before.back());
    }
    const int32_t is = in[0]->RowStep(), os = got[0]->RowStep();
    if constexpr (K == 3) {
      RefConvertABCtoRGBS16(in[0]->Data(), in[1]->Data(), in[2]->Data(), want[0]->Data(), want[1]->Data(),
                            want[2]->Data(), c.rows, c.cols, is, os, s.w[0], s.w[1], s.clip, s.highlight, s.k, s.shift);
      ConvertABCtoRGBS16_SSE2(in[0]->Data(), in[1]->Data(), in[2]->Data(), got[0]->Data(), got[1]->Data(),
                              got[2]->Data(), c.rows, c.cols, is, os, s.w[0], s.w[1], s.clip, s.highlight, s.k,
                              s.shift);
    } else {
      RefConvertABCDtoRGBS16(in[0]->Data(), in[1]->Data(), in[2]->Data(), in[3]->Data(), want[0]->Data(),
                             want[1]->Data(), want[2]->Data(), c.rows, c.cols, is, os, s.w[0], s.w[1], s.w[2], s.clip,
                             s.highlight, s.k, s.shift);
      ConvertABCDtoRGBS16_SSE2(in[0]->Data(), in[1]->Data(), in[2]->Data(), in[3]->Data(), got[0]->Data(),
                               got[1]->Data(), got[2]->Data(), c.rows, c.cols, is, os, s.w[0], s.w[1], s.w[2], s.clip,
                               s.highlight, s.k, s.shift);
    }
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[i], *before[i]));
      EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
          *got[i], [&](uint32_t r, uint32_t col, int16_t v) { return v == want[i]->At(r, int32_t(col)); }));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(CameraKernelsSSE2, ThreePlanesPassTheHarness) { RunSlot<3>(); }
TEST(CameraKernelsSSE2, FourPlanesPassTheHarness) { RunSlot<4>(); }

// 65535 in a plane scaled by 8191 clips to 65535 before the matrix; the
// identity at shift 12 then returns the clipped input, in place.
TEST(CameraKernelsSSE2, ScaledPlanesClipBeforeTheMatrix) {
  alignas(16) int16_t p0[16], p1[16], p2[16];
  for (int i = 0; i < 16; ++i) {
    p0[i] = int16_t(i == 0 ? 32767 : i * 1000 - 32768);
    p1[i] = int16_t(i * 2000 - 32768);
    p2[i] = int16_t(i * 4000 - 32768);
  }
  const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  int16_t want0[16], want1[16], want2[16];
  RefConvertABCtoRGBS16(p0, p1, p2, want0, want1, want2, 1, 16, 16, 16, 8191, 4096, 0xFFFF, 0x8000, identity, 12);
  ConvertABCtoRGBS16_SSE2(p0, p1, p2, p0, p1, p2, 1, 16, 16, 16, 8191, 4096, 0xFFFF, 0x8000, identity, 12);
  EXPECT_EQ(p0[0], 32767);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(p0[i], want0[i]) << i;
    EXPECT_EQ(p1[i], want1[i]) << i;
    EXPECT_EQ(p2[i], want2[i]) << i;
    EXPECT_EQ(p1[i], int16_t(i * 2000 - 32768)) << i;  // scale 1.0
  }
}

// The float forms, both cases vectorised: the plain case, highlights with
// the level cap above white (h x w < 1) and below it (h x w > 1, negative
// excess), random white levels and highlight scales, and now and then plane
// maxima out of order, which go to the reference. Inputs reach past the
// step-6 cap of 2. Each sample within an ulp of the reference, or of the
// reference run in the vector forms' flush-to-zero mode.
template <uint32_t K>
void RunFloatSlot() {
  using FloatPlane = kestrin_test::KernelPlane<float>;
  for (const KernelCase& c : kestrin_test::KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    float w[3] = {kestrin_test::RandomFloat(rng, 1.0f, 2.5f, 0.0), kestrin_test::RandomFloat(rng, 1.0f, 2.0f, 0.0),
                  kestrin_test::RandomFloat(rng, 1.0f, 1.5f, 0.0)};
    if (c.seed % 9 != 0) std::sort(w, w + 3, std::greater<float>());
    if (c.seed % 13 == 0) w[K - 2] = 0.8f;
    float m[12];
    for (float& v : m) v = kestrin_test::RandomFloat(rng, -0.6f, 1.4f, 0.0);
    const float clips[4] = {1.0f, 0.85f, 0.9f, kestrin_test::RandomFloat(rng, 0.5f, 1.0f, 0.0)};
    const float highlights[4] = {1.0f, 1.1f, 1.2f, kestrin_test::RandomFloat(rng, 0.6f, 1.6f, 0.0)};
    const float clip = clips[c.seed % 4], highlight = highlights[c.seed % 4];
    std::vector<std::unique_ptr<FloatPlane>> in, before, want, flushed, got;
    for (uint32_t i = 0; i < K; ++i) {
      in.push_back(std::make_unique<FloatPlane>(c.rows, c.cols, c.phase, c.pageEnd));
      in.back()->Fill([&] { return kestrin_test::RandomFloat(rng, -0.1f, 2.2f, 0.05); });
    }
    for (uint32_t i = 0; i < 3; ++i)
      for (auto* form : {&before, &want, &flushed, &got}) {
        form->push_back(std::make_unique<FloatPlane>(c.rows, c.cols, c.phase, form == &got && c.pageEnd));
        form->back()->Fill([] { return 0.5f; });
      }
    const int32_t is = in[0]->RowStep(), os = got[0]->RowStep();
    const auto run = [&](auto& out, bool sse) {
      if constexpr (K == 3)
        (sse ? ConvertABCtoRGB32_SSE2 : RefConvertABCtoRGB32)(in[0]->Data(), in[1]->Data(), in[2]->Data(),
                                                              out[0]->Data(), out[1]->Data(), out[2]->Data(), c.rows,
                                                              c.cols, is, os, w[0], w[1], clip, highlight, m);
      else
        (sse ? ConvertABCDtoRGB32_SSE2 : RefConvertABCDtoRGB32)(
            in[0]->Data(), in[1]->Data(), in[2]->Data(), in[3]->Data(), out[0]->Data(), out[1]->Data(), out[2]->Data(),
            c.rows, c.cols, is, os, w[0], w[1], w[2], clip, highlight, m);
    };
    run(want, false);
    {
      const wz_sse2_kernel_mode mode;
      run(flushed, false);
    }
    const kestrin_test::MxcsrWatch watch;
    run(got, true);
    EXPECT_TRUE(watch.Unchanged());
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[i], *before[i]));
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(*got[i], [&](uint32_t r, uint32_t col, float v) {
        return kestrin_test::UlpDistance(v, want[i]->At(r, int32_t(col))) <= 1 ||
               kestrin_test::UlpDistance(v, flushed[i]->At(r, int32_t(col))) <= 1;
      }));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(CameraKernelsSSE2, FloatThreePlanesPassTheHarness) { RunFloatSlot<3>(); }
TEST(CameraKernelsSSE2, FloatFourPlanesPassTheHarness) { RunFloatSlot<4>(); }

// A pixel that clips nowhere comes out as min(h x o, 1); one with a channel
// far above white has its darker outputs raised by the excess gain and
// lifted toward the unclipped matrix result, all within 0..1.
TEST(CameraKernelsSSE2, FloatHighlightsRaiseTheGainOfClippedPixels) {
  const float m[9] = {0.8f, 0.1f, 0.1f, 0.1f, 0.8f, 0.1f, 0.1f, 0.1f, 0.8f};
  const float w0 = 2.0f, w1 = 1.5f, clip = 0.9f, h = 1.05f;
  alignas(16) float c0[4] = {0.2f, 1.9f, 0.45f, 0.0f}, c1[4] = {0.3f, 0.2f, 0.6f, 0.0f},
                    c2[4] = {0.4f, 0.3f, 0.95f, 0.0f};
  alignas(16) float o[3][4], want[3][4];
  RefConvertABCtoRGB32(c0, c1, c2, want[0], want[1], want[2], 1, 4, 4, 4, w0, w1, clip, h, m);
  ConvertABCtoRGB32_SSE2(c0, c1, c2, o[0], o[1], o[2], 1, 4, 4, 4, w0, w1, clip, h, m);
  const float a[3] = {c0[0] * w0, c1[0] * w1, c2[0]};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(o[j][0], std::min((m[3 * j] * a[0] + m[3 * j + 1] * a[1] + m[3 * j + 2] * a[2]) * h, 1.0f)) << j;
    // The same pixel with plane 0 only at white, no excess.
    const float flat = (m[3 * j] * clip + m[3 * j + 1] * c1[1] * w1 + m[3 * j + 2] * c2[1]) * h;
    if (j > 0) {
      EXPECT_GT(o[j][1], flat) << j;
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_LE(kestrin_test::UlpDistance(o[j][i], want[j][i]), 1u) << j << " " << i;
      EXPECT_GE(o[j][i], 0.0f);
      EXPECT_LE(o[j][i], 1.0f);
    }
  }
}

// Slots 77 and 78: the soft blend, and the local white balance where its
// masks are set (about a third of the blocks; NaN masks count as set).
TEST(CameraKernelsSSE2, SoftBlendAndLocalWhiteBalancePassTheHarness) {
  using FloatPlane = kestrin_test::KernelPlane<float>;
  constexpr uint32_t kStride = 9;
  std::vector<float> tables[3];
  for (auto& t : tables) t.resize(kStride * kStride);
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local" : "blend");
    for (const KernelCase& c : kestrin_test::KernelCases(4)) {
      SCOPED_TRACE(kestrin_test::Describe(c));
      std::mt19937 rng(c.seed);
      for (auto& t : tables)
        for (float& v : t) v = kestrin_test::RandomFloat(rng, 0.4f, 1.2f, 0.0);
      const float w0 = kestrin_test::RandomFloat(rng, 1.0f, 2.5f, 0.0),
                  w1 = kestrin_test::RandomFloat(rng, 1.0f, w0, 0.0);
      const float clip = kestrin_test::RandomFloat(rng, 0.6f, 1.0f, 0.0);
      float m[9];
      for (float& v : m) v = kestrin_test::RandomFloat(rng, -0.6f, 1.4f, 0.0);
      std::vector<std::unique_ptr<FloatPlane>> in, before, want, flushed, got;
      for (uint32_t i = 0; i < 3; ++i) {
        in.push_back(std::make_unique<FloatPlane>(c.rows, c.cols, c.phase, c.pageEnd));
        in.back()->Fill([&] { return kestrin_test::RandomFloat(rng, -0.1f, 1.3f, 0.05); });
      }
      FloatPlane temperature(c.rows, c.cols, c.phase, c.pageEnd), tint(c.rows, c.cols, c.phase, c.pageEnd);
      temperature.Fill([&] { return rng() % 12 ? 0.0f : kestrin_test::RandomFloat(rng, -2.0f, 2.0f, 0.1); });
      tint.Fill([&] { return rng() % 12 ? 0.0f : kestrin_test::RandomFloat(rng, -2.0f, 2.0f, 0.1); });
      for (uint32_t i = 0; i < 3; ++i)
        for (auto* form : {&before, &want, &flushed, &got}) {
          form->push_back(std::make_unique<FloatPlane>(c.rows, c.cols, c.phase, form == &got && c.pageEnd));
          form->back()->Fill([] { return 0.5f; });
        }
      const int32_t is = in[0]->RowStep(), os = got[0]->RowStep();
      const auto run = [&](auto& out, bool sse) {
        if (local)
          (sse ? ConvertABCtoRGBLocal32_SSE2 : RefConvertABCtoRGBLocal32)(
              in[0]->Data(), in[1]->Data(), in[2]->Data(), out[0]->Data(), out[1]->Data(), out[2]->Data(), c.rows,
              c.cols, is, os, w0, w1, clip, m, temperature.Data(), tint.Data(), temperature.RowStep(), tables[0].data(),
              tables[1].data(), tables[2].data(), float(kStride - 2), kStride);
        else
          (sse ? ConvertABCtoRGBBlend32_SSE2 : RefConvertABCtoRGBBlend32)(
              in[0]->Data(), in[1]->Data(), in[2]->Data(), out[0]->Data(), out[1]->Data(), out[2]->Data(), c.rows,
              c.cols, is, os, w0, w1, clip, m);
      };
      run(want, false);
      {
        const wz_sse2_kernel_mode mode;
        run(flushed, false);
      }
      const kestrin_test::MxcsrWatch watch;
      run(got, true);
      EXPECT_TRUE(watch.Unchanged());
      for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[i], *before[i]));
        EXPECT_TRUE(kestrin_test::ExpectArea<float>(*got[i], [&](uint32_t r, uint32_t col, float v) {
          return kestrin_test::UlpDistance(v, want[i]->At(r, int32_t(col))) <= 1 ||
                 kestrin_test::UlpDistance(v, flushed[i]->At(r, int32_t(col))) <= 1;
        }));
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace

}  // namespace camera_kernels_sse2_test
