/*
 * Runs the Levenberg-Marquardt solver on small problems whose answers are known and checks where
 * it ends, with which status and after how much work. Problem supplies the hooks the solver calls,
 * forwards them to plain residual and Jacobian functions, records steps and messages, and can make
 * a chosen hook fail. Solve wraps a run for tests that need just the result; the others drive the
 * solver directly to read its counters and settings. The last part tests the shared end criteria
 * on their own, in double and float.
 */
#include "calibration/models/solver/levenberg_marquardt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using kelbo_pmt::optimization::jacobian_view;
using kelbo_pmt::optimization::levenberg_marquardt;

using Residuals = std::function<void(const double* x, double* f)>;
using Jacobian = std::function<void(const double* x, double* J)>;  // row-major m x n

// A problem made of two functions, with failure injection and a record of
// what the solver asked of it.
struct Problem {
  // Either function may be null as long as the run never calls it, as with sizes refused up front
  // or a Jacobian that is differenced. Calling an empty std::function would throw.
  Problem(std::uint32_t m_, std::uint32_t n_, Residuals f, Jacobian J, bool analytic_ = true)
      : m(m_), n(n_), residuals(std::move(f)), jacobian(std::move(J)), analytic(analytic_) {}

  std::uint32_t m = 0, n = 0;
  Residuals residuals;
  Jacobian jacobian;
  bool analytic = true;

  int fail_cost_at_call = 0;  // 1-based; 0 never
  bool fail_jacobian = false, fail_update = false, fail_monitor = false;
  // Once set, this stays set, because the hooks only ever add to it. A Problem that has failed
  // cannot serve for a second run.
  bool failed = false;

  // Counts the four hooks that do work. The queries has_failed and has_jacobian and the two print
  // functions are left out, so a refused run can still report its reason with this at 0.
  int hook_calls = 0;
  int cost_calls = 0;
  // With a differenced Jacobian this also holds the small difference steps, not just the trial
  // steps, since the solver sends both through update_unknown.
  std::vector<std::vector<double>> steps;  // every update_unknown step
  std::vector<std::string> messages;
  std::string progress;

  template <class Out>
  void compute_cost(const double* x, Out out) {
    ++hook_calls;
    // The residual functions write through a double pointer while the solver may hand over another
    // kind of iterator, so the values pass through a buffer.
    std::vector<double> f(m);
    residuals(x, f.data());
    for (std::uint32_t i = 0; i < m; ++i) out[i] = f[i];
    // The count goes up before the comparison, so the first call is number 1 and a setting of 0
    // never matches. The residuals are already written when the failure is raised.
    if (++cost_calls == fail_cost_at_call) failed = true;
  }
  template <class It>
  void compute_jacobian(const double* x, It, jacobian_view J) {
    ++hook_calls;
    // The Jacobian functions write n entries per row without gaps, so a wider stride would put
    // every row after the first in the wrong place.
    EXPECT_EQ(J.stride, n);
    jacobian(x, J.data);
    failed = failed || fail_jacobian;
  }
  void update_unknown(const double* x, const double* step, double* out) {
    ++hook_calls;
    // The step is copied, because the record must outlive the solver's own buffer.
    steps.emplace_back(step, step + n);
    for (std::uint32_t j = 0; j < n; ++j) out[j] = x[j] + step[j];
    failed = failed || fail_update;
  }
  void monitor_progress(std::uint32_t) {
    ++hook_calls;
    failed = failed || fail_monitor;
  }
  bool has_failed() const { return failed; }
  bool has_jacobian() const { return analytic; }
  void print_message(const char* text) { messages.emplace_back(text); }
  void print_progress(const char* text) { progress += text; }
};

struct Outcome {
  std::int32_t status;
  std::vector<double> x;
  double cost;
  std::uint32_t iterations;
};

// The start is taken by value and comes back as the end point in Outcome, while p is taken by
// reference so that its record can be read afterwards. The runs that pass 0 for max_iterations go
// on to converge, so 0 does not mean no iterations.
Outcome Solve(Problem& p, std::vector<double> x, std::uint32_t max_iterations = 0) {
  levenberg_marquardt<Problem> sized(p.m, p.n), solver;
  solver.swap(sized);  // the owner's way of sizing a member
  std::vector<double> f(p.m, 0.0);
  solver.solve(p, x.data(), f.begin(), max_iterations);
  // The cost is summed from the residuals the solver returned, not taken from its messages, so a
  // stale residual vector would show up in the comparisons.
  double cost = 0.0;
  for (double r : f) cost += r * r;
  return {solver.status(), x, cost, solver.iteration_count()};
}

