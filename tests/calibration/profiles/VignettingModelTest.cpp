/*
 * Checks the vignette curves, their lookup tables and the inverses of those tables against closed
 * formulas, dense scans and each other. A polynomial in x, the squared radius, is the analytic
 * form; a lookup vignette samples it into a table of values and slopes and interpolates between
 * the entries. An inverse can be built as a table or read straight from the source table, and the
 * two must agree exactly.
 */
#include "calibration/profiles/VignettingModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Vignetting::LookupTable;
using Vignetting::LookupVignette;
using Vignetting::PolynomialVignette;

// Coefficients() holds the constant term first, so the curve is 1 + c1 x + c2 x^2 + c3 x^3.
PolynomialVignette Poly(float c1, float c2, float c3) {
  PolynomialVignette p;
  p.Coefficients() = {1.0f, c1, c2, c3};
  return p;
}

// Count() leaves out the constant term, which is not a free parameter. A model of no terms still
// evaluates to 1, whereas cleared coefficients give 0 and must not make the count wrap below zero.
TEST(VignettingModelTest, PolynomialResetAndCount) {
  PolynomialVignette three;
  EXPECT_EQ(three.Count(), 3u);
  for (float x : {0.0f, 0.5f, 1.0f, 3.0f}) EXPECT_EQ(three.Evaluate(x), 1.0f);

  PolynomialVignette one(1);
  EXPECT_EQ(one.Count(), 1u);
  EXPECT_EQ(one.Coefficients(), (std::vector<float>{1.0f, 0.0f}));

  PolynomialVignette zero(0);
  EXPECT_EQ(zero.Count(), 0u);
  EXPECT_EQ(zero.Evaluate(2.0f), 1.0f);

  PolynomialVignette empty;
  empty.Coefficients().clear();
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.Evaluate(2.0f), 0.0f);
}

TEST(VignettingModelTest, PolynomialEvaluateAndBasis) {
  const PolynomialVignette p = Poly(-0.5f, 0.25f, -0.125f);
  const float x = 0.6f;
  EXPECT_NEAR(p.Evaluate(x), 1 - 0.5 * x + 0.25 * x * x - 0.125 * x * x * x, 1e-6);
  float basis[4] = {0, 0, 0, -7};
  // The basis is the derivative of the value by each free coefficient, that is x, x^2 and x^3; the
  // fourth slot is a guard.
  p.Basis(x, basis);
  EXPECT_FLOAT_EQ(basis[0], x);
  EXPECT_FLOAT_EQ(basis[1], x * x);
  EXPECT_FLOAT_EQ(basis[2], x * x * x);
  EXPECT_EQ(basis[3], -7);  // only Count() entries are written
}

// GetParams and SetParams move the caller's pointer past what they used, so calls in the same
// order share one array. Three terms and one term fill four of the five slots; the constant 1 is
// not packed and survives SetParams.
TEST(VignettingModelTest, CursorsPackModelsBackToBack) {
  PolynomialVignette a = Poly(-0.1f, -0.2f, -0.3f);
  PolynomialVignette b(1);
  b.Coefficients()[1] = -0.9f;

  float packed[5] = {};
  float* out = packed;
  a.GetParams(out);
  b.GetParams(out);
  EXPECT_EQ(out, packed + 4);
  EXPECT_EQ(packed[3], -0.9f);

  packed[0] = 0.5f;
  packed[3] = 0.7f;
  PolynomialVignette a2, b2(1);
  const float* in = packed;
  a2.SetParams(in);
  b2.SetParams(in);
  EXPECT_EQ(in, packed + 4);
  EXPECT_EQ(a2.Coefficients(), (std::vector<float>{1.0f, 0.5f, -0.2f, -0.3f}));
  EXPECT_EQ(b2.Coefficients(), (std::vector<float>{1.0f, 0.7f}));
}

