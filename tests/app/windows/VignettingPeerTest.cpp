// The vignette model as a user meets it in the written profile: read back
// by Python's XML parser rather than by our code, and applied by an
// independent raw developer.

#include <thread>
#include <map>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/WorkProjectManager.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/windows/ParallelImages.h"
#include "app/windows/PreferenceDialog.h"
#include "app/shell/read/ImageMetadata.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/app/windows/MetadataReaders.h"
#include "tests/app/windows/QuietSink.h"
#include "app/windows/VignettingFit.h"
#include "holdout_run.h"
#include "raw_developer.h"
#include "tests/support/RunProgram.h"
#include "xmp/XMP.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(KESTRIN_BINARY_DIR) + "/app/calibrate_charts/calibrate_charts";

// Prints how many profiles the file holds, how many of them carry a
// perspective model and how many a vignette model.
constexpr const char* kCountModels = R"(
import sys, xml.etree.ElementTree as ET
local = lambda tag: tag.rsplit('}', 1)[-1]
tags = [local(e.tag) for e in ET.parse(sys.argv[1]).iter()]
print(tags.count('ProfileName'), tags.count('PerspectiveModel'), tags.count('VignetteModel'))
)";

// The sample photographs (uneven light, the board far from the corners)
// carry no usable fall-off: fitted anyway, the model's gain went negative
// at the frame corner. The profile goes without one and both the JSON line
// and the messages say why.
TEST(VignettingPeerTest, SampleChartsGetNoVignetteModelAndSayWhy) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "vignetting-sample-charts";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string lcp = (dir / "out.lcp").string();
  std::vector<std::string> args = {kProgram, "--squares-x", "10", "--squares-y", "7", "--square-size",
                                   "72",     "--out",       lcp};
  std::vector<std::string> images;
  for (const auto& entry : fs::directory_iterator(fs::path(KESTRIN_TEST_DATA) / "charts"))
    if (entry.path().extension() == ".jpg") images.push_back(entry.path().string());
  std::sort(images.begin(), images.end());
  ASSERT_EQ(images.size(), 13u);
  args.insert(args.end(), images.begin(), images.end());
  const std::string log = (dir / "log.txt").string();
  ASSERT_EQ(kestrin_test::RunProgram(args, log), 0) << kestrin_test::Slurp(log);
  const std::string output = kestrin_test::Slurp(log);
  const std::string json = output.substr(output.rfind("\n{") + 1);
  const std::string reason = kst::kVignettingNotFittedReason;
  EXPECT_NE(json.find("\"vignetting\": false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"vignette\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"vignette_status\": \"" + reason + "\""), std::string::npos) << json;
  EXPECT_NE(output.find("calibrate_charts: " + reason + "\n"), std::string::npos) << output;

  const std::string counts = (dir / "counts.txt").string();
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, "-c", kCountModels, lcp}, counts), 0)
      << kestrin_test::Slurp(counts);
  EXPECT_EQ(kestrin_test::Slurp(counts), "1 1 0\n");
}

// The sample photographs as one group of a project, 10 x 7 squares of 72
// points: root, profile group, focus-distance group.
struct SampleChartsProject {
  kst::ParentNode root{"Base", kst::ParentNode::kGroup, kst::ExifData()};
  std::vector<kst::ParentNode*> images;
  SampleChartsProject() {
    auto* profile = new kst::ParentNode("Charts", kst::ParentNode::kGroup, kst::ExifData());
    root.Children.push_back(profile);
    profile->Parent = &root;
    auto* group = new kst::ParentNode("Focus Distance Group", kst::ParentNode::kGroup, kst::ExifData());
    kst::Setting setting{kst::Setting::BuiltInDefaults{}};
    setting.NumberInRow = 10;
    setting.NumberInColumn = 7;
    setting.PhysicalDimension = 72;
    setting.CameraName = Tarvo::CString("Sample");
    setting.LensName = Tarvo::CString("Charts");
    group->Setting = setting;
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(fs::path(KESTRIN_TEST_DATA) / "charts"))
      if (entry.path().extension() == ".jpg") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
      kst::ExifData exif;
      kst::ReadImageMetadata(exif, path);
      images.push_back(kst::AddTickedImage(group, path, exif));
    }
    profile->Children.push_back(group);
    group->Parent = profile;
  }
};

// A quiet run's inputs with the preferences' cache folder and size limit;
// the profiles go to `profiles`, made here.
kst::ZururCommand::RunInputs CachingInputs(const std::string& profiles, const std::string& cache, double limit) {
  fs::create_directories(profiles);
  kst::ZururCommand::RunInputs inputs;
  inputs.profileFolder = profiles;
  inputs.promptForLocation = false;
  inputs.hideWarnings = true;
  inputs.cacheFolder = cache;
  inputs.cacheSizeLimit = limit;
  return inputs;
}

