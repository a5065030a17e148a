// The SSE2 heal kernels against their references through the kernel
// harness. The sweeps read two samples around their area, so their source is
// a plane two samples larger on every side whose area corner has the case's
// phase; the destination and the mask are the area itself. The oracles allow
// the single-precision rounding of differently grouped sums, relative to
// the sizes of the terms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "raw/kernels/wz_heal_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/simd/wz_cpu.h"
#include "raw/simd/wz_heal_kernels_sse2.h"
#include "tests/support/KernelHarness.h"

namespace heal_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using kestrin_test::KernelCases;
using kestrin_test::KernelPlane;
using Plane = KernelPlane<float>;
using Mask = KernelPlane<uint8_t>;

// A result within a few single-precision steps of the terms that made it.
bool CloseTo(double expect, float got, double scale) {
  if (std::isnan(expect)) return std::isnan(got);
  if (!(scale < 1e36)) return true;  // past what single precision holds term by term
  if (std::isinf(expect)) return got == float(expect);
  return std::fabs(double(got) - expect) <= 8.0 * std::numeric_limits<float>::epsilon() * scale + 1e-37;
}

// The sweep's value at the source sample and the sizes of its terms.
double Stencil(const Plane& src, uint32_t r, int32_t c, bool diagonalOnly, double& scale) {
  const auto at = [&](int32_t dr, int32_t dc) { return double(src.At(r + 2 + dr, c + 2 + dc)); };
  const double d4[] = {at(-1, -1), at(-1, 1), at(1, -1), at(1, 1)};
  if (diagonalOnly) {
    scale = 0.25 * (std::fabs(d4[0]) + std::fabs(d4[1]) + std::fabs(d4[2]) + std::fabs(d4[3]));
    return 0.25 * (d4[0] + d4[1] + d4[2] + d4[3]);
  }
  const double n4[] = {at(-1, 0), at(1, 0), at(0, -1), at(0, 1)};
  const double f4[] = {at(-2, 0), at(2, 0), at(0, -2), at(0, 2)};
  double n = 0, d = 0, f = 0, an = 0, ad = 0, af = 0;
  for (int i = 0; i < 4; ++i) {
    n += n4[i], d += d4[i], f += f4[i];
    an += std::fabs(n4[i]), ad += std::fabs(d4[i]), af += std::fabs(f4[i]);
  }
  scale = (8 * an + 2 * ad + af + 12 * std::fabs(at(0, 0))) * 0.03125;
  return (8 * n - (2 * d + f) + 12 * at(0, 0)) * 0.03125;
}

// The planes of one sweep case: the framed source, the destination before
// and after, and the mask.
struct Sweep {
  explicit Sweep(const KernelCase& c)
      : src(c.rows + 4, c.cols + 4, (c.phase + 2) % 4),
        before(c.rows, c.cols, c.phase),
        dst(c.rows, c.cols, c.phase, c.pageEnd),
        mask(c.rows, c.cols, c.phase, c.pageEnd),
        maskBefore(c.rows, c.cols, c.phase) {}
  const float* Src() const { return &src.At(2, 2); }
  Plane src, before, dst;
  Mask mask, maskBefore;
};

enum sweep_kind { kBiharmonic, kHarmonicMasked, kBiharmonicMasked };

void RunSweep(sweep_kind kind, Sweep& s, uint32_t rows, uint32_t cols) {
  const int32_t ss = s.src.RowStep(), ds = s.dst.RowStep(), ms = s.mask.RowStep();
  switch (kind) {
    case kBiharmonic: RelaxBiharmonic32_SSE2(s.Src(), ss, s.dst.Data(), ds, rows, cols); break;
    case kHarmonicMasked:
      RelaxHarmonicMasked32_SSE2(s.Src(), ss, s.dst.Data(), ds, s.mask.Data(), ms, rows, cols);
      break;
    case kBiharmonicMasked:
      RelaxBiharmonicMasked32_SSE2(s.Src(), ss, s.dst.Data(), ds, s.mask.Data(), ms, rows, cols);
      break;
  }
}

