#include "calibration/profiles/FisheyeCameraCalibration.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "calibration/models/bundle/bundle_adjust.h"
#include "calibration/profiles/LensProfileWriter.h"
#include "calibration/models/solver/lm_camera_fit.h"

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr int kFisheyeModelCount = 3;
constexpr int kFisheyeProgressSteps = 6;

kelbo_pmt::fisheye_camera SolverCamera(const FisheyeModelRecord& r) {
    kelbo_pmt::fisheye_camera camera;
    camera.coefficients[0] = r.radial1;
    camera.coefficients[1] = r.radial2;
    camera.centre[0] = r.centerX;
    camera.centre[1] = r.centerY;
    camera.focal[0] = r.focalX;
    camera.focal[1] = r.focalY;
    return camera;
}

RectiPatternCalibration::ChartMask Complement(const RectiPatternCalibration::ChartMask& mask) {
    RectiPatternCalibration::ChartMask out(mask.size());
    for (size_t k = 0; k < mask.size(); ++k) out[k] = !mask[k];
    return out;
}

int32_t FitForMode(FisheyeCameraCalibration& run, int32_t mode, bool fourChannel,
                   const RectiPatternCalibration::ChartMask& mask) {
    if (mode == 0) return run.FitGeometric(run.images, run.chart, mask);
    return fourChannel ? run.FitChromaticFourChannel(run.images, run.chart, mask)
                       : run.FitChromatic(run.images, run.chart, mask);
}

}  // namespace

FisheyeCameraCalibration::FisheyeCameraCalibration(int32_t fisheyeModel, int32_t pixelAspect)
    : RectiPatternCalibration(kThreeRadial, pixelAspect, 0), fisheyeModelOption(fisheyeModel) {}

int32_t FisheyeCameraCalibration::SelectImages() { return Initialise(); }

bool FisheyeCameraCalibration::TangentMapPoint(const HomogeneousPoint& p, double c, const HomogeneousPoint& centre,
                                               HomogeneousPoint& out) {
    const double x = p.x / p.w, y = p.y / p.w;
    const double cx = centre.x / centre.w, cy = centre.y / centre.w;
    const double d = std::hypot(x - cx, y - cy);
    if (!std::isfinite(d) || !(c > 0)) return false;
    // At the centre the factor tends to 1.
    if (d == 0) {
        out = {x, y, 1};
        return true;
    }
    const double angle = d / c;
    if (!(angle < kQuarterTurn)) return false;
    const double factor = c * std::tan(angle) / d;
    if (!std::isfinite(factor)) return false;
    out = {cx + (x - cx) * factor, cy + (y - cy) * factor, 1};
    return true;
}

void FisheyeCameraCalibration::TangentMapCorners(const CornerSet& image, double c, const HomogeneousPoint& centre,
                                                 CornerSet& out) {
    out.Clear();
    if (image.corners.size() < 4) return;
    CornerSet mapped;
    auto mapList = [&](const PointList& from, PointList& to) {
        to.clear();
        to.reserve(from.size());
        for (const HomogeneousPoint& p : from) {
            HomogeneousPoint q;
            if (!TangentMapPoint(p, c, centre, q)) return false;
            to.push_back(q);
        }
        return true;
    };
    if (!mapList(image.corners, mapped.corners)) return;
    for (size_t list = 0; list < image.channelCorners.size(); ++list)
        if (!mapList(image.channelCorners[list], mapped.channelCorners[list])) return;
    if (image.outline.size() == 4) {
        if (!mapList(image.outline, mapped.outline)) return;
        mapped.identifier = image.identifier;
    }
    out = std::move(mapped);
}