// --- Standard test functions (Moré, Garbow and Hillstrom) -------------------

struct TestFunction {
  const char* name;
  std::uint32_t m, n;
  std::vector<double> start;
  Residuals f;
  Jacobian J;
  double minimum;                 // sum of squares at the solution found
  std::vector<double> minimiser;  // empty where the point is not compared
};

// The Jacobians are laid out as their matrices.
// clang-format off
std::vector<TestFunction> TestFunctions() {
  std::vector<TestFunction> t;
  // Several tests below take this entry by its index 0, so it has to stay first. At the start the
  // residuals are -4.4 and 2.2, a sum of squares of 24.2.
  t.push_back({"Rosenbrock", 2, 2, {-1.2, 1.0},
               [](const double* x, double* f) {
                 f[0] = 10 * (x[1] - x[0] * x[0]);
                 f[1] = 1 - x[0];
               },
               [](const double* x, double* J) {
                 J[0] = -20 * x[0]; J[1] = 10;
                 J[2] = -1;         J[3] = 0;
               },
               0.0, {1.0, 1.0}});
  // The two unknowns end about six orders of magnitude apart, which tests the scaling of the
  // steps. At the minimiser their product is close to 1e-4, and that makes the first residual
  // vanish.
  t.push_back({"Powell badly scaled", 2, 2, {0.0, 1.0},
               [](const double* x, double* f) {
                 f[0] = 1e4 * x[0] * x[1] - 1;
                 f[1] = std::exp(-x[0]) + std::exp(-x[1]) - 1.0001;
               },
               [](const double* x, double* J) {
                 J[0] = 1e4 * x[1];        J[1] = 1e4 * x[0];
                 J[2] = -std::exp(-x[0]);  J[3] = -std::exp(-x[1]);
               },
               0.0, {1.098159e-5, 9.106146}});
  t.push_back({"Helical valley", 3, 3, {-1.0, 0.0, 0.0},
               [](const double* x, double* f) {
                 double theta = std::atan(x[1] / x[0]) / (2 * std::numbers::pi);
                 // atan of a quotient covers only half a turn, so points with negative x[0] need
                 // the other half added. The start (-1, 0, 0) gets theta = 0.5 and a first
                 // residual of -50.
                 if (x[0] < 0) theta += 0.5;
                 f[0] = 10 * (x[2] - 10 * theta);
                 f[1] = 10 * (std::hypot(x[0], x[1]) - 1);
                 f[2] = x[2];
               },
               [](const double* x, double* J) {
                 const double r2 = x[0] * x[0] + x[1] * x[1], r = std::sqrt(r2);
                 // This is the factor 100 in front of theta times the derivative of the angle in
                 // turns; r2 must not be 0, so the formulas do not hold on the axis.
                 const double c = 100 / (2 * std::numbers::pi * r2);
                 J[0] = c * x[1];      J[1] = -c * x[0];     J[2] = 10;
                 J[3] = 10 * x[0] / r; J[4] = 10 * x[1] / r; J[5] = 0;
                 J[6] = 0;             J[7] = 0;             J[8] = 1;
               },
               0.0, {1.0, 0.0, 0.0}});
  // The tables are static so that the lambdas can read them without a capture and still find them
  // after this function has returned.
  static const double bard_y[15] = {0.14, 0.18, 0.22, 0.25, 0.29, 0.32, 0.35, 0.39,
                                    0.37, 0.58, 0.73, 0.96, 1.34, 2.10, 4.39};
  t.push_back({"Bard", 15, 3, {1.0, 1.0, 1.0},
               [](const double* x, double* f) {
                 for (int i = 0; i < 15; ++i) {
                   // u climbs from 1 to 15 while v falls from 15 to 1, and w is the smaller of the
                   // two. For i = 0 at the start the residual is 0.14 - (1 + 1/16) = -0.9225.
                   const double u = i + 1, v = 15 - i, w = std::min(u, v);
                   f[i] = bard_y[i] - (x[0] + u / (v * x[1] + w * x[2]));
                 }
               },
               [](const double* x, double* J) {
                 for (int i = 0; i < 15; ++i) {
                   const double u = i + 1, v = 15 - i, w = std::min(u, v);
                   const double d = v * x[1] + w * x[2];
                   J[3 * i] = -1;
                   J[3 * i + 1] = u * v / (d * d);
                   J[3 * i + 2] = u * w / (d * d);
                 }
               },
               8.21487730657e-3, {0.0824105597, 1.13303609, 2.34369518}});
  // The residuals also vanish at (10, 1, -1), and wherever x[0] equals x[1] with x[2] = 0. The
  // minimiser listed here is the one this start has to lead to, so another start may need another
  // point.
  t.push_back({"Box three-dimensional", 10, 3, {0.0, 10.0, 20.0},
               [](const double* x, double* f) {
                 for (int i = 0; i < 10; ++i) {
                   const double s = 0.1 * (i + 1);
                   f[i] = std::exp(-s * x[0]) - std::exp(-s * x[1]) -
                          x[2] * (std::exp(-s) - std::exp(-10 * s));
                 }
               },
               [](const double* x, double* J) {
                 for (int i = 0; i < 10; ++i) {
                   const double s = 0.1 * (i + 1);
                   J[3 * i] = -s * std::exp(-s * x[0]);
                   J[3 * i + 1] = s * std::exp(-s * x[1]);
                   J[3 * i + 2] = -(std::exp(-s) - std::exp(-10 * s));
                 }
               },
               0.0, {1.0, 10.0, 1.0}});
  // At the solution, the origin, a and b are both 0 and the last two rows of the Jacobian vanish,
  // leaving rank 2 for four unknowns. Convergence is slow there, so only the sum of squares is
  // compared. It starts at 49 + 5 + 1 + 160 = 215.
  t.push_back({"Powell singular", 4, 4, {3.0, -1.0, 0.0, 1.0},
               [](const double* x, double* f) {
                 f[0] = x[0] + 10 * x[1];
                 f[1] = std::sqrt(5.0) * (x[2] - x[3]);
                 f[2] = (x[1] - 2 * x[2]) * (x[1] - 2 * x[2]);
                 f[3] = std::sqrt(10.0) * (x[0] - x[3]) * (x[0] - x[3]);
               },
               [](const double* x, double* J) {
                 const double a = x[1] - 2 * x[2], b = x[0] - x[3];
                 const double r5 = std::sqrt(5.0), r10 = std::sqrt(10.0);
                 J[0] = 1;            J[1] = 10;    J[2] = 0;      J[3] = 0;
                 J[4] = 0;            J[5] = 0;     J[6] = r5;     J[7] = -r5;
                 J[8] = 0;            J[9] = 2 * a; J[10] = -4 * a; J[11] = 0;
                 J[12] = 2 * r10 * b; J[13] = 0;    J[14] = 0;     J[15] = -2 * r10 * b;
               },
               0.0, {}});
  static const double ko_y[11] = {0.1957, 0.1947, 0.1735, 0.1600, 0.0844, 0.0627,
                                  0.0456, 0.0342, 0.0323, 0.0235, 0.0246};
  static const double ko_u[11] = {4.0,   2.0,    1.0,   0.5,    0.25,  0.167,
                                  0.125, 0.1,    0.0833, 0.0714, 0.0625};
  t.push_back({"Kowalik and Osborne", 11, 4, {0.25, 0.39, 0.415, 0.39},
               [](const double* x, double* f) {
                 for (int i = 0; i < 11; ++i) {
                   const double u = ko_u[i];
                   // For u = 4 at the start, the quotient is 17.56 / 18.05, so the model gives
                   // about 0.2432 against 0.1957 and the residual is about -0.0475.
                   f[i] = ko_y[i] - x[0] * (u * u + u * x[1]) / (u * u + u * x[2] + x[3]);
                 }
               },
               [](const double* x, double* J) {
                 for (int i = 0; i < 11; ++i) {
                   const double u = ko_u[i];
                   const double num = u * u + u * x[1], den = u * u + u * x[2] + x[3];
                   J[4 * i] = -num / den;
                   J[4 * i + 1] = -x[0] * u / den;
                   J[4 * i + 2] = x[0] * num * u / (den * den);
                   J[4 * i + 3] = x[0] * num / (den * den);
                 }
               },
               // The valley is flat: only the sum of squares is sharp.
               3.07505603849e-4, {}});
  static const double meyer_y[16] = {34780, 28610, 23650, 19630, 16370, 13720, 11540, 9744,
                                     8261,  7030,  6005,  5147,  4427,  3820,  3307,  2872};
  t.push_back({"Meyer", 16, 3, {0.02, 4000.0, 250.0},
               [](const double* x, double* f) {
                 for (int i = 0; i < 16; ++i) {
                   // s runs from 50 to 125 in steps of 5. At the start the first model value is
                   // 0.02 * exp(4000 / 300), about 12350 against 34780, so the run begins very far
                   // from its final sum of squares of about 88.
                   const double s = 45 + 5 * (i + 1);
                   f[i] = x[0] * std::exp(x[1] / (s + x[2])) - meyer_y[i];
                 }
               },
               [](const double* x, double* J) {
                 for (int i = 0; i < 16; ++i) {
                   const double s = 45 + 5 * (i + 1), d = s + x[2];
                   const double e = std::exp(x[1] / d);
                   J[3 * i] = e;
                   J[3 * i + 1] = x[0] * e / d;
                   J[3 * i + 2] = -x[0] * e * x[1] / (d * d);
                 }
               },
               87.9458551718, {0.00560963647, 6181.34635, 345.223635}});
  // Swapping the two unknowns leaves each residual unchanged, and where they are equal both
  // columns of the Jacobian are equal too. The minimum is not zero, so the run cannot end on
  // vanishing residuals.
  t.push_back({"Jennrich and Sampson", 10, 2, {0.3, 0.4},
               [](const double* x, double* f) {
                 for (int i = 1; i <= 10; ++i)
                   f[i - 1] = 2 + 2 * i - (std::exp(i * x[0]) + std::exp(i * x[1]));
               },
               [](const double* x, double* J) {
                 for (int i = 1; i <= 10; ++i) {
                   J[2 * (i - 1)] = -i * std::exp(i * x[0]);
                   J[2 * (i - 1) + 1] = -i * std::exp(i * x[1]);
                 }
               },
               124.362182355, {}});
  return t;
}
// clang-format on

