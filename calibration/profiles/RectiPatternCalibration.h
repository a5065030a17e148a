#pragma once

// Calibration run of a rectilinear lens: per-image chart planes and poses,
// the distortion model option, and the fitted camera records in pixels and
// normalised.
//
// The set-up (image selection, plane fits, start camera and poses), the
// bundle-adjusted geometric fit with its automatic choice of model, the
// chromatic fit of the colour channels against green, and the model
// positions and residual statistics that the fits leave behind all live
// here; the fisheye run reuses them on its tangent-mapped corners.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/models/bundle/bundle_problem.h"
#include "calibration/models/models/rotations.h"
#include "calibration/profiles/PatternCalibration.h"

class RectiPatternCalibration : public PatternCalibration {
 public:
  // Distortion models of modelOption (or kAutomatic).
  static constexpr int32_t kOneRadial = 0;
  static constexpr int32_t kTwoRadial = 1;
  static constexpr int32_t kThreeRadial = 2;
  static constexpr int32_t kRadialTangential = 3;
  // A model of the automatic search that is no value of modelOption: the
  // decentring model with two radial terms, kRadialTangential with
  // thirdRadialHeld.
  static constexpr int32_t kDecentringTwoRadial = 4;

  // One bit per chart grey point; empty selects every point.
  using ChartMask = std::vector<bool>;
  // Row-major 3 x 3 and a 3-vector.
  using Matrix3 = std::array<double, 9>;
  using Vector3 = std::array<double, 3>;
  // Fitted values of one colour channel: scale, then five distortion terms.
  using ChromaticBlock = std::array<double, 6>;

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

  // ---- set-up ------------------------------------------------------------
  // The workers take the image list, chart and planes as arguments so that
  // the fisheye run can hand in its mapped corners.
  int32_t MarkUsableImages(const std::vector<CornerSet>& images, const CornerSet& chart,
                           std::vector<PlaneMatrix>& planes);
  int32_t FitPlanes(std::vector<CornerSet>& images, const CornerSet& chart, std::vector<PlaneMatrix>& planes);
  // Normalised so that H[8] is 1. Fails for fewer than 4 points, differing
  // counts, a failed fit or a fit that cannot be normalised.
  static bool FitPlane(const CornerSet& image, const CornerSet& chart, PlaneMatrix& H);
  static void MapChartByPlane(CornerSet& image, const CornerSet& chart, const PlaneMatrix& H);
  int32_t InitialiseCamera(std::vector<CornerSet>& images, const CornerSet& chart,
                           const std::vector<PlaneMatrix>& planes);
  // Start centre and focal length into `geometric`, from the profile's
  // focal length or, failing that, the closed form over the planes.
  int32_t EstimateIntrinsics(const std::vector<PlaneMatrix>& planes);
  static Matrix3 IntrinsicMatrix(const LensModelRecord& record);
  // Pose of the chart from K and the image's plane matrix. 5 for a missing
  // argument, 4 when no rotation can be made of the plane.
  static int32_t EstimatePose(const Matrix3* K, const PlaneMatrix* H, ImagePose* pose);
  bool IsIntrinsicsValid(const LensModelRecord& record) const;

  // ---- geometric fit -------------------------------------------------------
  int32_t FitGeometric(std::vector<CornerSet>& images, const CornerSet& chart, const ChartMask& mask);
  // The chart points fitted in pass 0 or 1 of the automatic choice; the
  // rest are held out. Each point is fitted in one pass, held out in the other.
  void ChooseHeldOutHalf(ChartMask& mask, int pass) const;
  // Bundle-adjuster code of the free intrinsics for the run's options.
  int32_t GeometricCameraKind() const;
  bool IsSolverCameraValid(const kelbo_pmt::rectilinear_camera& camera) const;