int32_t FisheyeCameraCalibration::Initialise() {
    if (images.empty()) return kCalibrationNoImages;
    mappedImages.assign(images.size(), CornerSet{});
    const double c = profile.FocalLengthPixels(true, 10);
    if (!(c > FLT_EPSILON) || !std::isfinite(c)) return kCalibrationSolverFailed;
    const HomogeneousPoint centre{static_cast<double>(profile.ImageWidth() / 2),
                                  static_cast<double>(profile.ImageLength() / 2), 1};
    for (size_t i = 0; i < images.size(); ++i) TangentMapCorners(images[i], c, centre, mappedImages[i]);

    if (int32_t code = MarkUsableImages(mappedImages, chart, planes)) return code;
    if (int32_t code = FitPlanes(mappedImages, chart, planes)) return code;
    if (int32_t code = InitialiseCamera(mappedImages, chart, planes)) return code;
    // The rectilinear pre-fit on the bent corners only refines the poses.
    if (int32_t code = RectiPatternCalibration::FitGeometric(mappedImages, chart, ChartMask{})) return code;

    fisheyeGeometric = FisheyeModelRecord{0, 0, centre.x, centre.y, c, c};
    for (size_t i = 0; i < images.size(); ++i)
        if (IsImageUsable(i) && !ProjectChart(CornerSet::kGrey, images[i], chart, fisheyeGeometric, poses[i]))
            return kCalibrationSolverFailed;
    return kCalibrationSuccess;
}

bool FisheyeCameraCalibration::ProjectPoint(const HomogeneousPoint& X, const FisheyeModelRecord& record,
                                            const Matrix3& R, const Vector3& t, HomogeneousPoint& out) {
    double C[3];
    for (int k = 0; k < 3; ++k) C[k] = R[3 * k] * X.x + R[3 * k + 1] * X.y + R[3 * k + 2] * X.w + t[k];
    if (!(C[2] > 0)) return false;
    double u = 0, v = 0;
    // Kind 5: two focal lengths and both radial terms (unused terms are 0).
    kelbo_pmt::fisheye_point_map(SolverCamera(record), 5, C[0] / C[2], C[1] / C[2], &u, &v);
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    out = {u, v, 1};
    return true;
}

bool FisheyeCameraCalibration::ProjectChart(int channel, CornerSet& image, const CornerSet& chartSet,
                                            const FisheyeModelRecord& record, const ImagePose& pose) const {
    PointList& model = image.ModelCorners(channel);
    model.clear();
    const Matrix3 R = PoseRotation(pose);
    model.reserve(chartSet.corners.size());
    for (const HomogeneousPoint& c : chartSet.corners) {
        HomogeneousPoint p;
        if (!ProjectPoint({c.x / c.w, c.y / c.w, 0}, record, R, pose.translation, p)) return false;
        model.push_back(p);
    }
    return true;
}

bool FisheyeCameraCalibration::ProjectVignetteSamples(CornerSet& image, const CornerSet& chartSet,
                                                      const FisheyeModelRecord& record, const ImagePose& pose) const {
    image.samplePositions.clear();
    const Matrix3 R = PoseRotation(pose);
    for (const SampleCell& cell : chartSet.sampleCells)
        for (const HomogeneousPoint& s : cell.samples) {
            HomogeneousPoint p;
            if (!ProjectPoint({s.x / s.w, s.y / s.w, 0}, record, R, pose.translation, p)) return false;
            image.samplePositions.push_back(CorrectSamplePoint(cell, image, p));
        }
    return true;
}

bool FisheyeCameraCalibration::IsSolverCameraValid(const kelbo_pmt::fisheye_camera& camera) const {
    for (double v : {camera.focal[0], camera.focal[1], camera.centre[0], camera.centre[1]})
        if (!std::isfinite(v)) return false;
    if (!(camera.centre[0] > FLT_EPSILON && camera.centre[0] < profile.ImageWidth())) return false;
    if (!(camera.centre[1] > FLT_EPSILON && camera.centre[1] < profile.ImageLength())) return false;
    if (!(camera.focal[0] > FLT_EPSILON && camera.focal[1] > FLT_EPSILON)) return false;
    if (fisheyeModelOption >= 1 && !std::isfinite(camera.coefficients[0])) return false;
    if (fisheyeModelOption >= 2 && !std::isfinite(camera.coefficients[1])) return false;
    return true;
}

