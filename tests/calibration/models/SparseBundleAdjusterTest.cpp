/*
 * Tests a sparse bundle adjuster against dense arithmetic on a small synthetic scene. Most tests
 * build the adjuster without running it, then call it by hand: evaluate fills the residuals,
 * jacobian uses them at the same unknowns, and damping is set before a solve. The dense Jacobian
 * serves as the reference for the solve, gradient and norms. Other tests run the whole adjustment
 * from the constructor and check convergence, an immediate stop and failure on a singular block.
 * Further checks cover how rotation steps are added to the unknowns.
 */
#include "calibration/models/bundle/sparse_bundle_adjuster3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "calibration/models/models/rotations.h"
#include "calibration/models/solver/camera_point_functions.h"

using namespace kelbo_pmt;

namespace {

// A small scene that exercises every path: fixed and free points, fixed and
// free directions, and the three pose modes. Observed positions are the
// projections at a perturbed state, so residuals are not zero.
template <class Camera>
bundle_problem<Camera> mixed_problem(const Camera& camera, int kind) {
  // Builds three images with 4 + 12 + 2 + 1 = 19 observations each, 57 in all with two residuals
  // apiece. The seed is fixed, so repeated calls with the same arguments give the same scene.
  bundle_problem<Camera> p;
  p.camera = camera;
  p.kind = kind;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1, 1);
  // A flat grid of four columns and three rows at z = 0, with x from -0.3 to 0.3 and y from -0.2
  // to 0.2.
  for (int i = 0; i < 12; ++i) p.fixed_points.push_back({0.2 * (i % 4) - 0.3, 0.2 * (i / 4) - 0.2, 0.0});
  for (int i = 0; i < 4; ++i) p.free_points.push_back({0.3 * u(rng), 0.3 * u(rng), 0.2 * u(rng)});
  p.fixed_directions.push_back({0.3, 1.35});
  p.free_directions.push_back({-0.4, 1.3});
  p.free_directions.push_back({1.0, 1.4});
  const int modes[3] = {2, 1, 0};
  for (int i = 0; i < 3; ++i) {
    bundle_image<Camera> im;
    const mat3 R = euler_to_rotation(vec3{0.1 * i, 0.15 - 0.1 * i, 0.05 * i});
    vec3 w;
    rodrigues_inv(R, w, nullptr);
    for (int k = 0; k < 3; ++k) im.rotation_vector[k] = w[std::size_t(k)];
    im.pose_mode = modes[i];
    im.direction_angles[0] = 1.45 + 0.02 * i;  // mode 1: unit translation mostly along z
    im.direction_angles[1] = 0.3;
    const double t[3] = {0.1 * i - 0.1, 0.05, 1.6};
    for (int k = 0; k < 3; ++k) im.translation[k] = t[k];
    im.intrinsics = camera;
    im.kind = kind;
    p.images.push_back(im);
    image_observation_counts c;
    c.free_points = 4;
    c.fixed_points = 12;
    c.free_directions = 2;
    c.fixed_directions = 1;
    p.image_counts.push_back(c);
    // Observed positions are drawn within 40 of (600, 450) without projecting anything, which
    // leaves clear residuals at the start state. Tests that need consistent observations correct
    // them afterwards.
    auto add = [&](int index) {
      bundle_observation o;
      o.point_index = index;
      o.observed[0] = 600 + 40 * u(rng);
      o.observed[1] = 450 + 40 * u(rng);
      p.observations.push_back(o);
    };
    // The order must follow the groups counted above: free points, fixed points, free directions,
    // fixed direction. The index restarts at 0 in each group, so an observation alone does not
    // tell which group it belongs to.
    for (int j = 0; j < 4; ++j) add(j);
    for (int j = 0; j < 12; ++j) add(j);
    add(0);
    add(1);
    add(0);
  }
  return p;
}

// Focal lengths and centre differ between x and y, so mixing up the two axes changes the result.
rectilinear_camera rect_camera() {
  rectilinear_camera c;
  c.focal[0] = 900;
  c.focal[1] = 910;
  c.centre[0] = 640;
  c.centre[1] = 480;
  const double k[5] = {-0.1, 0.02, 0.001, -0.002, 0.003};
  std::copy(k, k + 5, c.coefficients);
  return c;
}

