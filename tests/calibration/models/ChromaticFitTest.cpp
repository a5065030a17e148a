/*
 * Checks the fit of one colour channel's scale and distortion relative to green, using corner
 * pairs built from known unknowns. GreenCorners lays out a grid, ChannelCorners moves it through a
 * chosen distortion variant, and the fit, which solves inside its constructor, has to find the
 * values again. The tests cover exact and noisy pairs, the analytic Jacobian, a start that is
 * already the solution, and input that must be refused. Each array of unknowns holds the scale
 * first and the distortion coefficients after it.
 */
#include "calibration/models/solver/lm_camera_fit.h"

#include "calibration/models/solver/camera_point_functions.h"

#include <gtest/gtest.h>
#include <opencv2/core/types.hpp>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using kelbo_pmt::lm_camera_fit;

// A green camera of a 4000 x 3000 image and a grid of green corners on it.
constexpr double kCx = 2010.0, kCy = 1490.0, kFx = 3050.0, kFy = 3040.0;

// The grid runs row by row from (100, 80) to (3900, 2920), both ends included. Both counts must be
// at least 2, since the spacing divides by count - 1; five columns, for instance, lie 950 pixels
// apart.
std::vector<cv::Point2d> GreenCorners(int columns, int rows) {
  std::vector<cv::Point2d> points;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      points.emplace_back(100.0 + 3800.0 * c / (columns - 1), 80.0 + 2840.0 * r / (rows - 1));
  return points;
}

// The same corners in another channel: scale and distortion of a variant.
std::vector<cv::Point2d> ChannelCorners(const std::vector<cv::Point2d>& green, int variant, const double* u) {
  std::vector<cv::Point2d> out;
  for (const cv::Point2d& g : green) {
    // Distortion acts on coordinates relative to the principal point and divided by the focal
    // length, so pixels are normalised here and turned back at the end of the loop.
    const double x = (g.x - kCx) / kFx, y = (g.y - kCy) / kFy;
    // Starting from the undistorted point lets variant 0, which has a scale and no distortion,
    // fall through the switch unchanged.
    double D[2] = {x, y};
    switch (variant) {
      case 1: kelbo_pmt::distort_radial1(x, y, u + 1, D); break;
      case 2: kelbo_pmt::distort_radial2(x, y, u + 1, D); break;
      case 3: kelbo_pmt::distort_radial3(x, y, u + 1, D); break;
      case 4: kelbo_pmt::distort_radial_tangential(x, y, u + 1, D); break;
      // Variant 5 reuses the five-coefficient function with its second and last coefficients held
      // at 0, so u[2] and u[3] land in the third and fourth places.
      case 5: {
        const double k[5] = {u[1], 0, u[2], u[3], 0};
        kelbo_pmt::distort_radial_tangential(x, y, k, D);
        break;
      }
      default: break;
    }
    // The scale multiplies the distorted point, not the input of the distortion; swapping the two
    // would change what the coefficients in u mean.
    out.emplace_back(D[0] * u[0] * kFx + kCx, D[1] * u[0] * kFy + kCy);
  }
  return out;
}

TEST(ChromaticFitTest, RecoversScaleAndDistortionOfEveryVariant) {
  // Lateral colour of a few tenths of a pixel, as real lenses show.
  const double truth[6][6] = {
      {1.00031, 0, 0, 0, 0, 0},
      {0.99978, 2.1e-4, 0, 0, 0, 0},
      {1.00012, -3.0e-4, 1.1e-4, 0, 0, 0},
      {0.99991, 2.5e-4, -1.5e-4, 4.0e-5, 0, 0},
      {1.00022, -2.2e-4, 9.0e-5, 1.5e-5, -1.2e-5, 3.0e-5},
      {0.99964, 1.8e-4, -2.5e-5, 1.7e-5, 0, 0},  // s, k1, p1, p2
  };
  const auto green = GreenCorners(14, 10);
  for (int variant = 0; variant <= 5; ++variant) {
    const auto channel = ChannelCorners(green, variant, truth[variant]);
    const double start[6] = {1, 0, 0, 0, 0, 0};
    lm_camera_fit fit(static_cast<std::uint32_t>(green.size()), green.begin(), channel.begin(), kCx, kCy, kFx, kFy,
                      start, variant, 0);
    ASSERT_FALSE(fit.has_failed()) << "variant " << variant << " status " << fit.solver_status();
    EXPECT_EQ(fit.residual_count(), 2 * green.size());
    const std::uint32_t count = fit.unknown_count();
    for (std::uint32_t i = 0; i < count; ++i)
      EXPECT_NEAR(fit.unknowns()[i], truth[variant][i], 1e-9) << "variant " << variant << " #" << i;
    // Slots past the variant's own unknowns must read exactly 0, so that a caller can take all six
    // whatever the variant.
    for (std::uint32_t i = count; i < 6; ++i) EXPECT_EQ(fit.unknowns()[i], 0.0);
    for (double r : fit.residuals()) EXPECT_NEAR(r, 0.0, 1e-6);
  }
}