FisheyeModelRecord FisheyeCameraCalibration::CameraRecord(const kelbo_pmt::fisheye_camera& c) const {
    FisheyeModelRecord r;
    r.centerX = c.centre[0];
    r.centerY = c.centre[1];
    r.focalX = c.focal[0];
    r.focalY = pixelAspectOption == 1 ? c.focal[0] : c.focal[1];
    r.radial1 = fisheyeModelOption >= 1 ? c.coefficients[0] : 0;
    r.radial2 = fisheyeModelOption >= 2 ? c.coefficients[1] : 0;
    return r;
}

FisheyeModelRecord FisheyeCameraCalibration::Normalised(const FisheyeModelRecord& record) const {
    FisheyeModelRecord out = record;
    const double L = profile.LongerSide();
    out.centerX = record.centerX / profile.ImageWidth();
    out.centerY = record.centerY / profile.ImageLength();
    out.focalX = record.focalX / L;
    out.focalY = record.focalY / L;
    return out;
}

int32_t FisheyeCameraCalibration::FitGeometric(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                               const ChartMask& mask) {
    GeometricProblem problem;
    if (int32_t code = BuildGeometricProblem(sets, chartSet, mask, problem)) return code;
    const auto result = kelbo_pmt::fisheye_bundle_adjust(problem.world, problem.observations, problem.start,
                                                         SolverCamera(fisheyeGeometric), FisheyeCameraKind());
    // A rejected camera leaves the run's record as it was.
    if (result.failed || result.images.size() != problem.used.size() || !IsSolverCameraValid(result.camera))
        return kCalibrationSolverFailed;
    std::vector<ImagePose> refined;
    if (!RefinedPoses(result.images, refined)) return kCalibrationSolverFailed;
    const FisheyeModelRecord record = CameraRecord(result.camera);

    std::vector<CornerSet> written;
    for (size_t n = 0; n < problem.used.size(); ++n) {
        CornerSet set = sets[problem.used[n]];
        if (!ProjectChart(CornerSet::kGrey, set, chartSet, record, refined[n]) ||
            !ProjectVignetteSamples(set, chartSet, record, refined[n]))
            return kCalibrationSolverFailed;
        written.push_back(std::move(set));
    }
    fisheyeGeometric = record;
    fisheyeGeometricNormalised = Normalised(record);
    for (size_t n = 0; n < problem.used.size(); ++n) {
        poses[problem.used[n]] = refined[n];
        sets[problem.used[n]].modelCorners = std::move(written[n].modelCorners);
        sets[problem.used[n]].samplePositions = std::move(written[n].samplePositions);
    }
    return kCalibrationSuccess;
}

int32_t FisheyeCameraCalibration::FitChromatic(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                               const ChartMask& mask) {
    return FitChromaticChannels(sets, chartSet, mask, 3);
}

int32_t FisheyeCameraCalibration::FitChromaticFourChannel(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                          const ChartMask& mask) {
    return FitChromaticChannels(sets, chartSet, mask, 4);
}