fisheye_camera fish_camera() {
  fisheye_camera c;
  c.focal[0] = 500;
  c.focal[1] = 505;
  c.centre[0] = 640;
  c.centre[1] = 480;
  c.coefficients[0] = -0.05;
  c.coefficients[1] = 0.01;
  return c;
}

template <class Camera>
void check_jacobian(const Camera& camera, int kind) {
  SCOPED_TRACE("kind " + std::to_string(kind));
  // The final false leaves the adjustment unrun, so the unknowns stay at the start state and the
  // test can make each call itself.
  sparse_bundle_adjuster3<Camera> a(mixed_problem(camera, kind), true, false);
  ASSERT_FALSE(a.failed());
  const std::size_t n = a.unknown_count(), m = a.residual_count();
  std::vector<double> x = a.x(), f(m);
  // The residuals must be filled first, because jacobian takes them along with x and forward
  // differences need the unshifted values as their base.
  a.evaluate(x.data(), f.data());
  a.jacobian(x.data(), f.data());
  const std::vector<double> analytic = a.dense_jacobian();
  // The second pass uses the same x and f, so a difference between the two matrices comes from the
  // way the derivatives are formed.
  a.set_analytic_jacobian(false);
  a.jacobian(x.data(), f.data());
  const std::vector<double> forward = a.dense_jacobian();
  ASSERT_FALSE(a.failed());
  for (std::size_t r = 0; r < m; ++r)
    for (std::size_t c = 0; c < n; ++c) {
      // Both matrices are row-major with one row per residual and one column per unknown. The
      // tolerance is relative for large entries and 2e-3 for entries up to 1 in size, to absorb
      // the forward-difference error.
      const double ja = analytic[r * n + c], jf = forward[r * n + c];
      ASSERT_NEAR(ja, jf, 2e-3 * std::max(1.0, std::fabs(ja))) << "row " << r << " column " << c;
    }
}

// Solves A y = b densely by Gaussian elimination with partial pivoting.
std::vector<double> dense_solve(std::vector<double> A, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t piv = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(A[r * n + c]) > std::fabs(A[piv * n + c])) piv = r;
    for (std::size_t k = 0; k < n; ++k) std::swap(A[c * n + k], A[piv * n + k]);
    // The right-hand side has to follow the row swap, or the equations would no longer match their
    // values.
    std::swap(b[c], b[piv]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const double f = A[r * n + c] / A[c * n + c];
      for (std::size_t k = c; k < n; ++k) A[r * n + k] -= f * A[c * n + k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> y(n);
  // The test compares before the decrement, so the body runs for n - 1 down to 0 without the
  // unsigned index wrapping in a comparison.
  for (std::size_t c = n; c-- > 0;) {
    double s = b[c];
    for (std::size_t k = c + 1; k < n; ++k) s -= A[c * n + k] * y[k];
    y[c] = s / A[c * n + c];
  }
  return y;
}

}  // namespace

TEST(SparseBundleAdjuster, AnalyticJacobianMatchesForwardDifferences) {
  for (int kind : {32, 33, 18, 17, 16, 23, 26}) check_jacobian(rect_camera(), kind);
  for (int kind : {0, 1, 2, 3, 4, 5}) check_jacobian(fish_camera(), kind);
}