TEST(HealKernelsSSE2, TheSweepsPassTheHarness) {
  for (sweep_kind kind : {kBiharmonic, kHarmonicMasked, kBiharmonicMasked}) {
    SCOPED_TRACE(int(kind));
    for (const KernelCase& c : KernelCases(4)) {
      SCOPED_TRACE(kestrin_test::Describe(c));
      std::mt19937 rng(c.seed);
      Sweep s(c);
      s.src.Fill([&] { return kestrin_test::RandomFloat(rng, -1.0f, 2.0f, 0.1); });
      s.before.Fill([&] { return kestrin_test::RandomFloat(rng, -1.0f, 1.0f, 0.0); });
      s.dst.CopyFrom(s.before);
      // Whole blocks of zeros and single lanes set.
      std::uniform_int_distribution<int> byte(0, 7);
      s.mask.Fill([&] {
        const int b = byte(rng);
        return uint8_t(b < 4 ? 0 : b == 7 ? 255 : b);
      });
      s.maskBefore.CopyFrom(s.mask);
      const kestrin_test::MxcsrWatch watch;
      RunSweep(kind, s, c.rows, c.cols);
      EXPECT_TRUE(watch.Unchanged());
      EXPECT_TRUE(s.dst.OutsideBlocksUnchanged(s.before));
      EXPECT_TRUE(s.mask.OutsideBlocksUnchanged(s.maskBefore));
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(s.dst, [&](uint32_t r, uint32_t col, float got) {
        const int32_t j = int32_t(col);
        const float centre = s.src.At(r + 2, j + 2);
        if (kind != kBiharmonic && !s.mask.At(r, j)) return kestrin_test::UlpDistance(centre, got) == 0;
        double scale = 0;
        const double expect = Stencil(s.src, r, j, kind == kHarmonicMasked, scale);
        return CloseTo(expect, got, scale);
      }));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(HealKernelsSSE2, TheRatioBlendPassesTheHarness) {
  for (const KernelCase& c : KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    Plane sp(c.rows, c.cols, c.phase), tp(c.rows, c.cols, c.phase), before(c.rows, c.cols, c.phase),
        ref(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
    sp.Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.1); });
    // Small denominators too, so that the floor and the cap are met.
    tp.Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 0.2f, 0.1); });
    before.Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.1); });
    ref.CopyFrom(before);
    got.CopyFrom(before);
    RefBlendHealRatio32(sp.Data(), sp.RowStep(), tp.Data(), tp.RowStep(), ref.Data(), ref.RowStep(), c.rows, c.cols);
    const kestrin_test::MxcsrWatch watch;
    BlendHealRatio32_SSE2(sp.Data(), sp.RowStep(), tp.Data(), tp.RowStep(), got.Data(), got.RowStep(), c.rows, c.cols);
    EXPECT_TRUE(watch.Unchanged());
    EXPECT_TRUE(got.OutsideBlocksUnchanged(before));
    EXPECT_TRUE(kestrin_test::ExpectArea<float>(got, [&](uint32_t r, uint32_t col, float v) {
      const int32_t j = int32_t(col);
      // Near the reference, or the vector form's own single-precision steps,
      // whose quotient flushes to zero where the reference's is denormal.
      const float sv = kestrin_test::SseIn(sp.At(r, j)), tv = kestrin_test::SseIn(tp.At(r, j));
      const float rv = kestrin_test::SseIn(before.At(r, j));
      const float below = tv > kWZHealRatioFloor ? tv : kWZHealRatioFloor;
      float q = kestrin_test::FlushDenormal(float(double(rv) / double(below)));
      q = q < kWZHealRatioLimit ? q : kWZHealRatioLimit;
      const float m = kestrin_test::SseAdd(rv, kestrin_test::SseMul(q, kestrin_test::SseSub(sv, tv)));
      const float model = m > 0.0f ? (m < 1.0f ? m : 1.0f) : 0.0f;
      return v >= 0.0f && v <= 1.0f &&
             (std::fabs(v - ref.At(r, j)) <= 1e-6f * (1.0f + kWZHealRatioLimit) || std::fabs(v - model) <= 1e-6f);
    }));
    if (HasFatalFailure()) return;
  }
}

