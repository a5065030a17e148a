// The SSE2 mask kernels against their references through the kernel
// harness. Each slot's oracle accepts the reference's value or the value of
// a scalar model of exactly what the slot's contract lets the vector form do
// differently (single-precision intermediates, its own column coordinates,
// flush-to-zero and denormals-are-zero).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "raw/kernels/wz_mask_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/simd/wz_cpu.h"
#include "raw/simd/wz_mask_kernels_sse2.h"
#include "tests/support/KernelHarness.h"

namespace mask_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using kestrin_test::KernelCases;
using kestrin_test::KernelPlane;
using Plane = KernelPlane<float>;

// One operation of the vector form, with its flush-to-zero and
// denormals-are-zero.
using kestrin_test::SseAdd;
using kestrin_test::SseIn;
using kestrin_test::SseMul;
using kestrin_test::SseSub;
// Gives the value a flushing form would return for v, so that Near can set a denormal expectation
// against the vector form's output.
float Out(float v) { return kestrin_test::FlushDenormal(v); }

// Passes got when it lies within ulps of the expected value or of that value flushed. The second
// comparison is needed because the reference may keep a denormal where the vector form returns
// zero, and those two can be many ulps apart. With ulps 0 the distance itself must be zero.
bool Near(float expect, float got, uint32_t ulps) {
  return kestrin_test::UlpDistance(expect, got) <= ulps || kestrin_test::UlpDistance(Out(expect), got) <= ulps;
}

// Planes of one case: an input, the reference's copy and the vector form's.
struct Trio {
  // The three planes share the case's size and phase, so a column falls into the same lane of a
  // block in each of them. The page-end setting goes to input and sse; the reference's copy is
  // built without it.
  Trio(const KernelCase& c)
      : input(c.rows, c.cols, c.phase, c.pageEnd),
        ref(c.rows, c.cols, c.phase),
        sse(c.rows, c.cols, c.phase, c.pageEnd) {}
  // Draws the samples once and copies them, so both forms start from the same values. Call it
  // before either kernel runs: the copies would overwrite results.
  void Fill(std::mt19937& rng, float lo, float hi, double special) {
    input.Fill([&] { return kestrin_test::RandomFloat(rng, lo, hi, special); });
    ref.CopyFrom(input);
    sse.CopyFrom(input);
  }
  // input stays as filled while the kernels write to ref and sse; the oracles read the values
  // before the call from it, and the checks outside the blocks compare against it.
  Plane input, ref, sse;
};