// Generate Profiles on the same photographs tells the user too.
TEST(VignettingPeerTest, GenerateProfilesSaysWhyTheProfileHasNoVignetteModel) {
  kestrin_test::FreshUserFolders user;
  kst::MetadataReaders engine;
  SampleChartsProject project;
  kst::ZururCommand command;
  kst::QuietSink sink;
  const std::string folder = user / "profiles";
  fs::create_directories(folder);
  kst::RunCommandQuietly(command, project.root, folder, sink);
  ASSERT_EQ(sink.errors.size(), 1u);
  // Told once the profile is written, where it went first.
  EXPECT_EQ(sink.errors[0].rfind("The profile was saved as '" + folder + "/", 0), 0u) << sink.errors[0];
  EXPECT_NE(sink.errors[0].find("without a vignetting model"), std::string::npos) << sink.errors[0];
  EXPECT_NE(sink.errors[0].find("corner fall-off"), std::string::npos) << sink.errors[0];

  // A profile given up in the Save Profile dialog was not written: nothing
  // is said of it.
  kst::QuietSink cancelled;
  kst::ZururCommand again;
  kst::RunCommandQuietly(again, project.root, folder, cancelled, true);
  EXPECT_TRUE(cancelled.errors.empty()) << cancelled.errors[0];
}

// The images decoded by one run of Generate Profiles are kept in the
// preferences' cache folder for the next, which decodes nothing: every
// image keeps its cache file, unwritten since, and so does a project made
// anew of the same photographs (a restarted program), whose nodes know of
// no cache file. Purge in the preferences empties the folder.
TEST(VignettingPeerTest, ASecondRunReadsEveryImageFromTheCacheAndPurgeEmptiesIt) {
  kestrin_test::FreshUserFolders user;
  kst::MetadataReaders engine;
  SampleChartsProject project;
  const std::string profiles = user / "profiles", cache = user / "cache";
  const kst::ZururCommand::RunInputs inputs = CachingInputs(profiles, cache, 1.0);
  kst::QuietSink sink;
  kst::ZururCommand first;
  std::thread([&] { first.Run(sink, &project.root, inputs); }).join();
  std::map<std::string, fs::file_time_type> written;
  for (const kst::ParentNode* image : project.images) {
    ASSERT_FALSE(image->CacheFileName.IsEmpty()) << image->Name.ToUTF8String();
    EXPECT_EQ(image->CacheFolder.ToUTF8String(), cache);
    const fs::path file = fs::path(cache) / image->CacheFileName.ToUTF8String();
    written[file.string()] = fs::last_write_time(file);
  }
  const auto files = [&] {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(cache)) n += entry.path().extension() == ".tmp";
    return n;
  };
  EXPECT_EQ(files(), project.images.size());

  fs::remove_all(profiles);
  fs::create_directories(profiles);
  kst::ZururCommand second;
  std::thread([&] { second.Run(sink, &project.root, inputs); }).join();
  for (const kst::ParentNode* image : project.images) {
    const fs::path file = fs::path(cache) / image->CacheFileName.ToUTF8String();
    ASSERT_EQ(written.count(file.string()), 1u) << file;
    EXPECT_EQ(fs::last_write_time(file), written[file.string()]) << file;
  }
  EXPECT_EQ(files(), project.images.size());

  {
    SampleChartsProject restarted;
    const uint64_t decodes = kst::CalibrationImageDecodes();
    kst::ZururCommand third;
    std::thread([&] { third.Run(sink, &restarted.root, inputs); }).join();
    EXPECT_EQ(kst::CalibrationImageDecodes(), decodes);
    for (const kst::ParentNode* image : restarted.images) {
      const fs::path file = fs::path(cache) / image->CacheFileName.ToUTF8String();
      ASSERT_EQ(written.count(file.string()), 1u) << file;
      EXPECT_EQ(fs::last_write_time(file), written[file.string()]) << file;
    }
  }
  // The restarted project's nodes went, their files stay for the next.
  EXPECT_EQ(files(), project.images.size());

  kst::WorkProjectManager::Get().CacheFolder = Tarvo::CString::FromUTF8(cache);
  kst::PurgeImageCache();
  EXPECT_TRUE(fs::is_empty(cache));
  kst::WorkProjectManager::Shutdown();
}