TEST(LevenbergMarquardtTest, RecoversTheMinimaOfStandardTestFunctions) {
  for (const TestFunction& tf : TestFunctions()) {
    // Each function runs twice, once with its own Jacobian and once with differences. A wrong
    // entry in a Jacobian above would thus tend to show in the analytic run alone.
    for (bool analytic : {true, false}) {
      Problem p{tf.m, tf.n, tf.f, tf.J, analytic};
      const Outcome r = Solve(p, tf.start);
      const std::string what = std::string(tf.name) + (analytic ? " analytic" : " differenced");
      EXPECT_TRUE(kelbo_pmt::optimization::lm_status::is_converged(r.status)) << what << " status " << r.status;
      // The tolerance is absolute up to a minimum of 1 and relative above it: about 8.8e-6 for
      // Meyer, 1e-7 for the functions that reach zero.
      EXPECT_NEAR(r.cost, tf.minimum, 1e-7 * std::max(1.0, tf.minimum)) << what;
      for (std::size_t j = 0; j < tf.minimiser.size(); ++j)
        EXPECT_NEAR(r.x[j], tf.minimiser[j], 1e-5 * std::max(1.0, std::fabs(tf.minimiser[j]))) << what << " x" << j;
    }
  }
}

// Fitting a line to exact data recovers it; the recorded steps show that an
// unknown equal to 0 is differenced with the absolute step.
TEST(LevenbergMarquardtTest, ForwardDifferenceStepsAreRelativeExceptAtZero) {
  const double a = 2.5, b = -1.25;
  // The residuals capture a and b by reference, so both must outlive p.
  Problem p{5, 2,
            [&](const double* x, double* f) {
              for (int i = 0; i < 5; ++i) f[i] = x[0] * i + x[1] - (a * i + b);
            },
            nullptr, false};
  const Outcome r = Solve(p, {0.0, 2.0});
  ASSERT_GE(p.steps.size(), 2u);
  // One difference step per unknown comes before the first trial step, and each moves a single
  // unknown. The first starts at 0 and gets 1e-5 itself; the second starts at 2 and gets 2 * 1e-5.
  EXPECT_EQ(p.steps[0][0], 1e-5);
  EXPECT_EQ(p.steps[0][1], 0.0);
  EXPECT_EQ(p.steps[1][0], 0.0);
  EXPECT_EQ(p.steps[1][1], 2e-5);
  EXPECT_NEAR(r.x[0], a, 1e-8);
  EXPECT_NEAR(r.x[1], b, 1e-8);
  EXPECT_TRUE(kelbo_pmt::optimization::lm_status::is_converged(r.status)) << r.status;
}