// Runs the vector form on every harness case: it must leave the SSE register
// as it found it and touch nothing outside its blocks, and each area sample
// must pass the oracle.
template <typename Run>
void ForEveryCase(Run run) {
  for (const KernelCase& c : KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    // Each case seeds its own generator, so its samples don't depend on the cases run before it
    // and a failing case can be repeated from its seed.
    std::mt19937 rng(c.seed);
    run(c, rng);
    // EXPECT failures are not fatal, so the remaining cases still run after one; a fatal failure
    // ends the loop.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The plane-arithmetic slots, each as (planes, scalars) -> one sample.
struct PlaneSlot {
  const char* name;
  // Distance allowed from the reference or from the model. Slots with a single rounded operation
  // per sample have 0, those that chain several have 4.
  uint32_t ulps;
  // Sources A and B (B unused by one-source slots), the destination value
  // before the call; returns the model's value.
  float (*model)(float a, float b, float d, float p, float q, bool clamp);
  // Adapters that give kernels with different parameter lists one signature. They capture nothing,
  // which lets them convert to plain function pointers; p and q carry whatever scalars the slot
  // takes, and unused arguments stay unnamed.
  void (*ref)(const float* a, int32_t aStep, const float* b, int32_t bStep, float* d, int32_t dStep, uint32_t rows,
              uint32_t cols, float p, float q, bool clamp);
  void (*sse)(const float* a, int32_t aStep, const float* b, int32_t bStep, float* d, int32_t dStep, uint32_t rows,
              uint32_t cols, float p, float q, bool clamp);
  // Whether the kernel takes a clamp flag; where it does not, the test passes false to the model
  // as well.
  bool clamps;
};

// The models apply the shared limit function to the finished sum or product, after the last
// rounding.
float Limit(float v) { return wz_limit_mask_value(v); }

const PlaneSlot kPlaneSlots[] = {
    {"CombineMask32", 4,
     [](float a, float, float d, float p, float, bool) {
       // Moves d toward 1 for positive p and toward -1 for negative p. With a = 0.5 and d = 0.2, p
       // = 0.5 gives e = 0.25, keep = 0.75 and 0.15 + 0.25 = 0.4; p = -0.5 gives e = -0.25, the
       // same keep and 0.15 - 0.25 = -0.1.
       const float e = SseMul(p, a);
       const float keep = p > 0.0f ? SseSub(1.0f, e) : SseAdd(1.0f, e);
       // At p = 0 the sample comes back bit for bit. Sent through the arithmetic, a denormal d
       // would be flushed to zero.
       return p == 0.0f ? d : SseAdd(SseMul(keep, d), e);
     },
     [](const float* a, int32_t as, const float*, int32_t, float* d, int32_t ds, uint32_t r, uint32_t c, float p, float,
        bool) { RefCombineMask32(a, as, d, ds, p, r, c); },
     [](const float* a, int32_t as, const float*, int32_t, float* d, int32_t ds, uint32_t r, uint32_t c, float p, float,
        bool) { CombineMask32_SSE2(a, as, d, ds, p, r, c); },
     false},
    {"BlendTowardValue32", 4,
     [](float a, float, float d, float target, float amount, bool) {
       // An amount of exactly 1 uses a as it is, without a multiplication that would flush a
       // denormal. Otherwise the product is rounded first: a = 0.5, amount = 0.5, target = 1 and d
       // = 0.2 give p = 0.25 and 0.2 + 0.8 x 0.25 = 0.4.
       const float p = amount == 1.0f ? a : SseMul(amount, a);
       return SseAdd(d, SseMul(SseSub(target, d), p));
     },
     [](const float* a, int32_t as, const float*, int32_t, float* d, int32_t ds, uint32_t r, uint32_t c, float p,
        float q, bool) { RefBlendTowardValue32(a, as, d, ds, p, q, r, c); },
     [](const float* a, int32_t as, const float*, int32_t, float* d, int32_t ds, uint32_t r, uint32_t c, float p,
        float q, bool) { BlendTowardValue32_SSE2(a, as, d, ds, p, q, r, c); },
     false},
    {"AddPlanes32", 0,
     [](float a, float b, float, float, float, bool clamp) { return clamp ? Limit(SseAdd(a, b)) : SseAdd(a, b); },
     [](const float* a, int32_t as, const float* b, int32_t bs, float* d, int32_t ds, uint32_t r, uint32_t c, float,
        float, bool clamp) { RefAddPlanes32(a, as, b, bs, d, ds, r, c, clamp); },
     [](const float* a, int32_t as, const float* b, int32_t bs, float* d, int32_t ds, uint32_t r, uint32_t c, float,
        float, bool clamp) { AddPlanes32_SSE2(a, as, b, bs, d, ds, r, c, clamp); },
     true},
    {"ScalePlane32", 0,
     [](float a, float, float, float p, float, bool clamp) { return clamp ? Limit(SseMul(p, a)) : SseMul(p, a); },
     [](const float* a, int32_t as, const float*, int32_t, float* d, int32_t ds, uint32_t r, uint32_t c, float p, float,
        bool clamp) { RefScalePlane32(p, a, as, d, ds, r, c, clamp); },
     [](const float* a, int32_t as, const float*, int32_t, float* d, int32_t ds, uint32_t r, uint32_t c, float p, float,
        bool clamp) { ScalePlane32_SSE2(p, a, as, d, ds, r, c, clamp); },
     true},
    {"AccumulateScaledPlane32", 4,
     [](float a, float, float d, float p, float, bool) { return SseAdd(d, SseMul(p, a)); },
     [](const float* a, int32_t as, const float*, int32_t, float* d, int32_t ds, uint32_t r, uint32_t c, float p, float,
        bool) { RefAccumulateScaledPlane32(p, a, as, d, ds, r, c); },
     [](const float* a, int32_t as, const float*, int32_t, float* d, int32_t ds, uint32_t r, uint32_t c, float p, float,
        bool) { AccumulateScaledPlane32_SSE2(p, a, as, d, ds, r, c); },
     false},
    {"MixPlanes32", 4,
     [](float a, float b, float, float p, float q, bool clamp) {
       // Both products are rounded before they are added, as separate multiply and add
       // instructions do; a fused form would round once less.
       const float v = SseAdd(SseMul(p, a), SseMul(q, b));
       return clamp ? Limit(v) : v;
     },
     [](const float* a, int32_t as, const float* b, int32_t bs, float* d, int32_t ds, uint32_t r, uint32_t c, float p,
        float q, bool clamp) { RefMixPlanes32(a, as, p, b, bs, q, d, ds, r, c, clamp); },
     [](const float* a, int32_t as, const float* b, int32_t bs, float* d, int32_t ds, uint32_t r, uint32_t c, float p,
        float q, bool clamp) { MixPlanes32_SSE2(a, as, p, b, bs, q, d, ds, r, c, clamp); },
     true},
};

TEST(MaskKernelsSSE2, PlaneArithmeticPassesTheHarness) {
  for (const PlaneSlot& slot : kPlaneSlots) {
    SCOPED_TRACE(slot.name);
    ForEveryCase([&](const KernelCase& c, std::mt19937& rng) {
      Trio a(c), b(c), d(c);
      a.Fill(rng, -2.0f, 2.0f, 0.15);
      b.Fill(rng, -2.0f, 2.0f, 0.15);
      d.Fill(rng, -2.0f, 2.0f, 0.15);
      const float scalars[] = {1.0f, -1.0f, 0.0f, 0.37f, -0.8f};
      // Seeds divisible by 3 take p from the fixed scalars and even seeds take q from them, so the
      // branches on 0, 1 and the sign are reached, which random draws would hardly do for exact
      // values. Seed 12 gives p = scalars[2] = 0 and q = scalars[6 % 5] = -1.
      const float p = c.seed % 3 ? kestrin_test::RandomFloat(rng, -1.5f, 1.5f, 0.0) : scalars[c.seed % 5];
      const float q = c.seed % 2 ? kestrin_test::RandomFloat(rng, -1.5f, 1.5f, 0.0) : scalars[(c.seed / 2) % 5];
      const bool clamp = slot.clamps && c.seed % 2;
      slot.ref(a.ref.Data(), a.ref.RowStep(), b.ref.Data(), b.ref.RowStep(), d.ref.Data(), d.ref.RowStep(), c.rows,
               c.cols, p, q, clamp);
      // The watch starts after the reference has run, so a change of the register can be laid to
      // the vector form alone.
      const kestrin_test::MxcsrWatch watch;
      slot.sse(a.sse.Data(), a.sse.RowStep(), b.sse.Data(), b.sse.RowStep(), d.sse.Data(), d.sse.RowStep(), c.rows,
               c.cols, p, q, clamp);
      EXPECT_TRUE(watch.Unchanged());
      EXPECT_TRUE(d.sse.OutsideBlocksUnchanged(d.input));
      EXPECT_TRUE(a.sse.OutsideBlocksUnchanged(a.input));
      // The model reads its operands from the input planes, since d.sse already holds the result.
      // A sample may agree with either the reference or the model, so neighbouring samples can
      // pass by different routes.
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(d.sse, [&](uint32_t r, uint32_t col, float got) {
        const int32_t j = int32_t(col);
        const float model = slot.model(a.input.At(r, j), b.input.At(r, j), d.input.At(r, j), p, q, clamp);
        return Near(d.ref.At(r, j), got, slot.ulps) || Near(model, got, slot.ulps);
      }));
    });
  }
}

TEST(MaskKernelsSSE2, ADestinationThatIsASourceIsReadFirst) {
  // With phase 2 and 23 columns the area starts in lane 2 and ends one sample into its last block,
  // so writing in place is tried on partial blocks at both ends.
  const KernelCase c{3, 23, 2, false, 5};
  std::mt19937 rng(c.seed);
  Trio a(c), b(c);
  a.Fill(rng, -1.0f, 1.0f, 0.0);
  b.Fill(rng, -1.0f, 1.0f, 0.0);
  // The sum replaces its first source, and the mix below then reads that sum and replaces its own
  // second source. Each form works on its own copies, so the calls must stay in this order for
  // both.
  RefAddPlanes32(a.ref.Data(), a.ref.RowStep(), b.ref.Data(), b.ref.RowStep(), a.ref.Data(), a.ref.RowStep(), c.rows,
                 c.cols, true);
  AddPlanes32_SSE2(a.sse.Data(), a.sse.RowStep(), b.sse.Data(), b.sse.RowStep(), a.sse.Data(), a.sse.RowStep(), c.rows,
                   c.cols, true);
  RefMixPlanes32(a.ref.Data(), a.ref.RowStep(), 0.5f, b.ref.Data(), b.ref.RowStep(), 2.0f, b.ref.Data(),
                 b.ref.RowStep(), c.rows, c.cols, false);
  MixPlanes32_SSE2(a.sse.Data(), a.sse.RowStep(), 0.5f, b.sse.Data(), b.sse.RowStep(), 2.0f, b.sse.Data(),
                   b.sse.RowStep(), c.rows, c.cols, false);
  // The sums must be equal, without tolerance. The mix then starts from the same values in both
  // forms, and the 4 ulps allowed for b cover the mix alone.
  EXPECT_TRUE(kestrin_test::ExpectArea<float>(
      a.sse, [&](uint32_t r, uint32_t j, float v) { return v == a.ref.At(r, int32_t(j)); }));
  EXPECT_TRUE(kestrin_test::ExpectArea<float>(
      b.sse, [&](uint32_t r, uint32_t j, float v) { return Near(b.ref.At(r, int32_t(j)), v, 4); }));
}

TEST(MaskKernelsSSE2, GainsPassTheHarnessExactly) {
  ForEveryCase([&](const KernelCase& c, std::mt19937& rng) {
    Trio p0(c), p1(c), p2(c), gain(c);
    for (Trio* t : {&p0, &p1, &p2}) t->Fill(rng, -0.5f, 1.5f, 0.15);
    gain.Fill(rng, 0.0f, 4.0f, 0.15);
    // One row step serves the three colour planes, which is why they are all built from the same
    // case. They are changed in place, while the gain plane is an input.
    RefMultiplyPlanesByGain32(p0.ref.Data(), p1.ref.Data(), p2.ref.Data(), p0.ref.RowStep(), gain.ref.Data(),
                              gain.ref.RowStep(), c.rows, c.cols);
    const kestrin_test::MxcsrWatch watch;
    MultiplyPlanesByGain32_SSE2(p0.sse.Data(), p1.sse.Data(), p2.sse.Data(), p0.sse.RowStep(), gain.sse.Data(),
                                gain.sse.RowStep(), c.rows, c.cols);
    EXPECT_TRUE(watch.Unchanged());
    for (Trio* t : {&p0, &p1, &p2}) {
      EXPECT_TRUE(t->sse.OutsideBlocksUnchanged(t->input));
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(t->sse, [&](uint32_t r, uint32_t col, float got) {
        const int32_t j = int32_t(col);
        // The product has an upper limit of 1 and no lower one: 1.5 x 4 = 6 becomes 1, but -0.5 x
        // 4 stays -2. Written as v < 1 ? v : 1, the limit also turns a NaN into 1.
        const float v = SseMul(t->input.At(r, j), gain.input.At(r, j));
        return Near(t->ref.At(r, j), got, 0) || Near(v < 1.0f ? v : 1.0f, got, 0);
      }));
    }
  });
}