  // ---- chromatic fit ---------------------------------------------------------
  int32_t FitChromatic(std::vector<CornerSet>& images, const CornerSet& chart, const ChartMask& mask);
  int32_t FitChromaticFourChannel(std::vector<CornerSet>& images, const CornerSet& chart, const ChartMask& mask);
  static bool IsBlockFinite(const ChromaticBlock& block);
  // Channel model list toList := the channel mapping of `record` (pixels)
  // applied to the channel model list fromList.
  static void MapChannelPoints(int fromList, int toList, CornerSet& image, const LensModelRecord& record);

  // ---- model positions and statistics ---------------------------------------
  // False (and `out` untouched) when the point is not in front of the
  // camera or lands on no finite pixel.
  static bool ProjectPoint(const HomogeneousPoint& X, const LensModelRecord& record, const Matrix3& R, const Vector3& t,
                           HomogeneousPoint& out);
  bool ProjectChart(int channel, CornerSet& image, const CornerSet& chart, const LensModelRecord& record,
                    const ImagePose& pose) const;
  bool ProjectVignetteSamples(CornerSet& image, const CornerSet& chart, const LensModelRecord& record,
                              const ImagePose& pose) const;
  static HomogeneousPoint CorrectSamplePoint(const SampleCell& cell, const CornerSet& image, const HomogeneousPoint& p);
  // What CorrectSamplePoint takes from a cell's corners, the same for all
  // of its samples: each usable corner's model position and its residual.
  struct CellCorrection {
    struct Corner {
      double modelX, modelY, errorX, errorY;
    };
    std::array<Corner, 4> corners{};
    size_t count = 0;
  };
  static CellCorrection PrepareCellCorrection(const SampleCell& cell, const CornerSet& image);
  static HomogeneousPoint CorrectSamplePoint(const CellCorrection& cell, const HomogeneousPoint& p);
  // Mean and deviation of the model-to-detected distances over the masked
  // points of the usable images, as fractions of the image diagonal.
  void ResidualStatistics(int channel, const ChartMask& mask, double& mean, double& deviation) const;
  // The distances (pixels) behind those statistics, appended in a fixed
  // order (image, chart point, channel list), so that two runs over the
  // same images give lists paired entry by entry.
  //
  // With `listMean` the grey channel's main model gives one distance a
  // point, from the mean of the lists it was fitted to: the fit follows
  // that mean (its least squares over the lists are the mean's), so the
  // colours' lateral scale, which no main model follows, is no part of it.
  void PointResiduals(int channel, const ChartMask& mask, std::vector<double>& out, bool listMean = false) const;
  // Held-out residuals of one candidate of an automatic search: per pass
  // (half of the chart), the distances at the points that pass left out; an
  // empty pass when the candidate's fit failed there.
  using HeldOutResiduals = std::vector<std::vector<double>>;
  // Index of the chosen candidate of an automatic search (-1 for none).
  // All candidates are scored on the same held-out points, so each is
  // compared with the best (lowest mean) point by point: a candidate is
  // significantly worse when the paired differences' mean exceeds
  // kSignificance standard errors. Of those that are not, the one with
  // the fewest free parameters wins (the lower mean among equals): an
  // extra parameter that merely fits noise does not win, one that lowers
  // the residual a little but consistently does. A search on a JPEG's
  // brightness mix whose median view's board spans less than
  // kSmallBoardSpan of the frame (the square root of the areas' ratio)
  // takes kCodedSignificance instead (see Calibrate).
  static constexpr double kSignificance = 2.0;
  static constexpr double kCodedSignificance = 1.0;
  static constexpr double kSmallBoardSpan = 0.25;
  static int ChooseCandidate(const std::vector<HeldOutResiduals>& residuals, const std::vector<int>& parameters,
                             double significance = kSignificance) {
    return ScoreCandidates(residuals, parameters, significance).chosen;
  }
  // ChooseCandidate's choice with what it was made on: every candidate's
  // held-out mean (NaN without any) and the lowest's index (-1 for none).
  // Candidates from `choosable` on are scored for the field test alone:
  // neither the lowest nor the choice.
  struct CandidateScores {
    std::vector<double> means;
    int best = -1;
    int chosen = -1;
    size_t choosable = SIZE_MAX;
  };
  static CandidateScores ScoreCandidates(const std::vector<HeldOutResiduals>& residuals,
                                         const std::vector<int>& parameters, double significance = kSignificance,
                                         size_t choosable = SIZE_MAX);
  // The candidates an automatic geometric search weighs in the field
  // (FieldChangeRatio) against its held-out choice, that choice first:
  // the next radial term with the same centre and aspect (two over one,
  // decentring with three over decentring with two) where the held-out
  // corners do not hold it significantly worse than the best by
  // `significance`; with `decentring`, the decentring candidate with two
  // radial terms where it is richer than the choice and they do not hold
  // it worse by kCodedSignificance, and, scored for the field alone
  // (scores.choosable), where they hold the choice worse than it by that
  // margin (FieldOnlyLeads) or, with `unled`, whether they do or not.
  // Without `secondRadialTerm` the radial terms are not weighed.
  // Combinations are (model, centre, aspect) options. Empty without a
  // choice.
  static std::vector<size_t> FieldCandidates(const std::vector<HeldOutResiduals>& residuals,
                                             const std::vector<int>& parameters,
                                             const std::vector<std::array<int, 3>>& combinations,
                                             const CandidateScores& scores, double significance, bool decentring,
                                             bool secondRadialTerm = true, bool unled = false);
  // Whether the held-out corners put `candidate`, one scored for the field
  // alone, ahead of the choice by kCodedSignificance.
  static bool FieldOnlyLeads(const std::vector<HeldOutResiduals>& residuals, const CandidateScores& scores,
                             size_t candidate);
  // What a richer candidate's geometric model changes in the field at
  // `points` (pixels) against that change's noise, from fits that each
  // leave one of a few groups of the data out (simple[g] and rich[g]
  // without group g; mean shifts removed): the squared mean change over
  // twice its noise, their spread's jackknife variance, (n - 1) / n of its
  // sum of squares over the n fits. A change seen through noise is on
  // average too large by that noise, so above 1 the richer model's
  // expected squared field error is the lower. The fits on the chart's
  // two halves are the case n = 2: the noise is a quarter of the halves'
  // squared disagreement. 0 for fewer than two fits, without points or
  // where a model images one of them on no pixel.
  static double FieldChangeRatio(const std::vector<LensModelRecord>& simple, const std::vector<LensModelRecord>& rich,
                                 const std::vector<std::array<double, 2>>& points);
  // The same ratio from each fit's change at the points (pixels, rich less
  // simple; one list a fit, of the same points).
  static double FieldChangeRatio(std::vector<std::vector<std::array<double, 2>>> change);
  // The groups of usable views the field test leaves out in turn.
  static constexpr size_t kFieldGroups = 8;
  // The ratio a candidate scored for the field alone must pass.
  static constexpr double kFieldOnlyRatio = 2;
  // The ratio one scored for the field alone passes without the held-out
  // corners putting it ahead (see Calibrate).
  static constexpr double kClearFieldRatio = 10;
  bool EstimateFocusDistance(const CalibrationChartSettings& settings, double& distance) const;
  // A main model fitted to the brightness mix (brightnessWeights) sees
  // the colours' rays at their shares' mean scale against green's, which
  // its fit takes as focal length, its terms following so that the pixel
  // mapping holds. With the colours fitted, takes the main model back to
  // green's rays: the focal length over that scale, the terms with it, the
  // mapping unchanged. False where the model is left as fitted.
  bool MainModelOntoGreen();

