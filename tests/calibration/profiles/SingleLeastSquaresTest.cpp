/*
 * Exercises a Levenberg-Marquardt solver in single precision on small problems whose answers are
 * known. A test wraps its residuals, and optionally a Jacobian, in a function object that logs the
 * points it is evaluated at, then hands it to Run with a start vector and a residual vector that
 * Run overwrites. The log is what lets the tests check evaluation counts, the first difference
 * step and that refused input is never evaluated.
 */
#include "calibration/profiles/SingleLeastSquares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace single_least_squares_test {

namespace {

using kelbo_pmt::dense_matrix_f;
using kelbo_pmt::optimization::least_squares_function;
using kelbo_pmt::optimization::levenberg_marquardt;

// Residuals from a lambda; records every point it is evaluated at.
class Lambda : public least_squares_function<float> {
 public:
  using Residuals = std::function<void(const std::vector<float>&, std::vector<float>&)>;
  using Jacobian = std::function<void(const std::vector<float>&, dense_matrix_f&)>;

  // The base class learns from bool(j) whether derivatives are supplied. Bases are initialised
  // before members, so j is tested before it is moved into fJ.
  Lambda(int n, int m, Residuals f, Jacobian j = nullptr)
      : least_squares_function<float>(n, m, bool(j)), fF(std::move(f)), fJ(std::move(j)) {}

  // The point is logged before the failure test, so points.size() is the number of the current
  // call, counted from 1. With failAt = 9 the ninth call is the first to set the flag, and its
  // residuals are still written.
  void residuals(const std::vector<float>& x, std::vector<float>& out) override {
    points.push_back(x);
    fF(x, out);
    if (failAt != 0 && points.size() >= failAt) set_failed();
  }
  void jacobian(const std::vector<float>& x, const std::vector<float>&, dense_matrix_f& out) override { fJ(x, out); }

  std::vector<std::vector<float>> points;
  // Zero means that no call is made to fail.
  size_t failAt = 0;

