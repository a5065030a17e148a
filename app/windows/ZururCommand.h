// The worker side of "Generate Profiles": a walk of the project's tree in
// which every container with ticked images of its own is one group and one
// lens profile. Per group: the settings become the run's parameters, each
// image's chart is found (its corners stored into its node as they come),
// the camera model is initialised and fitted, and the profile is written
// or appended to its ".lcp". Everything the user sees goes through the
// sink; the command touches no window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ExifData.h"
#include "app/shell/Setting.h"
#include "app/windows/GridDetectionJob.h"
#include "app/windows/VignettingFit.h"
#include "calibration/profiles/RectiPatternCalibration.h"
#include "calibration/profiles/TCameraProfile.h"
#include "framework/core/text/CString.h"

namespace kst {

class CalibrationSink;
class ChartCalibration;
class CodedColourDifferencesKeep;
struct CodedChromaMeasureKeep;
struct ParentNode;

class ZururCommand {
 public:
  // One group's parameters, from its settings and images.
  struct Params {
    int32_t lensType = 0;  // 0 rectilinear, 1 fisheye
    int32_t rectilinearModel = -1;
    int32_t fisheyeModel = -1;
    int32_t vignetteModel = -1;
    int32_t principalPoint = -1;
    int32_t pixelAspect = -1;
    bool chromatic = true;
    bool vignetting = false;
    int32_t detectionSwitch = 0;
    int32_t columns = 45;
    int32_t rows = 27;
    int32_t squareSize = 54;  // points, truncated
    int32_t screenDimension = 30;
    int32_t blockSize = 21;
    int32_t thresholdOffset = 10;
    int32_t refineWindow = 11;
    bool raw = true;
    bool fitOption = false;
  };

  // What a run reads of the preferences and the pane, taken when it starts
  // so that nothing changes under it.
  struct RunInputs {
    std::string profileFolder;
    bool promptForLocation = true;
    bool hideWarnings = false;
    std::string creator, website;
    // Where decoded images are kept across runs, and the limit of that
    // folder in the preferences' gigabytes (negative: 8); empty: a private
    // folder of the run, removed at its end.
    std::string cacheFolder;
    double cacheSizeLimit = -1;
  };

  // A group as the run found it at its start.
  struct Group {
    ParentNode* container = nullptr;
    std::vector<ParentNode*> images;
  };

  static ZururCommand& Instance();
  ZururCommand();
  ~ZururCommand();
  ZururCommand(const ZururCommand&) = delete;
  ZururCommand& operator=(const ZururCommand&) = delete;

  // A whole run over the tree below `root` (null: the current project's).
  // A stop may end it with the cancel exception (100003) of the sink.
  void Run(CalibrationSink& sink, ParentNode* root = nullptr);
  // The inputs a run takes from the preferences and the pane.
  static RunInputs CurrentInputs();
  void Run(CalibrationSink& sink, ParentNode* root, const RunInputs& inputs);
  // The end-of-run hook: the corners into the nodes, then status 3.
  void Finish(CalibrationSink& sink);
  void StoreResults(CalibrationSink& sink);
  void ForgetLastWrite();
  // Drops what runs keep for the next run on the same files, as a newly
  // started program has none.
  void ForgetKeptMeasures();
  bool IsAborted() const { return fAbort; }
  const std::string& LastWrittenFile() const { return fLastWrittenFile; }
  // The last group's calibration (null before the first).
  const ChartCalibration* Calibration() const { return fCalibration.get(); }

  // The groups below `root`, depth first in child order, under the lock
  // the caller holds.
  static std::vector<Group> CollectGroups(ParentNode* root);
  static Params PrepareParams(const Setting& setting, const std::vector<ParentNode*>& images);
  // The detection window sizes for a screen dimension: the block size, and
  // the refine window from `refineWindow` (lowered for small squares).
  static void DetectionWindows(int32_t screenDimension, int32_t& blockSize, int32_t& refineWindow);
  // `text` without the characters a file name may not hold: slash,
  // backslash, colon, asterisk, question mark, double quote, angle
  // brackets, vertical bar, line feed and carriage return.
  static std::string RemoveFileNameCharacters(std::string text);
  // "Camera (Lens) - RAW.lcp" and its shorter forms: the camera and lens
  // names the settings pane holds, else the photographs' model (or make)
  // and lens; " - RAW" for a raw group.
  static std::string ProfileFileName(const ExifData& group, const ExifData& firstImage, const Setting& names, bool raw);
  // The failure's text: the title, " because " and the code's reason (the
  // title alone for a code without one).
  static Tarvo::CString FailureText(const Tarvo::CString& title, int32_t code);
  // The group's profile (fProfile) into the run's, whole.
  void CopyGroupProfile(TCameraProfile& target) const;