TEST(LevenbergMarquardtTest, BadSizesStopBeforeAnyHook) {
  // An empty problem takes precedence over too few residuals: 0 x 2 also has fewer residuals than
  // unknowns, yet it ends with 15 and not 14.
  struct Case {
    std::uint32_t m, n;
    std::int32_t status;
  } cases[] = {{0, 2, 15}, {3, 0, 15}, {0, 0, 15}, {2, 3, 14}};
  for (const Case& c : cases) {
    Problem p{c.m, c.n, [](const double*, double*) {}, nullptr};
    // The values 7 and 9 are markers: if the solver wrote to x or f before refusing the sizes, the
    // checks below would see it.
    std::vector<double> x(c.n, 7.0), f(c.m, 9.0);
    levenberg_marquardt<Problem> solver(c.m, c.n);
    solver.solve(p, x.data(), f.begin(), 0);
    EXPECT_EQ(solver.status(), c.status) << c.m << "x" << c.n;
    EXPECT_EQ(p.hook_calls, 0);
    for (double v : x) EXPECT_EQ(v, 7.0);
    for (double v : f) EXPECT_EQ(v, 9.0);
    ASSERT_EQ(p.messages.size(), 1u);
  }
  Problem p{2, 3, nullptr, nullptr};
  std::vector<double> x(3), f(2);
  levenberg_marquardt<Problem> solver(2, 3);
  solver.solve(p, x.data(), f.data(), 0);
  // The expected message holds its sentences apart by runs of 32 spaces, which are part of the
  // compared text.
  const std::string gap(32, ' ');
  EXPECT_EQ(p.messages[0], "The number of residuals is smaller than the number of unknowns." + gap +
                               "And thus the optimization problem is under constrainted." + gap +
                               "Levenberg-Marquardt does not work under such condition.");
  Problem q{0, 1, nullptr, nullptr};
  levenberg_marquardt<Problem> empty(0, 1);
  empty.solve(q, x.data(), f.data(), 0);
  EXPECT_EQ(q.messages[0], "m=0 || n=0. The optimizer cannot work under this condition.");
}