// IsDecreasing looks at dV/dx, MaxSlope at dV/dr with x = r^2. For c1 = 0.1, dV/dr is 0.2 r, so
// its maximum over [0, 1] is 0.2; for a falling curve it is 0, reached at r = 0. A maxSlope of -1
// skips that check.
TEST(VignettingModelTest, PolynomialMonotonicityAndSlope) {
  struct Case {
    float c1, c2, c3;
    bool decreasing;
    float maxSlope;
  };
  const Case cases[] = {
      {-0.3f, 0, 0, true, 0.0f},
      {0.1f, 0, 0, false, 0.2f},
      // Falls at both ends but rises in between: dV/dx = -0.1 + 1.2x - 1.2x^2
      // peaks at x = 0.5 with +0.2.
      {-0.1f, 0.6f, -0.4f, false, -1},
      // Decreasing throughout, interior extremum of dV/dx inside [0, 1].
      {-0.5f, 0.3f, -0.1f, true, 0.0f},
  };
  for (const Case& c : cases) {
    const PolynomialVignette p = Poly(c.c1, c.c2, c.c3);
    EXPECT_EQ(p.IsDecreasing(), c.decreasing) << c.c1 << " " << c.c2 << " " << c.c3;
    if (c.maxSlope >= 0) {
      EXPECT_NEAR(p.MaxSlope(), c.maxSlope, 1e-6);
    }
  }
  // Interior maximum of dV/dr, checked against a dense scan.
  const PolynomialVignette bump = Poly(-0.1f, 0.6f, -0.4f);
  float scan = 0;
  for (int i = 0; i <= 100000; ++i) {
    const float r = i / 100000.0f;
    scan = std::max(scan, 2 * -0.1f * r + 4 * 0.6f * r * r * r + 6 * -0.4f * std::pow(r, 5.0f));
  }
  EXPECT_GT(bump.MaxSlope(), 0.0f);
  EXPECT_NEAR(bump.MaxSlope(), scan, 1e-4);
}

TEST(VignettingModelTest, CloneIsIndependent) {
  PolynomialVignette p = Poly(-0.2f, 0, 0);
  std::unique_ptr<Vignetting::VignetteModel> copy = p.Clone();
  p.Coefficients()[1] = -0.4f;
  // 1 - 0.2 = 0.8 is the value before the original changed; shared coefficients would give 0.6.
  EXPECT_FLOAT_EQ(copy->Evaluate(1.0f), 0.8f);
}

TEST(VignettingModelTest, LookupVignetteFollowsSource) {
  const PolynomialVignette p = Poly(-0.3f, 0.05f, -0.02f);
  const LookupVignette table(p);
  EXPECT_EQ(table.Table().Size(), 1024u);
  EXPECT_EQ(table.Count(), 0u);
  for (float x : {0.0f, 0.1234f, 0.5f, 0.99f, 1.0f}) EXPECT_NEAR(table.Evaluate(x), p.Evaluate(x), 1e-5);
  EXPECT_TRUE(table.IsDecreasing());
  // The table's slope is taken per x, not per radius: it stays below 0 here, where the polynomial
  // gives 0 at the centre, and the rising curve below gives 0.1 instead of 0.2.
  EXPECT_LT(table.MaxSlope(), 0.0f);

  const LookupVignette rising(Poly(0.1f, 0, 0));
  EXPECT_FALSE(rising.IsDecreasing());
  EXPECT_NEAR(rising.MaxSlope(), 0.1f, 1e-3);

  EXPECT_EQ(LookupVignette().MaxSlope(), 0.0f);
  EXPECT_NEAR(table.Clone()->Evaluate(0.5f), p.Evaluate(0.5f), 1e-5);
}

LookupTable Identity(uint32_t n = 1024) {
  LookupTable t(n);
  t.Fill([](float x) { return x; }, 0.0f, 1.0f);
  return t;
}

TEST(VignettingModelTest, TableClampsOutsideItsInterval) {
  LookupTable t(11);
  // Eleven samples over [1, 2] are 0.1 apart and run from 5 to 8. Outside, the value holds at the
  // nearer end and the derivative is 0. At 1.55 the result is halfway between 6.5 and 6.8.
  t.Fill([](float x) { return 2 + 3 * x; }, 1.0f, 2.0f);
  EXPECT_FLOAT_EQ(t.Evaluate(0.0f), 5.0f);
  EXPECT_FLOAT_EQ(t.Evaluate(1.0f), 5.0f);
  EXPECT_FLOAT_EQ(t.Evaluate(9.0f), 8.0f);
  EXPECT_FLOAT_EQ(t.Evaluate(1.55f), 6.65f);
  EXPECT_EQ(t.Derivative(0.5f), 0.0f);
  EXPECT_EQ(t.Derivative(2.5f), 0.0f);
  EXPECT_NEAR(t.Derivative(1.55f), 3.0f, 1e-4);
  EXPECT_TRUE(std::isnan(t.Evaluate(NAN)));
  // Just below hi still interpolates within the table.
  EXPECT_NEAR(t.Evaluate(std::nextafter(2.0f, 0.0f)), 8.0f, 1e-5);
}

