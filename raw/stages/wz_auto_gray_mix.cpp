/*
 * Derives the grey mixer's sliders from the colours of the image itself. A first pipe renders the
 * analysis copy to 16-bit RGB and gathers feature means; a second reads that rendering and gathers
 * the covariance about those means. The covariance's principal direction becomes six hue weights,
 * then eight slider values. When the negative's colour kind is 1 or no direction is found, fixed
 * features take the direction's place.
 */
#include "raw/stages/wz_auto_gray_mix.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_analysis_image.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_jacobi_eigen.h"
#include "raw/stages/wz_stage_split_tone.h"
#include "raw/stages/wz_tone_params.h"

namespace {

// The features of the colour (0.2880859375, 0.7119140625, 0).
constexpr real64 kFallbackFeatures[kWZPCAFeatures] = {0.2880859375, 0.7119140625, 0.0, 0.2880859375, 0.0, 0.0};

}  // namespace

void RunPCAMeans(dng_host& host, wz_negative& negative, const wz_adjust_params& settings, const dng_image& image,
                 dng_image& out, real64 means[kWZPCAFeatures]) {
  wz_tone_params tone;
  tone.Init(0.0, 0.0, settings.fProcessVersion.Code());
  wz_render_color_data data(tone);
  wz_pipe pipe;
  AppendStage_GetImage(pipe, image);
  AppendAnalysisCameraStages(host, pipe, negative, settings, image.Planes(), data);
  auto* stage = new wz_stage_PCAMeans();
  pipe.AppendStage(stage, true);
  AppendStage_PutImage(pipe, out);
  pipe.PrepareAndRun(host, image.Bounds(), wz_buffer_16);
  // The means are complete only after the run, and are fetched while the pipe is still in scope.
  stage->Means(means);
}

bool RunPCA(const dng_image& image, dng_host& host, const real64 means[kWZPCAFeatures],
            real64 weights[kWZPCAFeatures]) {
  wz_pipe pipe;
  AppendStage_GetImage(pipe, image);
  auto* stage = new wz_stage_PCA(means);
  pipe.AppendStage(stage, true);
  pipe.PrepareAndRun(host, image.Bounds(), wz_buffer_32);
  real64 covariance[kWZPCAProducts];
  stage->Covariance(covariance);
  return PrincipalDirection(covariance, weights);
}

bool PrincipalDirection(const real64 covariance[kWZPCAProducts], real64 weights[kWZPCAFeatures]) {
  constexpr uint32 n = kWZPCAFeatures;
  real64 a[n][n], v[n][n], d[n];
  // The covariance holds one triangle row by row, mirrored here into a full symmetric matrix: k =
  // 0 to 5 fill row 0, and k = 6 is a[1][1].
  for (uint32 j = 0, k = 0; j < n; ++j)
    for (uint32 i = j; i < n; ++i, ++k) a[j][i] = a[i][j] = covariance[k];
  real64* rowsA[n];
  real64* rowsV[n];
  for (uint32 i = 0; i < n; ++i) {
    rowsA[i] = a[i];
    rowsV[i] = v[i];
  }
  uint32 rotations = 0;
  if (!JacobiEigen(rowsA, n, d, rowsV, rotations)) return false;
  uint32 best = 0;
  // Eigenvectors are the columns of v, so best is a column index; on equal magnitudes the earlier
  // one stays.
  for (uint32 i = 1; i < n; ++i)
    if (std::fabs(d[i]) > std::fabs(d[best])) best = i;
  real64 length = 0.0;
  for (uint32 i = 0; i < n; ++i) length += v[i][best] * v[i][best];
  length = std::sqrt(length);
  // The negated test also catches a NaN length. Every failure returns before weights is written.
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  for (uint32 i = 0; i < n; ++i) weights[i] = v[i][best] / length;
  return true;
}

void PCAWeights(dng_host& host, wz_negative& negative, const wz_adjust_params& settings, const dng_image& image,
                real64 weights[kWZPCAFeatures]) {
  if (negative.ColorKind() != 1) {
    std::unique_ptr<dng_image> rendered = HostMakeImage(host, image.Bounds(), 3, ttShort);
    real64 means[kWZPCAFeatures];
    RunPCAMeans(host, negative, settings, image, *rendered, means);
    // A false result falls through to the fixed features below.
    if (RunPCA(*rendered, host, means, weights)) return;
  }
  std::copy(kFallbackFeatures, kFallbackFeatures + kWZPCAFeatures, weights);
}

void GrayMixHueWeights(const real64 features[kWZPCAFeatures], real64 hue[6]) {
  real64 w[kWZPCAFeatures];
  std::copy(features, features + kWZPCAFeatures, w);
  // Squaring happens only when no feature is negative; mixed signs are kept as they are.
  if (std::all_of(w, w + kWZPCAFeatures, [](real64 x) { return x >= 0.0; }))
    for (real64& x : w) x *= x;
  real64 s = 0.0;
  for (real64 x : w) s += x;
  // Written negated so that a NaN sum also takes the fixed weights. Divided by 1024, 295 and 729
  // are the values of kFallbackFeatures, here left unsquared.
  if (!(std::fabs(s) >= 0.01)) {
    const real64 fixed[kWZPCAFeatures] = {295, 729, 0, 295, 0, 0};
    std::copy(fixed, fixed + kWZPCAFeatures, w);
    s = 1024.0;
  }
  for (real64& x : w) x /= s;
  // Even entries take one of the first three weights; odd ones add two of them and the matching
  // one of the last three, with hue[5] wrapping round to w[0]. The fallback features, squared and
  // divided by their sum, give about 0.123, 1, 0.753, 0.753, 0, 0.123.
  hue[0] = w[0];
  hue[1] = w[0] + w[1] + w[3];
  hue[2] = w[1];
  hue[3] = w[1] + w[2] + w[4];
  hue[4] = w[2];
  hue[5] = w[0] + w[2] + w[5];
}

void AutoGrayMix(dng_host& host, wz_negative& negative, wz_adjust_params& settings) {
  const std::unique_ptr<dng_image> image = MakeAnalysisImage(host, negative, 900);
  real64 features[kWZPCAFeatures];
  PCAWeights(host, negative, settings, *image, features);
  real64 hue[6];
  GrayMixHueWeights(features, hue);
  wz_gray_mixer_weights mix;
  mix.SetFromHueWeights(hue);
  for (uint32 i = 0; i < 8; ++i) mix.fWeight[i] = GrayMixerWeightToSlider(i, mix.fWeight[i]);
  // The settings are changed only here, so an exception from the analysis leaves them as they
  // were.
  mix.WriteTo(settings);
}
