/*
 * Holds the rules for point curves: what counts as null, valid and equal, and how the built-in
 * curves are filled in. The null state is the straight line from (0, 0) to (255, 255), not an
 * empty curve; a count of 0 is the invalid state. The four-channel methods apply the single-curve
 * ones to each channel in turn.
 */
#include "raw/input/wz_tone_curve.h"

#include <iterator>

#include "dng/foundation/dng_exception.h"

void wz_point_curve::SetNull() {
  // Clears the slots past the count too, which SetLinear alone leaves as they were.
  for (point& p : fPoint) p = point();
  SetLinear();
}

void wz_point_curve::SetLinear() {
  fCount = 2;
  fPoint[0] = {0, 0};
  fPoint[1] = {255, 255};
}

bool wz_point_curve::IsNull() const {
  wz_point_curve null;
  null.SetNull();
  return *this == null;
}

bool wz_point_curve::IsValid() const {
  if (fCount < 2 || fCount > kMaxPoints) return false;
  for (int32_t i = 0; i < fCount; ++i) {
    const point& p = fPoint[i];
    if (p.x < 0 || p.x > 255 || p.y < 0 || p.y > 255) return false;
    // Input values must rise strictly, so two points with the same x make the curve invalid.
    // Outputs may fall.
    if (i > 0 && p.x <= fPoint[i - 1].x) return false;
  }
  return true;
}

bool wz_point_curve::operator==(const wz_point_curve& other) const {
  if (fCount != other.fCount) return false;
  // A count outside the array compares unequal even to itself, which keeps the loop within fPoint.
  // Slots past the count are not compared.
  if (fCount < 0 || fCount > kMaxPoints) return false;
  for (int32_t i = 0; i < fCount; ++i) {
    if (fPoint[i].x != other.fPoint[i].x || fPoint[i].y != other.fPoint[i].y) return false;
  }
  return true;
}

void wz_tone_curve::SetNull() {
  for (wz_point_curve& c : fChannel) c.SetNull();
}

void wz_tone_curve::SetLinear() {
  for (wz_point_curve& c : fChannel) c.SetLinear();
}

void wz_tone_curve::SetInvalid() {
  for (wz_point_curve& c : fChannel) c.fCount = 0;
}

bool wz_tone_curve::IsNull() const {
  for (const wz_point_curve& c : fChannel) {
    if (!c.IsNull()) return false;
  }
  return true;
}

bool wz_tone_curve::IsValid() const {
  for (const wz_point_curve& c : fChannel) {
    if (!c.IsValid()) return false;
  }
  return true;
}

bool wz_tone_curve::operator==(const wz_tone_curve& other) const {
  for (int32_t i = 0; i < kChannels; ++i) {
    if (fChannel[i] != other.fChannel[i]) return false;
  }
  return true;
}

const wz_point_curve& wz_tone_curve::ChannelToCurve(int32_t channel) const {
  if (channel < 0 || channel >= kChannels) dng_throw_program_error("Bad channel in wz_tone_curve::ChannelToCurve");
  return fChannel[channel];
}

wz_point_curve& wz_tone_curve::ChannelToCurve(int32_t channel) {
  return const_cast<wz_point_curve&>(static_cast<const wz_tone_curve&>(*this).ChannelToCurve(channel));
}

namespace {

struct named_curve {
  const char* name;
  int32_t points[6][2];  // (x, y)
};

const named_curve kNamedCurves[] = {
    {"Linear", {{0, 0}, {255, 255}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}},
    {"Medium Contrast", {{0, 0}, {32, 22}, {64, 56}, {128, 128}, {192, 196}, {255, 255}}},
    {"Strong Contrast", {{0, 0}, {32, 16}, {64, 50}, {128, 128}, {192, 202}, {255, 255}}},
};

}  // namespace

const char* wz_named_tone_curve_name(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(std::size(kNamedCurves))) return nullptr;
  return kNamedCurves[index].name;
}

bool wz_named_tone_curve(wz_tone_curve& curve, int32_t index) {
  if (!wz_named_tone_curve_name(index)) return false;
  curve.SetNull();
  wz_point_curve& master = curve.fChannel[0];
  master.fCount = 0;
  for (const auto& p : kNamedCurves[index].points) {
    // A negative x marks the end of a shorter curve: "Linear" stops after two points.
    if (p[0] < 0) break;
    // The table is (x, y) but a point stores y first, so {32, 22} becomes y = 22, x = 32.
    master.fPoint[master.fCount++] = {p[1], p[0]};
  }
  return true;
}
