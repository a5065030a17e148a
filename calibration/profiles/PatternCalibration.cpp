/*
 * Tests how far a run's detected corners lie from their fitted positions, and seeds a new run with
 * an earlier run's group data.
 */
#include "calibration/profiles/PatternCalibration.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether some point pair of the two lists (compared index by index over
// their common length) lies farther apart than `limit`.
bool AnyFartherThan(const PointList& detected, const PointList& model, double limit) {
  const size_t n = std::min(detected.size(), model.size());
  for (size_t j = 0; j < n; ++j)
    if (homogeneous_point_distance(model[j], detected[j]) > limit) return true;
  return false;
}

}  // namespace

bool PatternCalibration::HasResidualAbove(int channel, double fraction) const {
  const double w = profile.ImageWidth(), l = profile.ImageLength();
  // The limit is in pixels: fraction 0.001 on a 3000 x 4000 image allows 5.
  const double limit = fraction * std::sqrt(w * w + l * l);
  for (size_t i = 0; i < images.size(); ++i) {
    if (!IsImageUsable(i)) continue;
    const CornerSet& set = images[i];
    if (set.Corners(channel).empty()) continue;
    if (channel != CornerSet::kGrey) {
      if (AnyFartherThan(set.Corners(channel), set.ModelCorners(channel), limit)) return true;
      continue;
    }
    const int lists = set.NonEmptyChannelCount();
    for (int c = 0; c < lists; ++c)
      if (AnyFartherThan(set.channelCorners[static_cast<size_t>(c)], set.modelCorners, limit)) return true;
  }
  return false;
}

bool PatternCalibration::TakeOver(const PatternCalibration& previous) {
  // Tested before the first assignment, so a refused run leaves this one unchanged.
  if (previous.runState != kStateInitialising && previous.runState != kStateInitialised &&
      previous.runState != kStateFitted)
    return false;
  profile = previous.profile;
  chart = previous.chart;
  images = previous.images;
  // Fitted results belong to the earlier run's camera; kept, they could pass for positions from
  // this run's own fit.
  for (CornerSet& set : images) set.ClearFitted();
  usable = previous.usable;
  return true;
}
