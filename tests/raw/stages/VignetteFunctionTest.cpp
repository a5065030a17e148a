/*
 * Checks the radial gain curves for lens shading and the calculators that apply them to pixel
 * positions. The curve tests evaluate the function objects directly against closed formulas, while
 * the calculator tests hand in arrays of row and column coordinates and compare the gains written
 * back. Integer coordinates are pixel centres throughout, so an area's outer edge lies half a
 * pixel beyond its first and last pixel. The manual calculator is ready once constructed, but the
 * profile calculator needs SetUp before Calculate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_vignette_function.h"
#include "tests/support/ErrorCode.h"

namespace vignette_function_test {

namespace {

// Both values are whole percentages, so 60 here corresponds to an amount of 0.6 in
// wz_vignette_function.
wz_params VignetteSettings(int32 amount, int32 midpoint) {
  wz_params p;
  p.fAdjust.Set(wz_adjust_param_index_of("VignetteAmount"), amount);
  p.fAdjust.Set(wz_adjust_param_index_of("VignetteMidpoint"), midpoint);
  return p;
}

// Gains of the calculator at every pixel centre of the area.
std::vector<float> GainsOver(const wz_vignette_calculator& calc, const dng_int_rect& area) {
  const uint32 rows = area.Height(), cols = area.Width();
  // The sizes of h and out are taken from v, which works because declarators are initialised from
  // left to right.
  std::vector<float> v(size_t(rows) * cols), h(v.size()), out(v.size());
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c) {
      // The index is cast to signed before the addition because an area may start at a negative
      // row; -20 plus an unsigned index would wrap around.
      v[size_t(r) * cols + c] = float(area.t + int32(r));
      h[size_t(r) * cols + c] = float(area.l + int32(c));
    }
  // The last argument is the step between rows, equal to cols because the three arrays are packed
  // without padding.
  calc.Calculate(v.data(), h.data(), out.data(), rows, cols, int32(cols));
  return out;
}

// Derives from the calculator without giving it a table, to reach the error path of Calculate.
struct Unfilled final : wz_vignette_calculator {};

// Two points of equal height make a flat curve, so the results expected below don't depend on the
// position at which the curve is evaluated.
std::unique_ptr<dng_1d_function> Constant(real64 y) {
  auto f = std::make_unique<dng_piecewise_linear>();
  f->Add(0.0, y);
  f->Add(1.0, y);
  return f;
}

}  // namespace

// The gain is 1 + (2^(amount x 2) - 1) x^(4 midpoint + 1), and a negative amount gives the
// reciprocal of the gain for the same positive amount. The last case has 2^2 - 1 = 3 at x = 1,
// where the exponent no longer matters, hence 4.
TEST(VignetteFunction, AmountAndMidpointShapeTheGain) {
  struct Case {
    real64 amount, midpoint, x, expected;
  };
  const Case cases[] = {
      {0.0, 0.5, 0.7, 1.0},                                      // no amount: exactly 1
      {0.5, 0.5, 0.5, 1.0 + 1.0 * std::pow(0.5, 3.0)},           // 2^(0.5 x 2) - 1 = 1, exponent 3
      {-0.5, 0.5, 0.5, 1.0 / (1.0 + 1.0 * std::pow(0.5, 3.0))},  // darkening: the reciprocal
      {1.0, 0.0, 0.25, 1.0 + 3.0 * 0.25},                        // exponent 1
      {1.0, 1.0, 1.0, 4.0},
  };
  for (const Case& c : cases) {
    const wz_vignette_function f(c.amount, c.midpoint, 2.0);
    EXPECT_DOUBLE_EQ(f.Evaluate(c.x), c.expected) << c.amount << " " << c.midpoint;
  }
  // The exponent follows from the midpoint alone: 4 x 0.5 + 1 = 3, whatever the amount.
  EXPECT_EQ(wz_vignette_function(0.3, 0.5, 2.0).Exponent(), 3.0);
}

// Multiplies the calculator's gains by an independently computed fall-off that is their exact
// inverse, so the product should be 1 across the area. The areas include a negative origin, an odd
// height of 201 rows and non-square pixels.
TEST(VignetteFunction, ManualCalculatorFlattensAVignettedField) {
  wz_host host;
  struct Case {
    int32 amount, midpoint;
    dng_int_rect area;
    uint32 pixelAspect;  // vertical default scale over horizontal
  };
  const Case cases[] = {{60, 30, dng_int_rect(0, 0, 300, 450), 1},
                        {100, 0, dng_int_rect(-20, 40, 181, 400), 1},
                        {35, 80, dng_int_rect(10, 10, 250, 170), 2}};
  for (const Case& c : cases) {
    wz_negative negative(host);
    negative.SetDefaultScale(dng_unsigned_rational(1, 1), dng_unsigned_rational(c.pixelAspect, 1));
    // Read back from the negative so that the expected geometry stretches horizontal distances by
    // the same factor as the calculator.
    const real64 pa = negative.PixelAspect();
    const wz_manual_vignette_calculator calc(host, negative, VignetteSettings(c.amount, c.midpoint), c.area);
    const std::vector<float> gains = GainsOver(calc, c.area);
    // A lens that darkens as the correction brightens, worked out from the
    // pixel's own distance to the centre with the corners at radius 1.
    const real64 cv = (c.area.t + c.area.b - 1) / 2.0, ch = (c.area.l + c.area.r - 1) / 2.0;
    // Half the full height and width reach the outer corner of the area, not the centre of the
    // corner pixel. For 300 rows the centre is 149.5 and the edge is at -0.5, which is 150 away.
    const real64 corner = std::hypot(c.area.Height() / 2.0, pa * c.area.Width() / 2.0);
    // For amount 60 and midpoint 30 this gives 2^1.2 - 1, about 1.297, and an exponent of 2.2.
    const real64 gain = std::exp2(2.0 * c.amount / 100.0) - 1.0, exponent = 4.0 * c.midpoint / 100.0 + 1.0;
    real64 lo = 1e9, hi = 0.0;
    for (int32 r = 0; r < int32(c.area.Height()); ++r)
      for (int32 col = 0; col < int32(c.area.Width()); ++col) {
        const real64 rho2 =
            (std::pow(c.area.t + r - cv, 2.0) + std::pow(pa * (c.area.l + col - ch), 2.0)) / (corner * corner);
        // The power is taken of the squared radius, so an exponent of 1 already means a quadratic
        // fall-off.
        const real64 field = 1.0 / (1.0 + gain * std::pow(std::min(rho2, 1.0), exponent));
        const real64 corrected = field * gains[size_t(r) * c.area.Width() + col];
        lo = std::min(lo, corrected);
        hi = std::max(hi, corrected);
      }
    // The ratio bounds the unevenness to half a percent; the check on lo is needed as well, since
    // a uniformly dark result would also have a ratio of 1.
    EXPECT_LT(hi / lo - 1.0, 0.005) << c.amount << " " << c.midpoint;
    EXPECT_GT(lo, 0.99);
  }
}

TEST(VignetteFunction, CalculatorHoldsItsValueBeyondTheCornersAndNeedsATable) {
  wz_host host;
  wz_negative negative(host);
  const dng_int_rect area(0, 0, 100, 100);
  const wz_manual_vignette_calculator calc(host, negative, VignetteSettings(80, 50), area);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // In order: the outer corner at radius 1, a point far outside, the exact centre, and a row
  // coordinate that is not a number.
  float v[4] = {-0.5f, -300.0f, 49.5f, nan}, h[4] = {-0.5f, 500.0f, 49.5f, 10.0f}, out[4] = {};
  calc.Calculate(v, h, out, 1, 4, 4);
  // Amount 80 gives 2^(2 x 0.8), about 3.03, and the far point must get this same gain instead of
  // a larger one.
  const float atCorner = float(std::exp2(1.6));
  EXPECT_NEAR(out[0], atCorner, 1e-3f);
  EXPECT_NEAR(out[1], atCorner, 1e-5f);
  EXPECT_NEAR(out[2], 1.0f, 1e-6f);
  // Only the absence of NaN is required; no particular gain is promised for such a coordinate.
  EXPECT_FALSE(std::isnan(out[3]));

  const Unfilled unfilled;
  try {
    unfilled.Calculate(v, h, out, 1, 4, 4);
    FAIL() << "an unfilled table must not be read";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
}

// Up to amount 1 the logarithm of the gain is scaled, so 0.5 gives the square root. Between 1 and
// 2 the result moves, again in the logarithm, from the gain to the one with twice the excess: for
// 2.5 at 1.5 that is halfway between 2.5 and 4, the square root of 10. Doubling the excess of 20
// would give 39, hence the limit.
TEST(VignetteFunction, ProfileAmountScalesTheGainInTheLogarithm) {
  struct Case {
    real64 amount, y, expected;
  };
  const Case cases[] = {
      {1.0, 2.5, 2.5},
      {0.5, 2.5, std::sqrt(2.5)},
      {0.0, 2.5, 1.0},
      {2.0, 2.5, 2.0 * 1.5 + 1.0},  // twice the excess
      {1.5, 2.5, std::exp2(0.5 * std::log2(2.5) + 0.5 * std::log2(4.0))},
      {2.0, 20.0, 32.0},  // the doubled gain is held at 32
  };
  for (const Case& c : cases) {
    const wz_vignette_profile_function f(Constant(c.y), c.amount);
    EXPECT_NEAR(f.Evaluate(0.4), c.expected, 1e-12) << c.amount << " " << c.y;
  }
}

TEST(VignetteFunction, ProfileGainsArePinnedBeforeInversion) {
  const wz_vignette_profile_real_gain_function plain(-0.5, 0.1, 0.0, 2.0);
  // The argument is multiplied by the last parameter first, so 0.25 becomes 0.5 and the polynomial
  // is 1 - 0.25 + 0.025 = 0.775. The casts matter: 0.1 in single precision differs by more than
  // the tolerance allows.
  EXPECT_NEAR(plain.Evaluate(0.25), 1.0 / (1.0 + real32(-0.5) * 0.5 + real32(0.1) * 0.25), 1e-12);
  // A runaway polynomial neither blows up nor turns the gain negative.
  EXPECT_DOUBLE_EQ(wz_vignette_profile_real_gain_function(100.0, 0, 0, 1.0).Evaluate(1.0), 1.0 / 16.0);
  // The polynomial is 1 - 100 = -99, which is raised to 1/16 before the reciprocal is taken.
  // Inverting first would leave a small negative gain.
  EXPECT_DOUBLE_EQ(wz_vignette_profile_real_gain_function(-100.0, 0, 0, 1.0).Evaluate(1.0), 16.0);

  const wz_vignette_profile_piecewise_gain_function piecewise(Constant(0.5), 1.0);
  EXPECT_DOUBLE_EQ(piecewise.Evaluate(0.3), 2.0);
  // A missing curve is rejected on construction, before anything can evaluate it.
  EXPECT_EQ(DngErrorOf([] { wz_vignette_profile_piecewise_gain_function(nullptr, 1.0); }), dng_error_program);
}

TEST(VignetteFunction, PiecewiseModelsBecomeFallingCurves) {
  // Points are added exactly as listed, so the badly ordered lists below reach the function under
  // test unchanged. Both lists must have the same length.
  auto model = [](std::vector<real64> x, std::vector<real64> y) {
    dng_piecewise_linear m;
    for (size_t i = 0; i < x.size(); ++i) m.Add(x[i], y[i]);
    return m;
  };
  // A first point away from the centre gains (0, 1); equal transmissions in
  // a row fall strictly.
  const auto spline = MakePiecewiseVignetteSpline(model({0.2, 0.5, 0.8, 1.0}, {0.95, 0.8, 0.8, 0.6}));
  ASSERT_NE(spline, nullptr);
  EXPECT_NEAR(spline->Evaluate(0.0), 1.0, 1e-12);
  EXPECT_NEAR(spline->Evaluate(0.2), 0.95, 1e-12);
  // The second 0.8 is lowered by less than 1e-5, enough to make the curve fall strictly without
  // visibly changing the model.
  EXPECT_LT(spline->Evaluate(0.8), 0.8);
  EXPECT_GT(spline->Evaluate(0.8), 0.8 - 1e-5);
  for (real64 r = 0.0; r < 1.0; r += 0.01) EXPECT_LE(spline->Evaluate(r + 0.01), spline->Evaluate(r) + 1e-12) << r;

  // Two points: the straight line between them.
  const auto line = MakePiecewiseVignetteSpline(model({0.0, 1.0}, {1.0, 0.5}));
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(line->Evaluate(0.5), 0.75, 1e-12);

  const std::vector<std::pair<std::vector<real64>, std::vector<real64>>> refused = {
      {{0.0}, {1.0}},                    // too few points
      {{0.0, 0.5, 0.5}, {1, 0.9, 0.8}},  // x not increasing
      {{-0.1, 0.5}, {1.0, 0.9}},         // negative radius
      {{0.0, 0.5}, {0.8, 0.9}},          // brightening outwards
      {{0.0, 0.5}, {1.2, 0.9}},          // transmission above 1
  };
  // Refusal is reported as a null pointer, not as an exception.
  for (const auto& [x, y] : refused) EXPECT_EQ(MakePiecewiseVignetteSpline(model(x, y)), nullptr) << x.size();
}

TEST(VignetteFunction, ProfileCalculatorAppliesTheModelByItsScale) {
  wz_host host;
  wz_vignette_profile_model model;
  model.fCentreV = 40.0;
  model.fCentreH = 60.0;
  model.fFocalV = 50.0;
  model.fFocalH = 25.0;
  model.fScale = 2.0;
  // The squared radius is held at this limit, which is why the point at (900, 900) gets the same
  // gain as those at radius 1.
  model.fRadiusSq = 1.0;
  model.fK[0] = -0.5;
  // The centre, a point at radius 1 on each axis (focal length x scale
  // pixels away) and one far beyond.
  float v[4] = {40.0f, 140.0f, 40.0f, 900.0f}, h[4] = {60.0f, 60.0f, 110.0f, 900.0f};
  struct Case {
    real64 scale, edgeGain;
  };
  // At radius 1 the polynomial is 1 - 0.5, a gain of 2. Scale 50 takes its square root, 200
  // doubles the excess to reach 3, and 300 gives no more than 200.
  for (const Case c : {Case{100, 2.0}, Case{50, std::sqrt(2.0)}, Case{200, 3.0}, Case{300, 3.0}, Case{0, 1.0}}) {
    wz_vignette_profile_calculator calc;
    calc.SetUp(host, model, c.scale, false);
    float out[4] = {};
    calc.Calculate(v, h, out, 1, 4, 4);
    EXPECT_NEAR(out[0], 1.0f, 1e-6f) << c.scale;
    EXPECT_NEAR(out[1], c.edgeGain, 1e-4) << c.scale;
    EXPECT_NEAR(out[2], c.edgeGain, 1e-4) << c.scale;
    EXPECT_NEAR(out[3], c.edgeGain, 1e-4) << c.scale;
  }
  // A valid piecewise fall-off takes the polynomial's place.
  model.fPiecewise.Add(0.0, 1.0);
  model.fPiecewise.Add(2.0, 0.25);
  wz_vignette_profile_calculator calc;
  calc.SetUp(host, model, 100, false);
  float out[4] = {};
  calc.Calculate(v, h, out, 1, 4, 4);
  // The gain is 1 / 0.25, so the curve is read at its end point 2, which is 100 pixels divided by
  // the focal length of 50. At 1 the line would give 0.625 and a gain of only 1.6.
  EXPECT_NEAR(out[1], 4.0f, 1e-3f);

  // No lens profile is known, whatever the settings ask.
  wz_negative negative(host);
  wz_params enabled;
  enabled.fAdjust.Set(wz_adjust_param_index_of("DiduRavaverEnable"), 1);
  for (const wz_params& p : {wz_params(), enabled})
    EXPECT_EQ(MakeVignetteProfileCalculator(host, negative, p, dng_int_rect(0, 0, 80, 120)), nullptr);
}

}  // namespace vignette_function_test