TEST(LevenbergMarquardtTest, FailingHooksStopWithTheirStatusAndKeepTheLastAcceptedPoint) {
  // The entry is copied out, since the vector it comes from is gone at the end of this statement.
  const TestFunction rosen = TestFunctions()[0];
  struct Case {
    const char* name;
    int fail_cost_at_call;
    bool jacobian, update, monitor;
    std::int32_t status;
    const char* message;
  } cases[] = {
      {"first cost", 1, false, false, false, 10, "Internal error in compute_cost()"},
      {"later cost", 4, false, false, false, 10, "Internal error in compute_cost()"},
      {"jacobian", 0, true, false, false, 11, "Internal error in compute_jacobian()"},
      {"update", 0, false, true, false, 12, "Internal error in update_unknown()"},
      {"monitor", 0, false, false, true, 13, "Internal error in monitor_progress()"},
  };
  for (const Case& c : cases) {
    Problem p{2, 2, rosen.f, rosen.J};
    // The Jacobian is analytic here, so the cost is evaluated only at the start and at trial
    // points; failing call 4 therefore hits a trial after the run is under way.
    p.fail_cost_at_call = c.fail_cost_at_call;
    p.fail_jacobian = c.jacobian;
    p.fail_update = c.update;
    p.fail_monitor = c.monitor;
    // Track the accepted point through the progress trace.
    levenberg_marquardt<Problem> solver(2, 2);
    std::vector<double> x = rosen.start, f(2);
    solver.solve(p, x.data(), f.begin(), 0);
    EXPECT_EQ(solver.status(), c.status) << c.name;
    ASSERT_FALSE(p.messages.empty());
    // The error must be the last message, and the loop below makes sure that no closing summary is
    // printed for a run that broke off.
    EXPECT_EQ(p.messages.back(), c.message) << c.name;
    for (const std::string& m : p.messages) EXPECT_EQ(m.find("Final error"), std::string::npos) << c.name;
    // x and f still agree: f holds the residuals of the returned x.
    if (c.fail_cost_at_call != 1) {
      double g[2];
      // The residuals are computed directly and not through p, whose failure flag and call count
      // would interfere. A failed first cost is left out because no point has been accepted by
      // then.
      rosen.f(x.data(), g);
      EXPECT_DOUBLE_EQ(f[0], g[0]) << c.name;
      EXPECT_DOUBLE_EQ(f[1], g[1]) << c.name;
    }
  }
}

