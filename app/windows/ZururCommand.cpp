#include "app/windows/ZururCommand.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/PathUtilities.h"
#include "app/shell/WorkProjectManager.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/read/ProjectImageReader.h"
#include "app/windows/CalibrationSink.h"
#include "app/windows/ChartCalibration.h"
#include "app/windows/ParallelImages.h"
#include "calibration/profiles/CameraProfileXMP.h"
#include "calibration/profiles/LensProfileWriter.h"
#include "dng/foundation/dng_exception.h"
#include "platform/NativeFile.h"

namespace kst {

namespace {

Tarvo::CString CommandText(const char* key) { return Tarvo::CString(key).Localize(); }

Tarvo::CString VignettingPhase() {
  return Tarvo::CString("3. ") + CommandText("$$$/Project/Progress/Optimize/VignettMessage=Find vignetting model...");
}

const char* const kGenerateFailed =
    "$$$/Project/ZururCommand/GenerateProfileFailed/Message=Generate lens profile failed";
const char* const kDetectFailed = "$$$/Project/ZururCommand/DetectCornerFailed/Message=Detect corners failed";
const char* const kSaveImageError = "$$$/Project/ZururCommand/SaveImageError/Message=Writing the lens profile failed";

bool ReadWholeFile(const std::string& path, std::string& text) {
  bool exists = false;
  std::string error;
  return LensProfileWriter::ReadProfileFile(path, &text, &exists, &error) && exists;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

std::vector<std::string> PathsOf(const std::vector<ParentNode*>& images) {
  std::vector<std::string> paths;
  for (const ParentNode* image : images) paths.push_back(image->Path.ToUTF8String());
  return paths;
}

}  // namespace

// Decoded images of the project, kept as cache files so that the
// vignetting fit reads back what detection decoded, and a later run what
// this one did. In the application they live in the preferences' cache
// folder within its size limit, remembered there across runs and restarts
// while the image file is unchanged (until Purge in the preferences);
// without a folder given, a private folder of the run holds them and goes
// with it.
struct ZururCommand::ImageStore {
  std::string folder;
  std::string ownFolder;
  std::unique_ptr<RunCacheFolder> runFolder;
  std::unique_ptr<CalibrationImageCache> cache;
  std::vector<ParentNode*> nodes;
  std::vector<std::string> paths;  // the nodes' files

  ImageStore(const RunInputs& inputs, ParentNode* root, std::recursive_mutex& lock) {
    std::error_code ignored;
    // A limit of 0 is the user asking for no more than the file being written.
    double limit = inputs.cacheSizeLimit >= 0 ? inputs.cacheSizeLimit : 8.0;
    if (!inputs.cacheFolder.empty() && (std::filesystem::is_directory(inputs.cacheFolder, ignored) ||
                                        std::filesystem::create_directories(inputs.cacheFolder, ignored))) {
      folder = inputs.cacheFolder;
    } else {
      // A run killed before its end leaves the folder to the next run.
      runFolder = std::make_unique<RunCacheFolder>("kestrin-run-");
      folder = ownFolder = runFolder->Path();
      limit = 8.0;
    }
    cache = std::make_unique<CalibrationImageCache>(folder, limit);
    if (ownFolder.empty()) cache->RememberAcrossRuns();
    std::lock_guard guard(lock);
    if (root) ParentNode::CollectImages(root, nodes, true);
    for (ParentNode* node : nodes) paths.push_back(node->Path.ToUTF8String());
    for (ParentNode* node : nodes)
      cache->AddImage(node->Path.ToUTF8String(), ownFolder.empty() ? node->CacheFileName.ToUTF8String() : "",
                      ownFolder.empty() ? node->CacheFolder.ToUTF8String() : "");
  }
  ~ImageStore() {
    cache.reset();
    runFolder.reset();
  }
  // The nodes take their cache files for the next run.
  void Keep(std::recursive_mutex& lock) {
    if (!ownFolder.empty() || !cache) return;
    cache->KeepCacheFiles();
    std::lock_guard guard(lock);
    for (size_t i = 0; i < nodes.size(); ++i) {
      const CalibrationImageRecord record = cache->Record(i);
      nodes[i]->CacheFileName = Tarvo::CString::FromUTF8(record.CacheFileName);
      nodes[i]->CacheFolder = Tarvo::CString::FromUTF8(record.CacheFolder);
    }
  }
  double ReadBytesPerPixel(const ParentNode& node) const {
    const auto it = std::find(nodes.begin(), nodes.end(), &node);
    if (!cache || folder.empty() || it == nodes.end())
      return CalibrationImageReadBytesPerPixel(node.Path.ToUTF8String());
    return cache->ReadBytesPerPixel(size_t(it - nodes.begin()));
  }
  bool View(const ParentNode& node, const std::function<void(const ImageRows&)>& use) {
    const auto it = std::find(nodes.begin(), nodes.end(), &node);
    return cache && !folder.empty() && it != nodes.end() && cache->ViewCachedImage(size_t(it - nodes.begin()), use);
  }
  // The most a decode may take (0: no bound); a file whose header asks
  // for more is refused before it is read.
  void SetReadBound(uint64_t bytes) {
    readBound = bytes;
    if (cache) cache->SetReadBound(bytes, std::string());
  }
  // The size the node's decode gives, told from its headers (see
  // CalibrationImageCache::ImageSize).
  bool ImageSize(const ParentNode& node, int& width, int& height) const {
    const auto it = std::find(nodes.begin(), nodes.end(), &node);
    return cache && it != nodes.end() && cache->ImageSize(size_t(it - nodes.begin()), width, height);
  }
  // The cache file's write is left to `rest` (empty: none): it reads only
  // the pixels, so it may run beside the work on them.
  int32_t Load(ParentNode& node, cv::Mat& image, std::function<int32_t()>& rest) {
    rest = nullptr;
    const auto it = std::find(nodes.begin(), nodes.end(), &node);
    if (!cache || folder.empty() || it == nodes.end()) {
      CalibrationImageRecord record;
      record.Path = node.Path.ToUTF8String();
      record.ReadBound = readBound;
      return MakeCalibrationImage(record, image) ? 0 : kCalibrationImageUnreadable;
    }
    return cache->GetCalibrationImage(size_t(it - nodes.begin()), image, rest);
  }
  // The node's record after its last read (why it failed, its damage);
  // an empty one for a node the cache does not hold.
  CalibrationImageRecord Report(const ParentNode& node) const {
    const auto it = std::find(nodes.begin(), nodes.end(), &node);
    return cache && it != nodes.end() ? cache->Record(size_t(it - nodes.begin())) : CalibrationImageRecord();
  }
  uint64_t readBound = 0;
};

struct ZururCommand::Notices {
  ChartCalibrationResult result;
};

// A search's outcome depends on the decoded pixels and the search's
// settings only: kept by file, under the file's stamp and the settings.
struct ZururCommand::FoundCornersKeep {
  struct Found {
    std::string key;  // empty: nothing is kept
    int width = 0, height = 0;
    CornerSet record;
  };
  std::mutex lock;
  std::map<std::string, Found> images;  // by path