TEST(ChromaticFitTest, NoisyPairsGiveTheLeastSquaresFit) {
  const double truth[6] = {1.0002, -2.0e-4, 1.0e-4, 0, 0, 0};
  const auto green = GreenCorners(20, 14);
  auto channel = ChannelCorners(green, 2, truth);
  // The fixed seed repeats the noise from run to run with a given standard library. The
  // distribution's algorithm may differ between libraries, so the tolerances below need some
  // slack.
  std::mt19937 rng(9);
  std::normal_distribution<double> noise(0.0, 0.05);  // pixels
  for (cv::Point2d& p : channel) p += cv::Point2d(noise(rng), noise(rng));
  const double start[3] = {1, 0, 0};
  lm_camera_fit fit(static_cast<std::uint32_t>(green.size()), green.begin(), channel.begin(), kCx, kCy, kFx, kFy, start,
                    2, 0);
  ASSERT_FALSE(fit.has_failed());
  EXPECT_NEAR(fit.unknowns()[0], truth[0], 2e-5);
  EXPECT_NEAR(fit.unknowns()[1], truth[1], 5e-5);
  EXPECT_NEAR(fit.unknowns()[2], truth[2], 5e-5);
  double sum = 0;
  for (double r : fit.residuals()) sum += r * r;
  // 280 pairs give 560 residuals, and their root mean square has to come back as the noise level.
  // Three fitted unknowns lower it only by a factor of about sqrt(557/560), or 0.997.
  EXPECT_NEAR(std::sqrt(sum / fit.residual_count()), 0.05, 0.01);
}

TEST(ChromaticFitTest, AnalyticJacobianMatchesCentralDifferences) {
  const auto green = GreenCorners(4, 3);
  const double u[6] = {1.001, -0.02, 0.01, 0.003, -0.002, 0.004};
  // The channel follows variant 4 in every pass, so the other variants are differentiated at
  // points where their residuals are not zero.
  const auto channel = ChannelCorners(green, 4, u);
  for (int variant = 0; variant <= 5; ++variant) {
    lm_camera_fit fit(static_cast<std::uint32_t>(green.size()), green.begin(), channel.begin(), kCx, kCy, kFx, kFy, u,
                      variant, 0);
    const std::size_t m = fit.residual_count(), n = fit.unknown_count();
    std::vector<double> J(m * n);
    std::vector<double> f(m);
    // The Jacobian is asked for at u, not at the point where the constructor's solve ended. It is
    // row-major, with one row of n entries per residual.
    fit.compute_jacobian(u, f.begin(), {J.data(), n});
    for (std::size_t j = 0; j < n; ++j) {
      double up[6], um[6];
      std::copy(u, u + 6, up);
      std::copy(u, u + 6, um);
      const double h = 1e-6;
      up[j] += h;
      um[j] -= h;
      std::vector<double> fp(m), fm(m);
      fit.compute_cost(up, fp.begin());
      // One call writes through an iterator and the other through a plain pointer, so both kinds
      // of output have to compile.
      fit.compute_cost(um, fm.data());
      // The tolerance is absolute for small entries and relative for large ones: an entry of 1000
      // may differ by 0.1001.
      for (std::size_t i = 0; i < m; ++i)
        EXPECT_NEAR(J[i * n + j], (fp[i] - fm[i]) / (2 * h), 1e-4 * (1 + std::fabs(J[i * n + j])))
            << "variant " << variant << " row " << i << " column " << j;
    }
  }
}

