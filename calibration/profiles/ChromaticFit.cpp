// Lateral chromatic aberration: a green camera by bundle adjustment, then
// for every other colour channel a scale and distortion terms that map the
// green positions onto that channel's.

#include <algorithm>
#include <cmath>

#include "calibration/models/bundle/bundle_adjust.h"
#include "calibration/models/models/rotations.h"
#include "calibration/models/solver/lm_camera_fit.h"
#include "calibration/profiles/FitSupport.h"
#include "calibration/profiles/RectiPatternCalibration.h"

using kelbo_pmt::bundle_observation;

int32_t RectiPatternCalibration::FitChromatic(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                              const ChartMask& mask) {
    return FitChromaticChannels(sets, chartSet, mask, 3);
}

int32_t RectiPatternCalibration::FitChromaticFourChannel(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                         const ChartMask& mask) {
    return FitChromaticChannels(sets, chartSet, mask, 4);
}

bool RectiPatternCalibration::IsBlockFinite(const ChromaticBlock& block) {
    for (double v : block)
        if (!std::isfinite(v)) return false;
    return true;
}

LensModelRecord RectiPatternCalibration::ChannelRecord(const LensModelRecord& green,
                                                       const ChromaticBlock& block) const {
    LensModelRecord record;
    record.centerX = green.centerX;
    record.centerY = green.centerY;
    record.focalX = green.focalX;
    record.focalY = green.focalY;
    record.skew = 0;
    record.scaleFactor = block[0];
    switch (modelOption) {
    case kOneRadial: record.radial1 = block[1]; break;
    case kTwoRadial:
        record.radial1 = block[1];
        record.radial2 = block[2];
        break;
    case kThreeRadial:
        record.radial1 = block[1];
        record.radial2 = block[2];
        record.radial3 = block[3];
        break;
    default:
        record.radial1 = block[1];
        record.radial2 = block[2];
        record.tangential1 = block[3];
        record.tangential2 = block[4];
        record.radial3 = block[5];
        break;
    }
    return record;
}

void RectiPatternCalibration::MapChannelPoints(int fromList, int toList, CornerSet& image,
                                               const LensModelRecord& r) {
    const PointList from = image.ModelCorners(fromList);
    PointList& to = image.ModelCorners(toList);
    to.clear();
    to.reserve(from.size());
    for (const HomogeneousPoint& p : from) {
        const double x = (p.x / p.w - r.centerX) / r.focalX;
        const double y = (p.y / p.w - r.centerY) / r.focalY;
        const double r2 = x * x + y * y;
        const double radial = 1 + r2 * (r.radial1 + r2 * (r.radial2 + r2 * r.radial3));
        const double xd = x * radial + 2 * r.tangential1 * x * y + r.tangential2 * (r2 + 2 * x * x);
        const double yd = y * radial + r.tangential1 * (r2 + 2 * y * y) + 2 * r.tangential2 * x * y;
        to.push_back({r.centerX + r.focalX * r.scaleFactor * xd, r.centerY + r.focalY * r.scaleFactor * yd, 1});
    }
}

int32_t RectiPatternCalibration::BuildChromaticProblem(const std::vector<CornerSet>& sets,
                                                       const CornerSet& chartSet, const ChartMask& mask,
                                                       int channelLists, ChromaticProblem& problem) const {
    std::vector<size_t> selected;
    for (size_t k = 0; k < chartSet.corners.size(); ++k)
        if (IsSelected(mask, k)) selected.push_back(k);
    problem = ChromaticProblem{};
    for (size_t i = 0; i < sets.size(); ++i)
        if (IsImageUsable(i)) problem.used.push_back(i);
    if (problem.used.size() < 3 || selected.size() < 3 || poses.size() < sets.size())
        return kCalibrationTooFewImages;

    for (size_t k : selected) {
        const HomogeneousPoint& c = chartSet.corners[k];
        problem.world.push_back({c.x / c.w, c.y / c.w, 0});
    }
    for (size_t i : problem.used) {
        const CornerSet& set = sets[i];
        // Every channel list must hold the chart's corners to be compared.
        for (int list = 0; list < channelLists; ++list)
            if (set.channelCorners[static_cast<size_t>(list)].size() < chartSet.corners.size())
                return kCalibrationTooFewImages;
        std::vector<bundle_observation> green;
        int32_t index = 0;
        for (size_t k : selected) {
            for (int list = 0; list < channelLists; ++list) {
                const HomogeneousPoint& p = set.channelCorners[static_cast<size_t>(list)][k];
                problem.flat[static_cast<size_t>(list)].push_back({p.x / p.w, p.y / p.w});
            }
            green.push_back(fit_support::Observation(index++, set.channelCorners[0][k]));
        }
        problem.observations.push_back(std::move(green));
        problem.start.push_back(fit_support::StartPose(poses[i]));
    }
    return kCalibrationSuccess;
}