TEST(VignettingModelTest, TableSlopeRangesAndDirection) {
  // First four slopes negative, the rest positive.
  std::vector<float> samples(1024);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = i < 5 ? 1.0f - 0.01f * i : 0.96f + 0.001f * (i - 4);
  LookupTable t;
  t.SetSamples(samples, 0.0f, 1.0f);
  EXPECT_EQ(t.lastIndex, 1023u);
  EXPECT_LT(t.MinSlope(), 0.0f);
  // The step is 1/1023, so 1/255 lies just past the fourth step and the query leaves out the
  // falling ones.
  EXPECT_GT(t.MinSlope(0.0f + 1.0f / 255.0f, 1.0f), 0.0f);
  EXPECT_EQ(t.Direction(), 0);
  EXPECT_EQ(t.MaxSlope(2.0f, 3.0f), 0.0f);  // interval outside the table

  EXPECT_EQ(Identity().Direction(), 1);
  LookupTable flat(8);
  flat.Fill([](float) { return 0.5f; }, 0.0f, 1.0f);
  EXPECT_EQ(flat.Direction(), 0);

  // Clamping the four negative slopes to 0 keeps the first value of 1.0 up to entry 4, and the
  // rest rises from there.
  t.MakeMonotone(+1);
  EXPECT_EQ(t.Direction(), 1);
  EXPECT_FLOAT_EQ(t.values[4], 1.0f);
}

TEST(VignettingModelTest, MakeMonotoneUpToSmoothsTheTail) {
  // Decreasing, then a rise from x = 0.8 on.
  LookupTable t(101);
  t.Fill([](float x) { return x < 0.8f ? 1 - x : 0.2f + (x - 0.8f); }, 0.0f, 1.0f);
  // Slopes are stored per entry, so a gradient of -1 at a step of 0.01 reads -0.01. Replacing the
  // rise carries the fall on to 0 at the last entry, where the source has 0.4.
  t.MakeMonotoneUpTo(0.5f, true);
  // Before 0.5 slopes are clamped (already negative), after it they are
  // the running mean of the previous ten: still -0.01 until the rise.
  EXPECT_NEAR(t.slopes[10], -0.01f, 1e-6);
  EXPECT_NEAR(t.slopes[85], -0.01f, 1e-6);
  EXPECT_EQ(t.Direction(), -1);
  EXPECT_NEAR(t.values[100], 0.0f, 1e-4);
}

TEST(VignettingModelTest, ExtremesAndInverse) {
  LookupTable t(5);
  // Both extremes occur twice; the first one wins, so the minimum is at 1/4 and the maximum at
  // 2/4.
  t.SetSamples({0.3f, 0.1f, 0.9f, 0.1f, 0.9f}, 0.0f, 1.0f);
  const LookupTable::Extremes e = t.FindExtremes();
  EXPECT_EQ(e.minValue, 0.1f);
  EXPECT_EQ(e.minAbscissa, 0.25f);
  EXPECT_EQ(e.maxValue, 0.9f);
  EXPECT_EQ(e.maxAbscissa, 0.5f);

  LookupTable inverse;
  Identity().BuildInverse(inverse);
  EXPECT_EQ(inverse.Size(), 65536u);
  for (float v : {0.0f, 0.001f, 0.25f, 0.5f, 0.777f, 1.0f}) EXPECT_NEAR(inverse.Evaluate(v), v, 1e-4);

  // A curve: the inverse undoes it.
  LookupTable square(1024);
  square.Fill([](float x) { return x * x; }, 0.0f, 1.0f);
  LookupTable root;
  square.BuildInverse(root);
  for (float x : {0.1f, 0.5f, 0.9f}) EXPECT_NEAR(root.Evaluate(square.Evaluate(x)), x, 2e-3);

  // Inverting in place.
  LookupTable self = Identity();
  // Source and target are the same table, so the samples must be read before they are overwritten.
  self.BuildInverse(self, 1024);
  EXPECT_NEAR(self.Evaluate(0.3f), 0.3f, 1e-4);

  // A flat stretch stays finite.
  LookupTable plateau(5);
  // The slopes along the plateau are zero, so an inverse that divided by them unguarded would not
  // be finite.
  plateau.SetSamples({0.0f, 0.5f, 0.5f, 0.5f, 1.0f}, 0.0f, 1.0f);
  LookupTable flatInverse;
  plateau.BuildInverse(flatInverse, 64);
  for (float v : flatInverse.values) EXPECT_TRUE(std::isfinite(v));
}