// The vector form's gradient: lanes from base less the phase, then per row
// and per block offsets, each rounded to single; limits max then min.
float GradientModel(uint32_t r, uint32_t c, uint32_t k, double base, double colSlope, double rowSlope, double low,
                    double high) {
  // The value at lane 0 of the first block, k columns left of the area. For column 3 at phase 2
  // the lane is 1 and the block 1, so the steps add up to -2 + 1 + 4 = 3 column slopes from base.
  const double start = base - k * colSlope;
  const uint32_t lane = (c + k) % 4, block = (c + k) / 4;
  float g = float(start + lane * colSlope);
  // The row offset is formed in double, rounded to single and only then added. Joining it with the
  // block offset into one addition would round differently.
  g = SseAdd(g, float(r * rowSlope));
  g = SseAdd(g, float(4.0 * block * colSlope));
  // Taking the maximum first makes high win when the limits are crossed: with low 0.8 and high
  // 0.2, g is raised to at least 0.8 and then cut to 0.2.
  g = std::min(std::max(g, float(low)), float(high));
  // The curve 1 - (1 - g^2)^2 keeps 0 and 1 in place and is smooth between them; g = 0.5 gives q =
  // 0.75 and a result of 0.4375.
  const float q = SseSub(1.0f, SseMul(g, g));
  return SseSub(1.0f, SseMul(q, q));
}

