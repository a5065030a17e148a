// The lens-profile checker the end-to-end display test runs, without a
// display: the chart photographs of one camera and lens go through the
// calibration command that Generate Profiles runs, into the application's
// default profile folder, and the checker, a separate process, must find that
// profile for another photograph of the same camera and lens and straighten
// its chart. Another lens finds nothing, and bad arguments are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/ParentNode.h"
#include "app/shell/WorkProjectManager.h"
#include "app/shell/read/ImageMetadata.h"
#include "app/windows/ZururCommand.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/app/windows/MetadataReaders.h"
#include "tests/app/windows/QuietSink.h"
#include "tests/support/RunProgram.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

struct Checked {
  int status = -1;
  std::string output;
};

Checked RunChecker(const std::vector<std::string>& arguments, const std::string& log) {
  std::vector<std::string> args{KESTRIN_LENS_PROFILE_CHECK};
  args.insert(args.end(), arguments.begin(), arguments.end());
  Checked result;
  result.status = kestrin_test::RunProgram(args, log);
  result.output = kestrin_test::Slurp(log);
  return result;
}

std::string JsonField(const std::string& text, const std::string& key) {
  std::smatch match;
  const std::regex field("\"" + key + "\": (\"([^\"]*)\"|[-0-9.eE+]+)");
  if (!std::regex_search(text, match, field)) return {};
  return match[2].matched ? match[2].str() : match[1].str();
}

// Generate Profiles on one group of the views: squares 11 x 7 of 72 points,
// the models a new group starts with. The written profile's path.
std::string GenerateProfile(const std::vector<std::string>& views, const std::string& folder) {
  ParentNode root("Base", ParentNode::kGroup, ExifData());
  ExifData first;
  ReadImageMetadata(first, views[0]);
  auto* profile = new ParentNode(first.Model, ParentNode::kGroup, first);
  root.Children.push_back(profile);
  profile->Parent = &root;
  auto* group = new ParentNode("Focus Distance Group", ParentNode::kGroup, first);
  Setting setting{Setting::BuiltInDefaults{}};
  setting.ProfileName = group->Setting.ProfileName;
  setting.CameraName = group->Setting.CameraName;
  setting.LensName = group->Setting.LensName;
  setting.NumberInRow = 11;
  setting.NumberInColumn = 7;
  setting.PhysicalDimension = 72;
  group->Setting = setting;
  for (const std::string& path : views) {
    ExifData exif;
    ReadImageMetadata(exif, path);
    AddTickedImage(group, path, exif);
  }
  profile->Children.push_back(group);
  group->Parent = profile;

  ZururCommand command;
  QuietSink sink;
  RunCommandQuietly(command, root, folder, sink);
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  std::vector<std::string> written;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".lcp") written.push_back(entry.path().string());
  EXPECT_EQ(written.size(), 1u);
  return written.empty() ? std::string() : written[0];
}

