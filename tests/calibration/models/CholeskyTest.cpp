#include "calibration/models/models/cholesky.h"

#include <gtest/gtest.h>

#include <vector>

using kelbo_pmt::cholesky_factor;
using kelbo_pmt::cholesky_solve;
using kelbo_pmt::cholesky_substitute;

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
// solve of each from scratch gives.
TEST(Cholesky, OneFactorServesEveryRightHandSide) {
  const std::vector<double> a{4, 2, 0.4, 1, 2, 5, 1, 0.3, 0.4, 1, 3, 0.2, 1, 0.3, 0.2, 2};
  std::vector<double> factor = a;
  ASSERT_TRUE(cholesky_factor(factor.data(), 4, 1e-10));
  for (const std::vector<double>& b : {std::vector<double>{1, -2, 0.5, 3}, std::vector<double>{0.1, 7, -1, 0}}) {
    std::vector<double> fresh = a, once = b, again = b;
    ASSERT_TRUE(cholesky_solve(fresh.data(), 4, once.data(), 1e-10));
    cholesky_substitute(factor.data(), 4, again.data());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(again[i], once[i]) << i;
  }
}