  // False (and `found` untouched) unless the file is kept under `key`.
  bool Take(const std::string& path, const std::string& key, Found& found) {
    std::lock_guard guard(lock);
    const auto it = images.find(path);
    if (key.empty() || it == images.end() || it->second.key != key) return false;
    found = it->second;
    return true;
  }
  void Keep(const std::string& path, Found found) {
    if (found.key.empty()) return;
    std::lock_guard guard(lock);
    images[path] = std::move(found);
  }
  // Images no longer run go.
  void KeepOnly(const std::vector<std::string>& paths) {
    std::lock_guard guard(lock);
    std::erase_if(images,
                  [&](const auto& image) { return std::find(paths.begin(), paths.end(), image.first) == paths.end(); });
  }
};

ZururCommand& ZururCommand::Instance() {
  static ZururCommand command;
  return command;
}

ZururCommand::ZururCommand()
    : fCodedColour(std::make_unique<CodedColourDifferencesKeep>()),
      fCodedChromaMeasure(std::make_unique<CodedChromaMeasureKeep>()),
      fFoundCorners(std::make_unique<FoundCornersKeep>()) {}
ZururCommand::~ZururCommand() = default;

ZururCommand::RunInputs ZururCommand::CurrentInputs() {
  RunInputs inputs;
  WorkProjectManager& preferences = WorkProjectManager::Get();
  inputs.profileFolder = preferences.GetProfileFolder().ToUTF8String();
  inputs.promptForLocation = preferences.PromptForProfileLocation;
  inputs.hideWarnings = preferences.NotShowWarning;
  inputs.creator = gProfileAuthor.ToUTF8String();
  inputs.website = gProfileAuthorEmail.ToUTF8String();
  if (preferences.CacheFolder.IsEmpty()) preferences.CacheFolder = WorkProjectManager::DefaultCacheFolder();
  inputs.cacheFolder = preferences.CacheFolder.ToUTF8String();
  inputs.cacheSizeLimit = preferences.CacheSizeLimit;
  return inputs;
}

void ZururCommand::Run(CalibrationSink& sink, ParentNode* root) { Run(sink, root, CurrentInputs()); }

void ZururCommand::Run(CalibrationSink& sink, ParentNode* root, const RunInputs& inputs) {
  fAbort = false;
  fSink = &sink;
  fInputs = inputs;
  struct Leave {
    ZururCommand& c;
    ~Leave() {
      if (c.fStore && c.fSink) c.fStore->Keep(c.fSink->GetStatusLock());
      c.fStore.reset();
      c.fSink = nullptr;
    }
  } leave{*this};
  std::vector<Group> groups;
  {
    std::lock_guard lock(sink.GetStatusLock());
    if (root == nullptr) {
      Application* application = GetApplication();
      ImageSetTree* tree = application ? application->GetImageSetTree() : nullptr;
      root = tree ? tree->GetRoot() : nullptr;
    }
    fRoot = root;
    groups = CollectGroups(root);
  }
  if (!groups.empty()) fStore = std::make_unique<ImageStore>(inputs, root, sink.GetStatusLock());
  if (fStore) {
    fCodedColour->KeepOnly(fStore->paths);
    fFoundCorners->KeepOnly(fStore->paths);
  }
  fRunWrites = 0;
  // Standard error carries the run's log: where each profile went, and its
  // end, so that a run left to itself can be followed and scripted.
  std::fprintf(stderr, "kestrin: profile generation started: %zu group(s)\n", groups.size());
  // A run ends stopped only when the user stopped it; a run that gave up
  // on its photographs (or threw) failed.
  const auto logEnd = [&](const char* how) {
    std::fprintf(stderr, "kestrin: profile generation ended: %s, %zu profile file(s) written\n", how, fRunWrites);
  };
  try {
    GenerateForGroups(groups);
  } catch (const dng_exception& e) {
    logEnd(e.ErrorCode() == dng_error_user_cancel || sink.IsStopRequested() ? "stopped" : "failed");
    throw;
  } catch (...) {
    logEnd(sink.IsStopRequested() ? "stopped" : "failed");
    throw;
  }
  logEnd(!fAbort ? "finished" : sink.IsStopRequested() ? "stopped" : "failed");
}

std::vector<ZururCommand::Group> ZururCommand::CollectGroups(ParentNode* root) {
  std::vector<Group> groups;
  if (root == nullptr) return groups;
  std::vector<ParentNode*> containers;
  ParentNode::CollectContainers(root, containers, false);
  for (ParentNode* container : containers) {
    Group group{container, {}};
    for (ParentNode* child : container->Children)
      if (child->Kind == ParentNode::kImage && child->CheckState == ParentNode::kTicked) group.images.push_back(child);
    if (!group.images.empty()) {
      groups.push_back(std::move(group));
      continue;
    }
    std::vector<Group> below = CollectGroups(container);
    groups.insert(groups.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
  }
  return groups;
}

void ZururCommand::GenerateForGroups(const std::vector<Group>& groups) {
  for (const Group& group : groups) {
    if (fAbort) return;
    PrepareGroup(group);
    if (fImages.size() < 3) {
      GiveUp(CommandText(kGenerateFailed), kCalibrationTooFewImages);
      return;
    }
    // A stop ends the run between the steps too, silently: the fits post
    // nothing while they run.
    const auto go = [&] {
      if (!fAbort && fSink->IsStopRequested()) fAbort = true;
      return !fAbort;
    };
    if (go()) DetectGrids();
    if (go()) InitialiseCalibration();
    const size_t fitNotices = fNotices->result.notices.size();
    if (go()) FitModels();
    if (!go()) return;
    const size_t writes = fRunWrites;
    try {
      WriteProfile();
    } catch (const dng_exception& e) {
      if (e.ErrorCode() == dng_error_user_cancel) throw;
      GiveUp(CommandText(kSaveImageError), 0);
    } catch (const std::exception&) {
      GiveUp(CommandText(kSaveImageError), 0);
    }
    if (fRunWrites > writes) ReportWrittenNotices(fitNotices);
  }
}

Tarvo::CString ZururCommand::WrittenText() const {
  return CommandText("$$$/Project/ZururCommand/ProfileWrittenTo/Message=The profile was saved as '") +
         Tarvo::CString::FromUTF8(fLastWrittenFile) + Tarvo::CString("'.");
}

void ZururCommand::ReportWrittenNotices(size_t from) {
  // A profile given up or not written has nothing to be told of.
  const auto& notices = fNotices->result.notices;
  if (from >= notices.size() || fInputs.hideWarnings || fSink == nullptr) return;
  Tarvo::CString text = WrittenText();
  for (size_t n = from; n < notices.size(); ++n)
    text += Tarvo::CString("\n\n") + FailureText(Tarvo::CString(notices[n].title.c_str()).Localize(), notices[n].code);
  fSink->SetNotice(text);
}

ZururCommand::Params ZururCommand::PrepareParams(const Setting& s, const std::vector<ParentNode*>& images) {
  Params p;
  p.lensType = s.LensType;
  p.rectilinearModel = s.PerspectiveLensModelType;
  p.fisheyeModel = s.FisheyeLensModelType;
  p.vignetteModel = s.VignetteModelType;
  p.principalPoint = s.PrincipalPoint;
  p.pixelAspect = s.SensorPixelAspectRatio;
  p.chromatic = s.ChromaticModel;
  p.vignetting = s.VignettingModel;
  p.detectionSwitch = 0;
  p.columns = s.NumberInRow;
  p.rows = s.NumberInColumn;
  const double points = ConvertDimension(s.PhysicalDimension, s.PhysicalDimensionUnit, kUnitPoints);
  p.squareSize = points > 0 && points < 1e9 ? int32_t(points) : 0;
  p.screenDimension = s.ImageDimension;
  p.blockSize = 21;
  p.thresholdOffset = 10;
  p.refineWindow = 11;
  p.raw = ImagesAreRaw(PathsOf(images));
  p.fitOption = false;
  return p;
}

void ZururCommand::DetectionWindows(int32_t screenDimension, int32_t& blockSize, int32_t& refineWindow) {
  blockSize = screenDimension | 1;
  const int32_t w = (screenDimension + 1) / 2;
  if (w < 11) refineWindow = w | 1;
}

void ZururCommand::PrepareGroup(const Group& group) {
  fImages = group.images;
  {
    std::lock_guard lock(fSink->GetStatusLock());
    fGroupSetting = group.container->Setting;
    // The images carry the camera's data; a group inherits it from them.
    const ExifData& own = group.container->Exif;
    fGroupExif = (own.Make.IsNotEmpty() || own.Model.IsNotEmpty() || fImages.empty()) ? own : fImages[0]->Exif;
  }
  fParams = PrepareParams(fGroupSetting, fImages);
  ChartCalibrationOptions options;
  options.setting = fGroupSetting;
  options.raw = fParams.raw;
  options.make = fGroupExif.Make.ToUTF8String();
  options.model = fGroupExif.Model.ToUTF8String();
  options.lens = fGroupExif.Lens.ToUTF8String();
  options.profileName = fGroupSetting.ProfileName.ToUTF8String();
  // Raw files, 16-bit and float images are linear in light: the first
  // file that tells decides, as the command-line calibration decides it.
  const std::vector<std::string> paths = PathsOf(fImages);
  options.linear = ImagesLinearInLight(paths).value_or(false);
  options.ReadColourCoding(paths);
  // A second Generate Profiles on the same photographs takes their coded
  // colour as kept, as it takes their pixels from the cache.
  options.readCodedChroma = [keep = fCodedColour.get(), paths](size_t i, CodedChromaBlocks& coded) {
    return i < paths.size() && keep->Read(paths[i], coded);
  };
  // A loader of its own may give other pixels than the file's decode.
  options.imageIdentity = [this, paths](size_t i) -> std::string {
    FileStamp stamp;
    if (fLoader || i >= paths.size() || !FileStamp::Of(paths[i], stamp)) return std::string();
    std::string identity = paths[i] + '\0';
    AppendKeyBytes(identity, stamp);
    return identity;
  };
  options.keptCodedChroma = fCodedChromaMeasure.get();
  // A loader of its own decodes as it likes: its reads count as the dearest.
  options.readBytesPerPixel = [this](size_t i) -> double {
    return !fLoader && fStore && i < fImages.size() ? fStore->ReadBytesPerPixel(*fImages[i]) : 0;
  };
  options.viewImage = [this](size_t i, const std::function<void(const ImageRows&)>& use) {
    return !fLoader && fStore && i < fImages.size() && fStore->View(*fImages[i], use);
  };
  options.calibrate = fFitSteps.calibrate;
  options.fitVignetting = fFitSteps.fitVignetting;
  options.threads = fImageThreads;
  options.vignetteProgress = [this](double fraction) { fSink->PostStatus(1, fraction, VignettingPhase()); };
  fCalibration = std::make_unique<ChartCalibration>(std::move(options));
  if (fStore && !fLoader) fStore->SetReadBound(SingleImageReadBound(fCalibration->Options().imageMemory));
  fNotices = std::make_unique<Notices>();
}

int32_t ZururCommand::LoadImage(ParentNode& node, cv::Mat& image) {
  std::function<int32_t()> rest;
  const int32_t code = LoadImage(node, image, rest);
  return code == 0 && rest ? rest() : code;
}

int32_t ZururCommand::LoadImage(ParentNode& node, cv::Mat& image, std::function<int32_t()>& rest) {
  rest = nullptr;
  if (fLoader) return fLoader(node, image);
  if (fStore) return fStore->Load(node, image, rest);
  CalibrationImageRecord record;
  record.Path = node.Path.ToUTF8String();
  if (fCalibration) record.ReadBound = SingleImageReadBound(fCalibration->Options().imageMemory);
  return MakeCalibrationImage(record, image) ? 0 : kCalibrationImageUnreadable;
}

void ZururCommand::FillProfileFromGroup(TCameraProfile& profile) const {
  profile.SetAuthor(fInputs.creator);
  profile.SetAuthorDetail(fInputs.website);
  profile.SetProfileName(fGroupSetting.ProfileName.ToUTF8String());
  FillProfileFromExif(profile, fGroupExif);
  profile.SetCameraPrettyName(fGroupSetting.CameraName.ToUTF8String());
  profile.SetLensPrettyName(fGroupSetting.LensName.ToUTF8String());
  profile.SetRawProfile(fParams.raw);
}

void ZururCommand::CopyGroupProfile(TCameraProfile& target) const {
  target.CopyFrom(fProfile);
  // A record's copy keeps the target's author texts and unique camera model;
  // the written profile carries the group's.
  target.SetAuthor(fProfile.Author());
  target.SetAuthorDetail(fProfile.AuthorDetail());
  target.SetUniqueCameraModel(fProfile.UniqueCameraModel());
}

void ZururCommand::DetectGrids() {
  if (!fCalibration) {
    fAbort = true;
    return;
  }
  fCalibration->BeginDetection();
  RectiPatternCalibration& run = *fCalibration->Calibration();
  run.runState = 1;
  FillProfileFromGroup(fProfile);
  CopyGroupProfile(run.profile);
  const Tarvo::CString phase =
      Tarvo::CString("1. ") + CommandText("$$$/Project/Progress/CornerDetection/Title=Calibration Grid Detection...");
  fSink->PostStatus(0, 0.0, phase);
  // The images are shown as their outcomes join, not the first one before
  // the search starts: in the window that would start the preview's reads
  // and renders of a photograph beside the search of all of them.
  const size_t n = fImages.size();
  fWidth = fHeight = 0;
  DetectionWindows(fParams.screenDimension, fParams.blockSize, fParams.refineWindow);
  // The images are read and searched on the calibration's threads, as many
  // at once as its memory bound admits; their outcomes join the group in
  // image order afterwards, so that the run ends as a one-by-one walk
  // would. Only this thread talks to the sink.
  struct Outcome {
    int32_t code = 0;
    int width = 0, height = 0;
    CornerSet record;
  };
  std::vector<Outcome> outcomes(n);
  ImageBudget budget(fCalibration->Options().imageMemory);
  const ImageLoadRate& rate = fCalibration->Options().readBytesPerPixel;
  // An image whose headers tell another size than the group's (the first
  // one told of an image the bound admits) stays out unread.
  std::vector<char> otherSize(n, 0);
  int groupWidth = 0, groupHeight = 0;
  for (size_t i = 0; i < n; ++i) {
    int width = 0, height = 0;
    if (!fStore || fLoader || !fStore->ImageSize(*fImages[i], width, height)) continue;
    budget.Sized(width, height);
    if (!budget.Admits(width, height, rate ? rate(i) : 0)) continue;
    if (groupWidth == 0) {
      groupWidth = width;
      groupHeight = height;
    } else if (width != groupWidth || height != groupHeight) {
      otherSize[i] = 1;
    }
  }
  // The first image that failed: later ones need not be read.
  std::atomic<size_t> firstFailure{n};
  std::atomic<bool> stop{false};
  const std::thread::id caller = std::this_thread::get_id();
  const bool linear = fCalibration->Options().linear;
  // As the command-line calibration detects them: a JPEG's colour coded
  // over blocks is refined as such.
  const std::pair<int, int> colourBlocks = fCalibration->DetectionColourBlocks();
  // Each image's share done in thousandths: read, searched, refined. The
  // bar moves with the searches of all threads, not only with the images
  // this thread ends.
  std::vector<std::atomic<int>> shares(n);
  int shown = -1;
  const auto report = [&] {
    long sum = 0;
    for (const std::atomic<int>& share : shares) sum += share.load();
    const double p = std::min(double(sum) / (1000.0 * double(n)), 0.99);
    if (int(p * 100) == shown) return;
    shown = int(p * 100);
    fSink->PostStatus(1, p, phase + Tarvo::CString::FromUTF8("   " + std::to_string(shown) + "%"));
  };
  // Only this thread talks to the sink; a stop it hears there (a throw out
  // of the sink) ends the searches of the others too.
  const auto tell = [&] {
    try {
      report();
    } catch (...) {
      stop = true;
    }
  };
  // Every search asks between its steps; only this thread asks the sink,
  // the others see its answer in `stop`.
  const std::function<bool()> stopped = [&] {
    if (!stop && std::this_thread::get_id() == caller) {
      if (fSink->IsStopRequested()) stop = true;
      tell();
    }
    return stop.load();
  };
  // A colour fit that measures the files' coded colour differences reads
  // every file after the searches: read here instead, as items after the
  // images' own, on the threads the last searches leave idle, they wait in
  // the keep the fit takes them from.
  const bool readCoded = fCalibration->MeasuresCodedChroma();
  const int threads = ImageThreadCount(fCalibration->Options().threads, n);
  SideThreads side(threads);
  // The search's settings as bytes: equal ones find equal corners on the
  // same file's pixels.
  std::string settings;
  const auto add = [&settings](const auto& value) { AppendKeyBytes(settings, value); };
  for (const int32_t value : {fParams.columns, fParams.rows, fParams.squareSize, fParams.blockSize,
                              fParams.thresholdOffset, fParams.refineWindow, colourBlocks.first, colourBlocks.second})
    add(value);
  add(linear);
  add(fCalibration->Options().imageMemory);
  const std::vector<std::string> paths = PathsOf(fImages);
  const std::function<std::string(size_t)>& identityOf = fCalibration->Options().imageIdentity;
  // The chart's model takes only the settings and the count of images: it
  // is made on a side thread beside the reads and searches, whose first
  // read and last search leave processors idle. Where that fails, the
  // detection's end makes it.
  std::future<int32_t> chartModel = side.Run([this, n] {
    try {
      fCalibration->PrepareChartModel(n);
    } catch (...) {
    }
    return int32_t(0);
  });
  // Threads that run out of images help the searches still running: items
  // after the others, one for each thread but the last to run out.
  const size_t items = readCoded ? 2 * n : n;
  IdleHelp help(n);
  const std::function<void(std::function<void()>)> spare = [&help](std::function<void()> task) {
    help.Offer(std::move(task));
  };
  ForEachImage(
      items + size_t(threads - 1), threads,
      [&](size_t item) {
        if (item >= items) {
          help.Serve(std::this_thread::get_id() == caller ? std::function<void()>([&] { stopped(); })
                                                          : std::function<void()>());
          return;
        }
        struct Ends {
          IdleHelp* help;
          ~Ends() {
            if (help) help->Ended();
          }
        } ends{item < n ? &help : nullptr};
        const size_t i = item < n ? item : item - n;
        if (stopped() || firstFailure.load() < i) return;
        if (item >= n) {
          // An image whose search has ended without a whole chart is not measured.
          const bool ended = shares[i].load() == 1000;
          if (!otherSize[i] && !(ended && (outcomes[i].code != 0 || outcomes[i].record.outline.size() != 4)))
            fCodedColour->Fill(paths[i]);
          return;
        }
        Outcome& o = outcomes[i];
        if (otherSize[i]) {
          // Out of the fits like a partial find, as a decoded image of another
          // size would be.
          fStore->ImageSize(*fImages[i], o.width, o.height);
          shares[i] = 1000;
          return;
        }
        const std::string identity = identityOf ? identityOf(i) : std::string();
        const std::string key = identity.empty() ? identity : identity + settings;
        if (FoundCornersKeep::Found kept; fFoundCorners->Take(paths[i], key, kept)) {
          o.width = kept.width;
          o.height = kept.height;
          o.record = std::move(kept.record);
          shares[i] = 1000;
          if (std::this_thread::get_id() == caller) report();
          return;
        }
        {
          ImageBudget::Hold hold(budget, rate ? rate(i) : 0);
          cv::Mat image;
          std::function<int32_t()> rest;
          o.code = LoadImage(*fImages[i], image, rest);
          // The cache file's write only reads the pixels: it runs beside the
          // search and ends before the hold lets the image go.
          std::future<int32_t> written;
          if (o.code == 0 && rest) written = side.Run(std::move(rest));
          if (o.code == 0 && (image.empty() || fParams.detectionSwitch != 0)) o.code = 9;
          if (o.code == 0) {
            hold.Read(image.cols, image.rows);
            o.width = image.cols;
            o.height = image.rows;
            shares[i] = 300;
            const auto searched = [&shares, i](double x) { shares[i] = 300 + int(std::clamp(x, 0.0, 1.0) * 690); };
            if (FindChartCorners(image, fParams.columns - 1, fParams.rows - 1, fParams.squareSize, fParams.blockSize,
                                 fParams.thresholdOffset, fParams.refineWindow, linear, o.record, searched, nullptr,
                                 stopped, colourBlocks.first, colourBlocks.second, spare) == ChartFind::kNothing)
              o.code = 9;
          }
          if (written.valid())
            if (const int32_t code = written.get(); code != 0) o.code = code;
        }
        // A damaged file tells of its damage on every run: only whole reads
        // keep what was found on them.
        if (o.code == 0 && !stop.load() && fStore && DecodeDamageNotice(fStore->Report(*fImages[i])).empty())
          fFoundCorners->Keep(paths[i], {key, o.width, o.height, o.record});
        if (o.code != 0) {
          size_t seen = firstFailure.load();
          while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
          }
        }
        shares[i] = 1000;
        if (std::this_thread::get_id() == caller) report();
      },
      tell);
  chartModel.get();
  if (stop || fSink->IsStopRequested()) {
    fAbort = true;
    return;
  }
  size_t whole = 0, firstShort = n;
  for (size_t i = 0; i < n; ++i) {
    ParentNode* node = fImages[i];
    Outcome& o = outcomes[i];
    const std::string path = node->Path.ToUTF8String();
    const CalibrationImageRecord report = fStore ? fStore->Report(*node) : CalibrationImageRecord();
    if (o.code == kCalibrationImageUnreadable) {
      // The log and the alert name the file and why it was not read.
      std::string why = report.Failure.empty() ? CalibrationImageRefusal(path) : report.Failure;
      if (why.empty()) why = "it cannot be decoded";
      std::fprintf(stderr, "kestrin: %s cannot be read: %s\n", path.c_str(), why.c_str());
      GiveUp(CommandText(kDetectFailed), o.code, "'" + path + "': " + why);
      node->SetDetectionFailed(true);
      return;
    }
    if (o.code != 0) {
      GiveUp(CommandText(kDetectFailed), o.code);
      node->SetDetectionFailed(true);
      return;
    }
    if (const std::string damage = DecodeDamageNotice(report); !damage.empty())
      std::fprintf(stderr, "kestrin: %s %s\n", path.c_str(), damage.c_str());
    CornerSet& record = o.record;
    if (record.outline.size() == 4)
      ++whole;
    else if (firstShort == n)
      firstShort = i;
    if (fWidth == 0) {
      fWidth = o.width;
      fHeight = o.height;
    } else if (o.width != fWidth || o.height != fHeight) {
      // One camera model cannot hold images of two sizes: the image stays
      // out of the fits like a partial find.
      record.outline.clear();
    }
    {
      std::lock_guard lock(fSink->GetStatusLock());
      node->Corners = record;
    }
    node->SetDetectionFailed(record.outline.size() != 4);
    fSink->SetCurrentImage(node);
    fCalibration->AddDetectedImage(std::move(record), i);
  }
  // Too few whole charts is most often a chart of other counts than the
  // settings give: the first photograph without one says which it shows.
  if (whole < 3 && firstShort < n && !fSink->IsStopRequested()) {
    const std::string hint = OtherBoardHint(*fImages[firstShort], stopped);
    if (!hint.empty()) {
      std::fprintf(stderr, "kestrin: %s\n", hint.c_str());
      GiveUp(CommandText(kGenerateFailed), kCalibrationTooFewImages, hint);
      return;
    }
  }
  fCalibration->EndDetection(fWidth, fHeight);
  FillProfileFromGroup(fProfile);
  fProfile.SetImageSize(uint32_t(fWidth), uint32_t(fHeight));
  CopyGroupProfile(run.profile);
  run.runState = PatternCalibration::kStateInitialising;
}

std::string ZururCommand::OtherBoardHint(ParentNode& node, const std::function<bool()>& stopped) {
  cv::Mat image;
  if (LoadImage(node, image) != 0 || image.empty()) return std::string();
  const int32_t across = fParams.columns, down = fParams.rows;
  std::vector<std::pair<int32_t, int32_t>> boards;
  if (across != down) boards.emplace_back(down, across);
  for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}})
    if (across + dx >= 3 && down + dy >= 3) boards.emplace_back(across + dx, down + dy);
  const bool linear = fCalibration && fCalibration->Options().linear;
  for (const auto& [a, b] : boards) {
    if (stopped()) return std::string();
    CornerSet found;
    if (FindChartCorners(image, a - 1, b - 1, fParams.squareSize, fParams.blockSize, fParams.thresholdOffset,
                         fParams.refineWindow, linear, found, {}, nullptr, stopped) != ChartFind::kWhole)
      continue;
    const auto size = [](int32_t x, int32_t y) { return std::to_string(x) + " x " + std::to_string(y); };
    std::string hint = "'" + node.Path.ToUTF8String() + "' shows a chart of " + size(a, b) +
                       " squares (Row x Column), not the " + size(across, down) + " of Checkerboard Info";
    if (a % 2 == 1 && b % 2 == 1) return hint + ": give " + size(a, b) + " there.";
    return hint + ". Checkerboard Info takes odd counts of squares each way only: photograph a chart of odd counts.";
  }
  return std::string();
}

