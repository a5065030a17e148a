/*
 * Checks the curve helpers against fixed reference values, closed formulas and round trips through
 * their inverses. The nonlinear encoding is tested as a function, as 16-bit tables and as
 * operations over pixel areas, with a small one-row buffer carrying the samples. The Bezier,
 * spline and root solver tests cover results as well as the inputs that must throw. Exact
 * comparisons mark values that must match bit for bit; the others allow for rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_curves.h"

namespace {

// One plane of offset 16-bit or float samples.
template <typename T>
struct Row {
  // Describes the vector as one row, with the sample type chosen by size: two bytes mean signed
  // 16-bit, otherwise float. The buffer points into this object's own vector, so a copied Row
  // would still refer to the storage of the first, and resizing samples would leave the pointer
  // stale.
  explicit Row(std::vector<T> v) : samples(std::move(v)) {
    buffer.fArea = dng_int_rect(0, 0, 1, int32(samples.size()));
    buffer.fRowStep = buffer.fPlaneStep = int32(samples.size());
    buffer.fPixelType = sizeof(T) == 2 ? ttSShort : ttFloat;
    buffer.fPixelSize = sizeof(T);
    buffer.fData = samples.data();
  }
  std::vector<T> samples;
  dng_pixel_buffer buffer;
};

}  // namespace

// Values from a numpy float32 replica of the encoding and its tables, the
// encoding's steps rounded to single precision where its definition rounds
// (not at every operation: that moves seven entries of the decode table).
TEST(CurveToolkit, NonlinearEncodingAndTables) {
  EXPECT_EQ(sqrt_encode_unit(0.0f), 0.0f);
  EXPECT_EQ(sqrt_encode_unit(1.0f), 1.0f);
  EXPECT_EQ(sqrt_encode_unit(0.18f), 0.38995418f);
  EXPECT_NEAR(sqrt_decode_unit(sqrt_encode_unit(0.18f)), 0.18f, 1e-6);

  // The tables must be built before their pointers are loaded; the assertion below stops the test
  // before a null table is indexed.
  wz_initialize_map_linear_to_nonlinear();
  const uint16* up = gMapLinear16toNonLinear16.load();
  const uint16* down = gMapNonLinear16toLinear16.load();
  const real32* upReal = gMapLinear16toNonLinearReal32.load();
  ASSERT_TRUE(up && down && upReal);
  struct Entry {
    uint32 index;
    uint16 up, down;
    real32 upReal;
  };
  const Entry entries[] = {{0, 0, 0, 0.0f},
                           {1, 9, 0, 0.000129811f},
                           {255, 1800, 31, 0.027465321f},
                           {4096, 13617, 707, 0.20777656f},
                           {13204, 27254, 3898, 0.41587654f},
                           {20471, 34871, 8048, 0.5321002f},
                           {32768, 45160, 18308, 0.68909264f},
                           {65534, 65534, 65533, 0.9999919f},
                           {65535, 65535, 65535, 1.0f}};
  for (const Entry& e : entries) {
    EXPECT_EQ(up[e.index], e.up) << e.index;
    EXPECT_EQ(down[e.index], e.down) << e.index;
    EXPECT_EQ(upReal[e.index], e.upReal) << e.index;
  }
  // The sums cover the entries not listed above. They start from a 64-bit zero because accumulate
  // adds in the type of its start value, and the first sum is too large for a 32-bit int.
  EXPECT_EQ(std::accumulate(up, up + 65536, uint64(0)), 2779199019u);
  EXPECT_EQ(std::accumulate(down, down + 65536, uint64(0)), 1515702961u);

  // Area forms: the offset 16-bit samples through the tables, floats below 0
  // along the slope at 0.
  Row<int16> s16({-32768, int16(4096 - 32768), 0, 32767});
  Row<int16> d16(std::vector<int16>(4));
  LinearToNonlinear16(s16.buffer, d16.buffer, s16.buffer.fArea, 0, 1);
  // Samples are stored minus 32768, so the input 0 stands for 32768. The table maps that to 45160,
  // which is stored as 12392.
  EXPECT_EQ(d16.samples, (std::vector<int16>{-32768, int16(13617 - 32768), int16(45160 - 32768), 32767}));
  NonlinearToLinear16(s16.buffer, d16.buffer, s16.buffer.fArea, 0, 1);
  EXPECT_EQ(d16.samples[2], int16(18308 - 32768));
  Row<real32> s32({-0.5f, 0.18f, 1.0f});
  Row<real32> d32(std::vector<real32>(3));
  LinearToNonlinear32(s32.buffer, d32.buffer, s32.buffer.fArea, 0, 1);
  // Below 0 the encoding is a straight line: -0.5 times 8.51561 gives about -4.258. Decoding
  // multiplies by the reciprocal slope and returns to about -0.5.
  EXPECT_EQ(d32.samples, (std::vector<real32>{-0.5f * 8.51561f, 0.38995418f, 1.0f}));
  // Decoding runs from d32 back into s32, so the original samples are overwritten by the round
  // trip.
  NonlinearToLinear32(d32.buffer, s32.buffer, s32.buffer.fArea, 0, 1);
  EXPECT_FLOAT_EQ(s32.samples[0], -0.5f * 8.51561f * 0.1174314f);
  EXPECT_NEAR(s32.samples[1], 0.18f, 1e-6);
}

TEST(CurveToolkit, QuadraticBezier) {
  // The arguments are three x, y pairs. A middle x equal to either end is refused; the mirrored
  // curve below shows that the ends may come in descending order.
  EXPECT_THROW(wz_quadratic_bezier(0, 0, 0, 0.5, 1, 1), dng_exception);
  EXPECT_THROW(wz_quadratic_bezier(0, 0, 0.5, 0.5, 0.5, 1), dng_exception);
  const wz_quadratic_bezier forward(0.0, 0.0, 0.25, 0.75, 1.0, 1.0);
  const wz_quadratic_bezier mirror(1.0, 1.0, 0.25, 0.75, 0.0, 0.0);
  for (double x : {-1.0, 0.0, 0.1, 0.3, 0.6, 0.99, 1.0, 2.0}) {
    const double f = forward.Evaluate(x);
    EXPECT_NEAR(mirror.Evaluate(x), f, 1e-12) << x;
    // With middle x 0.25 the curve can be inverted by hand: x = 0.3 gives t of about 0.42 and y of
    // about 0.54. Outside 0..1 the curve holds its end values, as checked after the loop.
    if (x > 0 && x < 1) {
      // Back to the parameter: x(t) = 0.5 t + 0.5 t^2 here.
      const double t = (-0.5 + std::sqrt(0.25 + 2.0 * x)) / 1.0;
      EXPECT_NEAR(f, 2 * t * (1 - t) * 0.75 + t * t, 1e-12) << x;
    }
  }
  EXPECT_EQ(forward.Evaluate(-1.0), 0.0);
  EXPECT_EQ(forward.Evaluate(2.0), 1.0);
}

TEST(CurveToolkit, MonotoneSplinePassesKnotsWithoutOvershoot) {
  // A single knot defines no interval, so Solve must refuse it.
  dng_monotone_spline_solver one;
  one.AddPoint(0.5, 0.5);
  EXPECT_THROW(one.Solve(), dng_exception);

  // A step with a flat run: a natural spline rings around it.
  const double xs[] = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
  const double ys[] = {0.0, 0.05, 0.9, 0.9, 0.95, 1.0};
  dng_monotone_spline_solver spline;
  // Knots are added in rising x, and Solve must run before the first Evaluate.
  for (uint32 i = 0; i < 6; ++i) spline.AddPoint(xs[i], ys[i]);
  spline.Solve();
  for (uint32 i = 0; i < 6; ++i) EXPECT_NEAR(spline.Evaluate(xs[i]), ys[i], 1e-12);
  // Starting below the curve's range lets the first sample pass; after that each value may fall
  // short of the one before by rounding only.
  double previous = -1.0;
  for (int i = 0; i <= 1000; ++i) {
    const double y = spline.Evaluate(i / 1000.0);
    ASSERT_GE(y, previous - 1e-12) << i;
    previous = y;
    // The flat run stays flat.
    if (i >= 400 && i <= 600) {
      ASSERT_NEAR(y, 0.9, 1e-12) << i;
    }
  }
}

TEST(CurveToolkit, PolynomialRoots) {
  struct Case {
    std::vector<double> k;
    std::vector<double> roots;  // in the solver's order
  };
  // Coefficients start with the highest power: 1, -3, 2 means x^2 - 3x + 2, with the larger root
  // first. A zero leading coefficient leaves a linear equation, a constant has no roots, and the
  // double root of x^2 is listed twice.
  const Case quadratics[] = {
      {{1, -3, 2}, {2, 1}}, {{1, 0, 1}, {}}, {{0, 2, -1}, {0.5}}, {{0, 0, 1}, {}}, {{1, 0, 0}, {0, 0}}};
  for (const Case& c : quadratics) {
    const dng_vector r = wz_solve_quadratic(dng_vector_3(c.k[0], c.k[1], c.k[2]));
    ASSERT_EQ(r.Count(), c.roots.size());
    for (uint32 i = 0; i < r.Count(); ++i) EXPECT_NEAR(r[i], c.roots[i], 1e-12);
  }
  EXPECT_THROW(wz_solve_quadratic(dng_vector(2)), dng_exception);

  // Only real roots are returned, so x^3 - 8 gives just 2. Leading zeros fall back to lower
  // degrees, and there the double root of x^2 - 2x + 1 is listed once.
  const Case cubics[] = {{{1, -6, 11, -6}, {1, 3, 2}},  // three real roots, trigonometric order
                         {{1, 0, 0, -8}, {2}},         {{0, 1, -2, 1}, {1}}, {{0, 1, -3, 2}, {2, 1}},
                         {{0, 0, 2, -1}, {0.5}},       {{0, 0, 0, 1}, {}}};
  for (const Case& c : cubics) {
    dng_vector k(4);
    for (uint32 i = 0; i < 4; ++i) k[i] = c.k[i];
    const dng_vector r = wz_solve_cubic(k);
    ASSERT_EQ(r.Count(), c.roots.size());
    for (uint32 i = 0; i < r.Count(); ++i) EXPECT_NEAR(r[i], c.roots[i], 1e-9);
  }
  EXPECT_THROW(wz_solve_cubic(dng_vector(3)), dng_exception);
}

TEST(CurveToolkit, SmallFunctions) {
  EXPECT_NEAR(wz_lab_lightness(0.18), 49.496107, 1e-5);
  EXPECT_EQ(wz_lab_lightness(1.0), 100.0);
  for (double y : {0.0, 0.001, 0.008856451679035631, 0.05, 0.5, 1.0})
    EXPECT_NEAR(wz_lab_gamma_decode(wz_lab_gamma_encode(y)), y, 1e-12) << y;

  for (double amount : {0.0, 0.3, 0.5, 1.2})
    for (double x : {-0.7, 0.0, 0.25, 0.8, 1.0})
      EXPECT_NEAR(wz_pull_curve_inverse(wz_pull_curve(x, amount), amount), x, 1e-12) << amount << " " << x;

  // A slope of 1 must return x unchanged. For other slopes the ends stay at 0 and 1, and the ratio
  // at 1e-4 measures the slope at 0 to within 0.1 percent.
  EXPECT_EQ(wz_slope_map_evaluate(0.3, 1.0, 0.2), 0.3);
  for (double s : {0.5, 2.0})
    for (double k : {0.0, 0.25}) {
      EXPECT_NEAR(wz_slope_map_evaluate(0.0, s, k), 0.0, 1e-12);
      EXPECT_NEAR(wz_slope_map_evaluate(1.0, s, k), 1.0, 1e-12);
      EXPECT_NEAR(wz_slope_map_evaluate(1e-4, s, k) / 1e-4, s, 1e-3 * s);
    }

  // The triples are 0.2, 0.5, 0.9 and 0.9, 0.5, 0.2, so the inverse has to pick the right root for
  // rising and falling values.
  for (double a : {0.2, 0.9})
    for (double t : {-1.0, -0.3, 0.0, 0.6, 1.0}) {
      const double v = wz_quadratic_interpolate(t, a, 0.5, 1.1 - a);
      EXPECT_NEAR(wz_quadratic_interpolate_inverse(v, a, 0.5, 1.1 - a), t, 1e-9) << a << " " << t;
    }

  EXPECT_EQ(real32_to_offset_int16(0.0f), -32768);
  EXPECT_EQ(real32_to_offset_int16(1.0f), 32767);
  EXPECT_EQ(real32_to_offset_int16(2.0f), 32767);
  EXPECT_EQ(offset_int16_to_real32(-32768), 0.0f);
  EXPECT_EQ(offset_int16_to_real32(32767), 1.0f);
  // Halves round away from zero on both sides.
  EXPECT_EQ(round_real32_to_int(2.5f), 3);
  EXPECT_EQ(round_real32_to_int(-2.5f), -3);
  // Negative zero counts as positive here, unlike in std::copysign, which would return -3.
  EXPECT_EQ(copy_sign(3.0, -0.0), 3.0);
  EXPECT_EQ(copy_sign(3.0, -1.0), -3.0);
  // Squaring 3e200 directly would overflow a double, so the sides must be scaled first; two zero
  // sides must not lead to a division by zero.
  EXPECT_DOUBLE_EQ(wz_pythag(3e200, 4e200), 5e200);
  EXPECT_EQ(wz_pythag(0.0, 0.0), 0.0);

  EXPECT_TRUE(dng_matrix_is_identity(dng_matrix_3by3(1.00001, 1, 1), 1e-4));
  EXPECT_FALSE(dng_matrix_is_identity(dng_matrix_3by3(1.001, 1, 1), 1e-4));
  // Empty and non-square matrices are never an identity, however wide the tolerance.
  EXPECT_FALSE(dng_matrix_is_identity(dng_matrix(), 1.0));
  EXPECT_FALSE(dng_matrix_is_identity(dng_matrix(2, 3), 1.0));
  EXPECT_TRUE(wz_curve_is_near_identity(dng_1d_identity::Get(), 0.0, 32));
  EXPECT_FALSE(wz_curve_is_near_identity(wz_linear_to_nonlinear_function::Get(), 1e-4, 32));
  // The middle point is 0.00005 too high and counts half at t = 0.5, so the curve strays by about
  // 0.000025, under the limit of 0.0001.
  const wz_quadratic_bezier nearly(0.0, 0.0, 0.5, 0.50005, 1.0, 1.0);
  EXPECT_TRUE(wz_curve_is_near_identity(nearly, 1e-4, 32));
}
