#include "app/shell/Setting.h"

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

bool Setting::operator==(const Setting& o) const {
  if (this == &o) return true;
  return LensType == o.LensType && ChromaticModel == o.ChromaticModel && VignettingModel == o.VignettingModel &&
         NumberInRow == o.NumberInRow && NumberInColumn == o.NumberInColumn &&
         PhysicalDimension == o.PhysicalDimension && PhysicalDimensionDisplayUnit == o.PhysicalDimensionDisplayUnit &&
         PhysicalDimensionUnit == o.PhysicalDimensionUnit && ImageDimension == o.ImageDimension &&
         PerspectiveLensModelType == o.PerspectiveLensModelType && FisheyeLensModelType == o.FisheyeLensModelType &&
         PrincipalPoint == o.PrincipalPoint && SensorPixelAspectRatio == o.SensorPixelAspectRatio &&
         VignetteModelType == o.VignetteModelType && CameraName == o.CameraName && LensName == o.LensName;
}

void Setting::CopyNamesAndLensType(const Setting& other) {
  ProfileName = other.ProfileName;
  CameraName = other.CameraName;
  LensName = other.LensName;
  LensType = other.LensType;
}

}  // namespace kst