void ZururCommand::InitialiseCalibration() {
  if (!fCalibration || !fCalibration->Calibration()) {
    fAbort = true;
    return;
  }
  const size_t from = fNotices->result.notices.size();
  if (!fCalibration->Initialise(fNotices->result)) {
    fAbort = true;
    ClearProgress();
  }
  ReportNotices(from);
}

void ZururCommand::FitModels() {
  if (!fCalibration || !fCalibration->Calibration()) {
    fAbort = true;
    return;
  }
  fCalibration->Calibration()->runState = PatternCalibration::kStateInitialised;
  fSink->PostStatus(2, 1.0, Tarvo::CString());
  StoreResults(*fSink);
  const Tarvo::CString phase = VignettingPhase();
  if (fParams.vignetting) fSink->PostStatus(1, 0.05, phase);
  const CalibrationImageLoader load = [this](size_t i, cv::Mat& image) -> int32_t {
    return i < fImages.size() ? LoadImage(*fImages[i], image) : kCalibrationImageUnreadable;
  };
  const size_t from = fNotices->result.notices.size();
  const bool fitted = fCalibration->FitModels(load, fNotices->result);
  // The notices of fits that succeeded speak of the profile: they follow
  // its writing (GenerateForGroups).
  if (!fitted) {
    ClearProgress();
    ReportNotices(from);
    fAbort = true;
    return;
  }
  if (fParams.vignetting) fSink->PostStatus(1, 1.0, phase);
  StoreResults(*fSink);
}

