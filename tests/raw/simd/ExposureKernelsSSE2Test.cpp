// The SSE2 exposure tone (slots 193 to 195) against its references: bit for
// bit over the harness's shapes with every optional step on and off, ties
// between channels, pixels above white and a mask with zeros and NaNs; only
// the area changes. Scenes check grey, the clip's middle channel, the mask's
// factors and the missing mask.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_exposure_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace exposure_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;

using ToneKernel = void (*)(float*, float*, float*, uint32_t, uint32_t, int32_t, const wz_exposure_kernel_args&,
                            const float*, int32_t);

void Plain(float* r, float* g, float* b, uint32_t rows, uint32_t cols, int32_t step, const wz_exposure_kernel_args& a,
           const float*, int32_t) {
  ToneMapRGB32_SSE2(r, g, b, rows, cols, step, a);
}
void PlainRef(float* r, float* g, float* b, uint32_t rows, uint32_t cols, int32_t step,
              const wz_exposure_kernel_args& a, const float*, int32_t) {
  RefToneMapRGB32(r, g, b, rows, cols, step, a);
}
void Curves(float* r, float* g, float* b, uint32_t rows, uint32_t cols, int32_t step, const wz_exposure_kernel_args& a,
            const float*, int32_t) {
  ToneMapRGBCurves32_SSE2(r, g, b, rows, cols, step, a);
}
void CurvesRef(float* r, float* g, float* b, uint32_t rows, uint32_t cols, int32_t step,
               const wz_exposure_kernel_args& a, const float*, int32_t) {
  RefToneMapRGBCurves32(r, g, b, rows, cols, step, a);
}

// Monotone 4097-sample tables with a guard entry.
std::vector<float> Table(float power) {
  std::vector<float> t(4098);
  for (size_t i = 0; i < t.size(); ++i) t[i] = std::pow(std::min(float(i) / 4096.0f, 1.0f), power);
  return t;
}

struct Tables {
  std::vector<float> rolloff = Table(0.8f), white = Table(0.9f), lift = Table(1.1f);
  std::vector<float> black[3] = {Table(1.05f), Table(0.95f), Table(1.2f)};
};

// Optional steps: none; all of them; only the curve and soft gain.
std::vector<wz_exposure_kernel_args> Settings(const Tables& t) {
  wz_exposure_kernel_args none;
  none.gain = 1.3f;
  wz_exposure_kernel_args all = none;
  all.rolloff = 1.7f;
  all.whiteClip = 0.8f;
  all.softGain = 1.4f;
  all.rolloffTable = t.rolloff.data();
  all.whiteTable = t.white.data();
  all.liftTable = t.lift.data();
  for (int k = 0; k < 3; ++k) all.blackTables[k] = t.black[k].data();
  wz_exposure_kernel_args some = none;
  some.rolloff = 2.0f;
  some.softGain = 1.2f;
  some.rolloffTable = t.rolloff.data();
  return {none, all, some};
}

TEST(ExposureKernelsSSE2, TonesAsTheReference) {
  struct Form {
    const char* name;
    ToneKernel sse2, reference;
  };
  const Form forms[] = {
      {"193", Plain, PlainRef}, {"194", Curves, CurvesRef}, {"195", ToneMapRGBMasked32_SSE2, RefToneMapRGBMasked32}};
  const Tables tables;
  const auto settings = Settings(tables);
  for (const KernelCase& c : kestrin_test::KernelCases(4))
    for (const Form& form : forms)
      for (const wz_exposure_kernel_args& args : settings) {
        SCOPED_TRACE(kestrin_test::Describe(c) + ", slot " + form.name);
        std::mt19937 rng(c.seed);
        const auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 100000) / 100000.0f; };
        Plane mask(c.rows, c.cols, c.phase);
        mask.Fill([&] {
          const uint32_t k = rng() % 8;
          return k == 0 ? 0.0f : k == 1 ? std::numeric_limits<float>::quiet_NaN() : uniform(-0.3f, 0.3f);
        });
        Plane before[3] = {{c.rows, c.cols, c.phase}, {c.rows, c.cols, c.phase}, {c.rows, c.cols, c.phase}};
        for (Plane& p : before) p.Fill([&] { return uniform(-0.1f, 2.5f); });
        // Ties between channels, so both forms must give them the same roles.
        for (uint32_t r = 0; r < c.rows; ++r)
          for (uint32_t col = 0; col < c.cols; col += 3) before[1].At(r, int32_t(col)) = before[0].At(r, int32_t(col));
        Plane want[3] = {{c.rows, c.cols, c.phase}, {c.rows, c.cols, c.phase}, {c.rows, c.cols, c.phase}};
        Plane got[3] = {{c.rows, c.cols, c.phase, c.pageEnd},
                        {c.rows, c.cols, c.phase, c.pageEnd},
                        {c.rows, c.cols, c.phase, c.pageEnd}};
        for (int k = 0; k < 3; ++k) {
          want[k].CopyFrom(before[k]);
          got[k].CopyFrom(before[k]);
        }
        form.reference(want[0].Data(), want[1].Data(), want[2].Data(), c.rows, c.cols, want[0].RowStep(), args,
                       mask.Data(), mask.RowStep());
        kestrin_test::MxcsrWatch watch;
        form.sse2(got[0].Data(), got[1].Data(), got[2].Data(), c.rows, c.cols, got[0].RowStep(), args, mask.Data(),
                  mask.RowStep());
        EXPECT_TRUE(watch.Unchanged());
        for (int k = 0; k < 3; ++k) {
          EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got[k], before[k]));
          EXPECT_TRUE(kestrin_test::ExpectArea<float>(got[k], [&](uint32_t r, uint32_t col, float x) {
            return kestrin_test::UlpDistance(x, want[k].At(r, int32_t(col))) == 0;
          }));
        }
      }
}