TEST(LevenbergMarquardtTest, NonFiniteStartOrJacobianIsAFailureNotConvergence) {
  Problem nan_cost{2, 1,
                   [](const double*, double* f) {
                     f[0] = NAN;
                     f[1] = 1;
                   },
                   [](const double*, double* J) { J[0] = J[1] = 1; }};
  // A cost that is not a number ends with the same status as a compute_cost that reports failure,
  // although no hook has raised the flag. The infinite Jacobian below is likewise treated as a
  // failed compute_jacobian.
  EXPECT_EQ(Solve(nan_cost, {1.0}).status, 10);
  Problem nan_jacobian{2, 1,
                       [](const double* x, double* f) {
                         f[0] = x[0];
                         f[1] = 1;
                       },
                       [](const double*, double* J) {
                         J[0] = INFINITY;
                         J[1] = 1;
                       }};
  EXPECT_EQ(Solve(nan_jacobian, {1.0}).status, 11);
  // The first Gauss-Newton step from -3 lands near 16, where the cost is
  // infinite: it is rejected, x stays, the bound shrinks without a new
  // Jacobian, and the run still converges.
  Problem cliff{1, 1, [](const double* x, double* f) { f[0] = x[0] > 5 ? INFINITY : std::exp(x[0]) - 1; },
                [](const double* x, double* J) { J[0] = std::exp(x[0]); }};
  // The solver is driven directly because the counters it keeps are needed after the run.
  levenberg_marquardt<Problem> solver(1, 1);
  std::vector<double> x{-3.0}, f(1);
  solver.solve(cliff, x.data(), f.begin(), 0);
  EXPECT_TRUE(kelbo_pmt::optimization::lm_status::is_converged(solver.status())) << solver.status();
  EXPECT_NEAR(x[0], 0.0, 1e-9);
  // From -3 it takes a step of more than 8 to pass 5, where the cost turns infinite. The full step
  // is exp(3) - 1, about 19.1.
  EXPECT_GT(cliff.steps[0][0], 8.0);
  EXPECT_LT(cliff.steps[1][0], cliff.steps[0][0]);
  // A rejected trial reuses the Jacobian in hand, so there can be at most one for the start and
  // one per iteration.
  EXPECT_LE(solver.jacobian_count(), solver.iteration_count() + 1);
  // The start takes one evaluation and each trial another. If every trial were accepted,
  // iterations would equal evaluations - 1; a smaller count shows a rejection.
  EXPECT_LT(solver.iteration_count(), solver.evaluation_count() - 1);  // a trial was rejected
}

