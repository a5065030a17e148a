#include "calibration/profiles/FisheyeCameraCalibration.h"

FisheyeCameraCalibration::FisheyeCameraCalibration(int32_t fisheyeModel, int32_t pixelAspect)
    : RectiPatternCalibration(kThreeRadial, pixelAspect, 0), fisheyeModelOption(fisheyeModel) {}

int32_t FisheyeCameraCalibration::SelectImages() { return Initialise(); }

// The tangent mapping and fisheye bundle adjustment are built on top of
// these records; until a run has them it fails with the solver code (or
// "no images"), like the rectilinear run.

int32_t FisheyeCameraCalibration::Initialise() {
    return images.empty() ? kCalibrationNoImages : kCalibrationSolverFailed;
}

int32_t FisheyeCameraCalibration::Calibrate(int32_t /*mode*/, bool /*fourChannel*/) {
    return images.empty() ? kCalibrationNoImages : kCalibrationSolverFailed;
}

bool FisheyeCameraCalibration::WriteProfile(std::string& /*packet*/, const TCameraProfile& /*profile*/,
                                            const CalibrationRunSettings& /*settings*/) {
    return false;
}