// One pixel, repeated over a row of 4 so the vector path takes it.
std::vector<float> Tone(ToneKernel kernel, const wz_exposure_kernel_args& args, float r, float g, float b,
                        float m = 0.0f) {
  std::vector<float> pr(4, r), pg(4, g), pb(4, b), mask(4, m);
  kernel(pr.data(), pg.data(), pb.data(), 1, 4, 4, args, mask.data(), 4);
  return {pr[3], pg[3], pb[3]};
}

TEST(ExposureKernelsSSE2, GreyClipMaskFactorsAndMissingMask) {
  const Tables tables;
  const ToneKernel forms[] = {Plain, Curves, ToneMapRGBMasked32_SSE2};
  // Grey stays grey through every step (one black table for all channels).
  for (wz_exposure_kernel_args args : Settings(tables))
    for (ToneKernel kernel : forms) {
      if (args.blackTables[0]) args.blackTables[1] = args.blackTables[2] = args.blackTables[0];
      for (float v : {0.0f, 0.25f, 0.9f, 3.0f}) {
        const auto out = Tone(kernel, args, v, v, v, 0.1f);
        EXPECT_EQ(out[0], out[1]) << v;
        EXPECT_EQ(out[1], out[2]) << v;
      }
    }
  // Above white: the largest channel clips to 1, the smallest stays and the
  // middle keeps its relative place, 0.5 + 0.5 x 0.5 / 1.5.
  const wz_exposure_kernel_args neutral;
  for (ToneKernel kernel : forms) {
    const auto out = Tone(kernel, neutral, 2.0f, 1.0f, 0.5f);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[1], 0.5f + 0.5f / 1.5f * 0.5f, 1e-6f);
    EXPECT_EQ(out[2], 0.5f);
    // Below white nothing but the gain applies.
    wz_exposure_kernel_args gain;
    gain.gain = 1.5f;
    EXPECT_EQ(Tone(kernel, gain, 0.2f, 0.4f, 0.6f), (std::vector<float>{0.2f * 1.5f, 0.4f * 1.5f, 0.6f * 1.5f}));
  }
  // Mask factors: 0 gives 1, 0.25 gives 2, beyond 16 acts as 16, NaN as 0.
  const float small = 1.0f / 1024.0f;
  struct Factor {
    float mask, factor;
  };
  const Factor factors[] = {{0.0f, 1.0f},
                            {0.25f, 2.0f},
                            {-0.5f, 0.25f},
                            {20.0f, std::ldexp(1.0f, 64)},
                            {-20.0f, std::ldexp(1.0f, -64)},
                            {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
  for (const Factor& f : factors) {
    std::vector<float> pr(5, small), pg(5, small), pb(5, small), mask(5, f.mask), want = pr;
    ToneMapRGBMasked32_SSE2(pr.data(), pg.data(), pb.data(), 1, 5, 5, neutral, mask.data(), 5);
    RefToneMapRGBMasked32(want.data(), want.data(), want.data(), 1, 5, 5, neutral, mask.data(), 5);
    const float expected = std::min(small * f.factor, 1.0f);
    for (int c = 0; c < 5; ++c) {
      EXPECT_EQ(pr[c], expected) << f.mask << " column " << c;
      EXPECT_EQ(want[c], expected) << f.mask << " column " << c;
    }
  }
  // A missing mask is a program error before any pixel changes.
  std::vector<float> pr(8, 2.0f), pg(8, 1.0f), pb(8, 0.5f);
  try {
    ToneMapRGBMasked32_SSE2(pr.data(), pg.data(), pb.data(), 1, 8, 8, neutral, nullptr, 8);
    ADD_FAILURE() << "no error";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
  EXPECT_EQ(pr, std::vector<float>(8, 2.0f));
}

}  // namespace

}  // namespace exposure_kernels_sse2_test