TEST(LevenbergMarquardtTest, ZeroGradientAtStartEndsWithStatusFourAndTraces) {
  // The gradient is (x[0], x[1]), which is zero at the start, while the third residual stays at
  // 0.5 whatever x is. The run must therefore stop on the gradient, not on a small cost: 0.25 over
  // 3 terms averages 0.083333.
  Problem p{3, 2,
            [](const double* x, double* f) {
              f[0] = x[0];
              f[1] = x[1];
              f[2] = 0.5;
            },
            [](const double*, double* J) {
              J[0] = 1;
              J[1] = 0;
              J[2] = 0;
              J[3] = 1;
              J[4] = 0;
              J[5] = 0;
            }};
  levenberg_marquardt<Problem> solver(3, 2);
  std::vector<double> x{0.0, 0.0}, f(3);
  solver.solve(p, x.data(), f.begin(), 0);
  EXPECT_EQ(solver.status(), 4);
  EXPECT_EQ(solver.iteration_count(), 0u);
  EXPECT_EQ(solver.jacobian_count(), 1u);
  EXPECT_EQ(solver.evaluation_count(), 1u);
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0], "Initial error (squared): 0.250000 (3 terms, average error 0.083333)");
  EXPECT_EQ(p.messages[1], "Final error (squared): 0.250000 (3 terms, average error 0.083333).");
  // The settings are set by the run.
  EXPECT_EQ(solver.max_evaluations(), 800u);
  EXPECT_EQ(solver.step_tolerance(), 1e-8);
  EXPECT_EQ(solver.reduction_tolerance(), 1e-10);
  EXPECT_EQ(solver.gradient_tolerance(), 1e-5);
  EXPECT_EQ(solver.difference_step(), 1e-5);
}

// From x = 0 the scaled norm of x is 0; the first step bound is then 100,
// not 0, so the first step of a far target is held to about 100.
TEST(LevenbergMarquardtTest, ZeroStartGetsAFirstStepBoundOfOneHundred) {
  Problem p{1, 1, [](const double* x, double* f) { f[0] = x[0] - 1000; }, [](const double*, double* J) { J[0] = 1; }};
  const Outcome r = Solve(p, {0.0});
  ASSERT_FALSE(p.steps.empty());
  // The unrestricted step would be 1000. Ten per cent of slack is allowed because the step need
  // not meet its bound exactly. With an analytic Jacobian the first recorded step is already a
  // trial.
  EXPECT_NEAR(p.steps[0][0], 100.0, 10.0);
  EXPECT_NEAR(r.x[0], 1000.0, 1e-9);
}

TEST(LevenbergMarquardtTest, IterationLimitIsAFailureStatus) {
  const TestFunction rosen = TestFunctions()[0];
  Problem p{2, 2, rosen.f, rosen.J};
  const Outcome r = Solve(p, rosen.start, 1);
  // Stopping at the limit counts as a failure even though the point may have improved, so callers
  // cannot take it for convergence.
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.iterations, 1u);
  EXPECT_TRUE(kelbo_pmt::optimization::lm_status::is_failure(r.status));
  // rfind with position 0 can match only at the very beginning, so this asks whether the text
  // starts with the prefix. Unlike a failed hook, the iteration limit still gets its closing
  // summary.
  EXPECT_EQ(p.progress.rfind("(#1, cost ", 0), 0u);
  EXPECT_EQ(p.messages.back().rfind("Final error (squared): ", 0), 0u);
}

// Rank-deficient: only x0 + x1 is determined. The run still ends at a
// minimum of the sum of squares.
TEST(LevenbergMarquardtTest, RankDeficientProblemReachesAMinimum) {
  Problem p{3, 2,
            [](const double* x, double* f) {
              const double s = x[0] + x[1];
              f[0] = s - 1;
              f[1] = 2 * s - 2.2;
              f[2] = s - 0.9;
            },
            [](const double*, double* J) {
              J[0] = 1;
              J[1] = 1;
              J[2] = 2;
              J[3] = 2;
              J[4] = 1;
              J[5] = 1;
            }};
  const Outcome r = Solve(p, {5.0, -1.0});
  EXPECT_TRUE(kelbo_pmt::optimization::lm_status::is_converged(r.status)) << r.status;
  // In terms of s the sum of squares is smallest where 6 s = 1 + 2 * 2.2 + 0.9 = 6.3, so s = 1.05.
  // The unknowns are not compared one by one, since any pair with that sum is as good.
  EXPECT_NEAR(r.x[0] + r.x[1], (1 + 4.4 + 0.9) / 6, 1e-8);
}