TEST(MaskKernelsSSE2, GradientPassesTheHarness) {
  ForEveryCase([&](const KernelCase& c, std::mt19937& rng) {
    Trio plane(c);
    plane.Fill(rng, -1.0f, 1.0f, 0.2);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double base = u(rng), colSlope = u(rng) * 0.1, rowSlope = u(rng) * 0.1;
    // Every fifth case has its limits crossed, which the two forms read
    // differently (the vector form gives high).
    const double low = c.seed % 5 ? 0.0 : 0.8, high = c.seed % 5 ? 1.0 : 0.2;
    RefRenderGradientMask32(plane.ref.Data(), plane.ref.RowStep(), c.rows, c.cols, base, colSlope, rowSlope, low, high);
    const kestrin_test::MxcsrWatch watch;
    RenderGradientMask32_SSE2(plane.sse.Data(), plane.sse.RowStep(), c.rows, c.cols, base, colSlope, rowSlope, low,
                              high);
    EXPECT_TRUE(watch.Unchanged());
    EXPECT_TRUE(plane.sse.OutsideBlocksUnchanged(plane.input));
    EXPECT_TRUE(kestrin_test::ExpectArea<float>(plane.sse, [&](uint32_t r, uint32_t col, float got) {
      const float model = GradientModel(r, col, c.phase, base, colSlope, rowSlope, low, high);
      // With crossed limits the reference is no valid answer for the vector form, so the model
      // alone decides; otherwise either may match.
      return Near(model, got, 4) || (low <= high && Near(plane.ref.At(r, int32_t(col)), got, 4));
    }));
  });
}