// A cache size limit of 0 in the preferences keeps no decoded image beside
// those being written: each new cache file first purges the others, so at
// no moment of the run are there more files than images read at once. One
// and two threads read the thirteen photographs, so that one file kept too
// long shows.
TEST(VignettingPeerTest, ACacheLimitOfZeroKeepsAtMostOneDecodedImage) {
  kestrin_test::FreshUserFolders user;
  kst::MetadataReaders engine;
  // The decoded images' files (the index is written aside under a name of
  // its own), followed through the folder's events in the order they
  // happened, so that the worst moment of the run is seen however short.
  const auto imageFile = [](const std::string& name) {
    return name.ends_with(".tmp") && name.rfind("Kstlib-index", 0) != 0;
  };
  for (int threads : {1, 2}) {
    SCOPED_TRACE(testing::Message() << threads << " thread(s)");
    SampleChartsProject project;
    const std::string cache = user / ("cache-" + std::to_string(threads));
    fs::create_directories(cache);
    const kst::ZururCommand::RunInputs inputs = CachingInputs(user / "profiles", cache, 0);
    kst::QuietSink sink;
    kst::ZururCommand command;
    command.SetImageThreads(threads);
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    ASSERT_GE(inotify_add_watch(events, cache.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO), 0);
    std::thread([&] { command.Run(sink, &project.root, inputs); }).join();
    size_t live = 0, peak = 0, made = 0;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = read(events, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        ASSERT_FALSE(e->mask & IN_Q_OVERFLOW);
        if (!e->len || !imageFile(e->name)) continue;
        if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
          ++made;
          peak = std::max(peak, ++live);
        } else if (live > 0) {
          --live;
        }
      }
    }
    close(events);
    ASSERT_NE(command.Calibration(), nullptr);
    const size_t atOnce =
        size_t(kst::ImageThreadCount(command.Calibration()->Options().threads, project.images.size()));
    ASSERT_EQ(atOnce, size_t(threads));
    EXPECT_GE(made, project.images.size());
    EXPECT_LE(peak, atOnce);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(cache)) files += imageFile(entry.path().filename().string());
    EXPECT_EQ(files, live);
    EXPECT_LE(files, atOnce);
  }
  kst::WorkProjectManager::Shutdown();
}

// A linear raw (DNG) flat field under the true fall-off of a set:
// width height focal cx cy f1 f2 f3 level out.dng.
const std::string kFlatFieldDng = std::string(raw_developer::kWriteDng) + R"(
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
focal, cx, cy, f1, f2, f3, level = map(float, sys.argv[3:10])
y, x = np.mgrid[0:h, 0:w].astype(np.float64)
t2 = ((x - cx) ** 2 + (y - cy) ** 2) / focal ** 2
v = np.round(level * (1 + t2 * (f1 + t2 * (f2 + t2 * f3))) * 65535).clip(0, 65535).astype(np.uint16)
write_dng(sys.argv[10], np.stack([v, v, v], axis=-1))
)";

// The largest departure of a developed image's green plane from its
// centre's level.
constexpr const char* kSpread = R"(
import sys, numpy as np, tifffile
a = tifffile.imread(sys.argv[1]).astype(np.float64)[..., 1]
h, w = a.shape
c = a[h // 2 - 10:h // 2 + 10, w // 2 - 10:w // 2 + 10].mean()
print('%.6f' % np.abs(a / c - 1).max())
)";

// An independent raw developer applies the written fall-off to a linear
// raw flat field that carries the true one: what it gives back is flat.
TEST(VignettingPeerTest, RawDeveloperFlattensAFlatFieldWithTheWrittenFalloff) {
  SXMPMeta::Initialize();
  const chart_render::HoldOutSet set = chart_render::holdout_sets()[1];  // 16-bit linear
  const chart_render::Params& camera = set.camera;
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "vignetting-raw-developer";
  const holdout::Outcome o = holdout::Run(set, dir);
  SXMPMeta::Terminate();
  ASSERT_EQ(o.result.status, kst::kChartCalibrationOk) << (o.result.messages.empty() ? "" : o.result.messages[0]);
  ASSERT_TRUE(o.result.vignetting);

  const std::string dng = (dir / "flat.dng").string(), log = (dir / "log.txt").string();
  ASSERT_EQ(
      kestrin_test::RunProgram({kestrin_test::kSystemPython, "-c", kFlatFieldDng, std::to_string(camera.width),
                                std::to_string(camera.height), std::to_string(camera.focal), std::to_string(o.trueCx),
                                std::to_string(o.trueCy), std::to_string(camera.falloff[0]),
                                std::to_string(camera.falloff[1]), std::to_string(camera.falloff[2]), "0.4", dng},
                               log),
      0)
      << kestrin_test::Slurp(log);
  // Developed once with the written profile's fall-off and once without.
  double spread[2] = {0, 0};
  for (int corrected = 0; corrected < 2; ++corrected) {
    const std::string name = corrected ? "corrected" : "plain";
    const fs::path tif = dir / (name + ".tif");
    const std::string lens =
        corrected ? "LcMode=lcp\nLCPFile=" + o.lcp + "\nUseDistortion=false\nUseVignette=true\nUseCA=false\n" : "";
    ASSERT_EQ(raw_developer::Develop(dng, tif, lens, log), 0) << kestrin_test::Slurp(log);
    const std::string out = (dir / (name + ".txt")).string();
    ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, "-c", kSpread, tif.string()}, out), 0)
        << kestrin_test::Slurp(out);
    spread[corrected] = std::stod(kestrin_test::Slurp(out));
  }
  std::printf("flat field developed: spread %.4f plain, %.4f with the written fall-off\n", spread[0], spread[1]);
  // The developer's output is display-encoded: the true fall-off of 0.9 at
  // the corner shows as about 0.955.
  EXPECT_GT(spread[0], 0.03);
  EXPECT_LT(spread[1], 0.005);
}

}  // namespace