void ZururCommand::ReportNotices(size_t from) {
  const auto& notices = fNotices->result.notices;
  for (size_t n = from; n < notices.size(); ++n)
    ReportFailure(Tarvo::CString(notices[n].title.c_str()).Localize(), notices[n].code);
}

std::string ZururCommand::RemoveFileNameCharacters(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) {
                              return c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                                     c == '<' || c == '>' || c == '|' || c == '\n' || c == '\r';
                            }),
             text.end());
  return text;
}

std::string ZururCommand::ProfileFileName(const ExifData& group, const ExifData& firstImage, const Setting& names,
                                          bool raw) {
  std::string name = RemoveFileNameCharacters(names.CameraName.IsNotEmpty() ? names.CameraName.ToUTF8String()
                                              : group.Model.IsNotEmpty()    ? group.Model.ToUTF8String()
                                                                            : group.Make.ToUTF8String());
  std::string lens = names.LensName.ToUTF8String();
  if (lens.empty() && (group.LensInfo.IsNotEmpty() || firstImage.Lens.IsNotEmpty())) {
    lens = firstImage.Lens.ToUTF8String();
    const size_t s = lens.find("-S");
    if (s != std::string::npos) lens.replace(s, 2, " ");
  }
  lens = RemoveFileNameCharacters(lens);
  if (!lens.empty()) name += (name.empty() ? "(" : " (") + lens + ")";
  if (name.empty()) name = "Profile";
  if (raw) name += " - RAW";
  return name + ".lcp";
}

