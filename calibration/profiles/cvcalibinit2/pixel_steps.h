// Whether a channel's pixels read an edge through them in steps: a pixel
// that samples 3 x 3 points of its area rather than the whole (microlenses,
// gaps between photosites) reads it in ninths of the step between the
// sides, where a box pixel reads any share. The shares of the pixels on the
// edges' ramps tell the two apart in the ninths' harmonic: box pixels
// spread them evenly (a mean phasor of 0.01 to 0.08 on renders at 0.3 to
// 1 % noise), points pile them on the ninths (0.85 to 0.94). Above
// kStepPhase they are steps; fewer than kLeastRampPixels shares tell
// neither.
#pragma once

#include <cmath>

#include <opencv2/core.hpp>

inline constexpr int kStepHarmonic = 9;
inline constexpr double kStepPhase = 0.3;
inline constexpr int kLeastRampPixels = 100;
// Ramp shares counted: between the half ninths nearest the sides, so that
// shares spread evenly add no phase of their own.
inline constexpr double kLeastRampShare = 0.5 / kStepHarmonic, kMostRampShare = 1 - kLeastRampShare;

// The shares of ramp pixels as phasors of the steps' harmonic.
struct ramp_phase {
  double sum[2] = {};
  int count = 0;
  void add(double share) {
    if (!(share > kLeastRampShare && share < kMostRampShare)) return;
    const double angle = 2 * CV_PI * kStepHarmonic * share;
    sum[0] += std::cos(angle), sum[1] += std::sin(angle);
    ++count;
  }
  // Whether the shares are shown to be spread evenly, or piled on the steps.
  bool even() const { return count >= kLeastRampPixels && std::hypot(sum[0], sum[1]) <= kStepPhase * count; }
  bool stepped() const { return count >= kLeastRampPixels && std::hypot(sum[0], sum[1]) > kStepPhase * count; }
};
