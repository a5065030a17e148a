#pragma once

// Calibration run of a rectilinear lens: per-image chart planes and poses,
// the distortion model option, and the fitted camera records in pixels and
// normalised.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/profiles/PatternCalibration.h"

class RectiPatternCalibration : public PatternCalibration {
public:
    // Distortion models of modelOption (or kAutomatic).
    static constexpr int32_t kOneRadial = 0;
    static constexpr int32_t kTwoRadial = 1;
    static constexpr int32_t kThreeRadial = 2;
    static constexpr int32_t kRadialTangential = 3;

    RectiPatternCalibration(int32_t modelOption, int32_t pixelAspectOption, int32_t principalPointOption);
    // Deep copies, so that candidate options can be tried on throw-away runs.
    RectiPatternCalibration(const RectiPatternCalibration&) = default;
    RectiPatternCalibration& operator=(const RectiPatternCalibration&) = default;

    int32_t SelectImages() override;
    int32_t FitImagePlanes() override;
    int32_t Initialise() override;
    int32_t Calibrate(int32_t mode, bool fourChannel) override;
    bool WriteProfile(std::string& packet, const TCameraProfile& profile,
                      const CalibrationRunSettings& settings) override;
    double ImageXCenter() const override { return geometricNormalised.centerX; }
    double ImageYCenter() const override { return geometricNormalised.centerY; }
    double FocalLengthX() const override { return geometricNormalised.focalX; }
    double FocalLengthY() const override { return geometricNormalised.focalY; }

    // Members, continuing the base's.
    // Chart-to-image plane matrix of every image (index = image index).
    std::vector<PlaneMatrix> planes;
    std::vector<ImagePose> poses;
    int32_t modelOption = kThreeRadial;
    // The geometric fit in pixels; also the start values of every fit.
    LensModelRecord geometric;
    LensModelRecord geometricNormalised;
    // Green-channel geometry of the chromatic fit.
    LensModelRecord chromaticGreen;
    LensModelRecord chromaticGreenNormalised;
    // Normalised, indexed by channel list: 1 red and 2 blue relative to
    // green, 3 the fourth channel relative to green; 0 stays as created.
    std::array<LensModelRecord, CornerSet::kChannelCount> channelModels{};
};
