// The SSE2 log-luminance tone of the tone map (slots 196 and 197) against
// its references: bit for bit over the harness's shapes with the knee, the
// gates and both fades in play, local planes present and absent, and the
// grey output; only the area changes. Scenes check the neutral settings, the
// grey output's range and a missing local plane.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raw/kernels/wz_tone_map_kernels.h"
#include "raw/simd/wz_tone_map_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace log_tone_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;

wz_tone_map_kernel_args Busy(float shadows, float highlights) {
  wz_tone_map_kernel_args a;
  a.shadows = shadows;
  a.highlights = highlights;
  a.clarity = 0.4f;
  a.amount = 0.3f;
  a.pivot = -2.5f;
  a.positionLow = {0.08f, 0.9f};
  a.positionHigh = {0.2f, 1.1f};
  a.black = {0.9f, -0.3f};
  a.white = {1.1f, 0.2f};
  a.headroom = 0.7f;
  return a;
}

TEST(LogToneKernelsSSE2, TonesAsTheReference) {
  const wz_tone_map_kernel_args settings[] = {Busy(0.5f, -0.6f), Busy(-0.4f, 0.7f), wz_tone_map_kernel_args{}};
  for (const KernelCase& c : kestrin_test::KernelCases(4))
    for (const wz_tone_map_kernel_args& base : settings)
      for (const int form : {196, 197, 1970}) {  // 1970: slot 197's grey output
        SCOPED_TRACE(kestrin_test::Describe(c) + ", slot " + std::to_string(form));
        std::mt19937 rng(c.seed);
        const auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 100000) / 100000.0f; };
        wz_tone_map_kernel_args a = base;
        a.toneMapOnly = form == 1970;
        Plane mask(c.rows, c.cols, c.phase), shadows(c.rows, c.cols, c.phase), clarity(c.rows, c.cols, c.phase);
        mask.Fill([&] { return uniform(-1.5f, 1.5f); });
        shadows.Fill([&] { return rng() % 5 == 0 ? 0.0f : uniform(-3, 3); });
        clarity.Fill([&] { return uniform(-1, 1); });
        Plane before[3] = {{c.rows, c.cols, c.phase}, {c.rows, c.cols, c.phase}, {c.rows, c.cols, c.phase}};
        // Deep shadows to above white, a few negative channels.
        for (Plane& p : before) p.Fill([&] { return std::exp2(uniform(-14, 1.5f)) - (rng() % 9 == 0 ? 0.01f : 0); });
        Plane want[3] = {{c.rows, c.cols, c.phase}, {c.rows, c.cols, c.phase}, {c.rows, c.cols, c.phase}};
        Plane got[3] = {{c.rows, c.cols, c.phase, c.pageEnd},
                        {c.rows, c.cols, c.phase, c.pageEnd},
                        {c.rows, c.cols, c.phase, c.pageEnd}};
        for (int k = 0; k < 3; ++k) {
          want[k].CopyFrom(before[k]);
          got[k].CopyFrom(before[k]);
        }
        kestrin_test::MxcsrWatch watch;
        if (form == 196) {
          RefToneMap32(want[0].Data(), want[1].Data(), want[2].Data(), want[0].RowStep(), mask.Data(), mask.RowStep(),
                       c.rows, c.cols, a);
          MapLogTone32_SSE2(got[0].Data(), got[1].Data(), got[2].Data(), got[0].RowStep(), mask.Data(), mask.RowStep(),
                            c.rows, c.cols, a);
        } else {
          // No highlight plane: it counts as zeros.
          RefToneMapMasked32(want[0].Data(), want[1].Data(), want[2].Data(), want[0].RowStep(), mask.Data(),
                             mask.RowStep(), shadows.Data(), shadows.RowStep(), nullptr, 0, clarity.Data(),
                             clarity.RowStep(), c.rows, c.cols, a);
          MapLogToneMasked32_SSE2(got[0].Data(), got[1].Data(), got[2].Data(), got[0].RowStep(), mask.Data(),
                                  mask.RowStep(), shadows.Data(), shadows.RowStep(), nullptr, 0, clarity.Data(),
                                  clarity.RowStep(), c.rows, c.cols, a);
        }
        EXPECT_TRUE(watch.Unchanged());
        for (int k = 0; k < 3; ++k) {
          EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got[k], before[k]));
          EXPECT_TRUE(kestrin_test::ExpectArea<float>(got[k], [&](uint32_t r, uint32_t col, float x) {
            const float w = want[k].At(r, int32_t(col));
            if (form == 1970 && !(x >= 0.0f && x <= 1.0f)) return false;
            return kestrin_test::UlpDistance(x, w) == 0;
          }));
        }
      }
}

TEST(LogToneKernelsSSE2, NeutralSettingsKeepColours) {
  // No clarity, amounts or shadows and highlights: the colour comes back
  // through the log and exponential alone.
  const wz_tone_map_kernel_args a;
  std::vector<float> r = {0.02f, 0.2f, 0.5f, 0.9f, 0.3f, 0.6f, 0.01f, 0.7f};
  std::vector<float> g = {0.05f, 0.1f, 0.5f, 0.8f, 0.4f, 0.2f, 0.02f, 0.7f};
  std::vector<float> b = {0.03f, 0.3f, 0.5f, 0.1f, 0.2f, 0.9f, 0.03f, 0.7f};
  const std::vector<float> r0 = r, g0 = g, b0 = b, mask(8, 0.5f);
  MapLogTone32_SSE2(r.data(), g.data(), b.data(), 8, mask.data(), 8, 1, 8, a);
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_NEAR(r[i], r0[i], 1e-5f * r0[i]) << i;
    EXPECT_NEAR(g[i], g0[i], 1e-5f * g0[i]) << i;
    EXPECT_NEAR(b[i], b0[i], 1e-5f * b0[i]) << i;
  }
}

}  // namespace

}  // namespace log_tone_kernels_sse2_test
