// The SSE2 float demosaic row kernels (slots 10 to 15) against
// their references through the kernel harness. The vector forms compute the
// reference's operations in its order, so each sample must match, within
// two ulps, the reference or the reference run in the vector forms'
// flush-to-zero and denormals-are-zero mode (a weight flushed to 0 beside a
// huge sample changes a result by far more than an ulp); samples the
// reference leaves alone and everything beside the run keep their values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "raw/kernels/wz_bayer_kernels.h"
#include "raw/simd/wz_demosaic_kernels_sse2.h"
#include "raw/simd/wz_fpu_mode_guard.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace demosaic_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;

bool Close(float want, float got) {
  if (std::isnan(want) || std::isnan(got)) return std::isnan(want) && std::isnan(got);
  return kestrin_test::UlpDistance(want, got) <= 2 ||
         kestrin_test::UlpDistance(kestrin_test::FlushDenormal(want), got) <= 2;
}

// Planes for one case: inputs with two context rows above and below every
// row of the run; outputs before the call and under each form.
struct Case {
  Case(const KernelCase& c, uint32_t inputs, uint32_t outputs, std::mt19937& rng, float lo, float hi) : kc(c) {
    for (uint32_t i = 0; i < inputs; ++i) {
      in.push_back(std::make_unique<Plane>(c.rows + 4, c.cols, c.phase, c.pageEnd));
      in.back()->Fill([&] { return kestrin_test::RandomFloat(rng, lo, hi, 0.04); });
    }
    for (uint32_t i = 0; i < outputs; ++i) {
      before.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      before.back()->Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0); });
      for (auto* form : {&want, &flushed, &got}) {
        form->push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, form == &got && c.pageEnd));
        form->back()->CopyFrom(*before.back());
      }
    }
  }
  // Row r of the run in input i; row r of output i of the reference, of the
  // reference in the vector forms' mode, or of the vector form.
  const float* In(uint32_t i, uint32_t r) { return &in[i]->At(r + 2, 0); }
  float* Out(uint32_t form, uint32_t i, uint32_t r) {
    return &(form == 0 ? want : (form == 1 ? flushed : got))[i]->At(r, 0);
  }
  int32_t Step() const { return in[0]->RowStep(); }
  void Check() {
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "output " << i + 1);
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[i], *before[i]));
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(*got[i], [&](uint32_t r, uint32_t c, float v) {
        return Close(want[i]->At(r, int32_t(c)), v) || Close(flushed[i]->At(r, int32_t(c)), v);
      }));
    }
  }
  KernelCase kc;
  std::vector<std::unique_ptr<Plane>> in, before, want, flushed, got;
};

