#include "calibration/models/models/cholesky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using kelbo_pmt::cholesky_factor;
using kelbo_pmt::cholesky_solve;
using kelbo_pmt::cholesky_substitute;
using kelbo_pmt::cholesky_factor_transposed;
using kelbo_pmt::cholesky_substitute_transposed;

TEST(Cholesky, SolvesPositiveDefiniteSystemsAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::vector<double> a;  // 3 x 3, row-major
    double floor;
    bool solved;
  } cases[] = {
      {"well conditioned", {4, 2, 0.4, 2, 5, 1, 0.4, 1, 3}, 1e-10, true},
      // Scales far apart (a focal length beside a distortion term) are no
      // reason to refuse: the floor is relative to each diagonal entry.
      {"badly scaled", {1e6, 2e2, 0, 2e2, 1, 1e-3, 0, 1e-3, 1e-4}, 1e-10, true},
      {"singular", {1, 2, 3, 2, 4, 6, 3, 6, 10}, 0, false},
      {"indefinite", {1, 3, 0, 3, 1, 0, 0, 0, 1}, 0, false},
      {"nearly singular, floor", {1, 1, 0, 1, 1 + 1e-12, 0, 0, 0, 1}, 1e-10, false},
      {"nearly singular, no floor", {1, 1, 0, 1, 1 + 1e-12, 0, 0, 0, 1}, 0, true},
      {"not finite", {1, 0, 0, 0, NAN, 0, 0, 0, 1}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> x{1, -2, 0.5};
    std::vector<double> b(3, 0.0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) b[size_t(i)] += c.a[size_t(3 * i + j)] * x[size_t(j)];
    std::vector<double> a = c.a;
    ASSERT_EQ(cholesky_solve(a.data(), 3, b.data(), c.floor), c.solved);
    if (!c.solved) continue;
    const double tolerance = c.floor > 0 ? 1e-9 : 1e-3;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[size_t(i)], x[size_t(i)], tolerance) << i;
  }
}

// One factor serves several right-hand sides with the very solutions a
// solve of each from scratch gives, kept as it is or transposed, on odd and
// even sizes (the transposed one pairs rows), and both refuse alike.
TEST(Cholesky, OneFactorServesEveryRightHandSide) {
  for (size_t n : {1u, 4u, 7u, 30u}) {
    SCOPED_TRACE(n);
    // A = J^T J + n I of a fixed J: positive definite, badly scaled columns.
    std::vector<double> a(n * n, 0.0);
    for (size_t r = 0; r < n + 3; ++r)
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
          const double ji = std::sin(double(r * 7 + i * 3 + 1)) * double(1 + i % 4 * 100);
          const double jj = std::sin(double(r * 7 + j * 3 + 1)) * double(1 + j % 4 * 100);
          a[i * n + j] += ji * jj;
        }
    for (size_t i = 0; i < n; ++i) a[i * n + i] += double(n);
    std::vector<double> factor = a, transposed(n * n, 0.0);
    ASSERT_TRUE(cholesky_factor(factor.data(), n, 1e-10));
    ASSERT_TRUE(cholesky_factor_transposed(a.data(), n, transposed.data(), 1e-10));
    for (int rhs = 0; rhs < 2; ++rhs) {
      std::vector<double> b(n);
      for (size_t i = 0; i < n; ++i) b[i] = std::cos(double(i + 5 * rhs));
      std::vector<double> fresh = a, once = b, again = b, third = b;
      ASSERT_TRUE(cholesky_solve(fresh.data(), n, once.data(), 1e-10));
      cholesky_substitute(factor.data(), n, again.data());
      cholesky_substitute_transposed(transposed.data(), n, third.data());
      for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(again[i], once[i]) << i;
        EXPECT_EQ(third[i], once[i]) << i;
      }
    }
    std::vector<double> indefinite = a, scratch(n * n);
    indefinite[(n / 2) * n + n / 2] = -1;
    std::vector<double> copy = indefinite;
    EXPECT_FALSE(cholesky_factor(copy.data(), n));
    EXPECT_FALSE(cholesky_factor_transposed(indefinite.data(), n, scratch.data()));
  }
}