TEST(MaskKernelsSSE2, GradientAgreesWithTheReferenceToRounding) {
  // The harness test lets a sample pass on the model alone, so this one ties the vector form to
  // the reference directly. The ramp runs from -0.3 to -0.3 + 36 x 0.031 + 4 x 0.07 = 1.096, which
  // reaches both limits and the slope between them.
  const KernelCase c{5, 37, 1, false, 9};
  Trio plane(c);
  RefRenderGradientMask32(plane.ref.Data(), plane.ref.RowStep(), c.rows, c.cols, -0.3, 0.031, 0.07, 0.0, 1.0);
  RenderGradientMask32_SSE2(plane.sse.Data(), plane.sse.RowStep(), c.rows, c.cols, -0.3, 0.031, 0.07, 0.0, 1.0);
  EXPECT_TRUE(kestrin_test::ExpectArea<float>(
      plane.sse, [&](uint32_t r, uint32_t j, float v) { return std::fabs(v - plane.ref.At(r, int32_t(j))) < 1e-6f; }));
}

// The dab kernels' arguments, drawn so that the ellipse covers part of the
// area.
struct Dab {
  // The origins are the position of the area's first sample relative to the ellipse's centre, in
  // samples. An origin of -5 therefore puts the centre at row or column 5.
  float target, amount, radiusRows, radiusCols, feather, rowOrigin, colOrigin;
  wz_range_mask_params range;
};

