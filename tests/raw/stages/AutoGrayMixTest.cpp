/*
 * Checks how a grey mix is derived from an image's colour statistics: six features per pixel are
 * averaged, their covariance is taken about those means, its main axis becomes hue weights, and
 * these end as eight sliders. Each step is compared with values worked out here in plain double
 * arithmetic. The stages are order-bound, since the covariance stage is constructed from the means
 * the first stage has gathered. The last test runs the whole chain on synthetic negatives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/stages/wz_auto_gray_mix.h"
#include "raw/stages/wz_stage_pca.h"
#include "raw/stages/wz_stage_split_tone.h"
#include "tests/raw/stages/AutoToneScenes.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;
using namespace auto_tone_test;

namespace {

// The order of the three minima matters: expected means and covariances are compared by index.
// Scaling all inputs by a positive factor scales every feature alike, so callers may pass 16-bit
// codes and divide later, or pass values already in 0 to 1.
void Features(double r, double g, double b, double f[kWZPCAFeatures]) {
  f[0] = r;
  f[1] = g;
  f[2] = b;
  f[3] = std::min(r, g);
  f[4] = std::min(g, b);
  f[5] = std::min(b, r);
}

// The slider values the grey mix of these hue weights writes.
std::vector<int32> Sliders(const double hue[6]) {
  wz_gray_mixer_weights mix;
  mix.SetFromHueWeights(hue);
  wz_adjust_params s;
  // Weights are converted to slider units in place, because WriteTo runs on the converted values.
  for (uint32 i = 0; i < 8; ++i) mix.fWeight[i] = GrayMixerWeightToSlider(i, mix.fWeight[i]);
  mix.WriteTo(s);
  std::vector<int32> v;
  for (int32 i = 0; i < 8; ++i) v.push_back(s.Get(wz_GrayMixerRed + i));
  return v;
}

}  // namespace

TEST(PCAStages, MeansAndCovarianceMatchTheDirectSums) {
  constexpr int32 rows = 50, cols = 70;
  std::vector<uint16> samples(size_t(rows) * cols * 3);
  // Keeps bits 16 to 31 of the product, which gives repeatable, well scattered samples: 0, 40503,
  // 15470 and so on.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16((i * 2654435761u) >> 16);
  const auto image = MakeImage<uint16>(dng_int_rect(0, 0, rows, cols), 3, ttShort, samples);
  const size_t plane = size_t(rows) * cols;
  double mean[kWZPCAFeatures] = {};
  for (size_t i = 0; i < plane; ++i) {
    double f[kWZPCAFeatures];
    Features(samples[i], samples[plane + i], samples[2 * plane + i], f);
    for (uint32 k = 0; k < kWZPCAFeatures; ++k) mean[k] += f[k] / 65535.0 / plane;
  }
  double covariance[kWZPCAProducts] = {};
  for (size_t i = 0; i < plane; ++i) {
    double f[kWZPCAFeatures];
    Features(samples[i] / 65535.0, samples[plane + i] / 65535.0, samples[2 * plane + i] / 65535.0, f);
    // Packs the upper triangle row by row: with six features, (0,0) is entry 0, (0,5) is 5, (1,1)
    // is 6 and (5,5) is 20.
    for (uint32 j = 0, n = 0; j < kWZPCAFeatures; ++j)
      for (uint32 k = j; k < kWZPCAFeatures; ++k, ++n) covariance[n] += (f[j] - mean[j]) * (f[k] - mean[k]);
  }
  // Divides by 3499, not 3500. For a variance near 0.083 the two differ by about 2.4e-5, more than
  // the 1e-5 allowed below.
  for (double& c : covariance) c /= plane - 1;

  for (uint32 threads : {1u, 4u}) {
    ThreadLimit limit(threads);
    const auto passed = RunPipe(*image, 3, wz_buffer_16,
                                [](dng_host&, wz_pipe& pipe) { pipe.AppendStage(new wz_stage_PCAMeans(), true); });
    EXPECT_EQ(ReadImage<uint16>(*passed), samples) << "pixels pass unchanged";
    double got[kWZPCAFeatures];
    wz_host host;
    {
      wz_pipe pipe;
      AppendStage_GetImage(pipe, *image);
      // The test keeps a plain pointer, never deletes the stage, and reads its results before the
      // pipe goes out of scope.
      auto* stage = new wz_stage_PCAMeans();
      pipe.AppendStage(stage, true);
      pipe.PrepareAndRun(host, image->Bounds(), wz_buffer_16);
      EXPECT_EQ(stage->Count(), plane);
      stage->Means(got);
    }
    for (uint32 k = 0; k < kWZPCAFeatures; ++k) EXPECT_NEAR(got[k], mean[k], 1e-12) << k;
    {
      wz_pipe pipe;
      AppendStage_GetImage(pipe, *image);
      auto* stage = new wz_stage_PCA(got);
      pipe.AppendStage(stage, true);
      // Neither 50 nor 70 is a multiple of 16, so the sums must also come out right over uneven
      // tiles.
      pipe.SetFixedTileSize(16);
      pipe.PrepareAndRun(host, image->Bounds(), wz_buffer_32);
      double c[kWZPCAProducts];
      stage->Covariance(c);
      // Row sums in floats.
      for (uint32 n = 0; n < kWZPCAProducts; ++n) EXPECT_NEAR(c[n], covariance[n], 1e-5) << n;
    }
  }
}

TEST(PCAStages, PrincipalDirectionIsTheLargestAxis) {
  // Colours spread along (1, 2, 0.5): the covariance is that direction's
  // outer product plus a little noise on the diagonal.
  const double axis[kWZPCAFeatures] = {1, 2, 0.5, 1, 0.5, 0.5};
  // The axis has squared length 6.75, so its variance is about 20.25 against noise of 0.01 to
  // 0.06, which tilts the result by less than the tolerance.
  double c[kWZPCAProducts];
  for (uint32 j = 0, n = 0; j < kWZPCAFeatures; ++j)
    for (uint32 k = j; k < kWZPCAFeatures; ++k, ++n) c[n] = 3.0 * axis[j] * axis[k] + (j == k ? 0.01 * (j + 1) : 0.0);
  double w[kWZPCAFeatures];
  ASSERT_TRUE(PrincipalDirection(c, w));
  const double length = std::sqrt(std::inner_product(axis, axis + 6, axis, 0.0));
  // An eigenvector's sign is arbitrary; it is settled on the largest component, which noise cannot
  // flip.
  const double sign = w[1] > 0 ? 1.0 : -1.0;
  for (uint32 k = 0; k < kWZPCAFeatures; ++k) EXPECT_NEAR(sign * w[k], axis[k] / length, 1e-3) << k;
  EXPECT_NEAR(std::inner_product(w, w + 6, w, 0.0), 1.0, 1e-12);
}

TEST(PCAStages, HueWeightsSquareNormaliseOrFallBack) {
  double hue[6];
  // Non-negative weights are squared: they sum to 1 after normalising.
  const double positive[kWZPCAFeatures] = {0.5, 0.5, 0.5, 0.3, 0.3, 0.3};
  GrayMixHueWeights(positive, hue);
  const double squares = 0.25 * 3 + 0.09 * 3;
  EXPECT_NEAR(hue[0], 0.25 / squares, 1e-12);
  // An in-between hue adds both neighbouring primaries and their minimum: 0.59 / 1.02, about
  // 0.578.
  EXPECT_NEAR(hue[1], (0.25 + 0.25 + 0.09) / squares, 1e-12);
  EXPECT_NEAR(hue[3], (0.25 + 0.25 + 0.09) / squares, 1e-12);
  // Mixed signs are used as they are; summing to almost 0 takes the fixed
  // weights.
  const double mixed[kWZPCAFeatures] = {0.6, -0.2, 0.1, 0.0, 0.0, 0.0};
  GrayMixHueWeights(mixed, hue);
  EXPECT_NEAR(hue[0], 0.6 / 0.5, 1e-12);
  EXPECT_NEAR(hue[2], -0.2 / 0.5, 1e-12);
  // The sum is 0.004, so dividing by it would blow 0.5 up to 125.
  const double cancelling[kWZPCAFeatures] = {0.5, -0.5, 0.004, 0.0, 0.0, 0.0};
  GrayMixHueWeights(cancelling, hue);
  EXPECT_NEAR(hue[0], 295.0 / 1024, 1e-12);
  EXPECT_NEAR(hue[1], (295.0 + 729 + 295) / 1024, 1e-12);
  EXPECT_NEAR(hue[4], 0.0, 1e-12);
}

TEST(AutoGrayMix, MonochromeTakesTheFallbackAndColourItsOwnDirection) {
  wz_host host;
  // Monochrome: the fixed warm grey's features, squared and normalised.
  auto grey = SceneNegative(host, 60, 80, 1, LogRamp(1.0, 80));
  wz_adjust_params s(wz_defaults_raw);
  AutoGrayMix(host, *grey, s);
  // These equal 295/1024 and 729/1024, the fixed weights above, but here they are squared first: a
  // * a / sum is about 0.123 and b * b / sum about 0.753.
  const double a = 0.2880859375, b = 0.7119140625;
  const double sum = 2 * a * a + b * b;
  const double fallback[6] = {a * a / sum, (2 * a * a + b * b) / sum, b * b / sum, b * b / sum, 0.0, a * a / sum};
  const std::vector<int32> want = Sliders(fallback);
  for (int32 i = 0; i < 8; ++i) EXPECT_EQ(s.Get(wz_GrayMixerRed + i), want[i]) << i;

  // A colour scene whose colours vary mostly in red: red weighs most.
  auto colour = SceneNegative(host, 60, 80, 3, [](int32 r, int32 c, uint32 p) {
    // t runs from 0.1 to 0.9, so red swings 40 times as far as green and blue.
    const double t = 0.5 + 0.4 * std::sin(r * 0.3 + c * 0.2);
    return p == 0 ? 0.1 + 0.8 * t : 0.3 + 0.02 * t;
  });
  wz_adjust_params t(wz_defaults_raw);
  AutoGrayMix(host, *colour, t);
  const int32 lo = wz_adjust_param_min(wz_GrayMixerRed), hi = wz_adjust_param_max(wz_GrayMixerRed);
  for (int32 i = 0; i < 8; ++i) {
    EXPECT_GE(t.Get(wz_GrayMixerRed + i), lo);
    EXPECT_LE(t.Get(wz_GrayMixerRed + i), hi);
  }
  EXPECT_GT(t.Get(wz_GrayMixerRed), t.Get(wz_GrayMixerRed + 3)) << "red above green";
  EXPECT_GT(t.Get(wz_GrayMixerRed), t.Get(wz_GrayMixerRed + 5)) << "red above blue";
}