// An inverse is rebuilt into the table of the one before it, which keeps
// its storage: nothing of the earlier inverse (its size, its range, the
// entries it reached) survives into the new one.
TEST(VignettingModelTest, AnInverseBuiltIntoAnotherIsTheFreshOne) {
  LookupTable square(1024), partial(4);
  square.Fill([](float x) { return x * x; }, 0.0f, 1.0f);
  // Falls and rises again: targets below its first value are never reached.
  partial.SetSamples({0.6f, 0.2f, 0.4f, 1.0f}, 0.0f, 1.0f);
  struct Case {
    const char* name;
    const LookupTable& before;
    uint32_t beforeCount;
    const LookupTable& after;
    uint32_t afterCount;
  };
  const Case cases[] = {{"same size", square, 65536, partial, 65536},
                        {"smaller", square, 65536, partial, 64},
                        {"larger", partial, 64, square, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupTable reused, fresh;
    c.before.BuildInverse(reused, c.beforeCount);
    c.after.BuildInverse(reused, c.afterCount);
    c.after.BuildInverse(fresh, c.afterCount);
    EXPECT_EQ(reused.values, fresh.values);
    EXPECT_EQ(reused.slopes, fresh.slopes);
    EXPECT_EQ(reused.lo, fresh.lo);
    EXPECT_EQ(reused.hi, fresh.hi);
    EXPECT_EQ(reused.step, fresh.step);
    EXPECT_EQ(reused.lastIndex, fresh.lastIndex);
    EXPECT_EQ(reused.Size(), c.afterCount);
  }
}

// The inverse read without its table gives the tabulated one's values to
// the last bit, wherever it is read: inside, at the entries, outside the
// range, on flat stretches, past a fall and where nothing is reached.
TEST(VignettingModelTest, AnInverseReadWithoutItsTableIsTheTabulatedOne) {
  LookupTable square(1024), partial(4), plateau(5), noisy(300);
  square.Fill([](float x) { return x * x; }, 0.0f, 1.0f);
  partial.SetSamples({0.6f, 0.2f, 0.4f, 1.0f}, 0.0f, 1.0f);
  plateau.SetSamples({0.0f, 0.5f, 0.5f, 0.5f, 1.0f}, 0.0f, 1.0f);
  std::vector<float> wavy(300);
  // The sine changes by up to 0.015 per entry against a steady rise of 0.002, so the curve turns
  // back repeatedly.
  for (size_t i = 0; i < wavy.size(); ++i) wavy[i] = 0.002f * float(i) + 0.05f * std::sin(0.3f * float(i));
  noisy.SetSamples(wavy, 0.1f, 0.9f);
  struct Case {
    const char* name;
    const LookupTable& table;
    uint32_t count;
  } cases[] = {{"increasing", square, 65536},
               {"falls first", partial, 64},
               {"flat stretch", plateau, 64},
               {"rises and falls", noisy, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupTable tabulated;
    c.table.BuildInverse(tabulated, c.count);
    const Vignetting::LookupInverse read(c.table, c.count);
    const float lo = tabulated.lo, hi = tabulated.hi;
    // The sweep runs 2% of the range past either end, which covers the reads outside it.
    for (int k = -20; k <= 1020; ++k) {
      const float v = lo + (hi - lo) * float(k) / 1000.0f;
      EXPECT_EQ(read.Evaluate(v), tabulated.Evaluate(v)) << v;
    }
    for (uint32_t k = 0; k < c.count; k += 7) {
      const float v = lo + tabulated.step * float(k);
      EXPECT_EQ(read.Evaluate(v), tabulated.Evaluate(v)) << v;
    }
    EXPECT_TRUE(std::isnan(read.Evaluate(NAN)));
  }
  // A default-constructed inverse has no source table and reads as 0.
  EXPECT_EQ(Vignetting::LookupInverse().Evaluate(0.5f), 0.0f);
}

}  // namespace