void ZururCommand::WriteProfile() {
  if (fImages.empty() || !fCalibration || fImages[0]->Parent == nullptr) return;
  ExifData first;
  {
    std::lock_guard lock(fSink->GetStatusLock());
    first = fImages[0]->Exif;
  }
  std::string name = ProfileFileName(fGroupExif, first, fGroupSetting, fParams.raw);
  // Each refusal of an inconsistent file asks for another place.
  for (;;) {
    std::string folder = fInputs.profileFolder;
    if (fInputs.promptForLocation && !fSink->AskSaveLocation(name, folder, name)) return;
    const std::string path = JoinPath(folder, name);
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
      WriteProfileFile(folder, name, false);
      return;
    }
    std::string text;
    const bool read = ReadWholeFile(path, text);
    if (read && !CameraProfileXMP::MatchesPacketProfiles(fCalibration->Calibration()->profile, text, fParams.raw,
                                                         fParams.lensType == 1)) {
      if (fInputs.promptForLocation) {
        ReportFailure(CommandText("$$$/Project/ZururCommand/FileExistLeft/Message=File ") +
                          Tarvo::CString::FromUTF8(name) +
                          CommandText("$$$/Project/ZururCommand/FileExistRight/Message= already exists, but it is "
                                      "inconsistent with this one.\nPlease select a different location or use a "
                                      "different file name."),
                      0);
        continue;
      }
      WriteProfileFile(folder, name, false);
      return;
    }
    if (ContinuesLastWrite(path)) {
      WriteProfileFile(folder, name, true);
      return;
    }
    const Tarvo::CString question =
        CommandText("$$$/Project/ZururCommand/FileExistLeft/Message=File ") + Tarvo::CString::FromUTF8(name) +
        CommandText(
            "$$$/Project/ZururCommand/FileExistAppendRight/Message= already exists.\nDo you want to append "
            "the camera model to the existing file instead?");
    const int32_t answer = fSink->AskAppend(question);
    if (answer == 0 || answer == 1) WriteProfileFile(folder, name, answer == 0);
    return;
  }
}

