/*
 * Construction and profile output of the rectilinear run; the fitting is not done here.
 */
#include "calibration/profiles/RectiPatternCalibration.h"

#include "calibration/profiles/LensProfileWriter.h"

// `model` replaces the member's kThreeRadial default.
RectiPatternCalibration::RectiPatternCalibration(int32_t model, int32_t pixelAspect, int32_t principalPoint)
    : PatternCalibration(pixelAspect, principalPoint), modelOption(model) {}

bool RectiPatternCalibration::WriteProfile(std::string& packet, const TCameraProfile& profile,
                                           const CalibrationRunSettings& settings) {
  // The writer gets the whole run, and its result goes back to the caller unchanged.
  return LensProfileWriter::WriteRectiProfile(packet, *this, profile, settings);
}
