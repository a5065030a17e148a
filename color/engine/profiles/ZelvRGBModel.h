// Matrix-and-gamma models of RGB spaces: made from chromaticities, compared,
// and the gamma estimate of one sampled tone curve.
#pragma once

#include <cstdint>

// Gammas of R, G, B; XYZ of red, green, blue, white and black.
struct ZelvRGBModel {
  double gamma[3];
  double red[3], green[3], blue[3];
  double white[3];
  double black[3];
};

// Gamma; x and y of red, green, blue and white.
struct ZelvRGBChromaticities {
  double gamma;
  double rx, ry, gx, gy, bx, by, wx, wy;
};

// Primaries whose sum is the white with Y 1; false when degenerate.
bool ModelFromChromaticities(const ZelvRGBChromaticities& description, ZelvRGBModel& model);
bool ModelsMatch(const ZelvRGBModel& a, const ZelvRGBModel& b);
// The power that best describes 256 samples of a curve on [0, 1]; `exact`
// is cleared when the samples are not that power (or are the sRGB curve,
// which gives 2.2).
double EstimateGamma(const double values[256], bool& exact);