void ZururCommand::WriteProfileFile(const std::string& folder, const std::string& name, bool append) {
  const std::string path = JoinPath(folder, name);
  bool ok = false;
  try {
    // Another program appending to the same file waits for this read,
    // append and rename, and appends to what they wrote.
    const LensProfileWriter::ProfileFileLock lock(path);
    if (!lock.Held()) std::fprintf(stderr, "kestrin: %s\n", lock.Error().c_str());
    std::string text;
    if (append && lock.Held()) ReadWholeFile(path, text);
    std::string error;
    // The old file stays whole until the new text is complete on disk.
    ok = lock.Held() && fCalibration->AppendProfile(text, fCalibration->Calibration()->profile) &&
         LensProfileWriter::WriteFileAtomically(path, text, &error);
  } catch (const dng_exception& e) {
    if (e.ErrorCode() == dng_error_user_cancel) throw;
  } catch (const std::exception&) {
  }
  if (ok) {
    fLastWrittenFile = path;
    fLastWriter = fImages[0];
    ++fRunWrites;
    const RectiPatternCalibration& run = *fCalibration->Calibration();
    const auto usable = size_t(std::count(run.usable.begin(), run.usable.end(), true));
    std::fprintf(stderr, "kestrin: profile written: %s (%zu of %zu images, reprojection RMS %.6f px)\n", path.c_str(),
                 usable, run.images.size(), ReprojectionRmsPx(run));
    return;
  }
  ReportFailure(
      Tarvo::CString::FromUTF8(name) + CommandText("$$$/Project/ZururCommand/SaveFailed/Message= saving failed, "), 8);
}