// The Schur-complement solve with free points and directions equals the
// dense solve of (J^T J + diag d) y = b.
TEST(SparseBundleAdjuster, ReducedSolveMatchesDenseNormalEquations) {
  sparse_bundle_adjuster3<rectilinear_camera> a(mixed_problem(rect_camera(), 32), true, false);
  const std::size_t n = a.unknown_count(), m = a.residual_count();
  std::vector<double> x = a.x(), f(m);
  a.evaluate(x.data(), f.data());
  a.jacobian(x.data(), f.data());
  const std::vector<double> J = a.dense_jacobian();

  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.5, 2);
  std::vector<double> d(n), b(n), y(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Damping between 0.5 and 2 is strictly positive, which makes the dense matrix positive
    // definite and so solvable whatever the rank of J. The right-hand side runs from -0.7 to 0.8
    // to include both signs.
    d[k] = u(rng);
    b[k] = u(rng) - 1.2;
  }
  std::vector<double> A(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      double s = 0;
      for (std::size_t r = 0; r < m; ++r) s += J[r * n + i] * J[r * n + j];
      A[i * n + j] = s + (i == j ? d[i] : 0.0);
    }
  // The damping enters the system as d itself, not squared, and has to be in place before the
  // solve.
  a.set_damping(d.data());
  a.solve(b.data(), y.data());
  ASSERT_FALSE(a.failed());
  EXPECT_TRUE(a.full_rank());
  const std::vector<double> expected = dense_solve(A, b);
  for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(y[k], expected[k], 1e-7 * (1 + std::fabs(expected[k]))) << k;

  double dot = 0;
  for (std::size_t k = 0; k < n; ++k) dot += b[k] * y[k];
  // The quadratic form is b^T A^-1 b. Since y solves A y = b, the dot product of b and y gives the
  // same number.
  EXPECT_NEAR(a.quad_form(b.data()), dot, 1e-9 * std::fabs(dot));

  double js = 0;
  for (std::size_t r = 0; r < m; ++r) {
    double v = 0;
    for (std::size_t c = 0; c < n; ++c) v += J[r * n + c] * b[c];
    js += v * v;
  }
  // norm_js is the squared length of J b, so no square root is taken in the reference.
  EXPECT_NEAR(a.norm_js(b.data()), js, 1e-9 * js);
  std::vector<double> zero(n, 0.0);
  EXPECT_EQ(a.norm_js(zero.data()), 0.0);

  std::vector<double> g(n), c(n);
  // The gradient is J^T f without a factor of two, whereas the column norms are true lengths and
  // need the square root.
  a.gradient(f.data(), g.data());
  a.column_norms(c.data());
  for (std::size_t col = 0; col < n; ++col) {
    double gs = 0, cs = 0;
    for (std::size_t r = 0; r < m; ++r) {
      gs += J[r * n + col] * f[r];
      cs += J[r * n + col] * J[r * n + col];
    }
    EXPECT_NEAR(g[col], gs, 1e-9 * (1 + std::fabs(gs)));
    EXPECT_NEAR(c[col], std::sqrt(cs), 1e-9 * (1 + std::sqrt(cs)));
  }
}

TEST(SparseBundleAdjuster, MixedSceneConverges) {
  // Observations made consistent with the start state, then the state is
  // disturbed: the adjustment must bring the residuals back to zero.
  auto p = mixed_problem(rect_camera(), 32);
  sparse_bundle_adjuster3<rectilinear_camera> probe(p, true, false);
  std::vector<double> f(probe.residual_count());
  std::vector<double> x = probe.x();
  probe.evaluate(x.data(), f.data());
  for (std::size_t k = 0; k < p.observations.size(); ++k) {
    // Residuals are projection minus observation, so adding them moves each observation onto its
    // projection: an observation of 600 with residual 12.5 becomes 612.5, and the residual drops
    // to zero.
    p.observations[k].observed[0] += f[2 * k];
    p.observations[k].observed[1] += f[2 * k + 1];
  }
  // The probe holds its own results by now, so changing p only shifts the start of the second
  // adjuster. The corrected observations still describe the undisturbed state.
  p.camera.focal[0] *= 1.01;
  p.camera.coefficients[0] += 0.01;
  for (auto& pt : p.free_points) pt[0] += 0.01;
  sparse_bundle_adjuster3<rectilinear_camera> a(p, true);
  ASSERT_FALSE(a.failed());
  double worst = 0;
  for (double r : a.residuals()) worst = std::max(worst, std::fabs(r));
  EXPECT_LT(worst, 1e-6);
}

