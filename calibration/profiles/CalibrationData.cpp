#include "calibration/profiles/CalibrationData.h"

#include <cmath>
#include <stdexcept>
#include <string>

double homogeneous_point_distance(const HomogeneousPoint& a, const HomogeneousPoint& b) {
  const double dx = a.x / a.w - b.x / b.w;
  const double dy = a.y / a.w - b.y / b.w;
  return std::sqrt(dx * dx + dy * dy);
}

HomogeneousPoint homogeneous_point_midpoint(const HomogeneousPoint& a, const HomogeneousPoint& b) {
  return {(a.x / a.w + b.x / b.w) / 2, (a.y / a.w + b.y / b.w) / 2, 1};
}

namespace {

[[noreturn]] void BadChannel(int channel) {
  throw std::out_of_range("corner set channel " + std::to_string(channel) + " outside -1..3");
}

}  // namespace

PointList& CornerSet::Corners(int channel) {
  return const_cast<PointList&>(static_cast<const CornerSet*>(this)->Corners(channel));
}

const PointList& CornerSet::Corners(int channel) const {
  if (channel == kGrey) return corners;
  if (channel < 0 || channel >= kChannelCount) BadChannel(channel);
  return channelCorners[static_cast<size_t>(channel)];
}

PointList& CornerSet::ModelCorners(int channel) {
  return const_cast<PointList&>(static_cast<const CornerSet*>(this)->ModelCorners(channel));
}

const PointList& CornerSet::ModelCorners(int channel) const {
  if (channel == kGrey) return modelCorners;
  if (channel < 0 || channel >= kChannelCount) BadChannel(channel);
  return channelModelCorners[static_cast<size_t>(channel)];
}

int CornerSet::NonEmptyChannelCount() const {
  int n = 0;
  for (const PointList& list : channelCorners) n += list.empty() ? 0 : 1;
  return n;
}

void CornerSet::SetCorners(int channel, const float* xy, size_t count) {
  PointList& list = Corners(channel);
  list.clear();
  if (xy == nullptr) return;
  list.reserve(count);
  for (size_t i = 0; i < count; ++i) list.push_back({xy[2 * i], xy[2 * i + 1], 1});
}

void CornerSet::Clear() {
  corners.clear();
  for (PointList& list : channelCorners) list.clear();
  extraPoints.clear();
  outline.clear();
  sampleCells.clear();
  ClearFitted();
}

void CornerSet::ClearFitted() {
  modelCorners.clear();
  for (PointList& list : channelModelCorners) list.clear();
  samplePositions.clear();
}

size_t corner_set_outline_count(const CornerSet& set) { return set.outline.size(); }
