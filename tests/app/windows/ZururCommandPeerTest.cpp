// The calibration command on linear raw DNGs of rendered chart views with
// the camera's make, model and lens: the profile it writes is read back by
// exiftool, equals what the command-line calibration writes for the same
// files, and its reprojection error is close to OpenCV's calibrateCamera
// on the same corners.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/shell/ParentNode.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/read/FilterCache.h"
#include "app/shell/read/MetadataCache.h"
#include "app/shell/read/ImageMetadata.h"
#include "app/windows/ChartCalibration.h"
#include "app/windows/ZururCommand.h"
#include "calibration/profiles/CalibrationData.h"
#include "raw/pipe/wz_engine.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/app/windows/MetadataReaders.h"
#include "tests/app/windows/ProfileModelValues.h"
#include "tests/app/windows/QuietSink.h"
#include "tests/support/RunProgram.h"
#include "tools/chart_render/HoldOutSets.h"
#include "xmp/XMP.hpp"

namespace kst {
namespace {

namespace fs = std::filesystem;

// A fresh output folder of the test's name with "profiles" in it.
fs::path OutputFolder(const char* name) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "profiles");
  return dir;
}

// The model values the command-line calibration writes for `files` with a
// group's settings (a chart of `columns` x `rows` squares of 72 points, no
// vignetting); empty when it wrote no profile.
std::vector<std::string> CommandLineModel(const fs::path& dir, int columns, int rows, bool raw,
                                          const std::vector<std::string>& files) {
  const fs::path alone = dir / "alone.lcp";
  std::vector<std::string> cli{KESTRIN_BINARY_DIR "/app/calibrate_charts/calibrate_charts",
                               "--squares-x",
                               std::to_string(columns),
                               "--squares-y",
                               std::to_string(rows),
                               "--square-size",
                               "72",
                               "--no-vignetting",
                               "--out",
                               alone.string()};
  if (raw) cli.push_back("--raw");
  cli.insert(cli.end(), files.begin(), files.end());
  if (kestrin_test::RunProgram(cli, (dir / "cli.log").string()) != 0) {
    ADD_FAILURE() << kestrin_test::Slurp((dir / "cli.log").string());
    return {};
  }
  return kestrin_test::ProfileModelValues(kestrin_test::Slurp(alone.string()));
}

