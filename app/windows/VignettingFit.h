#pragma once

// The vignetting step of the calibration command's model fitting: samples
// from every usable image at the vignette sample positions the geometric fit
// left in its corner records (thinned evenly to a few hundred per image),
// normalised about the fitted centre, and the polynomial vignette (with the
// camera response unless the group is raw) fitted by the robust solver, its
// number of parameters chosen, when the settings say automatic, as the
// fewest whose fit on all samples is not measurably worse than more. A model is kept only when the photographs show a
// fall-off and its gain holds over the whole frame.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/shell/VignetteSamples.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/windows/ParallelImages.h"
#include "calibration/profiles/PatternCalibration.h"
#include "calibration/profiles/VignettingModel.h"
#include "calibration/profiles/VignettingRecords.h"

namespace kst {

// Loads image i of the group as an 8-bit, 3-channel image: 0 on success, or
// the failure code (7 unreadable, ...). The pipeline calls it from several
// threads at once, for different images.
using CalibrationImageLoader = std::function<int32_t(size_t index, cv::Mat& image)>;

// Shows `use` image i's pixel rows, read on demand where they already lie
// (a cache file) without loading the image; false, `use` not called, where
// it cannot, and the image is loaded instead. Called as the loader is.
using CalibrationImageViewer = std::function<bool(size_t index, const std::function<void(const ImageRows&)>& use)>;

// Decides, per image, which samples to keep before normalising (the
// pipeline drops the dark squares of each image); may be empty.
using VignetteSampleFilter = std::function<void(size_t imageIndex, int32_t slot, PointSamples& samples)>;

// The fit's progress, 0 to 0.5 while the images are sampled, 0.9 after
// each candidate count, 0.95 before the final fit. Called on the calling
// thread only, so it may throw to stop the fit.
using VignetteProgress = std::function<void(double fraction)>;

// Whether a fitted fall-off can be applied to the whole frame: from the
// centre to the farthest corner (normalised radius 0 to 1) its gain stays
// in (0, 1.05] and, up to `falling` (the corner by default), never rises
// more than 0.02 above its value nearer the centre. A model that fails
// would brighten or blow out the corners.
bool IsFrameGainPlausible(const Vignetting::VignetteModel& vignette, float falling = 1);

// Which of those tests a fall-off fails first from the centre out: none, a
// gain outside (0, 1.05], or a rise.
enum class FrameGainFault { kNone, kOutOfRange, kRises };
FrameGainFault FrameGainFaultOf(const Vignetting::VignetteModel& vignette, float falling = 1);

// Why a profile went without a vignette model when no parameter count
// gave a plausible gain over the frame.
inline constexpr const char* kVignettingNotFittedReason =
    "vignetting not fitted: the photographs do not show the corner fall-off; photograph an evenly lit white target "
    "or a board reaching the corners";

// Why a profile went without a vignette model when every fall-off fitted
// rose again toward the corners.
inline constexpr const char* kVignettingRisesReason =
    "vignetting not fitted: the fitted fall-off rises again toward the frame's corners, which no lens's does; fit "
    "fewer fall-off terms, or photograph an evenly lit white target or a board reaching the corners";

// Why a profile went without a vignette model when 8-bit photographs,
// whose values the fit takes as encoded for display, look linear in light.
inline constexpr const char* kVignettingLinearReason =
    "vignetting not fitted: the 8-bit photographs look linear in light, not encoded for display (their dark squares "
    "are far darker against the light ones), and through the response curve of 8-bit photographs the fall-off would "
    "come out far too strong; calibrate the vignetting from 16-bit or raw images, or from photographs encoded for "
    "display";

// Below this ratio of the dark squares' mean value to the light ones'
// (the median over the images), 8-bit photographs count as linear in
// light. Printed black on white paper reflects a twentieth to a tenth as
// much, and flare adds to the black: a ratio of 0.05 to 0.15 in linear
// values, 0.25 to 0.45 once encoded for display. An encoded ratio below
// 0.125 would mean a contrast above 100:1 in light, which prints do not
// reach.
inline constexpr double kLinearDarkToLight = 0.125;

// Candidate of the automatic choice, fitted on all samples: parameters,
// RMS error of the fit, plausibility (slopes, gain over the frame, and a
// fall-off the held-out half shows), per sample group the sum of its
// squared residuals (NaN for a group the robust fit dropped; empty when
// not known) and the fit's noise variance per sample.
struct VignetteCandidate {
  uint32_t parameters = 0;
  float error = 0;
  bool plausible = false;
  std::vector<float> groupErrors;
  double noise = 0;
  // The fitted gain at the normalised radii i / kGainSteps (i = 0 to
  // kGainSteps; empty when not known), and the radius the samples reach.
  std::vector<float> gain;
  float reach = 1;
  // Plausible but for a gain that rises only past the radius the samples
  // reach (IsFrameGainPlausible up to the reach).
  bool plausibleInReach = false;
  // The relative change of gain that one step of the samples' values
  // makes through the fitted response where they lie, when most samples
  // sit on whole steps with their neighbours (no noise left to dither the
  // rounding, as in a JPEG's flat areas); 0 when the samples are dithered.
  double resolution = 0;
};

inline constexpr int kGainSteps = 64;

// Share of the samples on whole steps of their values above which their
// rounding counts as undithered.
inline constexpr double kUnditheredShare = 0.5;

// The peak-to-peak spread, within the radius the samples reach, of the
// ratio of b's gain to a's: what of their difference no exposure takes
// up. NaN when either gain is not known.
double GainShapeDifference(const VignetteCandidate& a, const VignetteCandidate& b);

// How much more two fall-offs differ beyond the radius the samples reach
// than within it: the largest difference of their gains outside over the
// largest inside; 1 when the samples reach the farthest corner or either
// gain is not known.
double ExtrapolationGrowth(const VignetteCandidate& a, const VignetteCandidate& b);

// Whether `fewer` fits measurably worse than `more`, a model with more
// parameters fitted to the same groups: its excess sum of squares over the
// groups both kept passes two of more's noise variances per parameter it
// lacks, the point past which it predicts new photographs worse. Without
// group errors, any higher error counts. Where more has a third term and
// the two differ far more beyond the radius the samples reach than within
// it (ExtrapolationGrowth past 8), the excess asked for grows in
// proportion. Where more has a third term and its samples are
// undithered, fewer is never measurably worse while their gains' shapes
// within the samples' reach differ by less than one step of the values
// (more's resolution).
bool IsMeasurablyWorse(const VignetteCandidate& fewer, const VignetteCandidate& more);

// Among plausible candidates the lowest error starts the choice, and each
// plausible one with fewer parameters that is not measurably worse than
// the one chosen so far takes its place; with none plausible, the
// candidate with the lowest error and then every later one (fewer
// parameters) within 10 % of it, the last such winning. 0 when there are
// no candidates. Candidates come in the order tried: 3, 2, 1 parameters.
// A candidate with more parameters than the plausible choice that is
// plausible in the samples' reach takes its place where the choice is
// measurably worse than it (the fewest such parameters first).
uint32_t ChooseVignetteParameterCount(const std::vector<VignetteCandidate>& candidates);

struct VignettingFitResult {
  // 0 fitted; 1 the final solve failed (no model, the run goes on);
  // 2 no parameter count could be chosen; 3 a sample image failed to
  // load (loadCode holds its code); 4 the model was not a polynomial;
  // 5 no parameter count gave a plausible gain over the frame (no model,
  // the run goes on); 6 (the chart calibration's verdict after the fit) 8-bit
  // photographs that look linear in light (no model, the run goes on); 7 as
  // 5, each count tried refused because its fall-off rises toward the
  // corners.
  int32_t status = 0;
  int32_t loadCode = 0;
  uint32_t parameters = 0;
  float error = 0;
  size_t images = 0;
  size_t samples = 0;
  std::vector<VignetteCandidate> candidates;
};

// vignetteModel: -1 automatic, 0..2 for one to three parameters. `linear`
// (raw groups, and images whose values are linear in light) fits no
// response curve; otherwise one is fitted, held near the sRGB curve. On
// success the run holds the coefficients, the residual and its
// vignette-done flag. Images are read and sampled on `threads` threads
// (0: one per processor it may run on), the filter too, holding at most
// `imageMemory` bytes of images at once, their reads counted at
// `readBytesPerPixel` (0: no bound); results depend on neither. An image
// `view` shows is sampled there instead of loaded.
VignettingFitResult FitVignetting(PatternCalibration& run, const CalibrationImageLoader& load, int32_t vignetteModel,
                                  bool linear, const VignetteSampleFilter& filter = {}, int threads = 1,
                                  uint64_t imageMemory = 0, const VignetteProgress& progress = {},
                                  const ImageLoadRate& readBytesPerPixel = {}, const CalibrationImageViewer& view = {});

}  // namespace kst
