/*
 * Checks tone curves on plain numbers, then the two pipe stages that apply such curves to one-row
 * images. The curves are held against closed formulas, fixed points or their own inverse. The
 * stage tests first append to an empty pipe and count stages, since none may be added when there
 * is nothing to change, then read the result of RunPipe plane after plane.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dng/foundation/dng_color_space.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_tone_curve.h"
#include "raw/stages/wz_tone_curve_family.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

using namespace raw_stages_test;

TEST(ToneCurveFamily, EncodingsRoundTrip) {
  for (const int32 a : {0, 1, 2})
    for (const int32 b : {0, 1, 2})
      for (const real64 x : {0.0, 0.01, 0.18, 0.5, 1.0}) {
        int32 current = a;
        // ConvertToneEncoding takes current by reference and sets it to the target, so the second
        // call below starts from b and leads back to a.
        const real64 y = ConvertToneEncoding(x, current, b);
        EXPECT_EQ(current, b);
        EXPECT_NEAR(ConvertToneEncoding(y, current, a), x, 1e-12) << a << " " << b << " " << x;
      }
  int32 gamma = wz_encoding_linear;
  EXPECT_NEAR(ConvertToneEncoding(0.18, gamma, wz_encoding_gamma22), std::pow(0.18, 1 / 2.2), 1e-15);
  int32 same = wz_encoding_srgb;
  // Equal encodings return the value untouched, even a negative one, for which a fractional power
  // would give NaN.
  EXPECT_EQ(ConvertToneEncoding(-0.5, same, wz_encoding_srgb), -0.5);
}

// Exposure: slope 2^stops to 0.25, continuous there, 1 at 1. Contrast: fixed
// at 0, 0.5 and 1. Contrast around a key: the contrast member for positive
// amounts, in the power space of the key.
TEST(ToneCurveFamily, ExposureAndContrast) {
  // One stop down halves values up to 0.25, so 0.2 gives 0.1; above that the curve has to climb
  // back to meet 1.
  const wz_curve_exposure e(-1);
  EXPECT_DOUBLE_EQ(e.Evaluate(0.2), 0.1);
  EXPECT_NEAR(e.Evaluate(0.25 + 1e-12), e.Evaluate(0.25), 1e-9);
  EXPECT_DOUBLE_EQ(e.Evaluate(1.0), 1.0);
  const wz_curve_contrast c(0.0475);
  for (const real64 x : {0.0, 0.5, 1.0}) EXPECT_NEAR(c.Evaluate(x), x, 1e-15);
  EXPECT_LT(c.Evaluate(0.25), 0.25);
  EXPECT_GT(c.Evaluate(0.75), 0.75);

  const wz_curve_contrast_key key(50, 0.18);
  // The power g is about 0.404 and sends the key 0.18 to 0.5, a fixed point of the contrast curve.
  // Amount 50 acts with strength 0.0475: 0.05 becomes u = 0.298 and is lowered, 0.6 becomes 0.813
  // and is raised.
  const real64 g = std::log(0.5) / std::log(0.18);
  EXPECT_DOUBLE_EQ(key.Power(), g);
  for (const real64 x : {0.05, 0.18, 0.6}) {
    const real64 u = std::pow(x, g);
    const real64 expected =
        std::pow(u + 0.0475 * (u <= 0.5 ? std::pow(4 * u - 1, 2) - 1 : 1 - std::pow(4 * u - 3, 2)), 1 / g);
    EXPECT_NEAR(key.Evaluate(x), expected, 1e-12) << x;
  }
  EXPECT_NEAR(key.Evaluate(0.18), 0.18, 1e-12);  // the key stays put
  const wz_curve_contrast_key flat(-40, 0.5);    // key clamped to 0.36
  EXPECT_DOUBLE_EQ(flat.Power(), std::log(0.5) / std::log(0.36));
  EXPECT_GT(flat.Evaluate(0.1), 0.1);
}

// The parametric curve: slopes of its amounts, the split points and the
// identity when every amount is 0.
TEST(ToneCurveFamily, Parametric) {
  real64 s1, s2;
  // At -50 only s1 has dropped; at -75 s2 has dropped too, and at -100 both are 0.
  const struct {
    real64 amount, s1, s2;
  } slopes[] = {{0, 1, 1}, {100, 3, 1}, {-50, 0.055, 1}, {-75, 0.02625, 0.375}, {-100, 0, 0}};
  for (const auto& c : slopes) {
    wz_parametric_slopes(c.amount, s1, s2);
    EXPECT_NEAR(s1, c.s1, 5e-4) << c.amount;
    EXPECT_NEAR(s2, c.s2, 1e-12) << c.amount;
  }
  const wz_curve_parametric even(0, 0, 0, 0, 50, 50, 50);
  EXPECT_NEAR(even.Split(0), 0.4, 1e-12);
  EXPECT_NEAR(even.Split(1), 0.5, 1e-12);
  EXPECT_NEAR(even.Split(2), 0.6, 1e-12);
  const wz_curve_parametric neutral(0, 0, 0, 0, 25, 50, 75);
  // The step is a power of two, so the sums carry no rounding and the last x is exactly 1.
  for (real64 x = 0; x <= 1.0; x += 0.0625) EXPECT_NEAR(neutral.Evaluate(x), x, 1e-12) << x;
  const wz_curve_parametric lifted(60, 0, 0, 40, 25, 50, 75);
  EXPECT_GT(lifted.Evaluate(0.02), 0.02);
  EXPECT_GT(lifted.Evaluate(0.9), 0.9);
  EXPECT_NEAR(lifted.Evaluate(1.0), 1.0, 1e-12);

  wz_adjust_params s(wz_defaults_raw);
  real64 values[7];
  // The middle split is filled in even when the result is false.
  EXPECT_FALSE(ReadParametricFromSettings(s, values));
  EXPECT_EQ(values[5], 50.0);
  s.Set(63, 10);  // ParametricLights
  EXPECT_TRUE(ReadParametricFromSettings(s, values));
  EXPECT_EQ(values[2], 10.0);
}

// The power with a toe: identity for 1, a finite slope at 0, inverse pairs.
TEST(ToneCurveFamily, GammaEncode) {
  const dng_function_GammaEncode one(1.0);
  EXPECT_EQ(one.Evaluate(0.3), 0.3);
  for (const real64 gamma : {1 / 2.2, 2.2, 0.7}) {
    const dng_function_GammaEncode f(gamma);
    for (const real64 x : {1e-6, 1e-3, 0.02, 0.3, 1.0}) EXPECT_NEAR(f.EvaluateInverse(f.Evaluate(x)), x, 1e-7) << gamma;
  }
  const dng_function_GammaEncode encode(1 / 2.2);
  EXPECT_NEAR(encode.Evaluate(0.5), std::pow(0.5, 1 / 2.2), 1e-12);
  // At 1e-9 a pure power of 1/2.2 would give a ratio of about 81,000; the toe holds it at 32.
  EXPECT_NEAR(encode.Evaluate(1e-9) / 1e-9, 32.0, 1e-3);
}

// Channel curves: none while the colour channels are the identity; a red
// curve changes red only. An invalid channel is refused.
TEST(ToneCurveFamily, ChannelCurves) {
  wz_adjust_params s(wz_defaults_raw);
  wz_host host;
  wz_pipe pipe;
  AppendStage_RGBCurve(host, pipe, s, false);
  EXPECT_EQ(pipe.StageCount(), 0u);

  wz_point_curve& red = s.fToneCurve2012.fChannel[1];
  // The count includes the first point, which keeps its default. Input 128 goes to 160, so red
  // rises between the ends.
  red.fCount = 3;
  red.fPoint[1] = {160, 128};  // y, x
  red.fPoint[2] = {255, 255};
  const std::vector<uint16> in{10000, 30000, 50000, 10000, 30000, 50000, 10000, 30000, 50000};
  const auto src = MakeImage(dng_int_rect(0, 0, 1, 3), 3, ttShort, in);
  const auto out = ReadImage<uint16>(
      *RunPipe(*src, 3, wz_buffer_16, [&](dng_host& h, wz_pipe& p) { AppendStage_RGBCurve(h, p, s, false); }));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GT(out[i], in[i]);
    EXPECT_NEAR(out[3 + i], in[3 + i], 1);
    EXPECT_NEAR(out[6 + i], in[6 + i], 1);
  }
  red.fCount = 17;
  EXPECT_EQ(DngErrorOf([&] { wz_rgb_curve_function f(red); }), dng_error_program);
  // Back to the count that worked above, so only the order of the points can cause the next error.
  red.fCount = 3;
  red.fPoint[1] = {160, 0};  // x not increasing
  EXPECT_EQ(DngErrorOf([&] { wz_rgb_curve_function f(red); }), dng_error_program);
}

// A rendered negative's baked-in curve is undone; a raw one has none.
TEST(ToneCurveFamily, InverseNegativeCurve) {
  wz_host host;
  auto n = Camera(host, dng_vector_3(1, 1, 1));
  wz_pipe raw;
  AppendStage_InverseNegativeCurve(host, raw, *n, false);
  EXPECT_EQ(raw.StageCount(), 0u);
  n->SetRendered(true);
  const std::vector<real32> in{0.1f, 0.5f, 0.9f, 0.1f, 0.5f, 0.9f, 0.1f, 0.5f, 0.9f};
  const auto src = MakeImage(dng_int_rect(0, 0, 1, 3), 3, ttFloat, in);
  const auto out = ReadImage<real32>(*RunPipe(
      *src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& p) { AppendStage_InverseNegativeCurve(h, p, *n, false); }));
  const dng_1d_function& curve = dng_tone_curve_vwz3_default::Get();
  // The stage applies the inverse, so the curve itself must bring its output back to the input.
  for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(curve.Evaluate(out[i]), in[i], 2e-3) << i;
}