TEST(ZururCommandPeerTest, RawGroupsMakeTheNamedProfileThatOthersReadAndAgreeWith) {
  kestrin_test::FreshUserFolders user;
  MetadataReaders engine;
  const fs::path dir = OutputFolder("zurur-command-peer");
  const chart_render::HoldOutSet set = chart_render::holdout_sets()[0];
  std::vector<chart_render::Render> views = chart_render::render_set(set);
  ASSERT_GE(views.size(), 4u);
  views.resize(4);

  // The views as linear 16-bit samples, then DNGs with the lens added.
  std::vector<std::string> args{"/usr/bin/python3",
                                KESTRIN_SOURCE_DIR "/tests/app/windows/write_chart_dng.py",
                                std::to_string(views[0].image.cols),
                                std::to_string(views[0].image.rows),
                                "Maker",
                                "Cam X"};
  std::vector<std::string> dngs;
  for (size_t i = 0; i < views.size(); ++i) {
    cv::Mat linear;
    views[i].image.convertTo(linear, CV_32F, 1.0 / 255);
    cv::pow(linear, 2.2, linear);
    linear.convertTo(linear, CV_16U, 65535);
    const std::string samples = (dir / ("view" + std::to_string(i) + ".bgr16")).string();
    std::ofstream(samples, std::ios::binary)
        .write(reinterpret_cast<const char*>(linear.data), std::streamsize(linear.total() * linear.elemSize()));
    dngs.push_back((dir / ("view" + std::to_string(i) + ".dng")).string());
    args.push_back(samples);
    args.push_back(dngs.back());
  }
  ASSERT_EQ(kestrin_test::RunProgram(args, (dir / "write.log").string()), 0)
      << kestrin_test::Slurp((dir / "write.log").string());
  std::vector<std::string> exif{"exiftool", "-overwrite_original", "-LensModel=Lens 1-S", "-LensInfo=24 24 2.8 2.8"};
  exif.insert(exif.end(), dngs.begin(), dngs.end());
  ASSERT_EQ(kestrin_test::RunProgram(exif, (dir / "exif.log").string()), 0);

  // A profile node, two groups of three ticked images each.
  ParentNode root("Base", ParentNode::kGroup, ExifData());
  auto* profile = new ParentNode("Maker Cam X", ParentNode::kGroup, ExifData());
  root.Children.push_back(profile);
  profile->Parent = &root;
  const int columns = set.camera.columns + 1, rows = set.camera.rows + 1;
  for (size_t first : {size_t(0), size_t(1)}) {
    ExifData e;
    ReadImageMetadata(e, dngs[first]);
    auto* group = new ParentNode("Focus Distance Group", ParentNode::kGroup, e);
    group->Setting = Setting(Setting::BuiltInDefaults{});
    group->Setting.NumberInRow = columns;
    group->Setting.NumberInColumn = rows;
    group->Setting.PhysicalDimension = 72;
    group->Setting.VignettingModel = false;
    for (size_t i = first; i < first + 3; ++i) {
      ExifData ie;
      ReadImageMetadata(ie, dngs[i]);
      AddTickedImage(group, dngs[i], ie);
    }
    profile->Children.push_back(group);
    group->Parent = profile;
  }
  ZururCommand command;
  QuietSink sink;
  RunCommandQuietly(command, root, (dir / "profiles").string(), sink);
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  const fs::path lcp = dir / "profiles" / "Cam X (Lens 1 ) - RAW.lcp";
  ASSERT_TRUE(fs::exists(lcp));

  // exiftool reads both profiles with the camera's names.
  ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-a", "-s", lcp.string()}, (dir / "lcp.txt").string()), 0);
  const std::string read = kestrin_test::Slurp((dir / "lcp.txt").string());
  const auto lines = [&](const char* pattern) {
    const std::regex re(pattern);
    return std::distance(std::sregex_iterator(read.begin(), read.end(), re), std::sregex_iterator());
  };
  EXPECT_EQ(lines(R"(CameraProfilesMake\s*: Maker\n)"), 2) << read;
  EXPECT_EQ(lines(R"(CameraProfilesModel\s*: Cam X\n)"), 2) << read;

  // The command-line calibration of the last group's files, with the same
  // settings, writes the same model.
  const std::vector<std::string> theirs =
      CommandLineModel(dir, columns, rows, true, std::vector<std::string>(dngs.begin() + 1, dngs.end()));
  const std::vector<std::string> ours = kestrin_test::ProfileModelValues(kestrin_test::Slurp(lcp.string()));
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(ours.size(), 2 * theirs.size());
  EXPECT_EQ(std::vector<std::string>(ours.begin() + long(theirs.size()), ours.end()), theirs);

  // Reprojection error of the last group against OpenCV's on its corners.
  // The views carry lateral colour, so the geometric model is compared on
  // the green plane's corners, which it was fitted to, not on the grey
  // ones that mix the planes.
  constexpr int kChannel = 0;
  double squares = 0;
  size_t count = 0;
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  for (ParentNode* node : profile->Children.back()->Children) {
    const CornerSet& c = node->Corners;
    ASSERT_EQ(c.outline.size(), 4u);
    const PointList& found = c.Corners(kChannel);
    const PointList& model = c.ModelCorners(kChannel);
    ASSERT_EQ(model.size(), found.size());
    object.emplace_back();
    image.emplace_back();
    for (size_t k = 0; k < found.size(); ++k) {
      const double dx = found[k].x - model[k].x, dy = found[k].y - model[k].y;
      squares += dx * dx + dy * dy;
      ++count;
      object.back().emplace_back(float(int(k) % (columns - 1) * 72), float(int(k) / (columns - 1) * 72), 0.f);
      image.back().emplace_back(float(found[k].x), float(found[k].y));
    }
  }
  const double rms = std::sqrt(squares / double(count));
  cv::Mat K, dist;
  std::vector<cv::Mat> rvecs, tvecs;
  // OpenCV with the same freedom as the profile's model (two radial
  // terms, no tangential ones), and with its own five terms for the record.
  const double opencv = cv::calibrateCamera(object, image, views[0].image.size(), K, dist, rvecs, tvecs,
                                            cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K3);
  const double opencvFive = cv::calibrateCamera(object, image, views[0].image.size(), K, dist, rvecs, tvecs);
  std::printf("reprojection error: ours %.4f px, OpenCV %.4f px (five terms %.4f px)\n", rms, opencv, opencvFive);
  EXPECT_LT(rms, 1.1 * opencv);
}