TEST(ChromaticFitTest, IdentityChannelEndsOnTheGradientTestAndTraces) {
  // Plain arrays stand in for cv::Point2d here, so the constructor must accept either point type.
  // Passing the same points twice makes scale 1 an exact solution at the start.
  const std::vector<std::array<double, 2>> points{{100, 200}, {3000, 2500}, {1800, 400}};
  const double start[1] = {1.0};
  testing::internal::CaptureStdout();
  lm_camera_fit fit(3, points.begin(), points.begin(), kCx, kCy, kFx, kFy, start, 0, 0);
  // The trace is the caller's to log; standard output may carry a
  // program's results.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::string& out = fit.trace();
  EXPECT_FALSE(fit.has_failed());
  EXPECT_EQ(fit.solver_status(), 4);
  EXPECT_EQ(fit.unknowns()[0], 1.0);
  EXPECT_NE(out.find("Initial error (squared): 0.000000 (6 terms, average error 0.000000)\n"), std::string::npos);
  EXPECT_NE(out.find("Final error (squared): 0.000000 (6 terms, average error 0.000000).\n"), std::string::npos);
}

TEST(ChromaticFitTest, FailsWhereItMust) {
  const auto green = GreenCorners(5, 4);
  const double u[6] = {1.0005, 1e-4, 0, 0, 0, 0};
  const auto channel = ChannelCorners(green, 1, u);
  const double start[6] = {1, 0, 0, 0, 0, 0};
  const auto n = static_cast<std::uint32_t>(green.size());
  struct Case {
    const char* name;
    std::uint32_t pairs;
    double fx;
    std::int32_t variant;
    std::uint32_t max_iterations;
    // Two pairs give four residuals for the six unknowns of variant 4, hence 14, while no pairs
    // give no residuals at all, hence 15.
    std::int32_t status;  // of the solver; 0 when it never ran
  } cases[] = {
      {"variant above range", n, kFx, 6, 0, 0}, {"variant below range", n, kFx, -1, 0, 0},
      {"no pairs", 0, kFx, 1, 0, 15},           {"two pairs for six unknowns", 2, kFx, 4, 0, 14},
      {"zero focal length", n, 0.0, 1, 0, 0},   {"non-finite camera", n, NAN, 1, 0, 0},
      {"iteration limit", n, kFx, 1, 1, 9},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    lm_camera_fit fit(c.pairs, green.begin(), channel.begin(), kCx, kCy, c.fx, kFy, start, c.variant, c.max_iterations);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fit.has_failed()) << c.name;
    EXPECT_EQ(fit.solver_status(), c.status) << c.name;
  }
  // Three pairs are enough for six unknowns.
  const std::vector<std::array<double, 2>> three{{300, 300}, {3500, 700}, {1200, 2700}};
  testing::internal::CaptureStdout();
  // Three pairs give six residuals, just as many as variant 4 has unknowns, and identical points
  // make the start an exact solution.
  lm_camera_fit enough(3, three.begin(), three.begin(), kCx, kCy, kFx, kFy, start, 4, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(enough.has_failed()) << enough.solver_status();

  // A non-finite corner never reaches the solver.
  auto bad = channel;
  // One bad coordinate among the twenty pairs is enough to refuse the whole fit.
  bad[3].y = INFINITY;
  lm_camera_fit nan_pair(n, green.begin(), bad.begin(), kCx, kCy, kFx, kFy, start, 1, 0);
  EXPECT_TRUE(nan_pair.has_failed());
  EXPECT_EQ(nan_pair.solver_status(), 0);
  // Variant 5 counts the scale and three coefficients, without the two held at zero. A variant out
  // of range counts 0 unknowns.
  EXPECT_EQ(lm_camera_fit::unknown_count(5), 4u);
  EXPECT_EQ(lm_camera_fit::unknown_count(6), 0u);
}

}  // namespace
