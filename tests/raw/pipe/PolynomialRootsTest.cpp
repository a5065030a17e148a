/*
 * Checks SolveQuadratic and SolveCubic against tables of coefficients, highest power first, and
 * their known real roots. Each case goes through Coefficients into the solver and then to
 * ExpectRoots, which sorts the result before comparing. The expected lists must therefore be
 * ascending, while the solver may return its roots in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_polynomial_roots.h"

namespace {

std::vector<real64> Sorted(const dng_vector& roots) {
  std::vector<real64> list;
  for (uint32 i = 0; i < roots.Count(); ++i) list.push_back(roots[i]);
  std::sort(list.begin(), list.end());
  return list;
}

dng_vector Coefficients(std::initializer_list<real64> values) {
  dng_vector v(static_cast<uint32>(values.size()));
  uint32 i = 0;
  for (real64 x : values) v[i++] = x;
  return v;
}

void ExpectRoots(const dng_vector& roots, std::vector<real64> expected) {
  const std::vector<real64> got = Sorted(roots);
  ASSERT_EQ(got.size(), expected.size());
  // The tolerance is relative for large roots and about 1e-9 for small ones. For x² - 1e8x + 1,
  // subtracting the square root from 1e8 would give 7.45e-9, since doubles there lie 1.5e-8 apart;
  // that misses 1e-8 by 2.5e-9 and fails.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9 * (1.0 + std::fabs(expected[i])));
}

}  // namespace

TEST(PolynomialRoots, QuadraticCases) {
  struct Case {
    std::initializer_list<real64> coefficients;
    std::vector<real64> roots;
  };
  const Case cases[] = {
      {{1.0, -3.0, 2.0}, {1.0, 2.0}},
      // Cancellation-prone: the small root stays accurate.
      {{1.0, -1e8, 1.0}, {1e-8, 1e8}},
      {{1.0, 0.0, 1.0}, {}},
      {{0.0, 2.0, -1.0}, {0.5}},
      {{0.0, 0.0, 1.0}, {}},
      {{1.0, 0.0, 0.0}, {0.0, 0.0}},
  };
  for (const Case& c : cases) ExpectRoots(SolveQuadratic(Coefficients(c.coefficients)), c.roots);
}

TEST(PolynomialRoots, CubicCases) {
  struct Case {
    std::initializer_list<real64> coefficients;
    std::vector<real64> roots;
  };
  const Case cases[] = {
      // (x − 1)(x − 2)(x − 3)
      {{2.0, -12.0, 22.0, -12.0}, {1.0, 2.0, 3.0}},
      // x³ + x + 1 has one real root.
      {{1.0, 0.0, 1.0, 1.0}, {-0.6823278038280193}},
      {{1.0, 0.0, 0.0, -8.0}, {2.0}},
      // Leading zero: the quadratic, then the linear rule.
      {{0.0, 1.0, -3.0, 2.0}, {1.0, 2.0}},
      {{0.0, 0.0, 4.0, 2.0}, {-0.5}},
      {{0.0, 0.0, 0.0, 1.0}, {}},
  };
  for (const Case& c : cases) ExpectRoots(SolveCubic(Coefficients(c.coefficients)), c.roots);
}

// One coefficient too few, or none at all, must throw.
TEST(PolynomialRoots, WrongCountsAreProgramErrors) {
  EXPECT_THROW(SolveQuadratic(dng_vector(2)), dng_exception);
  EXPECT_THROW(SolveCubic(dng_vector(3)), dng_exception);
  EXPECT_THROW(SolveCubic(dng_vector()), dng_exception);
}
