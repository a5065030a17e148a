#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calibration/profiles/ScaledErfc.h"

// Times exp(-x * x) it gives the library's erfc over the table, across its
// intervals' edges and the series beyond, down to where erfc leaves the
// normal doubles. The points are multiples of 1/4096, whose squares are
// exact, so that the exponential adds no error of its own beyond a unit
// in the last place.
TEST(ScaledErfcTest, GivesTheLibrarysErfcWithTheExponential) {
  double worst = 0, at = 0;
  for (int j = 0; j <= 26 * 4096; j += 37) {
    const double x = j / 4096.0;
    const double relative = std::fabs(ScaledErfc(x) * std::exp(-x * x) / std::erfc(x) - 1);
    if (relative > worst) worst = relative, at = x;
  }
  EXPECT_LT(worst, 1e-15) << "at " << at;
  // Either side of the table's end and of an interval's edge.
  constexpr double d = 1.0 / 4096;
  for (const double x : {12 - d, 12.0, 12 + d, 0.125 - d, 0.125, 0.0})
    EXPECT_NEAR(ScaledErfc(x) * std::exp(-x * x) / std::erfc(x), 1, 1e-15) << x;
  EXPECT_EQ(ScaledErfc(std::numeric_limits<double>::infinity()), 0);
  EXPECT_TRUE(std::isnan(ScaledErfc(std::numeric_limits<double>::quiet_NaN())));
}
