#include "calibration/profiles/RectiPatternCalibration.h"

RectiPatternCalibration::RectiPatternCalibration(int32_t model, int32_t pixelAspect,
                                                 int32_t principalPoint)
    : PatternCalibration(pixelAspect, principalPoint), modelOption(model) {}

// The image selection, plane fits and bundle adjustment are built on top of
// these records. Until a run has them it fails each step with the solver
// code (or "no images"), so the command reports a failure instead of
// writing an unfitted profile.

int32_t RectiPatternCalibration::SelectImages() {
    return images.empty() ? kCalibrationNoImages : kCalibrationSolverFailed;
}

int32_t RectiPatternCalibration::FitImagePlanes() {
    return images.empty() ? kCalibrationNoImages : kCalibrationSolverFailed;
}

int32_t RectiPatternCalibration::Initialise() {
    return images.empty() ? kCalibrationNoImages : kCalibrationSolverFailed;
}

int32_t RectiPatternCalibration::Calibrate(int32_t /*mode*/, bool /*fourChannel*/) {
    return images.empty() ? kCalibrationNoImages : kCalibrationSolverFailed;
}

bool RectiPatternCalibration::WriteProfile(std::string& /*packet*/, const TCameraProfile& /*profile*/,
                                           const CalibrationRunSettings& /*settings*/) {
    return false;
}