Dab RandomDab(const KernelCase& c, std::mt19937& rng) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  Dab d;
  const float targets[] = {0.0f, 1.0f, 0.5f, -1.0f};
  d.target = c.seed % 2 ? targets[c.seed % 4] : u(rng);
  d.amount = c.seed % 7 == 0 ? 1.0f : u(rng) * 2.0f - 0.5f;
  // Both radii are at least 1, which keeps the reciprocals used by the model finite and no greater
  // than 1.
  d.radiusRows = 1.0f + u(rng) * 6.0f;
  d.radiusCols = 1.0f + u(rng) * 30.0f;
  d.feather = u(rng) * 2.0f - 1.0f;
  // The centre lies between row 0 and one row radius past the area's height, so a dab may be cut
  // by the edge or miss the area altogether.
  d.rowOrigin = -u(rng) * (float(c.rows) + d.radiusRows);
  d.colOrigin = -u(rng) * (float(c.cols) + 4.0f);
  d.range = {u(rng), 1.0f + u(rng) * 2.0f, u(rng), 1.0f + u(rng), u(rng), 0.5f + u(rng)};
  return d;
}

// Weight of a dab at squared distance t, with k as the feather. At t = 0 it is k + (1 - k) = 1,
// and at t = 1 the factor g is 0, so the weight is 0 for any k. Between them k sets the shape: at
// t = 0.5, k = 1 gives about 0.996 and k = 0 about 0.033. The grouping of the products fixes the
// rounding and must stay as written.
float FalloffModel(float t, float k) {
  const float inner = SseAdd(SseMul(SseMul(k, t), t), SseSub(1.0f, k));
  const float s = SseMul(inner, inner);
  const float c = SseMul(t, SseMul(s, s));
  const float g = SseSub(1.0f, c);
  const float h = SseMul(g, g);
  const float h3 = SseMul(SseMul(h, h), h);
  const float tail = SseAdd(h3, SseMul(c, 0.5f));
  return SseMul(h, SseAdd(k, SseMul(SseMul(SseSub(1.0f, k), g), tail)));
}

// One sample as the vector form paints it; `range` null for slots 141 and 143.
float DabModel(const Dab& d, bool raise, const Plane* const* range, uint32_t r, uint32_t col, uint32_t k,
               float before) {
  const float iy = 1.0f / d.radiusRows, ix = 1.0f / d.radiusCols;
  float y = SseMul(d.rowOrigin, iy);
  // The row position is built by repeated addition because the rounding errors pile up that way in
  // the vector form; r x iy would be rounded differently.
  for (uint32_t i = 0; i < r; ++i) y = SseAdd(y, iy);
  const uint32_t lane = (col + k) % 4, block = (col + k) / 4;
  // The first block's lanes are computed in double, then rounded and scaled; later blocks add four
  // columns at a time. For colOrigin -10, phase 1 and column 6, lane 3 gives -8 and one block adds
  // 4, which is -10 + 6 = -4 before scaling.
  float x = SseMul(float(double(d.colOrigin) - k + lane), ix);
  for (uint32_t b = 0; b < block; ++b) x = SseAdd(x, 4.0f * ix);
  const float t = SseAdd(SseMul(x, x), SseMul(y, y));
  const float v = SseIn(before), target = SseIn(d.target), amount = SseIn(d.amount);
  // Samples on or beyond the rim and samples with nothing to gain keep their bits, so before is
  // returned and not v, in which a denormal reads as zero. The negated comparisons also leave a
  // sample alone when t is NaN.
  if (!(t < 1.0f) || (raise ? !(v < target) : !(v != target))) return before;
  float weight = 1.0f;
  if (range) {
    const float centre[3] = {d.range.centre0, d.range.centre1, d.range.centre2};
    const float scale[3] = {d.range.scale0, d.range.scale1, d.range.scale2};
    float P = 0.0f;
    for (int p = 0; p < 3; ++p) {
      if (!range[p]) continue;
      const float e = SseMul(SseSub(range[p]->At(r, int32_t(col)), centre[p]), scale[p]);
      P = p == 0 ? SseMul(e, e) : SseAdd(P, SseMul(e, e));
      // The terms are squares, so P cannot fall again once it reaches 1, and leaving at this plane
      // gives the same answer as testing the full sum.
      if (!(P < 1.0f)) return before;
    }
    // The weight is (1 - P^2)^6, built from squares and one cube: P = 0.5 gives q = 0.75 and a
    // weight of about 0.178. It is 1 at the centre of the range and falls to 0 as P nears 1.
    const float q = SseSub(1.0f, SseMul(P, P));
    const float w = SseMul(q, q);
    weight = SseMul(w, SseMul(w, w));
  }
  const float f = FalloffModel(std::min(t, 1.0f), d.feather);
  if (range && raise) {
    // Here the range weight lowers the target instead of the strength. With target 1 and weight
    // 0.178, a sample of 0.1 is raised toward 0.178, while one of 0.2 already lies above it and
    // stays as it was.
    const float e = SseSub(SseMul(target, weight), v);
    return e > 0.0f ? SseAdd(v, SseMul(e, SseMul(f, amount))) : before;
  }
  if (range) return SseAdd(v, SseMul(SseMul(SseMul(f, weight), amount), SseSub(target, v)));
  return SseAdd(v, SseMul(SseMul(amount, f), SseSub(target, v)));
}