  // Members, continuing the base's.
  // Chart-to-image plane matrix of every image (index = image index).
  std::vector<PlaneMatrix> planes;
  std::vector<ImagePose> poses;
  int32_t modelOption = kThreeRadial;
  // With kRadialTangential, k3 is held at 0 (and written so): the automatic
  // choice's decentring model with two radial terms.
  bool thirdRadialHeld = false;
  // The geometric fit in pixels; also the start values of every fit.
  LensModelRecord geometric;
  LensModelRecord geometricNormalised;
  // Green-channel geometry of the chromatic fit.
  LensModelRecord chromaticGreen;
  LensModelRecord chromaticGreenNormalised;
  // Normalised, indexed by channel list: 1 red and 2 blue relative to
  // green, 3 the fourth channel relative to green; 0 stays as created.
  std::array<LensModelRecord, CornerSet::kChannelCount> channelModels{};
  // Whether the colours' corners were read from chroma coded coarser than
  // the light (a JPEG's 4:2:0 or 4:2:2 colour): their mappings are then
  // their scales alone, fitted past the shift the coding loses
  // (kCodedChromaLoss) where the corners within it show the loss. A
  // fisheye run fits its geometry to the grey corners instead.
  bool coarseChroma = false;
  // The scales less 1 of blue's and red's colour differences measured on a
  // 4:2:0 JPEG's coded coefficients, with their standard errors
  // (CodedChromaScale.h); where set, a coarse-chroma colour fit takes them
  // for a difference whose corners lost its shifts.
  bool codedChromaSet = false;
  std::array<double, 2> codedChroma{}, codedChromaErrors{};
  // The corner lists the geometry is fitted to, set on the candidates of a
  // search from the run they copy (their corners and usable images are the
  // run's): each of their fits would otherwise compare the colours' corners
  // of every image again. Empty: worked out where needed.
  std::vector<int> searchLists;
  // The main model takes every colour's corners, none left out for its
  // noise (GeometryLists' everyColour). Set for photographs encoded for
  // display that keep each colour whole (8-bit TIFFs): on the accuracy
  // sweep the three colours' mean held as well as the colours kept by
  // their variance on every such set, and better on some.
  bool everyColour = false;
  // The geometry is fitted to red's, green's and blue's corners at their
  // shares of the brightness (0.299, 0.587, 0.114), one observation a
  // point, rather than to the lists' plain mean. Set for JPEGs whose colour
  // differences are coded coarser (coarseChroma), on the run and on the
  // candidates of its automatic search, see Calibrate.
  bool brightnessWeights = false;
  // Red's, green's and blue's weights (by list) in the one observation a
  // point the geometry is then fitted to, all above 0 where set: a fisheye
  // mosaic's colours at their corners' own scatter, see Calibrate. Unset
  // (0), the brightness shares or the lists' plain observations serve.
  std::array<double, 3> listWeights{};

