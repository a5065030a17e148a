#pragma once

// The calibration settings of one focus-distance group: lens projection,
// which models to fit and with how many parameters, the printed chart and
// the display names the profile carries. A new record holds what a new
// group starts with; every model field takes -1 for the automatic choice.

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <vector>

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

// The chart values the settings pane accepts. Every value read from a file
// or a command line is held to them: past them a run fails late, or a chart
// model exhausts memory.
constexpr int32_t kMinSquareCount = 5;
constexpr int32_t kMaxSquareCount = 999;
constexpr int32_t kMinScreenDimension = 5;
constexpr int32_t kMaxScreenDimension = 1000;
struct PrintSizeLimits {
  double minimum, maximum;
  int32_t digits;  // the decimals shown in that unit (-1: an unknown unit)
};
// About 1 to 1000 points in every unit.
PrintSizeLimits PrintSizeLimitsOf(int32_t unit);
// The pane counts squares in odd numbers only (a whole chart has a square at
// each corner of one colour).
bool SquareCountInRange(int32_t count);
bool PrintSizeInRange(double size, int32_t unit);
bool ScreenDimensionInRange(int32_t pixels);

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
  // Puts each chart value out of range back to what a new group starts with
  // (`fresh`) and adds a line naming it and the refused value to `replaced`.
  void HoldChartValuesInRange(const Setting& fresh, std::vector<Tarvo::CString>& replaced);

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