TEST(MaskKernelsSSE2, DabsPassTheHarness) {
  for (int slot : {141, 142, 143, 144}) {
    SCOPED_TRACE(slot);
    const bool ranged = slot == 142 || slot == 144, raise = slot == 143 || slot == 144;
    ForEveryCase([&](const KernelCase& c, std::mt19937& rng) {
      Trio plane(c), r0(c), r1(c), r2(c);
      plane.Fill(rng, -0.5f, 1.5f, 0.1);
      for (Trio* t : {&r0, &r1, &r2}) t->Fill(rng, 0.0f, 1.0f, 0.05);
      const Dab d = RandomDab(c, rng);
      // Range planes 1 and 2 take part in some calls only.
      const bool use1 = c.seed % 3 != 0, use2 = c.seed % 3 == 2;
      // The model reads the untouched inputs, and a null entry must match a null pointer passed to
      // the kernels, or the two would weigh different planes.
      const Plane* planes[3] = {&r0.input, use1 ? &r1.input : nullptr, use2 ? &r2.input : nullptr};
      auto run = [&](bool vector, Plane& out, Plane& a, Plane& b, Plane& e) {
        const float* p1 = use1 ? b.Data() : nullptr;
        const float* p2 = use2 ? e.Data() : nullptr;
        using K141 = void (*)(float, float, float*, int32_t, float, float, float, float, float, uint32_t, uint32_t);
        using K142 = void (*)(float, float, float*, int32_t, const wz_range_mask_params*, const float*, const float*,
                              const float*, int32_t, float, float, float, float, float, uint32_t, uint32_t);
        if (!ranged) {
          const K141 k = raise ? (vector ? RenderEllipseMaskMax32_SSE2 : RefRenderEllipseMaskMax32)
                               : (vector ? RenderEllipseMask32_SSE2 : RefRenderEllipseMask32);
          k(d.target, d.amount, out.Data(), out.RowStep(), d.radiusRows, d.radiusCols, d.feather, d.rowOrigin,
            d.colOrigin, c.rows, c.cols);
        } else {
          const K142 k = raise ? (vector ? RenderEllipseRangeMaskMax32_SSE2 : RefRenderEllipseRangeMaskMax32)
                               : (vector ? RenderEllipseRangeMask32_SSE2 : RefRenderEllipseRangeMask32);
          k(d.target, d.amount, out.Data(), out.RowStep(), &d.range, a.Data(), p1, p2, a.RowStep(), d.radiusRows,
            d.radiusCols, d.feather, d.rowOrigin, d.colOrigin, c.rows, c.cols);
        }
      };
      run(false, plane.ref, r0.ref, r1.ref, r2.ref);
      const kestrin_test::MxcsrWatch watch;
      run(true, plane.sse, r0.sse, r1.sse, r2.sse);
      EXPECT_TRUE(watch.Unchanged());
      EXPECT_TRUE(plane.sse.OutsideBlocksUnchanged(plane.input));
      // Near the rim the two forms can disagree on whether t is below 1, so one paints a sample
      // that the other leaves. Accepting either answer per sample allows for that.
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(plane.sse, [&](uint32_t r, uint32_t col, float got) {
        const float before = plane.input.At(r, int32_t(col));
        const float model = DabModel(d, raise, ranged ? planes : nullptr, r, col, c.phase, before);
        return Near(model, got, 4) || Near(plane.ref.At(r, int32_t(col)), got, 4);
      }));
    });
  }
}