int32_t FisheyeCameraCalibration::FitChromaticChannels(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                       const ChartMask& mask, int channelLists) {
    std::vector<size_t> selected;
    for (size_t k = 0; k < chartSet.corners.size(); ++k)
        if (IsSelected(mask, k)) selected.push_back(k);
    std::vector<size_t> used;
    for (size_t i = 0; i < sets.size(); ++i)
        if (IsImageUsable(i)) used.push_back(i);
    if (used.size() < 3 || selected.size() < 3 || poses.size() < sets.size()) return kCalibrationTooFewImages;

    std::vector<kelbo_pmt::point3> world;
    for (size_t k : selected) {
        const HomogeneousPoint& c = chartSet.corners[k];
        world.push_back({c.x / c.w, c.y / c.w, 0});
    }
    std::array<std::vector<std::array<double, 2>>, CornerSet::kChannelCount> flat;
    std::vector<std::vector<kelbo_pmt::bundle_observation>> observations;
    std::vector<kelbo_pmt::bundle_pose> start;
    for (size_t i : used) {
        const CornerSet& set = sets[i];
        for (int list = 0; list < channelLists; ++list)
            if (set.channelCorners[static_cast<size_t>(list)].size() < chartSet.corners.size())
                return kCalibrationTooFewImages;
        std::vector<kelbo_pmt::bundle_observation> green;
        int32_t index = 0;
        for (size_t k : selected) {
            for (int list = 0; list < channelLists; ++list) {
                const HomogeneousPoint& p = set.channelCorners[static_cast<size_t>(list)][k];
                flat[static_cast<size_t>(list)].push_back({p.x / p.w, p.y / p.w});
            }
            const HomogeneousPoint& g = set.channelCorners[0][k];
            kelbo_pmt::bundle_observation o;
            o.point_index = index++;
            o.observed[0] = g.x / g.w;
            o.observed[1] = g.y / g.w;
            green.push_back(o);
        }
        observations.push_back(std::move(green));
        kelbo_pmt::bundle_pose pose;
        pose.rotation = kelbo_pmt::euler_to_rotation(poses[i].rotation);
        pose.translation = poses[i].translation;
        start.push_back(pose);
    }

    const auto result = kelbo_pmt::fisheye_bundle_adjust(world, observations, start, SolverCamera(fisheyeGeometric),
                                                         FisheyeCameraKind());
    if (result.failed || result.images.size() != used.size() || !IsSolverCameraValid(result.camera))
        return kCalibrationSolverFailed;
    const FisheyeModelRecord green = CameraRecord(result.camera);

    std::array<ChromaticBlock, CornerSet::kChannelCount> blocks{};
    const auto pairs = static_cast<uint32_t>(flat[0].size());
    for (int list = 1; list < channelLists; ++list) {
        const double startBlock[6] = {1, 0, 0, 0, 0, 0};
        kelbo_pmt::lm_camera_fit fit(pairs, flat[0].begin(), flat[static_cast<size_t>(list)].begin(), green.centerX,
                                     green.centerY, green.focalX, green.focalY, startBlock,
                                     std::clamp(fisheyeModelOption, 0, 2) + 1, 0);
        if (fit.has_failed() || fit.solver_status() >= 9) return kCalibrationSolverFailed;
        blocks[static_cast<size_t>(list)] = fit.unknowns();
        if (!IsBlockFinite(blocks[static_cast<size_t>(list)])) return kCalibrationSolverFailed;
    }
    std::vector<ImagePose> refined;
    if (!RefinedPoses(result.images, refined)) return kCalibrationSolverFailed;
    std::vector<PointList> greenModels(used.size());
    for (size_t n = 0; n < used.size(); ++n) {
        CornerSet scratch;
        if (!ProjectChart(0, scratch, chartSet, green, refined[n])) return kCalibrationSolverFailed;
        greenModels[n] = std::move(scratch.channelModelCorners[0]);
    }

    fisheyeGreen = green;
    fisheyeGreenNormalised = Normalised(green);
    for (size_t n = 0; n < used.size(); ++n) {
        poses[used[n]] = refined[n];
        sets[used[n]].channelModelCorners[0] = std::move(greenModels[n]);
    }
    for (int list = 1; list < channelLists; ++list) {
        const ChromaticBlock& b = blocks[static_cast<size_t>(list)];
        LensModelRecord record;
        record.centerX = green.centerX;
        record.centerY = green.centerY;
        record.focalX = green.focalX;
        record.focalY = green.focalY;
        record.scaleFactor = b[0];
        record.radial1 = b[1];
        if (fisheyeModelOption >= 1) record.radial2 = b[2];
        if (fisheyeModelOption >= 2) record.radial3 = b[3];
        fisheyeChannelModels[static_cast<size_t>(list)] = RectiPatternCalibration::Normalised(record);
        for (size_t i : used) MapChannelPoints(0, list, sets[i], record);
    }
    return kCalibrationSuccess;
}

