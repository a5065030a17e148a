#include "app/shell/Setting.h"

#include <cmath>
#include <cstdio>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/export.hpp>

#include "app/shell/Archive.h"
#include "app/shell/WorkProjectManager.h"

BOOST_CLASS_EXPORT_GUID(kst::Setting, "kst::Setting")

namespace kst {

Tarvo::CString gProfileAuthor;
Tarvo::CString gProfileAuthorEmail;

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

namespace {

Tarvo::CString Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return Tarvo::CString::FromUTF8(text);
}

}  // namespace

void Setting::HoldChartValuesInRange(const Setting& fresh, std::vector<Tarvo::CString>& replaced) {
  if (!SquareCountInRange(NumberInRow) || !SquareCountInRange(NumberInColumn)) {
    replaced.push_back(Tarvo::CString::FromUTF8("Version (Row x Column) ") + Number(NumberInRow) +
                       Tarvo::CString::FromUTF8(" x ") + Number(NumberInColumn));
    NumberInRow = fresh.NumberInRow;
    NumberInColumn = fresh.NumberInColumn;
  }
  if (!PrintSizeInRange(PhysicalDimension, PhysicalDimensionUnit) || PhysicalDimensionDisplayUnit < kUnitPoints0 ||
      PhysicalDimensionDisplayUnit > kUnitPicas) {
    replaced.push_back(Tarvo::CString::FromUTF8("Print Dimension ") + Number(PhysicalDimension));
    PhysicalDimension = fresh.PhysicalDimension;
    PhysicalDimensionUnit = fresh.PhysicalDimensionUnit;
    PhysicalDimensionDisplayUnit = fresh.PhysicalDimensionDisplayUnit;
  }
  if (!ScreenDimensionInRange(ImageDimension)) {
    replaced.push_back(Tarvo::CString::FromUTF8("Screen Dimension (Pixels) ") + Number(ImageDimension));
    ImageDimension = fresh.ImageDimension;
  }
}

Setting::Setting() {
  const WorkProjectManager& preferences = WorkProjectManager::Get();
  NumberInRow = preferences.NumberInRow;
  NumberInColumn = preferences.NumberInColumn;
  PhysicalDimension = preferences.PhysicalDimension;
  PhysicalDimensionDisplayUnit = preferences.PhysicalDimensionDisplayUnit;
  PhysicalDimensionUnit = preferences.PhysicalDimensionUnit;
  gProfileAuthor = preferences.ProfileAuthor;
  gProfileAuthorEmail = preferences.ProfileAuthorEmail;
}

template <class Archive>
void Setting::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  archive& LensType;
  archive& ChromaticModel;
  archive& VignettingModel;
  archive& NumberInRow;
  archive& NumberInColumn;
  archive& PhysicalDimension;
  if (version >= 2) {
    archive& PhysicalDimensionDisplayUnit;
    archive& PhysicalDimensionUnit;
  }
  archive& ImageDimension;
  archive& PerspectiveLensModelType;
  archive& FisheyeLensModelType;
  if (version >= 1) archive& PrincipalPoint;
  archive& SensorPixelAspectRatio;
  archive& VignetteModelType;
  if (version >= 1) archive& ProfileName;
  archive& CameraName;
  archive& LensName;
}

template void Setting::serialize(boost::archive::text_oarchive&, unsigned);
template void Setting::serialize(BoundedTextIArchive&, unsigned);
// The archive library's own text reader, which the project archive's class
// exports name.
template void Setting::serialize(boost::archive::text_iarchive&, unsigned);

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
