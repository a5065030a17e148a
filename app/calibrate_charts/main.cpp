// Makes a lens profile from chart photographs: the calibration of one group
// with the application's settings (a new group's defaults unless flags say
// otherwise), writing or appending the ".lcp"; with --compare-opencv,
// OpenCV's own calibration of the same corners runs beside it for
// comparison. The last line printed is one JSON object with the figures.
//
//   calibrate_charts --squares-x N --squares-y M --square-size S [options] IMAGE...

#include <cerrno>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "app/calibrate_charts/Help.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/cache/OpenCVMemoryManager.h"
#include "app/shell/read/ImageMetadata.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/ChartCalibration.h"
#include "calibration/profiles/FisheyeCameraCalibration.h"
#include "raw/pipe/wz_area_task_thread.h"
#include "raw/pipe/wz_engine.h"
#include "xmp/XMP.hpp"

namespace {

constexpr const char* kUsage =
    "usage: calibrate_charts --squares-x N --squares-y M --square-size S [--fisheye]\n"
    "         [--model auto|1|2|3|5] [--fisheye-model auto|1|2|3] [--principal-point auto|estimate|fixed]\n"
    "         [--aspect square|free] [--vignette-model auto|1|2|3] [--no-chromatic] [--no-vignetting]\n"
    "         [--raw] [--compare-opencv] [--screen-dimension PIXELS] [--out FILE.lcp] [--make T] [--camera T] [--lens "
    "T]\n"
    "         [--profile-name T] [--threads N] [--memory MB] [--cache-folder DIR] [--cache-limit GB] IMAGE...\n";

[[noreturn]] void Usage(const std::string& message) {
  std::fprintf(stderr, "calibrate_charts: %s\n%s(--help says what each flag does)\n", message.c_str(), kUsage);
  std::exit(2);
}

// `unit` follows the range in the message (with its leading space).
int IntInRange(const char* text, const std::string& what, long low, long high, const std::string& unit = "") {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || errno != 0 || v < low || v > high)
    Usage("bad " + what + " " + text + ": a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
          unit);
  return int(v);
}

int PositiveInt(const char* text, const std::string& what) { return IntInRange(text, what, 1, 100000); }

double NonNegativeNumber(const char* text, const std::string& what) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != 0 || !(v >= 0) || v > 1e6) Usage("bad " + what);
  return v;
}

// Index of `text` among `names`, mapped through `values`.
int Choice(const std::string& text, const std::vector<std::string>& names, const std::vector<int>& values,
           const std::string& what) {
  for (size_t n = 0; n < names.size(); ++n)
    if (text == names[n]) return values[n];
  Usage("bad value for " + what + ": " + text);
}

struct Arguments {
  kst::ChartCalibrationOptions options;
  std::vector<std::string> images;
  // Where decoded images are kept (empty: a folder of its own under the
  // temporary folder, removed at the end), and the cache's limit in the
  // preferences' gigabytes (negative: not given).
  std::string cacheFolder;
  double cacheLimit = -1;
  // OpenCV's calibrations of the same corners for the JSON line's
  // comparison figures: four more fits, longer than the program's own.
  bool compareOpenCv = false;
  // Which names the command line gave.
  struct {
    bool make = false, model = false, lens = false;
  } named;
};

