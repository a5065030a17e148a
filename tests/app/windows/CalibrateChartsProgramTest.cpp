// The command-line program: flags, the JSON line and the written profile.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "tests/support/RunProgram.h"
#include "tools/chart_render/HoldOutSets.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(KESTRIN_BINARY_DIR) + "/app/calibrate_charts/calibrate_charts";

TEST(CalibrateChartsProgramTest, RefusesBadFlagValues) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-flags";
  fs::create_directories(dir);
  const std::string log = (dir / "log.txt").string();
  const std::vector<std::vector<std::string>> bad = {{"--model", "4"},
                                                     {"--fisheye-model", "5"},
                                                     {"--principal-point", "centre"},
                                                     {"--aspect", "wide"},
                                                     {"--vignette-model", "0"},
                                                     {"--no-such-flag"},
                                                     // Chart values past those the application's settings take.
                                                     {"--squares-x", "99999"},
                                                     {"--squares-y", "4"},
                                                     {"--squares-x", "1000"},
                                                     {"--square-size", "1001"},
                                                     {"--square-size", "0"},
                                                     {"--screen-dimension", "4"},
                                                     {"--screen-dimension", "99999999999999999999"}};
  for (const auto& flags : bad) {
    std::vector<std::string> args = {kProgram, "--squares-x", "10", "--squares-y", "7", "--square-size", "72"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back("image.tif");
    EXPECT_EQ(kestrin_test::RunProgram(args, log), 2) << flags[0];
    EXPECT_NE(kestrin_test::Slurp(log).find("usage:"), std::string::npos);
  }
  // A cache folder that cannot be made is named as such, not as images
  // that cannot be read.
  std::ofstream(dir / "in the way") << "a file";
  EXPECT_EQ(kestrin_test::RunProgram({kProgram, "--squares-x", "10", "--squares-y", "7", "--square-size", "72",
                                      "--cache-folder", (dir / "in the way" / "cache").string(), "image.tif"},
                                     log),
            1);
  EXPECT_NE(kestrin_test::Slurp(log).find("the cache folder " + (dir / "in the way" / "cache").string() +
                                          " cannot be made"),
            std::string::npos)
      << kestrin_test::Slurp(log);
}

TEST(CalibrateChartsProgramTest, SixteenBitSetGivesModelVignetteAndProfile) {
  chart_render::HoldOutSet set = chart_render::holdout_sets()[1];  // 16-bit linear
  set.rvecs.resize(4);
  set.tvecs.resize(4);
  const std::vector<chart_render::Render> views = chart_render::render_set(set);
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-program";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> args = {kProgram,
                                   "--squares-x",
                                   "10",
                                   "--squares-y",
                                   "7",
                                   "--square-size",
                                   "72",
                                   "--no-chromatic",
                                   "--model",
                                   "5",
                                   "--principal-point",
                                   "estimate",
                                   "--vignette-model",
                                   "2",
                                   "--out",
                                   (dir / "out.lcp").string()};
  for (size_t v = 0; v < views.size(); ++v) {
    args.push_back((dir / ("view" + std::to_string(v) + ".tif")).string());
    ASSERT_TRUE(cv::imwrite(args.back(), views[v].image));
  }
  const std::string log = (dir / "log.txt").string();
  ASSERT_EQ(kestrin_test::RunProgram(args, log), 0) << kestrin_test::Slurp(log);
  const std::string output = kestrin_test::Slurp(log);
  const std::string json = output.substr(output.rfind("\n{") + 1);
  EXPECT_NE(json.find("\"found\": 4"), std::string::npos) << json;
  EXPECT_NE(json.find("\"model\": \"5\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"vignette\": ["), std::string::npos) << json;
  EXPECT_NE(json.find("\"chromatic\": false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"lcp_profiles\": 1"), std::string::npos) << json;
  // Two fall-off parameters were asked for; the third is 0.
  const size_t v = json.find("\"vignette\": [");
  EXPECT_NE(json.find(", 0]", v), std::string::npos) << json;
  // The processor times beside the threads' wall times: the work was done,
  // and the whole run took at least what the images' searches took.
  auto number = [&](const std::string& key) {
    const size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? -1.0 : std::stod(json.substr(at + key.size() + 4));
  };
  EXPECT_GT(number("decode_cpu_ms_per_image"), 0) << json;
  EXPECT_GT(number("detect_cpu_ms_per_image"), 0) << json;
  EXPECT_GT(number("wall_ms"), number("fit_ms")) << json;
  EXPECT_TRUE(fs::exists(dir / "out.lcp"));
}