// Rows longer than the local mask copy, and planes of other phases, take the
// reference unchanged.
TEST(HealKernelsSSE2, CallsThatDoNotFitGiveTheReferenceExactly) {
  for (const uint32_t cols : {4094u, 4100u}) {
    const KernelCase c{2, cols, 3, false, 9};
    SCOPED_TRACE(cols);
    std::mt19937 rng(c.seed);
    Sweep s(c);
    s.src.Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0); });
    s.mask.Fill([&] { return uint8_t(rng() % 3 == 0); });
    for (sweep_kind kind : {kHarmonicMasked, kBiharmonicMasked}) {
      Plane ref(c.rows, c.cols, c.phase);
      s.dst.Fill([] { return 0.0f; });
      ref.Fill([] { return 0.0f; });
      RunSweep(kind, s, c.rows, c.cols);
      if (kind == kHarmonicMasked)
        RefRelaxHarmonicMasked32(s.Src(), s.src.RowStep(), ref.Data(), ref.RowStep(), s.mask.Data(), s.mask.RowStep(),
                                 c.rows, c.cols);
      else
        RefRelaxBiharmonicMasked32(s.Src(), s.src.RowStep(), ref.Data(), ref.RowStep(), s.mask.Data(), s.mask.RowStep(),
                                   c.rows, c.cols);
      uint32_t same = 0;
      for (uint32_t r = 0; r < c.rows; ++r)
        for (int32_t j = 0; j < int32_t(c.cols); ++j) same += s.dst.At(r, j) == ref.At(r, j);
      // 4094 + 3 fits the copy: the vector form, near the reference; past
      // 4096 the reference itself.
      if (cols + c.phase > 4096) {
        EXPECT_EQ(same, c.rows * c.cols);
      } else {
        EXPECT_GT(same, 0u);
      }
    }
  }
  Plane a(2, 9, 1), b(2, 9, 2), out(2, 9, 1), ref(2, 9, 1);
  std::mt19937 rng(3);
  a.Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0); });
  b.Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0); });
  out.CopyFrom(a);
  ref.CopyFrom(a);
  RefBlendHealRatio32(a.Data(), a.RowStep(), b.Data(), b.RowStep(), ref.Data(), ref.RowStep(), 2, 9);
  BlendHealRatio32_SSE2(a.Data(), a.RowStep(), b.Data(), b.RowStep(), out.Data(), out.RowStep(), 2, 9);
  EXPECT_TRUE(kestrin_test::ExpectArea<float>(
      out, [&](uint32_t r, uint32_t j, float v) { return v == ref.At(r, int32_t(j)); }));
}

TEST(HealKernelsSSE2, TheInstallerPutsTheFormsIntoTheirSlots) {
  wz_cpu_set_sse2_override(1);
  wz_install_raw_kernels(true);
  EXPECT_EQ(gWZRawKernelTable.BlendHealRatio32, &BlendHealRatio32_SSE2);
  EXPECT_EQ(gWZRawKernelTable.RelaxBiharmonic32, &RelaxBiharmonic32_SSE2);
  EXPECT_EQ(gWZRawKernelTable.RelaxHarmonicMasked32, &RelaxHarmonicMasked32_SSE2);
  EXPECT_EQ(gWZRawKernelTable.RelaxBiharmonicMasked32, &RelaxBiharmonicMasked32_SSE2);
  EXPECT_EQ(gWZRawKernelTable.CopyMaskedArea32, &RefCopyMaskedArea32);
  wz_install_raw_kernels(false);
  EXPECT_EQ(gWZRawKernelTable.RelaxHarmonicMasked32, &RefRelaxHarmonicMasked32);
  wz_cpu_set_sse2_override(-1);
}

}  // namespace

}  // namespace heal_kernels_sse2_test