// JPEGs code their colour over blocks of pixels, which the detection must
// be told: the window's group writes what the command-line calibration
// writes for the same files (sharp renders, where the two refinements part).
TEST(ZururCommandPeerTest, JpegGroupsMakeTheProfileTheCommandLineMakes) {
  kestrin_test::FreshUserFolders user;
  MetadataReaders engine;
  const fs::path dir = OutputFolder("zurur-command-jpeg");
  ASSERT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", KESTRIN_SOURCE_DIR "/tests/app/kestrin/make_chart_dngs.py",
                                      "--jpeg", "--views", "1,2,3,4,5", KESTRIN_CHART_RENDER, dir.string()},
                                     (dir / "make.log").string()),
            0)
      << kestrin_test::Slurp((dir / "make.log").string());
  // The script's chart: 10 x 6 inner corners.
  const int columns = 11, rows = 7;
  ParentNode root("Base", ParentNode::kGroup, ExifData());
  auto* group = new ParentNode("Focus Distance Group", ParentNode::kGroup, ExifData());
  root.Children.push_back(group);
  group->Parent = &root;
  group->Setting = Setting(Setting::BuiltInDefaults{});
  group->Setting.NumberInRow = columns;
  group->Setting.NumberInColumn = rows;
  group->Setting.PhysicalDimension = 72;
  group->Setting.VignettingModel = false;
  std::vector<std::string> jpegs;
  for (int i = 1; i <= 5; ++i) {
    jpegs.push_back((dir / ("view" + std::to_string(i) + ".jpg")).string());
    ExifData e;
    ReadImageMetadata(e, jpegs.back());
    AddTickedImage(group, jpegs.back(), e);
  }
  ZururCommand command;
  QuietSink sink;
  // The decoded images kept in a cache folder from run to run, as the
  // window's preferences keep them.
  ZururCommand::RunInputs inputs;
  inputs.profileFolder = (dir / "profiles").string();
  inputs.promptForLocation = false;
  inputs.cacheFolder = (dir / "cache").string();
  const auto run = [&] { std::thread([&] { command.Run(sink, &root, inputs); }).join(); };
  const uint64_t reads = CodedColourDifferenceReads();
  run();
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  // Each file's coded colour read once.
  EXPECT_EQ(CodedColourDifferenceReads() - reads, jpegs.size());
  std::string lcp;
  for (const auto& e : fs::directory_iterator(dir / "profiles"))
    if (e.path().extension() == ".lcp") lcp = e.path().string();
  ASSERT_FALSE(lcp.empty());
  const std::string first = kestrin_test::Slurp(lcp);

  const std::vector<std::string> theirs = CommandLineModel(dir, columns, rows, false, jpegs);
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(kestrin_test::ProfileModelValues(first), theirs);

  // Generate Profiles again on the unchanged files: their pixels come from
  // the cache and their coded colour and its measure as kept, none of them
  // read or made again, and the profile is the same.
  fs::remove(lcp);
  const uint64_t decodes = CalibrationImageDecodes(), again = CodedColourDifferenceReads();
  const uint64_t measures = CodedChromaMeasures();
  run();
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  EXPECT_EQ(CalibrationImageDecodes(), decodes);
  EXPECT_EQ(CodedColourDifferenceReads(), again);
  EXPECT_EQ(CodedChromaMeasures(), measures);
  EXPECT_EQ(kestrin_test::Slurp(lcp), first);

  // A file rewritten with the same bytes is another file to the keeps: its
  // measure is made again, to the same profile.
  fs::remove(lcp);
  const std::string bytes = kestrin_test::Slurp(jpegs[2]);
  fs::remove(jpegs[2]);
  std::ofstream(jpegs[2], std::ios::binary) << bytes;
  run();
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  EXPECT_EQ(CodedChromaMeasures(), measures + 1);
  EXPECT_EQ(kestrin_test::Slurp(lcp), first);

  // What the searches found is kept with the files as well: with the
  // decoded images gone from the cache, a run on the unchanged files reads
  // none of them, to the same profile.
  fs::remove(lcp);
  fs::remove_all(dir / "cache");
  const uint64_t kept = CalibrationImageDecodes();
  run();
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  EXPECT_EQ(CalibrationImageDecodes(), kept);
  EXPECT_EQ(kestrin_test::Slurp(lcp), first);
  // A file that now holds another photograph is searched again: it shows
  // that photograph's corners, not those found on it before.
  fs::remove(lcp);
  fs::remove(jpegs[2]);
  fs::copy_file(jpegs[3], jpegs[2]);
  run();
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  const auto points = [](const PointList& list) {
    std::vector<std::pair<double, double>> xy;
    for (const HomogeneousPoint& p : list) xy.emplace_back(p.x / p.w, p.y / p.w);
    return xy;
  };
  ASSERT_FALSE(group->Children[3]->Corners.corners.empty());
  EXPECT_EQ(points(group->Children[2]->Corners.corners), points(group->Children[3]->Corners.corners));
}