// Images are read and searched on several threads; the figures and the
// written profile must not depend on how many. A cache folder given keeps
// the decoded images as the application's cache does: a later process over
// it decodes no unchanged image, and gives the same figures from the files.
TEST(CalibrateChartsProgramTest, ThreadCountChangesNothing) {
  chart_render::HoldOutSet set = chart_render::holdout_sets()[0];  // 8-bit, channel scales, fall-off
  const std::vector<chart_render::Render> views = chart_render::render_set(set);
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-threads";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> images;
  for (size_t v = 0; v < views.size(); ++v) {
    images.push_back((dir / ("view" + std::to_string(v) + ".tif")).string());
    ASSERT_TRUE(cv::imwrite(images.back(), views[v].image));
  }
  // The figures of the JSON line, timings and the file name left out.
  const char* const figures[] = {"found",
                                 "rms_px",
                                 "opencv_rms_px",
                                 "model",
                                 "focal_px",
                                 "center_px",
                                 "k",
                                 "chromatic",
                                 "vignetting",
                                 "vignette",
                                 "lcp_profiles",
                                 "rms_channels_px",
                                 "opencv_rms_channels_px"};
  // A cache folder named that does not exist yet is made.
  struct Run {
    const char* threads;
    const char* cache;
    const char* decoded;
    bool made;
  };
  const Run runs[] = {{"1", "cache", "5", true}, {"8", "other/cache", "5", false}, {"8", "cache", "0", true}};
  std::string json[3], profile[3];
  for (int run = 0; run < 3; ++run) {
    const fs::path cache = dir / runs[run].cache;
    if (runs[run].made) fs::create_directories(cache);
    const std::string out = (dir / ("out" + std::to_string(run) + ".lcp")).string();
    std::vector<std::string> args = {
        kProgram,          "--squares-x", "10", "--squares-y",    "7",           "--square-size", "72", "--threads",
        runs[run].threads, "--out",       out,  "--cache-folder", cache.string()};
    args.insert(args.end(), images.begin(), images.end());
    const std::string log = (dir / ("log" + std::to_string(run) + ".txt")).string();
    ASSERT_EQ(kestrin_test::RunProgram(args, log), 0) << kestrin_test::Slurp(log);
    const std::string output = kestrin_test::Slurp(log);
    const std::string line = output.substr(output.rfind("\n{") + 1);
    EXPECT_NE(line.find(std::string("\"decoded\": ") + runs[run].decoded + ","), std::string::npos)
        << "run " << run << ": " << line;
    for (const char* key : figures) {
      // Built in steps: gcc 12 at -O3 warns falsely on a chain of string
      // additions that starts from a literal.
      std::string quoted(1, '"');
      quoted.append(key).append("\": ");
      const size_t at = line.find(quoted);
      ASSERT_NE(at, std::string::npos) << key;
      json[run] += line.substr(at, line.find(", \"", at) - at) + "\n";
    }
    profile[run] = kestrin_test::Slurp(out);
  }
  EXPECT_NE(json[0].find("\"found\": 5"), std::string::npos) << json[0];
  EXPECT_NE(json[0].find("\"vignette\": ["), std::string::npos) << json[0];
  EXPECT_EQ(json[0].find("channels_px\": null"), std::string::npos) << json[0];
  for (int run = 1; run < 3; ++run) {
    EXPECT_EQ(json[0], json[run]) << run;
    EXPECT_EQ(profile[0], profile[run]) << run;
  }
  EXPECT_FALSE(profile[0].empty());
  // The folder holds the index and one file per image.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir / "cache")) files += entry.path().extension() == ".tmp";
  EXPECT_EQ(files, images.size());
  EXPECT_TRUE(fs::exists(dir / "cache" / "Kstlib-index.txt"));
}

}  // namespace
