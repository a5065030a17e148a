#pragma once

// One group's calibration from chart photographs, the way the calibration
// command runs it: grid detection per image, the chart model with its
// vignette sample squares, initialisation, the geometric, chromatic and
// vignetting fits with the group's settings, then writing or appending the
// ".lcp" and reading it back. Images come through a loader, so the caller
// decides whether they stay in memory; the steps are public so that the
// command of the desktop program can drive them one by one.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/shell/ExifData.h"
#include "app/shell/Setting.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/ImageFileSize.h"
#include "app/windows/ParallelImages.h"
#include "app/windows/VignettingFit.h"
#include "calibration/profiles/CalibrationHost.h"
#include "calibration/profiles/RectiPatternCalibration.h"

namespace kst {

// The metadata texts and numbers of a profile as Generate Profiles writes
// them from a group's record.
void FillProfileFromExif(TCameraProfile& profile, const ExifData& exif);

// `value`'s bytes after `key`'s: the key of a kept result, equal exactly
// where the inputs it was made from are.
template <class T>
void AppendKeyBytes(std::string& key, const T& value) {
  static_assert(std::has_unique_object_representations_v<T> || std::is_floating_point_v<T>,
                "padding would make equal inputs' keys differ");
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The last measure of a group's coded colour differences, kept by a
// process for its later runs: the measure is a function of the files, the
// charts' outlines and the lens centre alone, and a second run on the same
// photographs finds the same three.
struct CodedChromaMeasureKeep {
  std::mutex lock;
  std::string key;  // empty: nothing kept
  std::array<double, 2> scales{}, errors{};
};

// Measures of coded colour differences made (not taken as kept) in this
// process, for the tests.
uint64_t CodedChromaMeasures();

struct ChartCalibrationOptions {
  // Chart counts (squares), print size and model options; a new group's
  // record holds the application's defaults.
  Setting setting{Setting::BuiltInDefaults{}};
  // Every image of the group is a raw image: no response curve, and the
  // profile says so.
  bool raw = false;
  // The images' values are linear in light (16-bit input): no response
  // curve either. Gamma-encoded and linear values cannot be told apart
  // from the samples themselves, so the caller says which it reads.
  bool linear = false;
  // The images store brightness and two colour differences (JPEGs), the
  // differences coded coarser: their red and blue corners are not each
  // colour's own measurement.
  bool colourDifferences = false;
  // Every image is a JPEG that keeps its colour at a coarser sampling than
  // its light: red's and blue's corners then move with the coded colour
  // differences alone, which lose shifts of up to a tenth of a pixel (see
  // RectiPatternCalibration::coarseChroma).
  bool coarseChroma = false;
  // Pixels across and down one coded colour difference covers in every
  // image (2 and 2 at 4:2:0; 1 and 1 where not all share one block): a
  // rectilinear run refines the colours' corners whose windows clipped at
  // white on their samples as decoded before the clip (FindChartCorners).
  int colourColumns = 1;
  int colourRows = 1;
  // Image i's colour differences as its file codes them (false where they
  // cannot be read): what MeasureCodedChroma fits. Empty: none is read.
  std::function<bool(size_t index, CodedChromaBlocks& coded)> readCodedChroma;
  // Image i's file as it is now (its path and FileStamp), empty where it
  // cannot be told; with `keptCodedChroma`, a measure on the same files,
  // outlines and centre is taken from there instead of made again.
  std::function<std::string(size_t index)> imageIdentity;
  CodedChromaMeasureKeep* keptCodedChroma = nullptr;
  // The facts above of `paths`' headers (ColourCodingOfImages), and the
  // reader of their coded colour differences.
  void ReadColourCoding(const std::vector<std::string>& paths);
  // The reader alone, image i read from paths[i]: a run's images that are
  // left out (imageLeftOut) count in its indices but not in its coding.
  void ReadCodedColours(const std::vector<std::string>& paths);
  std::string make = "Unknown", model = "Unknown camera", lens = "Unknown lens", profileName = "Chart calibration";
  // The photographs' metadata (the first image's), which the profile carries
  // as Generate Profiles writes it: serial number, lens identification,
  // unique camera model, exposure; make, model and lens stay the names above.
  std::optional<ExifData> exif;
  // The ".lcp" to write or append to; empty writes nothing.
  std::string out;
  // Threads reading and searching images (0: one per processor this process may run on).
  // Results do not depend on it.
  int threads = 0;
  // Bytes for the full-size images held at once, their reads' buffers
  // included (0: no bound); threads beyond what it allows wait. A
  // 24-megapixel image takes about 100 MB while it is searched and two to
  // four times that while its file is decoded.
  uint64_t imageMemory = kDefaultImageMemory;
  // Reads image i for the grid search leaving the rest of its read (writing
  // its cache file) to `rest`, which the search's thread runs beside the
  // search, before the image is let go; rest's code counts as the read's.
  // Empty: the loader given to DetectGrids reads the whole way.
  std::function<int32_t(size_t index, cv::Mat& image, std::function<int32_t()>& rest)> splitLoad;
  // Keeps what the vignetting fit samples of image i, in which the whole
  // chart was found, for its later reads: each row's columns [first, end)
  // (ChartSampleReach); the image is let go after it. Called only when
  // the vignetting is fitted. A failure costs the fit a decode of the
  // image, nothing more. Empty: nothing is kept.
  std::function<void(size_t index, const cv::Mat& image, const std::vector<std::array<int32_t, 2>>& reach)> keepSampled;
  // What reading image i takes per pixel at its peak (see ImageLoadRate);
  // empty or 0: the dearest decode is assumed.
  ImageLoadRate readBytesPerPixel;
  // Where image i's pixels can be seen without loading it (see
  // CalibrationImageViewer); may be empty.
  CalibrationImageViewer viewImage;
  // Pixel size of image i read from its file's header without decoding
  // it (false when it cannot tell); with it the memory bound admits as
  // many images as it allows from the start instead of one until the
  // first is decoded. May be empty.
  std::function<bool(size_t index, int& width, int& height)> imageSize;
  // What the user is told of image i after its read: the name of its file,
  // why it could not be read, and what damage its decode passed over (after
  // the name; empty when none). Each may be empty (the index alone, no
  // reason, no damage).
  std::function<std::string(size_t index)> imageName;
  std::function<std::string(size_t index)> imageFailure;
  std::function<std::string(size_t index)> imageDamage;
  // Whether, where the chart is found whole in some images and not in
  // others, the first found is searched once more for a chart a square
  // larger each way: one found says the counts given are short of the
  // chart's, and no profile is fitted to a part of it.
  bool checkChartCounts = false;
  // Why image i is left out of the group unread (it is of another kind than
  // the group is calibrated as), in words after its name; empty when it is
  // not. May be empty.
  std::function<std::string(size_t index)> imageLeftOut;
  // Stand-ins for the fits' solves, for callers that need outcomes real
  // photographs do not give: the geometric (mode 0) and chromatic (mode 1)
  // calibration returning its code, and the vignetting fit. Empty: the
  // real fits.
  std::function<int32_t(RectiPatternCalibration& run, int32_t mode)> calibrate;
  std::function<VignettingFitResult(PatternCalibration& run)> fitVignetting;
  // The vignetting fit's progress, on the caller's thread (may be empty).
  VignetteProgress vignetteProgress;
};

// The columns [first, end) of each row of a width x height image that the
// vignette samples of a chart found whole there (`corners` row-major,
// `columns` a row, `rows` rows) may reach: the board's squares out to its
// edge and the white margin around it, with room for the fitted model's
// own placement of them. Every column of every row when the corners do
// not make such a grid.
std::vector<std::array<int32_t, 2>> ChartSampleReach(const PointList& corners, int columns, int rows, int width,
                                                     int height);

// Outcome codes of Run (besides the calibration codes of the steps).
inline constexpr int32_t kChartCalibrationOk = 0;
inline constexpr int32_t kChartCalibrationFitFailed = 1;
inline constexpr int32_t kChartCalibrationWriteFailed = 2;
inline constexpr int32_t kChartCalibrationInconsistentFile = 3;

// A failure or warning as the desktop program words it: a title and the
// calibration code whose reason follows it (0: none).
struct ChartCalibrationNotice {
  std::string title;
  int32_t code = 0;
};

struct ChartCalibrationResult {
  int32_t status = kChartCalibrationOk;
  // The failing step's calibration code, 0 when none failed.
  int32_t code = 0;
  std::vector<std::string> messages;  // failures and warnings, in order
  // The fits' failures and warnings in the desktop program's words.
  std::vector<ChartCalibrationNotice> notices;
  size_t images = 0, found = 0;
  // Images used although their decoder passed over damaged data.
  size_t damaged = 0;
  int width = 0, height = 0;
  // Milliseconds summed over images (decode: the loader; detect: the grid
  // search with its channel refinements, refine: those alone) and of the
  // fits (fit: all of them, vignette: samples and fit).
  double decodeMs = 0, detectMs = 0, refineMs = 0;
  double fitMs = 0, geometricMs = 0, chromaticMs = 0, vignetteMs = 0;
  bool chromatic = false;
  bool vignetting = false;
  VignettingFitResult vignette;
  // Why the vignetting asked for went unfitted, empty otherwise.
  std::string vignetteStatus;
  // The option the automatic choices settled on: "1", "2", "3", "5" for
  // a rectilinear lens, "1", "2", "3" for a fisheye.
  std::string model;
  // Vignette parameters as the profile holds them (squared radius in
  // focal lengths), 0 where not fitted.
  double vignetteParams[3] = {0, 0, 0};
  std::string lcp;           // written file, empty when none
  long profilesInFile = -1;  // profiles the written file reads back with
};

class ChartCalibration {
 public:
  explicit ChartCalibration(ChartCalibrationOptions options);
  ~ChartCalibration();

  // The whole run over `count` images.
  ChartCalibrationResult Run(size_t count, const CalibrationImageLoader& load);

  // Steps of Run, in order. Each returns false when the run must end;
  // the result says why.
  bool DetectGrids(size_t count, const CalibrationImageLoader& load, ChartCalibrationResult& result);
  // The chart's corners and outline, and with `samples` its vignette
  // sample squares for the images found so far (their count sets the
  // budget); a detection that found no chart makes no samples.
  void BuildChartModel(bool samples = true);
  // DetectGrids in parts, for a caller that finds the corners itself:
  // a fresh calibration, each image's corners in image order (loader
  // index `image`), then the image size, the profile's names and the chart
  // model.
  void BeginDetection();
  void AddDetectedImage(CornerSet set, size_t image);
  void EndDetection(int width, int height);
  // EndDetection's chart model, and its samples' board order in each frame
  // the board may lie in, made ahead for a group of `images` images: on any
  // one thread, after BeginDetection while nothing else uses the
  // calibration, so that a caller may make them beside its searches.
  // EndDetection takes them when as many images were added.
  void PrepareChartModel(size_t images);
  bool Initialise(ChartCalibrationResult& result);
  bool FitModels(const CalibrationImageLoader& load, ChartCalibrationResult& result);
  bool WriteProfile(ChartCalibrationResult& result);
  // Appends the fitted profile (with `profile`'s identification) to the
  // packet text `content`, as WriteProfile does before writing.
  bool AppendProfile(std::string& content, const TCameraProfile& profile) const;

  const ChartCalibrationOptions& Options() const { return fOptions; }
  // Whether the images are linear in light may be learnt only from the
  // first image decoded; it is needed from FitModels on.
  void SetLinear(bool linear) { fOptions.linear = linear; }
  // The options' header probe, for callers whose images are known only
  // after the calibration is made.
  void SetImageSizeProbe(std::function<bool(size_t, int&, int&)> probe) { fOptions.imageSize = std::move(probe); }
  void SetReadRate(ImageLoadRate rate) { fOptions.readBytesPerPixel = std::move(rate); }
  void SetSplitLoad(decltype(ChartCalibrationOptions::splitLoad) load) { fOptions.splitLoad = std::move(load); }
  void SetImageReport(std::function<std::string(size_t)> name, std::function<std::string(size_t)> failure,
                      std::function<std::string(size_t)> damage) {
    fOptions.imageName = std::move(name);
    fOptions.imageFailure = std::move(failure);
    fOptions.imageDamage = std::move(damage);
  }
  void SetImageViewer(CalibrationImageViewer view) { fOptions.viewImage = std::move(view); }
  void SetKeepSampled(decltype(ChartCalibrationOptions::keepSampled) keep) { fOptions.keepSampled = std::move(keep); }
  void SetImageLeftOut(std::function<std::string(size_t)> why) { fOptions.imageLeftOut = std::move(why); }
  // Null before DetectGrids.
  RectiPatternCalibration* Calibration() { return fRun.get(); }
  const RectiPatternCalibration* Calibration() const { return fRun.get(); }
  bool IsFisheye() const { return fOptions.setting.LensType == 1; }
  // The colour blocks the detection takes the images' colour coded over
  // (columns, rows): a fisheye's colours keep their refinement on the
  // image as read.
  std::pair<int, int> DetectionColourBlocks() const {
    return IsFisheye() ? std::pair{1, 1} : std::pair{fOptions.colourColumns, fOptions.colourRows};
  }
  int SquareSize() const;
  // Whether FitModels measures red's and blue's scales on the files' coded
  // colour differences (MeasureCodedChroma): their reads may go ahead of it.
  bool MeasuresCodedChroma() const;
  // Index into the loader's images of each found chart (calibration image
  // i was loader image FoundImages()[i]).
  const std::vector<size_t>& FoundImages() const { return fFound; }

 private:
  // A fisheye group's corners found again on each photograph straightened
  // through the first geometric fit, and the fit made again on them: true
  // when it found again corners the detection had lost. The run images
  // `colourCorners` names get their red and blue straightened on their own
  // image scales as well, for the colours' scales (RefitFisheyeCorners).
  bool RefitFisheye(const CalibrationImageLoader& load, const std::function<int32_t(int32_t mode)>& calibrate,
                    const std::vector<bool>& colourCorners);
  // A rectilinear run of 4:2:0 JPEGs of known quantiser steps: red's and
  // blue's scales measured on the views' coded colour differences about the
  // fitted centre, set on the run for its next colour fit. False where they
  // were not.
  bool MeasureCodedChroma(const CalibrationImageLoader& load);

  // Per sample list: 0 or 1 the colour parity of its chart square, 2 the
  // chart's margin (white paper).
  enum SampleKind : int8_t { kParityEven = 0, kParityOdd = 1, kMargin = 2 };
  // Also keeps the image's ratio of dark to light squares (run image `image`).
  void DropDarkSquares(size_t image, int32_t slot, PointSamples& taken);

  ChartCalibrationOptions fOptions;
  std::unique_ptr<RectiPatternCalibration> fRun;
  std::vector<size_t> fFound;
  // The photographs show a larger chart than the counts given.
  bool fLargerChart = false;
  std::vector<SampleKind> fSampleKinds;
  // The vignette samples in the board's own order, so that their groups,
  // channels, thinning and halves do not depend on how the chart was
  // entered (rows and columns swapped) or found (turned by half a turn):
  // each chart sample's place from the board's centre, in squares; the
  // rank of each place, as a key in the board's frame (whose first axis
  // runs along the longer side), in that order.
  struct BoardFrame {
    bool swap;
    int sx, sy;
  };
  using BoardKey = std::pair<long long, long long>;
  static BoardKey BoardKeyOf(const std::array<double, 2>& at, BoardFrame frame);
  // Puts each image's sample positions into the board's order, its frame
  // turned as the board lies in that image.
  void OrderSamplesByBoard();
  // Each chart sample's rank in the board's order seen in `frame`; false
  // when a sample's place is not on the board.
  bool FrameRanks(BoardFrame frame, std::vector<size_t>& rank) const;
  static size_t FrameIndex(BoardFrame frame) {
    return size_t(frame.swap) * 4 + size_t(frame.sx < 0) * 2 + size_t(frame.sy < 0);
  }
  void BuildChartModelFor(bool samples, size_t images);
  std::vector<std::array<double, 2>> fSampleAt;
  std::map<BoardKey, size_t> fBoardRank;
  // The count of images PrepareChartModel made the model for (0: none),
  // and per frame (FrameIndex) its samples' ranks, made ahead or when first
  // met (empty: not made, or a sample's place is not on the board).
  size_t fModelImages = 0;
  std::array<std::vector<size_t>, 8> fFrameRanks;
  // Per run image, its dark squares' mean sample value over its light
  // ones' (NaN until sampled); each sampling thread writes its own image's.
  std::vector<double> fDarkToLight;
  // Every draw of the run (sample positions, the halves of the model
  // searches) comes from here, so the same images give the same profile.
  RandomSequence fRandom;
};

// Detected grey corners and per-channel refinements of a whole chart of
// columns x rows inner corners; false when it is not found whole. The
// channel refinements' time goes to *refineMs when given. Unless `linear`,
// the values are taken as encoded for display (gamma 2.2), and the corners
// are refined in light; `colourColumns` x `colourRows` as for
// FindChartCorners.
bool DetectChartCorners(const cv::Mat& image, int columns, int rows, int squareSize, int blockSize, int refineWindow,
                        CornerSet& set, double* refineMs = nullptr, bool linear = false, int colourColumns = 1,
                        int colourRows = 1);

// The root mean square distance in pixels between the found and the
// modelled corners over the run's usable images; NaN without any. The
// grey corners against the geometric model, which is fitted to the red,
// green and blue corners together: lateral chromatic aberration, which
// moves the grey corners off the channels' mean, shows in it.
double ReprojectionRmsPx(const RectiPatternCalibration& run);

// The same for each colour channel's corners against that channel's own
// model (the profile's channel models, known once the chromatic fit ran);
// NaN without any.
double ChannelReprojectionRmsPx(const RectiPatternCalibration& run);

// Why a calibration step failed with `code`, as the window's alert words it
// after "because": the string's localisation key, null for a code of no
// known reason; and the same in plain words on one line for the command
// (in its own words where the window's name its controls).
const char* CalibrationFailureReasonKey(int32_t code);
std::string CalibrationFailureReason(int32_t code);

}  // namespace kst