TEST(ZururCommandPeerTest, ChartsOfOtherCountsAreNamedWithTheCountsThePhotographsShow) {
  kestrin_test::FreshUserFolders user;
  MetadataReaders engine;
  const fs::path dir = OutputFolder("zurur-command-board");
  const chart_render::HoldOutSet set = chart_render::holdout_sets()[0];
  std::vector<chart_render::Render> views = chart_render::render_set(set);
  ASSERT_GE(views.size(), 3u);
  const int columns = set.camera.columns + 1, rows = set.camera.rows + 1;
  // One square more each way than the chart has: the inner corners given
  // for the squares, the usual slip.
  ParentNode root("Base", ParentNode::kGroup, ExifData());
  auto* group = new ParentNode("Focus Distance Group", ParentNode::kGroup, ExifData());
  root.Children.push_back(group);
  group->Parent = &root;
  group->Setting = Setting(Setting::BuiltInDefaults{});
  group->Setting.NumberInRow = columns + 1;
  group->Setting.NumberInColumn = rows;
  group->Setting.PhysicalDimension = 72;
  group->Setting.VignettingModel = false;
  for (size_t i = 0; i < 3; ++i) {
    const std::string jpeg = (dir / ("view" + std::to_string(i) + ".jpg")).string();
    ASSERT_TRUE(cv::imwrite(jpeg, views[i].image, {cv::IMWRITE_JPEG_QUALITY, 95}));
    ExifData e;
    ReadImageMetadata(e, jpeg);
    AddTickedImage(group, jpeg, e);
  }
  ZururCommand command;
  QuietSink sink;
  RunCommandQuietly(command, root, (dir / "profiles").string(), sink);
  ASSERT_EQ(sink.errors.size(), 1u);
  const std::string said = " shows a chart of " + std::to_string(columns) + " x " + std::to_string(rows) +
                           " squares (Row x Column), not the " + std::to_string(columns + 1) + " x " +
                           std::to_string(rows) + " of Checkerboard Info";
  EXPECT_NE(sink.errors[0].find(said), std::string::npos) << sink.errors[0];
  EXPECT_NE(sink.errors[0].find(columns % 2 && rows % 2 ? "give " : "takes odd counts"), std::string::npos)
      << sink.errors[0];
}

}  // namespace
}  // namespace kst
