#pragma once

// One calibration run: everything the fits of one group of chart images
// need and produce. The calibration command creates a run per group, copies
// the group's profile record into it, fills the chart and one corner set per
// image from the grid detector, and then calls, in this order, Initialise,
// Calibrate (mode 0, geometric), Calibrate (mode 1, chromatic, when wanted),
// its own vignette fit, and WriteProfile.
//
// The operations at positions 1..4 of the table return the calibration
// result codes (CalibrationData.h). The members are public: the command and
// the fits work on them directly, and a run owns them all by value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/profiles/CalibrationData.h"
#include "calibration/profiles/CalibrationHost.h"
#include "calibration/profiles/TCameraProfile.h"
#include "calibration/profiles/VignettingModel.h"

class PatternCalibration {
 public:
  // Run states, written by the calibration command.
  static constexpr int32_t kStateNew = 0;
  static constexpr int32_t kStateInitialising = 2;
  static constexpr int32_t kStateInitialised = 3;
  static constexpr int32_t kStateFitted = 4;

  // Option values; every option also takes -1 for automatic.
  static constexpr int32_t kAutomatic = -1;

  virtual ~PatternCalibration() = default;

  virtual int32_t SelectImages() = 0;
  virtual int32_t FitImagePlanes() = 0;
  virtual int32_t Initialise() = 0;
  // mode 0: geometric; any other: chromatic (fourChannel picks the variant
  // that fits the fourth channel list as well).
  virtual int32_t Calibrate(int32_t mode, bool fourChannel) = 0;
  // Appends this run's profile to `packet` (the target file's whole
  // content, empty for a new file) and hands the new content back.
  virtual bool WriteProfile(std::string& packet, const TCameraProfile& profile,
                            const CalibrationRunSettings& settings) = 0;
  // Normalised optical centre and focal lengths of the geometric fit,
  // handed to the vignette fit.
  virtual double ImageXCenter() const = 0;
  virtual double ImageYCenter() const = 0;
  virtual double FocalLengthX() const = 0;
  virtual double FocalLengthY() const = 0;

  CornerSet* ChartGeometry() { return &chart; }
  const CornerSet* ChartGeometry() const { return &chart; }
  std::vector<CornerSet>& ImageCorners() { return images; }
  const std::vector<CornerSet>& ImageCorners() const { return images; }

  // False for an index past the usable list.
  bool IsImageUsable(size_t i) const { return i < usable.size() && usable[i]; }

  // True as soon as some corner of a usable image lies farther than
  // fraction x (image diagonal) from its model position. Channel 0..3
  // compares that channel's lists; -1 compares the grey model corners with
  // the image's channel lists (as many as are non-empty, from list 0 up).
  bool HasResidualAbove(int channel, double fraction) const;

  // Takes over the group data of an earlier run of the same group:
  // profile record, chart, image sets (without what the fits wrote) and
  // usable flags. Only from a run that got past creation (state 2, 3 or
  // 4); returns false and changes nothing otherwise.
  bool TakeOver(const PatternCalibration& previous);

  // Members, in order.
  TCameraProfile profile;
  CornerSet chart;
  std::vector<CornerSet> images;
  std::vector<bool> usable;
  int32_t runState = kStateNew;
  uint8_t chromaticFitted = 0;
  uint8_t vignetteFitted = 0;
  Vignetting::PolynomialVignette vignette{3};
  // Residual of the vignette fit; written by the command before it is read.
  float vignetteError = 0;
  // -1 automatic, 0 non-square pixels (two focal lengths), 1 square.
  int32_t pixelAspectOption = 1;
  // -1 automatic, 0 estimate the principal point, 1 hold it at the start.
  int32_t principalPointOption = 0;
  // Whether a geometric fit also places the chart's vignette samples in
  // the images. Only the vignetting fit reads them, and only after the
  // final geometric fit: the candidates of an automatic search and runs
  // without a vignetting fit skip the work.
  bool projectSamples = true;

 protected:
  PatternCalibration(int32_t pixelAspect, int32_t principalPoint)
      : pixelAspectOption(pixelAspect), principalPointOption(principalPoint) {}
  PatternCalibration(const PatternCalibration&) = default;
  PatternCalibration& operator=(const PatternCalibration&) = default;
};