int32_t RectiPatternCalibration::FitChannelBlocks(const ChromaticProblem& problem, int channelLists, double centerX,
                                                  double centerY, double focalX, double focalY, int terms,
                                                  std::array<ChromaticBlock, CornerSet::kChannelCount>& blocks) {
    const auto pairs = static_cast<uint32_t>(problem.flat[0].size());
    for (int list = 1; list < channelLists; ++list) {
        const double startBlock[6] = {1, 0, 0, 0, 0, 0};
        kelbo_pmt::lm_camera_fit fit(pairs, problem.flat[0].begin(), problem.flat[static_cast<size_t>(list)].begin(),
                                     centerX, centerY, focalX, focalY, startBlock, terms, 0);
        if (fit.has_failed() || fit.solver_status() >= 9) return kCalibrationSolverFailed;
        blocks[static_cast<size_t>(list)] = fit.unknowns();
        if (!IsBlockFinite(blocks[static_cast<size_t>(list)])) return kCalibrationSolverFailed;
    }
    return kCalibrationSuccess;
}

int32_t RectiPatternCalibration::FitChromaticChannels(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                      const ChartMask& mask, int channelLists) {
    ChromaticProblem problem;
    if (int32_t code = BuildChromaticProblem(sets, chartSet, mask, channelLists, problem)) return code;
    const std::vector<size_t>& used = problem.used;

    auto camera = fit_support::SolverCamera<kelbo_pmt::rectilinear_camera>(geometric);
    int32_t kind = GeometricCameraKind();
    if (channelLists == 4) {
        // The four-channel fit always estimates the centre.
        static constexpr int32_t kFreeCentre[4] = {14, 16, 18, 32};
        kind = kFreeCentre[std::clamp(modelOption, 0, 3)] + (pixelAspectOption == 1 ? 1 : 0);
    }
    // Start terms in the adjuster's order for the kind.
    if (kind == 32 || kind == 33) {
        const double terms[5] = {geometric.radial1, geometric.radial2, geometric.tangential1,
                                 geometric.tangential2, geometric.radial3};
        for (int k = 0; k < 5; ++k) camera.coefficients[k] = terms[k];
    } else {
        camera.coefficients[2] = geometric.radial3;
    }

    const auto result =
        kelbo_pmt::rectilinear_bundle_adjust(problem.world, problem.observations, problem.start, camera, kind);
    if (result.failed || result.images.size() != used.size() || !IsSolverCameraValid(result.camera))
        return kCalibrationSolverFailed;
    const LensModelRecord green = CameraRecord(result.camera);

    std::array<ChromaticBlock, CornerSet::kChannelCount> blocks{};
    if (int32_t code = FitChannelBlocks(problem, channelLists, green.centerX, green.centerY, green.focalX,
                                        green.focalY, modelOption + 1, blocks))
        return code;

    std::vector<ImagePose> refined;
    if (!RefinedPoses(result.images, refined)) return kCalibrationSolverFailed;
    if (!fit_support::StoreGreenModels(*this, sets, chartSet, green, used, refined)) return kCalibrationSolverFailed;
    chromaticGreen = green;
    chromaticGreenNormalised = Normalised(green);
    for (int list = 1; list < channelLists; ++list) {
        const LensModelRecord record = ChannelRecord(green, blocks[static_cast<size_t>(list)]);
        channelModels[static_cast<size_t>(list)] = Normalised(record);
        for (size_t i : used) MapChannelPoints(0, list, sets[i], record);
    }
    return kCalibrationSuccess;
}