Arguments Parse(int argc, char** argv) {
  Arguments a;
  kst::Setting& s = a.options.setting;
  s.NumberInRow = s.NumberInColumn = 0;
  s.PhysicalDimension = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage("missing value for " + arg);
      return argv[++i];
    };
    // The chart values the application's settings take (the count of
    // squares may be even here: printed charts of either kind are common).
    if (arg == "--squares-x")
      s.NumberInRow = IntInRange(value(), arg, kst::kMinSquareCount, kst::kMaxSquareCount);
    else if (arg == "--squares-y")
      s.NumberInColumn = IntInRange(value(), arg, kst::kMinSquareCount, kst::kMaxSquareCount);
    else if (arg == "--square-size")
      s.PhysicalDimension =
          IntInRange(value(), arg, 1, 1000, " points (1 pt = 25.4/72 mm: a 25 mm square is 71 points)");
    else if (arg == "--screen-dimension")
      s.ImageDimension = IntInRange(value(), arg, kst::kMinScreenDimension, kst::kMaxScreenDimension);
    else if (arg == "--fisheye")
      s.LensType = 1;
    else if (arg == "--model")
      s.PerspectiveLensModelType = Choice(value(), {"auto", "1", "2", "3", "5"}, {-1, 0, 1, 2, 3}, arg);
    else if (arg == "--fisheye-model")
      s.FisheyeLensModelType = Choice(value(), {"auto", "1", "2", "3"}, {-1, 0, 1, 2}, arg);
    else if (arg == "--principal-point")
      s.PrincipalPoint = Choice(value(), {"auto", "estimate", "fixed"}, {-1, 0, 1}, arg);
    else if (arg == "--aspect")
      s.SensorPixelAspectRatio = Choice(value(), {"square", "free"}, {1, 0}, arg);
    else if (arg == "--vignette-model")
      s.VignetteModelType = Choice(value(), {"auto", "1", "2", "3"}, {-1, 0, 1, 2}, arg);
    else if (arg == "--no-chromatic")
      s.ChromaticModel = false;
    else if (arg == "--no-vignetting")
      s.VignettingModel = false;
    else if (arg == "--raw")
      a.options.raw = true;
    else if (arg == "--compare-opencv")
      a.compareOpenCv = true;
    else if (arg == "--threads")
      a.options.threads = PositiveInt(value(), arg);
    else if (arg == "--memory")
      a.options.imageMemory = uint64_t(PositiveInt(value(), arg)) << 20;
    else if (arg == "--cache-folder")
      a.cacheFolder = value();
    else if (arg == "--cache-limit")
      a.cacheLimit = NonNegativeNumber(value(), arg);
    else if (arg == "--out")
      a.options.out = value();
    else if (arg == "--make")
      a.options.make = value(), a.named.make = true;
    else if (arg == "--camera")
      a.options.model = value(), a.named.model = true;
    else if (arg == "--lens")
      a.options.lens = value(), a.named.lens = true;
    else if (arg == "--profile-name")
      a.options.profileName = value();
    else if (arg == "--help" || arg == "-h") {
      std::fputs(kst::CalibrateChartsHelp(), stdout);
      std::exit(0);
    } else if (arg == "--version") {
      std::printf("calibrate_charts %s\n", KESTRIN_VERSION);
      std::exit(0);
    } else if (arg == "--") {
      for (++i; i < argc; ++i) a.images.push_back(argv[i]);
    } else if (arg.rfind("--", 0) == 0)
      Usage("unknown option " + arg);
    else
      a.images.push_back(arg);
  }
  if (s.NumberInRow == 0 || s.NumberInColumn == 0) Usage("--squares-x and --squares-y are required");
  if (s.PhysicalDimension <= 0) Usage("--square-size is required");
  if (a.images.empty()) Usage("no images");
  return a;
}

// What each image is taken as, and the group: the kind most of them are.
// A profile is made for one kind of image (raw or rendered, linear in light
// or encoded for display), and each image is read by its own kind's rule:
// the images of another kind are left out, and the run says so.
struct Kinds {
  std::vector<kst::ImageKind> of;
  kst::ImageKind group = kst::ImageKind::kUnknown;

  explicit Kinds(const std::vector<std::string>& images) {
    for (const std::string& path : images) of.push_back(kst::ImageKindOf(path));
    group = kst::GroupKindOf(of);
  }
  bool LeftOut(size_t i) const {
    return group != kst::ImageKind::kUnknown && of[i] != kst::ImageKind::kUnknown && of[i] != group;
  }
  size_t Count(kst::ImageKind kind) const { return size_t(std::count(of.begin(), of.end(), kind)); }
};