TEST(MaskKernelsSSE2, DabsAgreeWithTheReferenceToRounding) {
  // A 60 x 80 dab on a 64 x 96 area of zeros: the two forms differ by
  // rounding only, and a few samples on the rim may fall either way with a
  // weight near 0.
  const KernelCase c{64, 96, 3, false, 3};
  // The centre lies between samples, at row 31.5 and column 47.5, so the dab reaches rows 2 to 61
  // and columns 8 to 87 and leaves a border unpainted on each side.
  Trio plane(c);
  RefRenderEllipseMask32(1.0f, 0.8f, plane.ref.Data(), plane.ref.RowStep(), 30.0f, 40.0f, 0.4f, -31.5f, -47.5f, c.rows,
                         c.cols);
  RenderEllipseMask32_SSE2(1.0f, 0.8f, plane.sse.Data(), plane.sse.RowStep(), 30.0f, 40.0f, 0.4f, -31.5f, -47.5f,
                           c.rows, c.cols);
  EXPECT_TRUE(kestrin_test::ExpectArea<float>(
      plane.sse, [&](uint32_t r, uint32_t j, float v) { return std::fabs(v - plane.ref.At(r, int32_t(j))) <= 2e-6f; }));
}

TEST(MaskKernelsSSE2, PlanesOfDifferentPhasesGoToTheReference) {
  // Column 0 sits in lane 1 of a and in lane 2 of b, so aligned blocks of the two planes never
  // hold the same columns.
  Plane a(2, 9, 1), b(2, 9, 2), ref(2, 9, 2);
  std::mt19937 rng(4);
  a.Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0); });
  b.Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0); });
  ref.CopyFrom(b);
  Plane before(2, 9, 2);
  before.CopyFrom(b);
  RefCombineMask32(a.Data(), a.RowStep(), ref.Data(), ref.RowStep(), 0.7f, 2, 9);
  CombineMask32_SSE2(a.Data(), a.RowStep(), b.Data(), b.RowStep(), 0.7f, 2, 9);
  // Bit for bit the reference's, and nothing beside the area written.
  EXPECT_TRUE(
      kestrin_test::ExpectArea<float>(b, [&](uint32_t r, uint32_t j, float v) { return v == ref.At(r, int32_t(j)); }));
  // Columns -2, -1 and 9 share blocks with the area at phase 2, and the harness's check outside
  // the blocks would not notice a write there; column 10 begins the next block.
  for (int32_t j : {-2, -1, 9, 10}) EXPECT_EQ(b.At(0, j), before.At(0, j));
}

TEST(MaskKernelsSSE2, TheInstallerPutsTheFormsIntoTheirSlots) {
  // The override is set before the first install and put back to -1 at the end. The checks are
  // EXPECTs, so a mismatch still reaches that restoring code.
  wz_cpu_set_sse2_override(1);
  wz_install_raw_kernels(true);
  EXPECT_EQ(gWZRawKernelTable.CombineMask32, &CombineMask32_SSE2);
  EXPECT_EQ(gWZRawKernelTable.RenderEllipseRangeMaskMax32, &RenderEllipseRangeMaskMax32_SSE2);
  EXPECT_EQ(gWZRawKernelTable.MultiplyPlanesByGain32, &MultiplyPlanesByGain32_SSE2);
  // The table is global, so installing the references again also keeps the vector forms from
  // staying in it for later tests.
  wz_install_raw_kernels(false);
  EXPECT_EQ(gWZRawKernelTable.CombineMask32, &RefCombineMask32);
  wz_cpu_set_sse2_override(-1);
}

}  // namespace

}  // namespace mask_kernels_sse2_test
