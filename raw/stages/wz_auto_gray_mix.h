// The automatic grey mix: the principal direction of a small rendering's
// colour features turned into the eight GrayMixer settings.
#pragma once

#include "dng/foundation/dng_types.h"
#include "raw/stages/wz_stage_pca.h"

class dng_host;
class dng_image;
class wz_adjust_params;
class wz_negative;

// Renders the image (a level of the negative) into the three-plane 16-bit
// out image through the camera stage at exposure 0 and the ramp of the
// channel blacks, and gives the feature means.
void RunPCAMeans(dng_host& host, wz_negative& negative, const wz_adjust_params& settings, const dng_image& image,
                 dng_image& out, real64 means[kWZPCAFeatures]);
// The unit principal direction of the features of the rendered image; false
// when the decomposition does not converge.
bool RunPCA(const dng_image& image, dng_host& host, const real64 means[kWZPCAFeatures], real64 weights[kWZPCAFeatures]);
// The eigenvector of the largest eigenvalue (by magnitude, the first on
// ties) of the covariance's upper triangle, of unit length.
bool PrincipalDirection(const real64 covariance[kWZPCAProducts], real64 weights[kWZPCAFeatures]);
// The principal direction, or the features of a fixed warm grey for a
// monochrome negative or a failed decomposition.
void PCAWeights(dng_host& host, wz_negative& negative, const wz_adjust_params& settings, const dng_image& image,
                real64 weights[kWZPCAFeatures]);
// The eight hue weights (red, yellow, green, cyan, blue, magenta) of six
// feature weights: squared when none is negative, normalised to sum 1 (fixed
// weights when they sum to nearly 0).
void GrayMixHueWeights(const real64 features[kWZPCAFeatures], real64 hue[6]);
// Writes GrayMixerRed .. GrayMixerMagenta.
void AutoGrayMix(dng_host& host, wz_negative& negative, wz_adjust_params& settings);