// The first photograph's metadata, read as the application's image import
// reads it, so that the profile identifies the camera and lens the way the
// raw engine's profile matching looks for them; names given on the command
// line win over the photographs'.
kst::ChartCalibrationOptions WithPhotographsMetadata(const Arguments& a, const Kinds& kinds) {
  kst::ChartCalibrationOptions options = a.options;
  // A group of raw files makes a raw profile; --raw says so of other
  // images as well.
  options.raw = options.raw || kinds.group == kst::ImageKind::kRaw;
  std::vector<std::string> kept;
  for (size_t i = 0; i < a.images.size(); ++i)
    if (!kinds.LeftOut(i)) kept.push_back(a.images[i]);
  options.ReadColourCoding(kept);
  // The run's loader counts the images left out as well.
  options.ReadCodedColours(a.images);
  // From the first photograph of the group's kind that can be read within
  // --memory: the metadata read decodes a JPEG or TIFF whole, and a
  // header's sizes must buy no more memory there than in the run's own
  // reads.
  size_t readable = 0;
  while (readable < a.images.size() &&
         (kinds.LeftOut(readable) || !kst::CalibrationImageRefusal(a.images[readable]).empty() ||
          !kst::HeaderReadBoundRefusal(a.images[readable], a.options.imageMemory, std::string()).empty()))
    ++readable;
  kst::ExifData exif;
  if (readable < a.images.size()) {
    // One read: the read caches, which serve repeated reads of a file,
    // would only be made, filled and thrown away.
    wz_engine_initialize_for_reading(nullptr, false, 0);
    kst::ReadImageMetadata(exif, a.images[readable]);
    wz_engine_terminate();
  }
  if (!a.named.make && !exif.Make.IsEmpty()) options.make = exif.Make.ToUTF8String();
  if (!a.named.model && !exif.Model.IsEmpty()) options.model = exif.Model.ToUTF8String();
  if (!a.named.lens && !exif.Lens.IsEmpty()) options.lens = exif.Lens.ToUTF8String();
  options.exif = exif;
  return options;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// The process's resident peak in MiB, mapped file pages included: what
// /usr/bin/time and a container's limit see (the kernel's high-water mark).
double PeakResidentMB() {
  struct rusage usage {};
  return ::getrusage(RUSAGE_SELF, &usage) == 0 ? double(usage.ru_maxrss) / 1024 : NAN;
}

// The detected corners as OpenCV's calibration takes them.
struct OpenCvInput {
  std::vector<std::vector<cv::Point3d>> object;
  std::vector<std::vector<cv::Point2d>> image;
  cv::Size size;
  bool fisheye = false;
};

// The grey corners (channel -1) or one colour channel's.
OpenCvInput OpenCvCorners(const kst::ChartCalibration& calibration, int width, int height, int channel = -1) {
  OpenCvInput in;
  in.size = cv::Size(width, height);
  in.fisheye = calibration.IsFisheye();
  const RectiPatternCalibration* run = calibration.Calibration();
  if (run == nullptr) return in;
  for (const CornerSet& set : run->images) {
    std::vector<cv::Point3d> obj;
    std::vector<cv::Point2d> img;
    const PointList& corners = set.Corners(channel);
    for (size_t k = 0; k < corners.size() && k < run->chart.corners.size(); ++k) {
      obj.emplace_back(run->chart.corners[k].x, run->chart.corners[k].y, 0.0);
      img.emplace_back(corners[k].x, corners[k].y);
    }
    if (img.empty()) continue;
    in.object.push_back(std::move(obj));
    in.image.push_back(std::move(img));
  }
  return in;
}

// OpenCV's calibration of the same corners: its reprojection error per
// point, NaN when it cannot run.
double OpenCvRms(const OpenCvInput& in) {
  if (in.object.size() < 3) return NAN;
  try {
    cv::Mat K, dist;
    std::vector<cv::Mat> rvecs, tvecs;
    if (in.fisheye)
      return cv::fisheye::calibrate(in.object, in.image, in.size, K, dist, rvecs, tvecs,
                                    cv::fisheye::CALIB_RECOMPUTE_EXTRINSIC | cv::fisheye::CALIB_FIX_SKEW);
    std::vector<std::vector<cv::Point3f>> object32;
    std::vector<std::vector<cv::Point2f>> image32;
    for (size_t i = 0; i < in.object.size(); ++i) {
      object32.emplace_back(in.object[i].begin(), in.object[i].end());
      image32.emplace_back(in.image[i].begin(), in.image[i].end());
    }
    return cv::calibrateCamera(object32, image32, in.size, K, dist, rvecs, tvecs);
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "calibrate_charts: OpenCV calibration failed: %s\n", e.what());
    return NAN;
  }
}

// OpenCV's calibration of each colour channel's corners on its own, as the
// profile models each channel: the root mean square over all their
// points, NaN when any channel cannot be calibrated.
double OpenCvChannelRms(const std::vector<OpenCvInput>& channels) {
  double squares = 0;
  size_t count = 0;
  for (const OpenCvInput& in : channels) {
    const double rms = OpenCvRms(in);
    size_t points = 0;
    for (const auto& view : in.image) points += view.size();
    squares += rms * rms * double(points);
    count += points;
  }
  return count > 0 ? std::sqrt(squares / double(count)) : NAN;
}

// Processor time in milliseconds: of the calling thread, or of the whole
// process (every thread, the libraries' own workers included).
double ProcessorMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