  // Loads an image's pixels; the default decodes it through the run's
  // image cache.
  void SetImageLoader(NodeImageLoader load) { fLoader = std::move(load); }
  // Stand-ins for the groups' solves (see ChartCalibrationOptions), for
  // tests of outcomes real photographs do not give. Empty: the real fits.
  struct FitSteps {
    std::function<int32_t(RectiPatternCalibration& run, int32_t mode)> calibrate;
    std::function<VignettingFitResult(PatternCalibration& run)> fitVignetting;
  };
  void SetFitSteps(FitSteps steps) { fFitSteps = std::move(steps); }
  // Threads the groups' images are read and searched on (0, the default:
  // one per processor it may run on), as the calibration program's --threads.
  void SetImageThreads(int threads) { fImageThreads = threads; }

 private:
  void GenerateForGroups(const std::vector<Group>& groups);
  void PrepareGroup(const Group& group);
  void DetectGrids();
  // What board of other counts than the settings' a photograph shows, in
  // words for the alert; empty when none near them is found.
  std::string OtherBoardHint(ParentNode& node, const std::function<bool()>& stopped);
  void InitialiseCalibration();
  void FitModels();
  void WriteProfile();
  void WriteProfileFile(const std::string& folder, const std::string& name, bool append);
  bool ContinuesLastWrite(const std::string& path) const;
  void FillProfileFromGroup(TCameraProfile& profile) const;
  void ReportFailure(const Tarvo::CString& title, int32_t code);
  // Ends the run as failed: its progress emptied, then the failure shown.
  // `detail`, when given, follows the reason on a line of its own.
  void GiveUp(const Tarvo::CString& title, int32_t code, const std::string& detail = std::string());
  void ClearProgress();
  void ReportNotices(size_t from);
  // The notices from `from` on, after the profile they speak of was written.
  void ReportWrittenNotices(size_t from);
  Tarvo::CString WrittenText() const;
  int32_t LoadImage(ParentNode& node, cv::Mat& image);
  // As LoadImage, the cache file's write left to `rest` (empty: none).
  int32_t LoadImage(ParentNode& node, cv::Mat& image, std::function<int32_t()>& rest);

  bool fAbort = false;
  TCameraProfile fProfile;
  std::vector<ParentNode*> fImages;
  std::unique_ptr<ChartCalibration> fCalibration;
  ParentNode* fLastWriter = nullptr;
  std::string fLastWrittenFile;
  // Profile files written by the current run, for its closing log line.
  size_t fRunWrites = 0;
  Params fParams;

  // Within a run.
  CalibrationSink* fSink = nullptr;
  ParentNode* fRoot = nullptr;
  RunInputs fInputs;
  ExifData fGroupExif;
  Setting fGroupSetting{Setting::BuiltInDefaults{}};
  int fWidth = 0, fHeight = 0;
  struct Notices;
  std::unique_ptr<Notices> fNotices;
  NodeImageLoader fLoader;
  FitSteps fFitSteps;
  int fImageThreads = 0;
  struct ImageStore;
  std::unique_ptr<ImageStore> fStore;
  // Across runs: the coded colour differences of the last run's JPEGs,
  // which a run on the same files takes instead of reading them again.
  std::unique_ptr<CodedColourDifferencesKeep> fCodedColour;
  // And the last measure fitted to them, which a run on the same files
  // whose charts are found alike takes instead of fitting it again.
  std::unique_ptr<CodedChromaMeasureKeep> fCodedChromaMeasure;
  // And what the last run's searches found on its images, which a run on
  // the same files with the same search settings takes instead of reading
  // and searching them again.
  struct FoundCornersKeep;
  std::unique_ptr<FoundCornersKeep> fFoundCorners;
};

}  // namespace kst
