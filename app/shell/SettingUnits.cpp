#include "app/shell/Setting.h"

#include <cmath>

// The chart's units and ranges apart from the settings record: the
// calibration command converts and checks them without the record's
// archive and preferences, which bring the application with them.
namespace kst {

namespace {

bool IsPoints(int32_t unit) { return unit == kUnitPoints0 || unit == kUnitPoints; }

// Length of one unit in points.
double PointsPerUnit(int32_t unit) {
  switch (unit) {
    case kUnitInches: return 72.0;
    case kUnitCentimetres: return 72.0 / 2.54;
    case kUnitMillimetres: return 72.0 / 25.4;
    case kUnitPicas: return 12.0;
    default: return 1.0;
  }
}

}  // namespace

double ConvertDimension(double value, int32_t from, int32_t to) {
  if (from == to || from < 0 || from > 5 || to < 0 || to > 5) return value;
  if (IsPoints(from) && IsPoints(to)) return value;
  if (IsPoints(to)) return value * PointsPerUnit(from);
  if (IsPoints(from)) return value / PointsPerUnit(to);
  return value * PointsPerUnit(from) / PointsPerUnit(to);
}

PrintSizeLimits PrintSizeLimitsOf(int32_t unit) {
  switch (unit) {
    case kUnitPoints0:
    case kUnitPoints: return {1, 1000, 0};
    case kUnitInches: return {0.014, 13.895, 3};
    case kUnitCentimetres: return {0.04, 35.29, 2};
    case kUnitMillimetres: return {0.36, 352.95, 2};
    case kUnitPicas: return {0.09, 83.37, 2};
    default: return {1, 1000, -1};
  }
}

bool SquareCountInRange(int32_t count) {
  return count >= kMinSquareCount && count <= kMaxSquareCount && count % 2 == 1;
}

bool PrintSizeInRange(double size, int32_t unit) {
  if (unit < kUnitPoints0 || unit > kUnitPicas || !std::isfinite(size)) return false;
  const PrintSizeLimits limits = PrintSizeLimitsOf(unit);
  // The pane rounds to its decimals; a stored value may sit a hair outside.
  const double slack = 1e-9 * limits.maximum;
  return size >= limits.minimum - slack && size <= limits.maximum + slack;
}

bool ScreenDimensionInRange(int32_t pixels) { return pixels >= kMinScreenDimension && pixels <= kMaxScreenDimension; }

}  // namespace kst