 private:
  Residuals fF;
  Jacobian fJ;
};

struct Case {
  const char* name;
  bool analytic;
};

// y = a exp(b t) through exact data, with and without the Jacobian.
TEST(SingleLeastSquares, FitsExponentialWithAndWithoutJacobian) {
  const float a = 2.0f, b = -0.7f;
  std::vector<float> t, y;
  for (int i = 0; i < 12; ++i) {
    t.push_back(0.25f * float(i));
    y.push_back(a * std::exp(b * t.back()));
  }
  auto f = [&](const std::vector<float>& x, std::vector<float>& r) {
    for (size_t i = 0; i < t.size(); ++i) r[i] = x[0] * std::exp(x[1] * t[i]) - y[i];
  };
  auto j = [&](const std::vector<float>& x, dense_matrix_f& J) {
    for (uint32_t i = 0; i < t.size(); ++i) {
      J(i, 0) = std::exp(x[1] * t[i]);
      J(i, 1) = x[0] * t[i] * std::exp(x[1] * t[i]);
    }
  };
  for (const Case c : {Case{"analytic", true}, Case{"differences", false}}) {
    SCOPED_TRACE(c.name);
    // An empty Jacobian makes bool(j) false, which sends the solver to differences.
    Lambda fn(2, int(t.size()), f, c.analytic ? Lambda::Jacobian(j) : nullptr);
    std::vector<float> x{1.0f, 0.0f}, r(t.size());
    levenberg_marquardt<float> lm;
    ASSERT_TRUE(lm.Run(fn, x, r));
    EXPECT_NEAR(x[0], a, 1e-4f);
    EXPECT_NEAR(x[1], b, 1e-4f);
    EXPECT_GE(lm.status, 1);
    EXPECT_LE(lm.status, 8);
    // Holds in both cases, so points evaluated for differences are counted as well.
    EXPECT_EQ(lm.function_evaluations, int(fn.points.size()));
    EXPECT_EQ(lm.jacobian_evaluations > 0, c.analytic);
    // Two unknowns give 800 with or without a Jacobian; the single unknown further down gives 400.
    EXPECT_EQ(lm.max_evaluations, 800);
    // The residual vector belongs to the returned point.
    std::vector<float> check(t.size());
    f(x, check);
    // Catches a solver that returns the accepted x with the residuals of a later, rejected trial.
    for (size_t i = 0; i < t.size(); ++i) EXPECT_FLOAT_EQ(r[i], check[i]);
  }
}

// One residual for two unknowns is refused, as are vectors whose lengths differ from the
// function's n and m. The empty logs show that this happens before the first evaluation, and x is
// left as it was.
TEST(SingleLeastSquares, RejectsSizeMismatchAndUnderdeterminedProblems) {
  auto f = [](const std::vector<float>& x, std::vector<float>& r) { r[0] = x[0] + x[1]; };
  Lambda fewer(2, 1, f);
  std::vector<float> x{3.0f, 4.0f}, r(1);
  levenberg_marquardt<float> lm;
  EXPECT_FALSE(lm.Run(fewer, x, r));
  EXPECT_TRUE(fewer.points.empty());
  EXPECT_EQ(x, (std::vector<float>{3.0f, 4.0f}));

  Lambda square(2, 2, [](const std::vector<float>& x, std::vector<float>& r) { r = x; });
  std::vector<float> shortX{1.0f}, r2(2), shortR(1), x2{1.0f, 2.0f};
  EXPECT_FALSE(lm.Run(square, shortX, r2));
  EXPECT_FALSE(lm.Run(square, x2, shortR));
  EXPECT_TRUE(square.points.empty());
}

// One unknown from 0 without a Jacobian: difference step epsfcn itself,
// step bound 100, and the differences count as evaluations.
TEST(SingleLeastSquares, FirstDifferenceStepAndBoundFromZero) {
  Lambda fn(1, 2, [](const std::vector<float>& x, std::vector<float>& r) {
    r[0] = x[0] - 3.0f;
    r[1] = 0.5f * (x[0] - 3.0f);
  });
  std::vector<float> x{0.0f}, r(2);
  levenberg_marquardt<float> lm;
  ASSERT_TRUE(lm.Run(fn, x, r));
  ASSERT_GE(fn.points.size(), 2u);
  // Point 0 is the start, so point 1 is the first difference. A step relative to x would vanish at
  // x = 0.
  EXPECT_EQ(fn.points[1][0], 1e-5f);
  EXPECT_EQ(lm.initial_step_bound, 100.0f);
  EXPECT_EQ(lm.max_evaluations, 400);
  EXPECT_EQ(lm.function_evaluations, int(fn.points.size()));
  EXPECT_NEAR(x[0], 3.0f, 1e-5f);
}

TEST(SingleLeastSquares, FailureFlagStopsAtLastAcceptedPoint) {
  auto f = [](const std::vector<float>& x, std::vector<float>& r) {
    r[0] = 10.0f * (x[1] - x[0] * x[0]);
    r[1] = 1.0f - x[0];
  };
  Lambda fn(2, 2, f);
  // The flag goes up in the middle of the run, so x must fall back to a point accepted earlier.
  // The exact comparison below works because the same lambda recomputes r from that x.
  fn.failAt = 9;
  std::vector<float> x{-1.2f, 1.0f}, r(2);
  levenberg_marquardt<float> lm;
  EXPECT_FALSE(lm.Run(fn, x, r));
  EXPECT_EQ(fn.points.size(), 9u);
  std::vector<float> check(2);
  f(x, check);
  EXPECT_EQ(r, check);

  Lambda nan(1, 1,
             [](const std::vector<float>&, std::vector<float>& r) { r[0] = std::numeric_limits<float>::quiet_NaN(); });
  std::vector<float> y{1.0f}, s(1);
  EXPECT_FALSE(lm.Run(nan, y, s));
}

// A trial step into overflow is rejected rather than accepted.
TEST(SingleLeastSquares, RejectsStepsIntoOverflow) {
  Lambda fn(1, 1, [](const std::vector<float>& x, std::vector<float>& r) {
    // The residual never drops below 0.1, reached at 1.5 where the slope is zero, so undamped
    // steps grow near the minimum: from 1.45 the step is 0.1025 / 0.1 = 1.025, which lands at
    // 2.475 in the infinite region.
    r[0] = x[0] > 2.0f ? std::numeric_limits<float>::infinity() : (x[0] - 1.5f) * (x[0] - 1.5f) + 0.1f;
  });
  std::vector<float> x{0.0f}, r(1);
  levenberg_marquardt<float> lm;
  EXPECT_TRUE(lm.Run(fn, x, r));
  EXPECT_TRUE(std::isfinite(r[0]));
  EXPECT_LE(x[0], 2.0f);
}

}  // namespace

}  // namespace single_least_squares_test