bool ZururCommand::ContinuesLastWrite(const std::string& path) const {
  if (fLastWriter == nullptr || fRoot == nullptr || fImages.empty()) return false;
  std::lock_guard lock(fSink->GetStatusLock());
  std::vector<ParentNode*> all;
  ParentNode::CollectImages(fRoot, all, true);
  if (std::find(all.begin(), all.end(), fLastWriter) == all.end()) return false;
  if (path != fLastWrittenFile) return false;
  const ExifData& a = fImages[0]->Exif;
  const ExifData& b = fLastWriter->Exif;
  return a.Make == b.Make && a.Model == b.Model && a.Lens == b.Lens && a.LensID == b.LensID &&
         a.LensInfo == b.LensInfo && a.ColorMode == b.ColorMode && a.BitDepth == b.BitDepth;
}

void ZururCommand::StoreResults(CalibrationSink& sink) {
  std::lock_guard lock(sink.GetStatusLock());
  const RectiPatternCalibration* run = fCalibration ? fCalibration->Calibration() : nullptr;
  if (run == nullptr || run->images.size() != fImages.size()) return;
  for (size_t i = 0; i < fImages.size(); ++i) fImages[i]->Corners = run->images[i];
}

void ZururCommand::Finish(CalibrationSink& sink) {
  StoreResults(sink);
  // The pane keeps the run's closing text: where its profile went.
  Tarvo::CString written;
  if (fRunWrites > 0 && !fLastWrittenFile.empty())
    written =
        CommandText("$$$/Project/ZururCommand/SavedAs/Message=Saved as ") + Tarvo::CString::FromUTF8(fLastWrittenFile);
  sink.PostStatus(3, 0.0, written);
}

