#pragma once

// Calibration run of a fisheye lens. It keeps the rectilinear run's members
// (its pre-fit works on the tangent-mapped corners) and adds the fisheye
// records.

#include <array>
#include <cstdint>
#include <optional>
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

  // The operation the calibration command calls in the place of
  // Initialise.
  int32_t InitialiseForward() { return Initialise(); }

  // p moved from `centre` by c tan(d / c) instead of d, d = |p - centre|:
  // an equidistant fisheye image bent back to a pinhole one. The centre
  // itself stays; false for points a quarter turn or more off the axis,
  // which no pinhole image holds.
  static bool TangentMapPoint(const HomogeneousPoint& p, double c, const HomogeneousPoint& centre,
                              HomogeneousPoint& out);
  // Maps the grey, channel and outline points of `image` into `out`; out
  // stays empty (and the image unusable) when the image has fewer than 4
  // grey corners or a point cannot be mapped.
  static void TangentMapCorners(const CornerSet& image, double c, const HomogeneousPoint& centre, CornerSet& out);
  // The pixel RMS, over the sets whose every chart corner was found, of
  // each set's corners against a plane fitted to their tangent map at c,
  // bent back; infinite where a set cannot be mapped or fitted.
  static double PlaneFitResidual(const std::vector<CornerSet>& sets, const CornerSet& chart, double c,
                                 const HomogeneousPoint& centre);
  // The focal length in pixels whose tangent map makes the sets' corners
  // planes best (`guess` where it does better or none is found).
  static double StartFocalLength(const std::vector<CornerSet>& sets, const CornerSet& chart,
                                 const HomogeneousPoint& centre, double guess);
  int32_t FitGeometric(std::vector<CornerSet>& images, const CornerSet& chart, const ChartMask& mask);
  int32_t FitChromatic(std::vector<CornerSet>& images, const CornerSet& chart, const ChartMask& mask);
  int32_t FitChromaticFourChannel(std::vector<CornerSet>& images, const CornerSet& chart, const ChartMask& mask);
  static bool ProjectPoint(const HomogeneousPoint& X, const FisheyeModelRecord& record, const Matrix3& R,
                           const Vector3& t, HomogeneousPoint& out);
  // Where the fitted geometric model and image i's pose put the chart
  // point (x, y) (chart units); false without a pose or a projection.
  bool ProjectChartPoint(size_t image, double x, double y, HomogeneousPoint& out) const;
  // ProjectChartPoint for one image with its pose's rotation formed once:
  // a corner's patches project thousands of chart points. It reads the
  // run's model, which must outlive it and stay as it was.
  struct ChartProjection {
    const FisheyeModelRecord* record = nullptr;  // null without a pose
    Matrix3 R{};
    Vector3 t{};
    bool operator()(double x, double y, HomogeneousPoint& out) const {
      return record != nullptr && ProjectPoint({x, y, 0}, *record, R, t, out);
    }
  };
  ChartProjection ChartProjectionOf(size_t image) const;
  bool ProjectChart(int channel, CornerSet& image, const CornerSet& chart, const FisheyeModelRecord& record,
                    const ImagePose& pose) const;
  bool ProjectVignetteSamples(CornerSet& image, const CornerSet& chart, const FisheyeModelRecord& record,
                              const ImagePose& pose) const;
  bool IsSolverCameraValid(const kelbo_pmt::fisheye_camera& camera) const;
  int32_t FisheyeCameraKind() const { return fisheyeModelOption + (pixelAspectOption == 1 ? 0 : 3); }

  // Members, continuing the rectilinear run's.
  // Corners after the tangent mapping, one set per image.
  std::vector<CornerSet> mappedImages;
  int32_t fisheyeModelOption = kTwoFisheyeRadial;
  // Written by the fisheye set-up and fits before they are read. The
  // geometric record is the fit to the main model's corner lists, where
  // their mean lies; the normalised one, the main model written, is its
  // geometry in green, the lists' lateral colour scale taken out.
  FisheyeModelRecord fisheyeGeometric;
  FisheyeModelRecord fisheyeGeometricNormalised;
  FisheyeModelRecord fisheyeGreen;
  FisheyeModelRecord fisheyeGreenNormalised;
  std::array<LensModelRecord, CornerSet::kChannelCount> fisheyeChannelModels{};
  // Whether the geometric fit leaves out the corners it misses by pixels
  // (see FitGeometric).
  bool dropLostCorners = true;

 private:
  // FieldChangeRatio of a richer model over a simpler one from their fits
  // on the chart's two halves, at the rays of the usable views' corners;
  // 0 where a fit is missing or a ray is imaged on no pixel.
  double HalvesFieldChangeRatio(const std::optional<FisheyeModelRecord> (&simple)[2],
                                const std::optional<FisheyeModelRecord> (&rich)[2]) const;
  // A chart corner of a view and how far the fit misses its lists' mean.
  struct CornerMiss {
    size_t corner;
    double miss;
  };
  // Each view's corner misses under `record` and `poses` (`lists`
  // observations of each corner); false where a corner cannot be projected.
  static bool CornerMisses(const GeometricProblem& problem, size_t lists, const FisheyeModelRecord& record,
                           const std::vector<ImagePose>& poses, std::vector<std::vector<CornerMiss>>& misses);
  // The median and the largest of every view's corner misses; false where
  // there are none.
  static bool MedianMiss(const std::vector<std::vector<CornerMiss>>& misses, double& median, double& largest);
  // Takes out of `problem` the observations of the corners that `record`
  // and the fit's poses miss far beyond the set's median corner and near
  // its worst, as long as no more than `allowance` corners (less those
  // taken), the observations as they were into `before`; false where it
  // took none.
  static bool DropLostCorners(GeometricProblem& problem, size_t lists, const FisheyeModelRecord& record,
                              const std::vector<ImagePose>& poses, size_t& allowance,
                              std::vector<std::vector<kelbo_pmt::bundle_observation>>& before);
  // Marks unusable the views of `problem` (`lists` observations of each
  // corner) that `record` and the fit's poses miss far beyond the set's
  // median view; false where it marked none.
  bool DropStrayImages(const GeometricProblem& problem, size_t lists, const FisheyeModelRecord& record,
                       const std::vector<ImagePose>& poses);
  // Set while a geometric fit runs again without the views it left out.
  bool refitting = false;
  FisheyeModelRecord CameraRecord(const kelbo_pmt::fisheye_camera& camera) const;
  FisheyeModelRecord Normalised(const FisheyeModelRecord& record) const;
  int32_t FitChromaticChannels(std::vector<CornerSet>& images, const CornerSet& chart, const ChartMask& mask,
                               int channelLists);
};