 protected:
  // "2. " and the localised message of the geometric (mode 0) or the
  // chromatic fit, as the progress posts show it.
  static std::string FitProgressText(int32_t mode);
  // Record in pixels -> normalised by the image size and longer side.
  LensModelRecord Normalised(const LensModelRecord& record) const;
  static Matrix3 PoseRotation(const ImagePose& pose);
  // Pixel record of an adjuster camera under the run's model and aspect
  // options: unused terms 0, focalY = focalX with square pixels.
  LensModelRecord CameraRecord(const kelbo_pmt::rectilinear_camera& camera) const;
  // Channel record around `green` (pixels) from a fitted block.
  LensModelRecord ChannelRecord(const LensModelRecord& green, const ChromaticBlock& block) const;
  // The bundle problem of a geometric fit: world points, observation lists
  // and start poses of the usable images (whose indices are in `used`).
  struct GeometricProblem {
    std::vector<kelbo_pmt::point3> world;
    std::vector<std::vector<kelbo_pmt::bundle_observation>> observations;
    std::vector<kelbo_pmt::bundle_pose> start;
    std::vector<size_t> used;
  };
  int32_t BuildGeometricProblem(const std::vector<CornerSet>& images, const CornerSet& chart, const ChartMask& mask,
                                GeometricProblem& problem) const;
  // GeometryLists of `sets` against a chart of `count` corners, or the
  // search's lists where a candidate search set them.
  std::vector<int> ListsForGeometry(const std::vector<CornerSet>& sets, size_t count) const {
    return searchLists.empty() ? GeometryLists(sets, usable, count, everyColour) : searchLists;
  }
  // The mean of the lists the main model is fitted to at chart point `k` of
  // `set`, a list shorter than the chart by the grey corners, as the fit
  // takes them; red, green and blue at ListWeight with `weighted`. False
  // when no list reaches the point.
  bool ListMean(const CornerSet& set, const std::vector<int>& lists, size_t k, bool weighted,
                HomogeneousPoint& out) const;
  // Whether the geometry is fitted to `lists` at brightness weights: red,
  // green and blue, and brightnessWeights set.
  bool BrightnessWeighted(const std::vector<int>& lists) const;
  // Whether the geometry is fitted to `lists` as one weighted observation a
  // point: red, green and blue at brightness weights or at listWeights.
  bool ListsWeighted(const std::vector<int>& lists) const;
  // A colour list's weight in the weighted mean: listWeights where set,
  // else its share of the brightness.
  double ListWeight(int list) const;
  // Euler-angle poses of the adjuster's refined images; false when any
  // value is not finite.
  template <class Images>
  static bool RefinedPoses(const Images& adjusted, std::vector<ImagePose>& refined) {
    refined.assign(adjusted.size(), ImagePose{});
    for (size_t n = 0; n < adjusted.size(); ++n) {
      kelbo_pmt::mat3 R;
      for (size_t k = 0; k < 9; ++k) R[k] = adjusted[n].rotation[k];
      refined[n].rotation = kelbo_pmt::rotation_to_euler(R);
      for (size_t k = 0; k < 3; ++k) refined[n].translation[k] = adjusted[n].translation[k];
      for (size_t k = 0; k < 3; ++k)
        if (!std::isfinite(refined[n].rotation[k]) || !std::isfinite(refined[n].translation[k])) return false;
    }
    return true;
  }
  int32_t FitChromaticChannels(std::vector<CornerSet>& images, const CornerSet& chart, const ChartMask& mask,
                               int channelLists);
  // The bundle problem of a chromatic fit (green observations only) and,
  // by channel list, the positions of the selected corners in every usable
  // image, in the same order, for the channel fits against green.
  struct ChromaticProblem : GeometricProblem {
    std::array<std::vector<std::array<double, 2>>, CornerSet::kChannelCount> flat;
  };
  // The green camera's observations are green's corners, or with
  // `geometryLists` those the main model takes.
  int32_t BuildChromaticProblem(const std::vector<CornerSet>& images, const CornerSet& chart, const ChartMask& mask,
                                int channelLists, ChromaticProblem& problem, bool geometryLists = false) const;
  // Scale and distortion block of channel lists 1 .. channelLists-1
  // against green, around the green camera's centre and focal lengths,
  // with `terms` distortion terms.
  // With `lostShift` (pixels) above 0 each block is the scale alone, fitted
  // to the corners it moves by more than that where those within read
  // significantly less (see ScaleBeyondLoss).
  static int32_t FitChannelBlocks(const ChromaticProblem& problem, int channelLists, double centerX, double centerY,
                                  double focalX, double focalY, int terms,
                                  std::array<ChromaticBlock, CornerSet::kChannelCount>& blocks, double lostShift = 0);
  // Red's and blue's blocks (lists 1 and 2) made their scales as
  // CombineCodedChroma places them from the corners' (fitted as
  // FitChannelBlocks fits them to `problem` about the centre, their errors
  // from the views' spread) and the coded coefficients' where those are
  // set on a three-colour coarse-chroma fit (`excessIsCorners` as there).
  void PlaceCodedChroma(const ChromaticProblem& problem, int channelLists, double centerX, double centerY,
                        std::array<ChromaticBlock, CornerSet::kChannelCount>& blocks,
                        bool excessIsCorners = false) const;
  // The colour shift, in pixels, that chroma coded at half the light's
  // sampling loses.
  static constexpr double kCodedChromaLoss = 0.1;
  // Whether chart point k is selected by `mask`.
  static bool IsSelected(const ChartMask& mask, size_t k) { return mask.empty() || (k < mask.size() && mask[k]); }
};
