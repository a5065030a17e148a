/*
 * Fills, stores, compares and corrects the calibration record. A default-constructed record takes
 * its chart values from the preferences, and the archive then overwrites the fields that the
 * stored version holds. Range correction is a separate step after reading, because serialize
 * accepts whatever values it finds.
 */
#include "app/shell/Setting.h"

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

// Six significant digits without trailing zeros, so 54.0 reads "54" and square counts up to 999
// print in full.
Tarvo::CString Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return Tarvo::CString::FromUTF8(text);
}

}  // namespace

void Setting::HoldChartValuesInRange(const Setting& fresh, std::vector<Tarvo::CString>& replaced) {
  // One bad count resets both, so the pair stays a matched chart: 28 x 45 is refused because 28 is
  // even. The line is added before the overwrite, while the refused values are still there.
  if (!SquareCountInRange(NumberInRow) || !SquareCountInRange(NumberInColumn)) {
    replaced.push_back(Tarvo::CString::FromUTF8("Version (Row x Column) ") + Number(NumberInRow) +
                       Tarvo::CString::FromUTF8(" x ") + Number(NumberInColumn));
    NumberInRow = fresh.NumberInRow;
    NumberInColumn = fresh.NumberInColumn;
  }
  // A size means nothing without its unit, so all three fields go back together: 54 stored in
  // inches exceeds 13.895 and is refused. PrintSizeInRange doesn't see the display unit, hence the
  // extra test.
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
  // Shared by all records: default construction overwrites both globals, while copying or
  // BuiltInDefaults leaves them alone.
  gProfileAuthor = preferences.ProfileAuthor;
  gProfileAuthorEmail = preferences.ProfileAuthorEmail;
}

template <class Archive>
void Setting::serialize(Archive& archive, unsigned version) {
  // When reading, version is the stored one. The field order is the file format, so a new field
  // needs a higher kClassVersion and its own version test. A version 1 record has no units and
  // keeps those it was constructed with.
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

// The template body is visible only here, so each archive type used elsewhere needs its own
// instantiation.
template void Setting::serialize(boost::archive::text_oarchive&, unsigned);
template void Setting::serialize(BoundedTextIArchive&, unsigned);
// The archive library's own text reader, which the project archive's class
// exports name.
template void Setting::serialize(boost::archive::text_iarchive&, unsigned);

bool Setting::operator==(const Setting& o) const {
  if (this == &o) return true;
  // Doubles are compared exactly, and a new field takes part only once it is added here.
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
