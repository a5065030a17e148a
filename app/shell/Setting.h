#pragma once

// The calibration settings of one focus-distance group: lens projection,
// which models to fit and with how many parameters, the printed chart and
// the display names the profile carries. A new record holds what a new
// group starts with; every model field takes -1 for the automatic choice.

#include <boost/serialization/version.hpp>

#include <cstdint>

#include "framework/core/text/CString.h"

namespace boost::serialization {
class access;
}

namespace kst {

enum DimensionUnit : int32_t {
  kUnitPoints0 = 0,  // treated exactly like kUnitPoints
  kUnitInches = 1,
  kUnitCentimetres = 2,
  kUnitMillimetres = 3,
  kUnitPoints = 4,
  kUnitPicas = 5,
};

// Converts a length between unit codes; unknown codes and points to points
// return the value unchanged.
double ConvertDimension(double value, int32_t from, int32_t to);

// The author name and e-mail the profile-generator pane shows and profiles
// carry; every new record refreshes them from the preferences.
extern Tarvo::CString gProfileAuthor;
extern Tarvo::CString gProfileAuthorEmail;

class Setting {
 public:
  static constexpr unsigned kClassVersion = 2;
  // Selects the built-in chart defaults instead of the user's preferences,
  // for callers outside the application (the command-line calibration), which
  // must neither read nor create the user's preference folders.
  struct BuiltInDefaults {};
  // Chart values the preferences hold until the user first changes them.
  static constexpr int32_t kDefaultNumberInRow = 27;
  static constexpr int32_t kDefaultNumberInColumn = 45;
  static constexpr double kDefaultPhysicalDimension = 54.0;

  // Chart values and author from the preferences (read on first use).
  Setting();
  explicit Setting(BuiltInDefaults) {}
  Setting(const Setting&) = default;
  Setting& operator=(const Setting&) = default;
  virtual ~Setting() = default;

  // Every field but ProfileName.
  bool operator==(const Setting& other) const;
  bool operator!=(const Setting& other) const { return !(*this == other); }

  void CopyNamesAndLensType(const Setting& other);

  int32_t LensType = 0;  // 0 rectilinear, 1 fisheye
  bool ChromaticModel = true;
  bool VignettingModel = true;
  int32_t NumberInRow = kDefaultNumberInRow;
  int32_t NumberInColumn = kDefaultNumberInColumn;
  double PhysicalDimension = kDefaultPhysicalDimension;
  int32_t PhysicalDimensionDisplayUnit = kUnitPoints;
  int32_t PhysicalDimensionUnit = kUnitPoints;
  int32_t ImageDimension = 30;
  // -1 automatic, 0 one-, 1 two-, 2 three-parameter, 3 five-parameter.
  int32_t PerspectiveLensModelType = -1;
  // -1 automatic, 0 one-, 1 two-, 2 three-parameter.
  int32_t FisheyeLensModelType = -1;
  // -1 automatic, 0 estimated, 1 fixed at the image centre.
  int32_t PrincipalPoint = -1;
  // -1 automatic, 0 non-square, 1 square pixels.
  int32_t SensorPixelAspectRatio = 1;
  // -1 automatic, 0 one-, 1 two-, 2 three-parameter.
  int32_t VignetteModelType = -1;
  Tarvo::CString ProfileName;
  Tarvo::CString CameraName;
  Tarvo::CString LensName;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

}  // namespace kst

BOOST_CLASS_VERSION(kst::Setting, kst::Setting::kClassVersion)