void ZururCommand::ForgetLastWrite() {
  fLastWriter = nullptr;
  fLastWrittenFile.clear();
}

void ZururCommand::ForgetKeptMeasures() {
  fCodedColour = std::make_unique<CodedColourDifferencesKeep>();
  fCodedChromaMeasure = std::make_unique<CodedChromaMeasureKeep>();
  fFoundCorners = std::make_unique<FoundCornersKeep>();
}

Tarvo::CString ZururCommand::FailureText(const Tarvo::CString& title, int32_t code) {
  const char* reason = CalibrationFailureReasonKey(code);
  if (reason == nullptr) return title;
  return title + CommandText("$$$/Project/ZururCommand/Because/Message= because ") + CommandText(reason);
}

void ZururCommand::ClearProgress() {
  // Status 2 empties the pane's progress text and bar: a run that gives up
  // must not show its last percentage behind the failure's alert.
  if (fSink) fSink->PostStatus(2, 0.0, Tarvo::CString());
}

void ZururCommand::GiveUp(const Tarvo::CString& title, int32_t code, const std::string& detail) {
  fAbort = true;
  ClearProgress();
  if (detail.empty() || fInputs.hideWarnings || fSink == nullptr) return ReportFailure(title, code);
  fSink->SetError(FailureText(title, code) + Tarvo::CString::FromUTF8("\n" + detail));
}

void ZururCommand::ReportFailure(const Tarvo::CString& title, int32_t code) {
  if (fInputs.hideWarnings || fSink == nullptr) return;
  fSink->SetError(FailureText(title, code));
}

}  // namespace kst