// The options record replaces the fixed tolerances: a tight evaluation
// budget ends the same run early, with the named status.
TEST(LevenbergMarquardtTest, OptionsSetTheTolerancesOfTheNextSolve) {
  using kelbo_pmt::optimization::lm_options;
  namespace lm_status = kelbo_pmt::optimization::lm_status;
  Problem slope{1, 1, [](const double* x, double* f) { f[0] = std::exp(x[0]) - 1; },
                [](const double* x, double* J) { J[0] = std::exp(x[0]); }};
  levenberg_marquardt<Problem> solver(1, 1);
  EXPECT_EQ(solver.options().evaluations_per_unknown, 400u);
  lm_options tight;
  // With one unknown this leaves a budget of a single evaluation, and the one at the start already
  // counts towards it.
  tight.evaluations_per_unknown = 1;
  solver.set_options(tight);
  std::vector<double> x{-3.0}, f(1);
  solver.solve(slope, x.data(), f.begin(), 0);
  EXPECT_EQ(solver.status(), lm_status::evaluation_limit);
  EXPECT_EQ(solver.max_evaluations(), 1u);
  EXPECT_FALSE(lm_status::is_converged(solver.status()));
  solver.set_options(lm_options{});
  // The first run may have moved x, so it is reset to give both runs the same start. Reusing the
  // solver also shows that nothing of the spent budget carries over.
  x = {-3.0};
  solver.solve(slope, x.data(), f.begin(), 0);
  EXPECT_TRUE(lm_status::is_converged(solver.status())) << solver.status();
  EXPECT_NEAR(x[0], 0.0, 1e-9);
}

}  // namespace

// The end tests every driver shares: which status wins when several hold,
// in double and in float.
template <class T>
void CheckEndStatuses() {
  namespace k = kelbo_pmt::optimization::lm_kernels;
  namespace s = kelbo_pmt::optimization::lm_status;
  // The stall tests compare with the rounding limit of the type in use, so epsilon has to be that
  // of T; a double's epsilon would be far too small for float.
  const T eps = std::numeric_limits<T>::epsilon();
  const T ftol = T(1e-6), xtol = T(1e-4);
  struct Case {
    T actual, predicted, ratio, delta, xnorm;
    std::int32_t want;
  };
  // Reductions of 1e-7 lie below ftol, and a step bound of 1e-5 lies below xtol * xnorm = 1e-4.
  // Both are a factor of ten clear of their limits, so rounding in float cannot tip a case. When
  // both hold, the combined status wins.
  const Case converged[] = {
      {T(1), T(1), T(1), T(1), T(1), s::running},
      {T(1e-7), T(1e-7), T(1), T(1), T(1), s::reduction_converged},
      {T(1e-7), T(1e-7), T(3), T(1), T(1), s::running},  // a ratio over 2 is no convergence
      {T(1), T(1), T(1), T(1e-5), T(1), s::step_converged},
      {T(1e-7), T(1e-7), T(1), T(1e-5), T(1), s::reduction_and_step_converged},
  };
  for (const Case& c : converged)
    EXPECT_EQ(k::convergence_status(c.actual, c.predicted, c.ratio, c.delta, c.xnorm, ftol, xtol), c.want)
        << c.actual << " " << c.delta;

  struct Stall {
    bool spent;
    T actual, predicted, delta, gnorm;
    std::int32_t want;
  };
  // From the second row to the fifth, one more condition holds each time and the later status
  // takes over, so the gradient test ranks highest. The last row shows that it needs no spent
  // budget and that a value equal to epsilon already counts.
  const Stall stalls[] = {
      {false, T(1), T(1), T(1), T(1), s::running},
      {true, T(1), T(1), T(1), T(1), s::evaluation_limit},
      {true, eps / 2, eps / 2, T(1), T(1), s::reduction_tolerance_too_small},
      {true, eps / 2, eps / 2, eps / 2, T(1), s::step_tolerance_too_small},
      {true, eps / 2, eps / 2, eps / 2, eps / 2, s::gradient_tolerance_too_small},
      {false, T(1), T(1), T(1), eps, s::gradient_tolerance_too_small},
  };
  // The ratio and the norm of x are fixed at 1, so only the values in the table decide the
  // outcome.
  for (const Stall& c : stalls)
    EXPECT_EQ(k::stall_status(c.spent, c.actual, c.predicted, T(1), c.delta, T(1), c.gnorm), c.want) << c.want;
}

TEST(LevenbergMarquardtTest, SharedEndTestsRankTheirStatusesAlike) {
  CheckEndStatuses<double>();
  CheckEndStatuses<float>();
}
