#pragma once

// Calibration run of a fisheye lens. It keeps the rectilinear run's members
// (its pre-fit works on the tangent-mapped corners) and adds the fisheye
// records.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/profiles/RectiPatternCalibration.h"

class FisheyeCameraCalibration : public RectiPatternCalibration {
public:
    // Fisheye models of fisheyeModelOption (or kAutomatic).
    static constexpr int32_t kFocalOnly = 0;
    static constexpr int32_t kOneFisheyeRadial = 1;
    static constexpr int32_t kTwoFisheyeRadial = 2;

    FisheyeCameraCalibration(int32_t fisheyeModelOption, int32_t pixelAspectOption);
    FisheyeCameraCalibration(const FisheyeCameraCalibration&) = default;
    FisheyeCameraCalibration& operator=(const FisheyeCameraCalibration&) = default;

    // The fisheye set-up is one step: selecting images and initialising
    // both run all of it.
    int32_t SelectImages() override;
    // Planes are not used by the fisheye fit: nothing to do.
    int32_t FitImagePlanes() override { return kCalibrationSuccess; }
    int32_t Initialise() override;
    int32_t Calibrate(int32_t mode, bool fourChannel) override;
    bool WriteProfile(std::string& packet, const TCameraProfile& profile,
                      const CalibrationRunSettings& settings) override;
    double ImageXCenter() const override { return fisheyeGeometricNormalised.centerX; }
    double ImageYCenter() const override { return fisheyeGeometricNormalised.centerY; }
    double FocalLengthX() const override { return fisheyeGeometricNormalised.focalX; }
    double FocalLengthY() const override { return fisheyeGeometricNormalised.focalY; }

    // Members, continuing the rectilinear run's.
    // Corners after the tangent mapping, one set per image.
    std::vector<CornerSet> mappedImages;
    int32_t fisheyeModelOption = kTwoFisheyeRadial;
    // Written by the fisheye set-up and fits before they are read.
    FisheyeModelRecord fisheyeGeometric;
    FisheyeModelRecord fisheyeGeometricNormalised;
    FisheyeModelRecord fisheyeGreen;
    FisheyeModelRecord fisheyeGreenNormalised;
    std::array<LensModelRecord, CornerSet::kChannelCount> fisheyeChannelModels{};
};