TEST(SparseBundleAdjuster, ZeroResidualsStopAtOnce) {
  auto p = mixed_problem(rect_camera(), 32);
  sparse_bundle_adjuster3<rectilinear_camera> probe(p, true, false);
  std::vector<double> f(probe.residual_count());
  std::vector<double> x = probe.x();
  probe.evaluate(x.data(), f.data());
  for (std::size_t k = 0; k < p.observations.size(); ++k) {
    p.observations[k].observed[0] += f[2 * k];
    p.observations[k].observed[1] += f[2 * k + 1];
  }
  sparse_bundle_adjuster3<rectilinear_camera> a(p, true);
  ASSERT_FALSE(a.failed());
  EXPECT_EQ(a.driver().info, 4);
  // Zero residuals give a zero gradient, so one Jacobian is enough to stop. No step is taken,
  // which is why the focal length can be compared exactly.
  EXPECT_EQ(a.driver().jacobian_evaluations, 1u);
  EXPECT_EQ(a.camera().focal[0], p.camera.focal[0]);
}

TEST(SparseBundleAdjuster, SingularPointBlockFails) {
  // A free point that no image sees has a zero block: without damping it has
  // no inverse, and the adjustment must fail rather than go on with
  // infinities.
  auto p = mixed_problem(rect_camera(), 32);
  sparse_bundle_adjuster3<rectilinear_camera> regular(p, true, false);
  // Damping is zero throughout, so every point and direction block must be invertible on its own.
  // Three images give a free point six equations for its three coordinates.
  std::vector<double> x = regular.x(), f(regular.residual_count()), d(regular.unknown_count(), 0.0);
  regular.evaluate(x.data(), f.data());
  regular.jacobian(x.data(), f.data());
  regular.set_damping(d.data());
  EXPECT_FALSE(regular.failed()) << "seen three times, the blocks are regular";

  // The image counts still say four free points and no observation uses index 4, so the three
  // columns of the new point are zero in J.
  p.free_points.push_back({0.1, 0.1, 0.1});
  sparse_bundle_adjuster3<rectilinear_camera> probe(p, true, false);
  std::vector<double> xs = probe.x(), fs(probe.residual_count()), ds(probe.unknown_count(), 0.0);
  probe.evaluate(xs.data(), fs.data());
  probe.jacobian(xs.data(), fs.data());
  probe.set_damping(ds.data());
  EXPECT_TRUE(probe.failed());
  // The same problem must also fail when the constructor runs the adjustment, so that a caller
  // sees the failure without driving the steps by hand.
  EXPECT_TRUE(sparse_bundle_adjuster3<rectilinear_camera>(p, true).failed());
}

TEST(SparseBundleAdjuster, RotationStepsComposeOnTheLeft) {
  sparse_bundle_adjuster3<rectilinear_camera> a(mixed_problem(rect_camera(), 32), true, false);
  const std::size_t n = a.unknown_count();
  const std::vector<double> x = a.x();
  std::vector<double> s1(n, 0.0), s2(n, 0.0), once(n), twice(n), zero(n, 0.0), same(n);
  // The nine values are two focal lengths, two centre coordinates and five coefficients. A change
  // in the camera's unknowns would move this offset.
  const std::size_t w = 9;  // first image's rotation vector follows the 9 camera values
  s1[w] = 0.2;
  s1[w + 2] = -0.1;
  s2[w + 1] = 0.3;
  a.step_add(x.data(), s1.data(), once.data());
  // The second step starts from the result of the first, so the expected rotation is R2 * R1 * Rx.
  // Adding the vectors would give another rotation, because turns about different axes do not
  // commute.
  a.step_add(once.data(), s2.data(), twice.data());
  double R1[9], R2[9], Rx[9], Rt[9], tmp[9], expected[9];
  rotation_from_vector(&s1[w], R1, nullptr);
  rotation_from_vector(&s2[w], R2, nullptr);
  rotation_from_vector(&x[w], Rx, nullptr);
  rotation_from_vector(&twice[w], Rt, nullptr);
  mat3_multiply(R1, Rx, tmp);
  mat3_multiply(R2, tmp, expected);
  for (int e = 0; e < 9; ++e) EXPECT_NEAR(Rt[e], expected[e], 1e-12);
  a.step_add(x.data(), zero.data(), same.data());
  // A zero step must leave every unknown in place, up to rounding.
  for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(same[k], x[k], 1e-12);
}