TEST(LensProfileCheckPeerTest, AGeneratedProfileIsFoundAndStraightensANewPhotograph) {
  kestrin_test::FreshUserFolders user;
  const std::string charts = user / "charts";
  ASSERT_EQ(
      kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/app/kestrin/make_chart_dngs.py",
                                KESTRIN_CHART_RENDER, charts},
                               user / "charts.log"),
      0)
      << kestrin_test::Slurp(user / "charts.log");
  // The four views that bring the board near each side of the frame are
  // enough for the fit, and take half the time of all eight.
  std::vector<std::string> views;
  for (int i = 2; i <= 5; ++i) views.push_back(charts + "/view" + std::to_string(i) + ".dng");

  std::string lcp;
  std::string folder;
  {
    MetadataReaders engine;
    // Where Generate Profiles saves unless the user chose another folder.
    folder = WorkProjectManager::DefaultProfileFolder().ToUTF8String();
    lcp = GenerateProfile(views, folder);
  }
  ASSERT_FALSE(lcp.empty());
  const std::string check = charts + "/check.dng", truth = charts + "/check.txt";

  const Checked found = RunChecker({check, truth}, user / "check.log");
  ASSERT_EQ(found.status, 0) << found.output;
  EXPECT_EQ(JsonField(found.output, "profile_file"), fs::path(lcp).filename().string()) << found.output;
  EXPECT_EQ(JsonField(found.output, "profile_name"), "Ferrent K7 - Varo 35mm F2") << found.output;
  EXPECT_EQ(JsonField(found.output, "corners"), "60") << found.output;
  const double before = std::stod(JsonField(found.output, "line_residual_before_px"));
  const double after = std::stod(JsonField(found.output, "line_residual_after_px"));
  EXPECT_GT(before, 1.0) << found.output;
  EXPECT_LT(after, 0.1) << found.output;
  RecordProperty("line_residual_before_px", std::to_string(before));
  RecordProperty("line_residual_after_px", std::to_string(after));
  std::printf("%s", found.output.c_str());
  // A DNG's profile names the camera's unique model.
  EXPECT_NE(
      kestrin_test::Slurp(lcp).find("<stCamera:UniqueCameraModel>Ferrent Ferrent K7</stCamera:UniqueCameraModel>"),
      std::string::npos);

  // The calibration program takes the camera and lens from the photographs
  // as Generate Profiles does, so its profile is found the same way: run as
  // the README runs it on DNG files, without --raw, it writes a raw
  // profile, which the automatic choice asks of a raw photograph's.
  fs::remove(lcp);
  const std::string program = user / "program.lcp";
  std::vector<std::string> calibrate = {KESTRIN_BINARY_DIR "/app/calibrate_charts/calibrate_charts",
                                        "--squares-x",
                                        "11",
                                        "--squares-y",
                                        "7",
                                        "--square-size",
                                        "72",
                                        "--out",
                                        (fs::path(folder) / "program.lcp").string()};
  calibrate.insert(calibrate.end(), views.begin(), views.end());
  ASSERT_EQ(kestrin_test::RunProgram(calibrate, program + ".log"), 0) << kestrin_test::Slurp(program + ".log");
  const std::string written = kestrin_test::Slurp((fs::path(folder) / "program.lcp").string());
  EXPECT_NE(written.find("<stCamera:UniqueCameraModel>Ferrent Ferrent K7</stCamera:UniqueCameraModel>"),
            std::string::npos)
      << written.substr(0, 2000);
  EXPECT_NE(written.find("<stCamera:BrenvarProfile>True</stCamera:BrenvarProfile>"), std::string::npos)
      << written.substr(0, 2000);
  const Checked byProgram = RunChecker({check, truth}, user / "check-program.log");
  ASSERT_EQ(byProgram.status, 0) << byProgram.output;
  EXPECT_EQ(JsonField(byProgram.output, "profile_file"), "program.lcp") << byProgram.output;
  EXPECT_LT(std::stod(JsonField(byProgram.output, "line_residual_after_px")), 0.1) << byProgram.output;

  // The same camera with another lens: no profile, and the checker says so.
  const std::string other = user / "other-lens.dng";
  fs::copy_file(check, other);
  ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-q", "-overwrite_original", "-LensModel=Varo 85mm F1.8",
                                      "-LensInfo=85 85 1.8 1.8", "-FocalLength=85", other},
                                     user / "exif.log"),
            0)
      << kestrin_test::Slurp(user / "exif.log");
  const Checked missing = RunChecker({other, truth}, user / "other.log");
  EXPECT_EQ(missing.status, 1) << missing.output;
  EXPECT_NE(missing.output.find("no installed lens profile matches"), std::string::npos) << missing.output;
}

TEST(LensProfileCheckPeerTest, BadArgumentsAndFilesAreRefusedWithAMessage) {
  kestrin_test::FreshUserFolders user;
  const std::string text = user / "text.txt", empty = user / "empty.dng", truth = user / "truth.txt";
  kestrin_test::WriteFile(text, "not a photograph\n");
  kestrin_test::WriteFile(empty, "");
  kestrin_test::WriteFile(truth,
                          "# columns 2 rows 2 width 8 height 8\n0 0 1 1 1 1 1 1\n0 1 5 1 5 1 5 1\n"
                          "1 0 1 5 1 5 1 5\n1 1 5 5 5 5 5 5\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "usage: lens_profile_check PHOTO.dng TRUTH.txt"},
      {{text}, "usage:"},
      {{text, truth, truth}, "usage:"},
      {{user / "none.dng", truth}, "none.dng: no such file"},
      {{user / "home", truth}, "not a regular file"},
      {{text, text}, "not a chart truth file"},
      {{text, truth}, "the raw engine cannot read it"},
      {{empty, truth}, "the raw engine cannot read it"},
  };
  for (const Case& c : cases) {
    const Checked result = RunChecker(c.args, user / "bad.log");
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
}

}  // namespace
}  // namespace kst