int32_t FisheyeCameraCalibration::Calibrate(int32_t mode, bool fourChannel) {
    const std::string progress = FitProgressText(mode);
    const bool automatic = fisheyeModelOption == kAutomatic || pixelAspectOption == kAutomatic;
    if (automatic && chart.corners.size() >= 10) {
        const int modelFirst = fisheyeModelOption == kAutomatic ? 0 : fisheyeModelOption;
        const int modelEnd = fisheyeModelOption == kAutomatic ? kFisheyeModelCount : fisheyeModelOption + 1;
        const int aspectFirst = pixelAspectOption == kAutomatic ? 0 : pixelAspectOption;
        const int aspectEnd = pixelAspectOption == kAutomatic ? 2 : pixelAspectOption + 1;
        double sum[kFisheyeModelCount][2] = {};
        int32_t count[kFisheyeModelCount][2] = {};
        int step = 0;
        ChartMask mask;
        for (int pass = 0; pass < 2; ++pass) {
            ChooseRandomHalf(mask, 0.5);
            const ChartMask heldOut = Complement(mask);
            for (int g = modelFirst; g < modelEnd; ++g) {
                ++step;
                PostCalibrationStatus(kCalibrationStatusProgress,
                                      static_cast<double>(step) / kFisheyeProgressSteps, progress);
                for (int u = aspectFirst; u < aspectEnd; ++u) {
                    auto candidate = std::make_unique<FisheyeCameraCalibration>(*this);
                    candidate->fisheyeModelOption = g;
                    candidate->pixelAspectOption = u;
                    if (FitForMode(*candidate, mode, fourChannel, mask) != kCalibrationSuccess) continue;
                    double mean = 0, deviation = 0;
                    if (mode == 0) {
                        candidate->ResidualStatistics(CornerSet::kGrey, heldOut, mean, deviation);
                        sum[g][u] += mean;
                        count[g][u] += 1;
                    } else {
                        for (int channel : {1, 0, 2}) {
                            candidate->ResidualStatistics(channel, heldOut, mean, deviation);
                            sum[g][u] += mean;
                            count[g][u] += 1;
                        }
                    }
                }
            }
        }
        std::vector<double> averages;
        std::vector<int> parameters;
        std::vector<std::array<int, 2>> combinations;
        for (int g = modelFirst; g < modelEnd; ++g)
            for (int u = aspectFirst; u < aspectEnd; ++u) {
                if (count[g][u] <= 0) continue;
                averages.push_back(sum[g][u] / count[g][u]);
                parameters.push_back(g + (u == 0 ? 1 : 0));
                combinations.push_back({g, u});
            }
        const int chosen = ChooseCandidate(averages, parameters);
        if (chosen >= 0) {
            fisheyeModelOption = combinations[static_cast<size_t>(chosen)][0];
            pixelAspectOption = combinations[static_cast<size_t>(chosen)][1];
        }
    }
    if (fisheyeModelOption == kAutomatic) fisheyeModelOption = kTwoFisheyeRadial;
    if (pixelAspectOption == kAutomatic) pixelAspectOption = 1;
    return FitForMode(*this, mode, fourChannel, ChartMask{});
}

bool FisheyeCameraCalibration::WriteProfile(std::string& packet, const TCameraProfile& profile,
                                            const CalibrationRunSettings& settings) {
    return LensProfileWriter::WriteFisheyeProfile(packet, *this, profile, settings);
}