// Runs `call(case, form, row, parity)` on every harness case for each form:
// the reference, the reference in the vector forms' mode, the vector form
// (with the MXCSR watched).
template <typename Call>
void ForEveryCase(uint32_t inputs, uint32_t outputs, float lo, float hi, Call call) {
  for (const KernelCase& c : kestrin_test::KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    Case k(c, inputs, outputs, rng, lo, hi);
    for (uint32_t r = 0; r < c.rows; ++r) call(k, 0, r, bool((c.seed + r) & 1));
    {
      const wz_sse2_kernel_mode mode;
      for (uint32_t r = 0; r < c.rows; ++r) call(k, 1, r, bool((c.seed + r) & 1));
    }
    const kestrin_test::MxcsrWatch watch;
    for (uint32_t r = 0; r < c.rows; ++r) call(k, 2, r, bool((c.seed + r) & 1));
    EXPECT_TRUE(watch.Unchanged());
    k.Check();
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(DemosaicKernelsSSE2, GradientsPassTheHarness) {
  ForEveryCase(1, 6, -0.1f, 1.1f, [](Case& k, uint32_t f, uint32_t r, bool parity) {
    (f == 2 ? MeasureBayerGradients32_SSE2 : RefMeasureBayerGradients32)(
        k.In(0, r), k.Step(), k.Out(f, 0, r), k.Out(f, 1, r), k.Out(f, 2, r), k.Out(f, 3, r), k.Out(f, 4, r),
        k.Out(f, 5, r), int32_t(k.kc.cols), parity);
  });
}

TEST(DemosaicKernelsSSE2, SpreadPassesTheHarness) {
  ForEveryCase(2, 2, -0.1f, 1.1f, [](Case& k, uint32_t f, uint32_t r, bool) {
    (f == 2 ? MeasureGradientSpread32_SSE2 : RefMeasureGradientSpread32)(
        k.In(0, r), k.In(1, r), k.Step(), k.Out(f, 0, r), k.Out(f, 1, r), int32_t(k.kc.cols));
  });
  // Five equal samples spread exactly 0.
  const float flat[12] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
  float h[8], v[8];
  MeasureGradientSpread32_SSE2(flat + 2, flat + 2, 1, h, v, 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(h[i], 0.0f);
    EXPECT_EQ(v[i], 0.0f);
  }
}

// Inputs: the mosaic and the six gradient planes; outputs green and the
// confidence. The detail weight and the bias of both kinds of site.
TEST(DemosaicKernelsSSE2, DirectionalGreenPassesTheHarness) {
  for (const float detail : {0.0f, 0.6f}) {
    SCOPED_TRACE(detail);
    ForEveryCase(7, 2, -0.1f, 1.1f, [detail](Case& k, uint32_t f, uint32_t r, bool parity) {
      (f == 2 ? FilterBayerDirectional32_SSE2 : RefFilterBayerDirectional32)(
          k.In(0, r), k.In(1, r), k.In(2, r), k.In(3, r), k.In(4, r), k.In(5, r), k.In(6, r), k.Step(), k.Step(),
          k.Out(f, 0, r), k.Out(f, 1, r), int32_t(k.kc.cols), parity, 22.5f, 0.022222223f, detail,
          detail == 0.0f ? 0.5f : 0.1f);
    });
  }
}

TEST(DemosaicKernelsSSE2, ColorDifferencesPassTheHarness) {
  ForEveryCase(2, 2, -0.3f, 1.3f, [](Case& k, uint32_t f, uint32_t r, bool parity) {
    (f == 2 ? InterpolateColorDifferences32_SSE2 : RefInterpolateColorDifferences32)(
        k.In(0, r), k.In(1, r), k.Step(), k.Step(), k.Out(f, 0, r), k.Out(f, 1, r), int32_t(k.kc.cols), parity);
  });
}

TEST(DemosaicKernelsSSE2, RefinementPassesTheHarness) {
  for (bool cross : {false, true}) {
    SCOPED_TRACE(cross ? "cross" : "direct");
    // Inputs: ref, A, B and the weights, which are 0 at about a third of
    // the sites.
    ForEveryCase(4, 3, -0.2f, 1.2f, [cross](Case& k, uint32_t f, uint32_t r, bool parity) {
      if (f == 0 && r == 0) {
        std::mt19937 rng(k.kc.seed);
        k.in[3]->Fill([&] { return rng() % 3 ? float(rng() % 1000) / 999.0f : 0.0f; });
      }
      const int32_t n = int32_t(k.kc.cols), s = k.Step();
      const float below = 0.05f, above = 0.1f;
      if (cross)
        (f == 2 ? RefineBayerColorsCross32_SSE2 : RefRefineBayerColorsCross32)(
            k.In(1, r), k.In(0, r), k.In(2, r), k.In(3, r), k.Out(f, 1, r), k.Out(f, 0, r), k.Out(f, 2, r), s, n,
            parity, below, above);
      else
        (f == 2 ? RefineBayerColors32_SSE2 : RefRefineBayerColors32)(k.In(0, r), k.In(1, r), k.In(2, r), k.In(3, r), s,
                                                                     k.Out(f, 0, r), k.Out(f, 1, r), k.Out(f, 2, r), n,
                                                                     parity, below, above);
    });
  }
}

// The sites each slot starts from, weight 0 and 1, a colour outside 0..1
// copied where the flag is clear, and NaN clamped to 1.
TEST(DemosaicKernelsSSE2, SitesCopiesAndClamps) {
  constexpr int32_t kStep = 16;
  std::vector<float> rows(5 * kStep), ones(5 * kStep, 1.0f), zeros(5 * kStep, 0.0f);
  for (int i = 0; i < 5 * kStep; ++i) rows[size_t(i)] = 0.2f + 0.05f * float(i % 7);
  const float* c = rows.data() + 2 * kStep + 4;
  float a[8], b[8], ref[8];
  std::vector<float> colours(rows);
  colours[2 * kStep + 4 + 1] = 1.7f;
  colours[2 * kStep + 4 + 3] = -0.4f;
  InterpolateColorDifferences32_SSE2(colours.data() + 2 * kStep + 4, c, kStep, kStep, a, b, 8, true);
  EXPECT_EQ(a[1], 1.7f);  // flag clear: copied as it is
  EXPECT_EQ(a[3], -0.4f);
  std::vector<float> green(rows);
  green[2 * kStep + 4 + 2] = std::numeric_limits<float>::quiet_NaN();
  InterpolateColorDifferences32_SSE2(c, green.data() + 2 * kStep + 4, kStep, kStep, a, b, 8, true);
  EXPECT_EQ(a[2], 1.0f);
  EXPECT_EQ(b[2], 1.0f);
  const float* w1 = ones.data() + 2 * kStep + 4;
  const float* w0 = zeros.data() + 2 * kStep + 4;
  for (bool parity : {false, true}) {
    SCOPED_TRACE(parity);
    float wantA[8], wantB[8], wantRef[8];
    RefineBayerColors32_SSE2(c, c + 1, c + 2, w1, kStep, ref, a, b, 8, parity, 0.01f, 0.01f);
    RefRefineBayerColors32(c, c + 1, c + 2, w1, kStep, wantRef, wantA, wantB, 8, parity, 0.01f, 0.01f);
    for (int i = 0; i < 8; ++i) {
      EXPECT_TRUE(Close(wantA[i], a[i])) << i;
      // Direct refinement starts at column 1 with parity set, else at 0.
      if ((i & 1) != int(parity)) {
        EXPECT_EQ(a[i], c[1 + i]) << i;
      }
      EXPECT_EQ(ref[i], c[i]);
    }
    // Cross refinement starts at column 0 with parity set, else at 1.
    RefineBayerColorsCross32_SSE2(c + 1, c, c + 2, w1, a, ref, b, kStep, 8, parity, 0.01f, 0.01f);
    for (int i = 0; i < 8; ++i)
      if ((i & 1) == int(parity)) {
        EXPECT_EQ(a[i], c[1 + i]) << i;
      }
    RefineBayerColors32_SSE2(c, c + 1, c + 2, w0, kStep, ref, a, b, 8, parity, 0.01f, 0.01f);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], c[1 + i]);  // weight 0: as copied
  }
}

}  // namespace

}  // namespace demosaic_kernels_sse2_test