// Processor time of the calling thread's work in milliseconds, the raw
// engine's workers it handed parts of a read to included (a TIFF's or DNG's
// tiles decode on them).
double WorkMs() { return ProcessorMs(CLOCK_THREAD_CPUTIME_ID) + 1e3 * wz_area_task_worker_seconds(); }

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  const Arguments args = Parse(argc, argv);
  kst::SetCalibrationHeapThresholds();
  kst::InstallOpenCVMemoryManager();
  if (!SXMPMeta::Initialize()) {
    std::fprintf(stderr, "calibrate_charts: the XMP toolkit did not start\n");
    return 1;
  }
  // Each image is decoded once. A folder given is kept as the application
  // keeps its cache folder: each decoded image is written there whole,
  // remembered across runs in the folder's index, within the preferences'
  // default limit unless one is given, so that a later run (or the
  // application over that folder) decodes no unchanged image again.
  // A folder of the run's own goes with it and never purges mid-run; it
  // holds only what the run's later steps read: the whole images for a
  // fisheye's second search, else only the parts the vignetting step
  // samples, else nothing. A run's own folder also goes when the run is
  // killed: the next run removes it.
  std::unique_ptr<kst::RunCacheFolder> ownFolder;
  std::string folder = args.cacheFolder;
  double cacheLimit = args.cacheLimit >= 0 ? args.cacheLimit : kst::WorkProjectManager::kDefaultCacheSizeLimit;
  // Without a cache folder nothing is decoded; the JSON line still ends
  // the run.
  kst::ChartCalibrationResult r;
  bool noFolder = false;
  std::error_code folderError;
  if (!folder.empty() && !std::filesystem::is_directory(folder, folderError) &&
      !std::filesystem::create_directories(folder, folderError)) {
    std::fprintf(stderr, "calibrate_charts: the cache folder %s cannot be made\n", folder.c_str());
    noFolder = true;
  }
  if (folder.empty()) {
    if (args.cacheLimit < 0) cacheLimit = 8;
    ownFolder = std::make_unique<kst::RunCacheFolder>("kestrin-cache-");
    if (ownFolder->Path().empty()) {
      std::error_code ignored;
      std::fprintf(stderr, "calibrate_charts: no cache folder can be made in %s\n",
                   std::filesystem::temp_directory_path(ignored).c_str());
      noFolder = true;
    }
    folder = ownFolder->Path();
  }
  if (noFolder) {
    r.status = kst::kChartCalibrationFitFailed;
    r.images = args.images.size();
  }
  const Kinds kinds(args.images);
  kst::ChartCalibrationOptions options = WithPhotographsMetadata(args, kinds);
  options.checkChartCounts = true;
  kst::ChartCalibration calibration(std::move(options));
  if (kinds.Count(kinds.group) + kinds.Count(kst::ImageKind::kUnknown) < args.images.size())
    r.messages.push_back("the group is taken as " + kst::ImageKindText(kinds.group, true) + " (" +
                         std::to_string(kinds.Count(kinds.group)) + " of its " + std::to_string(args.images.size()) +
                         " images): a profile is made for one kind of image, and the others are left out");
  std::future<std::pair<double, double>> opencv;
  double opencvRms = NAN, opencvChannelRms = NAN;
  double decodeProcessorMs = 0, detectProcessorMs = 0;
  bool fittedModels = false;
  if (!noFolder) {
    kst::CalibrationImageCache cache(folder, cacheLimit);
    if (!ownFolder) cache.RememberAcrossRuns();
    for (const std::string& path : args.images) cache.AddImage(path);
    cache.SetReadBound(args.options.imageMemory, "--memory " + std::to_string(args.options.imageMemory >> 20));
    // The per-image times of the result are wall times of the threads,
    // which a busy machine stretches; what the work takes is its
    // processor time, kept beside them.
    std::atomic<int64_t> loadMicroseconds{0};
    const bool whole = !ownFolder || args.options.setting.LensType == 1;
    const kst::CalibrationImageLoader load = [&](size_t i, cv::Mat& image) -> int32_t {
      const double start = WorkMs();
      std::function<int32_t()> write;
      int32_t code = cache.GetCalibrationImage(i, image, write);
      if (code == 0 && write && whole) code = write();
      loadMicroseconds += int64_t(1000 * (WorkMs() - start));
      return code;
    };
    // The search's reads leave the cache file's write to run beside it.
    calibration.SetSplitLoad([&](size_t i, cv::Mat& image, std::function<int32_t()>& rest) -> int32_t {
      const double start = WorkMs();
      std::function<int32_t()> write;
      const int32_t code = cache.GetCalibrationImage(i, image, write);
      loadMicroseconds += int64_t(1000 * (WorkMs() - start));
      if (write && whole)
        rest = [&loadMicroseconds, write = std::move(write)] {
          const double begin = WorkMs();
          const int32_t written = write();
          loadMicroseconds += int64_t(1000 * (WorkMs() - begin));
          return written;
        };
      return code;
    });
    if (!whole)
      calibration.SetKeepSampled([&](size_t i, const cv::Mat& image, const std::vector<std::array<int32_t, 2>>& reach) {
        const double start = WorkMs();
        cache.KeepImagePart(i, image, reach);
        loadMicroseconds += int64_t(1000 * (WorkMs() - start));
      });
    calibration.SetImageSizeProbe([&](size_t i, int& width, int& height) { return cache.ImageSize(i, width, height); });
    calibration.SetReadRate([&](size_t i) { return cache.ReadBytesPerPixel(i); });
    calibration.SetImageReport([&](size_t i) { return cache.Record(i).Path; },
                               [&](size_t i) { return cache.Record(i).Failure; },
                               [&](size_t i) { return kst::DecodeDamageNotice(cache.Record(i)); });
    calibration.SetImageViewer(
        [&](size_t i, const std::function<void(const kst::ImageRows&)>& use) { return cache.ViewCachedImage(i, use); });
    // Raw files, 16-bit and float images are taken as linear in light,
    // 8-bit ones as encoded for display. Detection refines corners in
    // linear light, so this is settled before it from the group's kind,
    // and from the decoded images only where no file told.
    calibration.SetImageLeftOut([&](size_t i) {
      return kinds.LeftOut(i) ? "is " + kst::ImageKindText(kinds.of[i]) + ", not " + kst::ImageKindText(kinds.group) +
                                    " as the group is: left out"
                              : std::string();
    });
    const bool linearKnown = kinds.group != kst::ImageKind::kUnknown;
    if (linearKnown) calibration.SetLinear(kinds.group != kst::ImageKind::kDisplay);
    const double detectStart = ProcessorMs(CLOCK_PROCESS_CPUTIME_ID);
    // The images are read and searched on threads of the run's own, one
    // per processor; the fits' search among candidate models runs on
    // OpenCV's pool, which comes back for them.
    {
      const kst::OpenCVPoolOff ownThreads;
      calibration.DetectGrids(args.images.size(), load, r);
    }
    decodeProcessorMs = 1e-3 * double(loadMicroseconds.load());
    detectProcessorMs = ProcessorMs(CLOCK_PROCESS_CPUTIME_ID) - detectStart - decodeProcessorMs;
    // OpenCV's calibration needs only the detected corners: when asked
    // for, it runs beside the fits.
    if (args.compareOpenCv) {
      const OpenCvInput corners = OpenCvCorners(calibration, r.width, r.height);
      std::vector<OpenCvInput> channels;
      for (int c = 0; c < 3; ++c) channels.push_back(OpenCvCorners(calibration, r.width, r.height, c));
      const auto opencvFits = [corners, channels] {
        return std::make_pair(OpenCvRms(corners), OpenCvChannelRms(channels));
      };
      try {
        opencv = std::async(std::launch::async, opencvFits);
      } catch (const std::system_error&) {
        opencv = std::async(std::launch::deferred, opencvFits);
      }
    }
    for (size_t i = 0; i < cache.Count() && !linearKnown; ++i) {
      const int32_t bits = cache.Record(i).BitsPerSample;
      if (bits == 0) continue;
      calibration.SetLinear(bits > 8);
      break;
    }
    fittedModels = calibration.Initialise(r) && calibration.FitModels(load, r);
    if (opencv.valid()) std::tie(opencvRms, opencvChannelRms) = opencv.get();
  }
  ownFolder.reset();
  // Written once the run's cache files are gone: the profile's flush to
  // disk then need not wait for their pages.
  if (fittedModels) calibration.WriteProfile(r);
  for (const std::string& m : r.messages) std::fprintf(stderr, "calibrate_charts: %s\n", m.c_str());

  const RectiPatternCalibration* run = calibration.Calibration();
  const bool fitted =
      r.status == kst::kChartCalibrationOk || (run != nullptr && run->runState == PatternCalibration::kStateFitted);
  // Our reprojection error per point, over the usable images: the grey
  // corners against the geometric model, and each channel's corners
  // against its own model.
  double ours = NAN, oursChannels = NAN;
  double focal = NAN, cx = NAN, cy = NAN, k[3] = {NAN, NAN, NAN};
  if (fitted) {
    ours = kst::ReprojectionRmsPx(*run);
    if (r.chromatic) oursChannels = kst::ChannelReprojectionRmsPx(*run);
    if (calibration.IsFisheye()) {
      const auto& f = static_cast<const FisheyeCameraCalibration&>(*run).fisheyeGeometric;
      focal = f.focalX;
      cx = f.centerX;
      cy = f.centerY;
      k[0] = f.radial1;
      k[1] = f.radial2;
      k[2] = 0;
    } else {
      const LensModelRecord& g = run->geometric;
      focal = g.focalX;
      cx = g.centerX;
      cy = g.centerY;
      k[0] = g.radial1;
      k[1] = g.radial2;
      k[2] = g.radial3;
    }
  }
  // Appended piece by piece: gcc 12 at -O3 warns falsely on a chain of
  // string additions that starts from a literal.
  auto perImage = [&](double ms) { return r.images == 0 ? 0 : ms / double(r.images); };
  std::string vignette = "null";
  if (r.vignetting) {
    vignette.assign(1, '[');
    for (int n = 0; n < 3; ++n) {
      if (n > 0) vignette.append(", ");
      vignette.append(JsonNumber(r.vignetteParams[n]));
    }
    vignette.push_back(']');
  }
  std::printf(
      "{\"images\": %zu, \"found\": %zu, \"detect_ms_per_image\": %s, \"fit_ms\": %s, \"rms_px\": %s, "
      "\"opencv_rms_px\": %s, \"rms_channels_px\": %s, \"opencv_rms_channels_px\": %s, \"model\": %s, \"focal_px\": "
      "%s, \"center_px\": [%s, %s], \"k\": [%s, %s, %s], "
      "\"chromatic\": %s, \"vignetting\": %s, \"vignette\": %s, \"lcp\": %s, \"lcp_profiles\": %s, "
      "\"decode_ms_per_image\": %s, \"refine_ms_per_image\": %s, \"geometric_ms\": %s, \"chromatic_ms\": %s, "
      "\"vignette_ms\": %s, \"decode_cpu_ms_per_image\": %s, \"detect_cpu_ms_per_image\": %s, \"wall_ms\": %s, "
      "\"peak_MB\": %s, \"decoded\": %llu, \"vignette_status\": %s, \"damaged_images\": %zu}\n",
      r.images, r.found, JsonNumber(perImage(r.detectMs)).c_str(), JsonNumber(r.fitMs).c_str(),
      JsonNumber(ours).c_str(), JsonNumber(opencvRms).c_str(), JsonNumber(oursChannels).c_str(),
      JsonNumber(opencvChannelRms).c_str(), r.model.empty() ? "null" : JsonString(r.model).c_str(),
      JsonNumber(focal).c_str(), JsonNumber(cx).c_str(), JsonNumber(cy).c_str(), JsonNumber(k[0]).c_str(),
      JsonNumber(k[1]).c_str(), JsonNumber(k[2]).c_str(), r.chromatic ? "true" : "false",
      r.vignetting ? "true" : "false", vignette.c_str(), r.lcp.empty() ? "null" : JsonString(r.lcp).c_str(),
      r.profilesInFile < 0 ? "null" : std::to_string(r.profilesInFile).c_str(),
      JsonNumber(perImage(r.decodeMs)).c_str(), JsonNumber(perImage(r.refineMs)).c_str(),
      JsonNumber(r.geometricMs).c_str(), JsonNumber(r.chromaticMs).c_str(), JsonNumber(r.vignetteMs).c_str(),
      JsonNumber(perImage(decodeProcessorMs)).c_str(), JsonNumber(perImage(detectProcessorMs)).c_str(),
      JsonNumber(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count()).c_str(),
      JsonNumber(PeakResidentMB()).c_str(), static_cast<unsigned long long>(kst::CalibrationImageDecodes()),
      r.vignetteStatus.empty() ? "null" : JsonString(r.vignetteStatus).c_str(), r.damaged);
  SXMPMeta::Terminate();
  switch (r.status) {
    case kst::kChartCalibrationOk: return 0;
    case kst::kChartCalibrationInconsistentFile: return 3;
    default: return 1;
  }
}
