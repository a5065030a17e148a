/*
 * Checks the curve that evens out noise across levels, the choice of the channel it is built from,
 * and the one-sided Gaussian weights. The curve is tested directly from noise functions first,
 * then through negatives carrying a profile, where the absence of a profile and the absence of a
 * negative give different results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/stages/wz_gaussian_weights.h"
#include "raw/stages/wz_noise_flatten.h"

namespace {

// A negative as its reader leaves it after a noise-profile tag.
struct NoisyNegative : wz_negative {
  NoisyNegative(dng_host& host, const dng_noise_profile& profile) : wz_negative(host) { fNoiseProfile = profile; }
};

TEST(NoiseFlattenCurve, SpansTheUnitRangeAndInverts) {
  // Covers noise with both terms, constant noise alone, and noise that grows from zero with the
  // signal.
  for (const dng_noise_function& noise :
       {dng_noise_function(2.0e-4, 1.0e-7), dng_noise_function(0.0, 1.0e-6), dng_noise_function(1.0e-5, 0.0)}) {
    const wz_noise_flatten_function f(noise);
    EXPECT_NEAR(f.Evaluate(0.0), 0.0, 1e-12);
    EXPECT_NEAR(f.Evaluate(1.0), 1.0, 1e-12);
    for (double x : {0.001, 0.1, 0.5, 0.9}) EXPECT_NEAR(f.EvaluateInverse(f.Evaluate(x)), x, 1e-9) << x;
    // One noise deviation spans the same flattened step at any level.
    if (noise.Scale() > 0.0 && noise.Offset() > 0.0) {
      auto step = [&](double x) { return f.Evaluate(x + noise.Evaluate(x)) - f.Evaluate(x); };
      EXPECT_NEAR(step(0.05) / step(0.6), 1.0, 0.05);
    }
  }
}

TEST(NoiseFlattenCurve, ChoosesTheNoisiestChannelAndNeedsAProfile) {
  wz_host host;
  const NoisyNegative none(host, dng_noise_profile());
  // A negative without a profile yields no curve, while a null negative is accepted and reported
  // as synthesized.
  EXPECT_EQ(wz_flatten_raw_noise_curve(&none).fCurve, nullptr);
  EXPECT_TRUE(wz_flatten_raw_noise_curve(nullptr).fSynthesized);
  const NoisyNegative negative(host, dng_noise_profile({dng_noise_function(4e-4, 1e-6), dng_noise_function(1e-4, 1e-7),
                                                        dng_noise_function(3e-4, 1e-6)}));
  const wz_noise_flatten_result r = wz_flatten_raw_noise_curve(&negative);
  ASSERT_NE(r.fCurve, nullptr);
  // Integrating 1 / noise from 0 to 1 gives about 95, 194 and 109 steps for the three channels, so
  // the first is chosen.
  EXPECT_EQ(r.fChosen, 0u);  // the fewest noise steps from black to white
  EXPECT_FALSE(r.fSynthesized);
}

TEST(GaussianTapWeights, SumToOneAndNarrowToTheCentre) {
  float w[4];
  EXPECT_EQ(GaussianTapWeights(w, 3, 1.5), 3u);
  // Only the centre and one side are stored, so each outer weight counts twice in the sum.
  EXPECT_FLOAT_EQ(w[0] + 2.0f * (w[1] + w[2] + w[3]), 1.0f);
  EXPECT_GT(w[0], w[1]);
  EXPECT_GT(w[2], w[3]);
  // The array still holds the previous weights, so a zero width must also clear the tail, not just
  // set the centre to 1.
  EXPECT_EQ(GaussianTapWeights(w, 3, 0.0), 0u);
  EXPECT_EQ(w[0], 1.0f);
  EXPECT_EQ(w[3], 0.0f);
}

}  // namespace
