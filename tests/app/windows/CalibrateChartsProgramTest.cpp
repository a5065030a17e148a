// The command-line program: flags, the JSON line and the written profile.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/ImageFileSize.h"
#include "app/windows/VignettingFit.h"
#include "calibration/profiles/LensProfileWriter.h"
#include "platform/NativeFile.h"
#include "tests/support/MakerFixtures.h"
#include "tests/app/windows/ProfileLockHolder.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TiffBytes.h"
#include "tools/chart_render/HoldOutSets.h"

// The address sanitizer reserves terabytes of shadow memory and keeps its
// own heaps: an address-space cap refuses its start, and a peak says
// nothing of the program's own reads.
#if defined(__SANITIZE_ADDRESS__)
#define KESTRIN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRIN_TEST_ASAN 1
#endif
#endif
#ifdef KESTRIN_TEST_ASAN
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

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
  EXPECT_NE(
      kestrin_test::Slurp(log).find("the cache folder " + (dir / "in the way" / "cache").string() + " cannot be made"),
      std::string::npos)
      << kestrin_test::Slurp(log);
}

// The 8-bit set with channel scales and fall-off, rendered once for the
// tests that only write it out.
const std::vector<chart_render::Render>& GammaSetViews() {
  static const std::vector<chart_render::Render> views = chart_render::render_set(chart_render::holdout_sets()[0]);
  return views;
}

// Writes the views into `dir` as TIFF files and runs the program with
// `args` and them; its output, whose last line is the JSON line, or empty
// when it failed.
std::string RunOnViews(std::vector<std::string> args, const std::vector<chart_render::Render>& views,
                       const fs::path& dir) {
  for (size_t v = 0; v < views.size(); ++v) {
    args.push_back((dir / ("view" + std::to_string(v) + ".tif")).string());
    if (!cv::imwrite(args.back(), views[v].image)) return "";
  }
  const std::string log = (dir / "log.txt").string();
  const int code = kestrin_test::RunProgram(args, log);
  EXPECT_EQ(code, 0) << kestrin_test::Slurp(log);
  return code == 0 ? kestrin_test::Slurp(log) : "";
}

// The run's output says, in its JSON line and its messages, that the
// profile went without a vignette model for `reason`.
void ExpectNoVignetteFor(const std::string& output, const std::string& reason) {
  const std::string json = output.substr(output.rfind("\n{") + 1);
  EXPECT_NE(json.find("\"vignetting\": false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"vignette\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"vignette_status\": \"" + reason + "\""), std::string::npos) << json;
  EXPECT_NE(output.find("calibrate_charts: " + reason + "\n"), std::string::npos) << output;
  // The geometry is still fitted and written.
  EXPECT_NE(json.find("\"lcp_profiles\": 1"), std::string::npos) << json;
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
  const std::string output = RunOnViews(args, views, dir);
  ASSERT_FALSE(output.empty());
  const std::string json = output.substr(output.rfind("\n{") + 1);
  EXPECT_NE(json.find("\"found\": 4"), std::string::npos) << json;
  EXPECT_NE(json.find("\"model\": \"5\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"vignette\": ["), std::string::npos) << json;
  EXPECT_NE(json.find("\"chromatic\": false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"lcp_profiles\": 1"), std::string::npos) << json;
  // OpenCV's comparison calibrations run only when asked for.
  EXPECT_NE(json.find("\"opencv_rms_px\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"opencv_rms_channels_px\": null"), std::string::npos) << json;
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

// 8-bit photographs whose values are linear in light, not encoded for
// display: seen through the response of 8-bit photographs their fall-off
// would come out far stronger than it is (a corner gain of 0.33 for a true
// 0.70), so the profile goes without one, and the JSON line and the
// messages say why.
TEST(CalibrateChartsProgramTest, LinearEightBitPhotographsGetNoVignetteModelAndSayWhy) {
  chart_render::HoldOutSet set = chart_render::holdout_sets()[0];
  set.camera.output = chart_render::Params::Output::kLinear8;
  const std::vector<chart_render::Render> views = chart_render::render_set(set);
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-linear8";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<std::string> args = {
      kProgram, "--squares-x", "10", "--squares-y", "7", "--square-size", "72", "--out", (dir / "out.lcp").string()};
  const std::string output = RunOnViews(args, views, dir);
  ASSERT_FALSE(output.empty());
  ExpectNoVignetteFor(output, kst::kVignettingLinearReason);
  EXPECT_EQ(kestrin_test::Slurp((dir / "out.lcp").string()).find("VignetteModel"), std::string::npos);
}

// A fisheye whose fall-off in the focal length's units rises again before
// the corners (0.79 at 1.05 focal lengths, 0.88 at the corner's 1.35):
// the two terms asked for fit it, and the gain is refused for its rise,
// which the JSON line and the messages name instead of blaming the
// photographs for not showing the fall-off.
TEST(CalibrateChartsProgramTest, RisingFallOffIsRefusedForItsRise) {
  chart_render::HoldOutSet set = chart_render::holdout_sets()[3];  // the fisheye
  set.camera.falloff = {-0.383, 0.173, 0};
  set.camera.output = chart_render::Params::Output::kLinear16;
  const std::vector<chart_render::Render> views = chart_render::render_set(set);
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-rising-falloff";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string lcp = (dir / "out.lcp").string();
  const std::vector<std::string> args = {
      kProgram,         "--squares-x",      "10", "--squares-y", "7", "--square-size", "72", "--fisheye", "--raw",
      "--no-chromatic", "--vignette-model", "2",  "--out",       lcp};
  const std::string output = RunOnViews(args, views, dir);
  ASSERT_FALSE(output.empty());
  ExpectNoVignetteFor(output, kst::kVignettingRisesReason);
}

// The chart entered either way round, N x M or M x N squares, is the same
// board: the photographs must give the same model and the same written
// profile. The geometric fits start from other poses in each, so their
// figures agree to the solver's convergence, not to the last digit; the
// vignette figures, sampled at the same places of the board in the same
// order, agree to the digit. The sample charts show no fall-off; the
// rendered set has one, seen by boards turned every way.
TEST(CalibrateChartsProgramTest, TransposedChartCountsGiveTheSameProfile) {
  const fs::path root = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-transposed";
  fs::remove_all(root);
  std::vector<std::string> charts;
  for (const auto& entry : fs::directory_iterator(fs::path(KESTRIN_TEST_DATA) / "charts"))
    if (entry.path().extension() == ".jpg") charts.push_back(entry.path().string());
  std::sort(charts.begin(), charts.end());
  ASSERT_FALSE(charts.empty());
  fs::create_directories(root / "rendered");
  std::vector<std::string> rendered;
  const std::vector<chart_render::Render>& views = GammaSetViews();
  for (size_t v = 0; v < views.size(); ++v) {
    rendered.push_back((root / "rendered" / ("view" + std::to_string(v) + ".tif")).string());
    ASSERT_TRUE(cv::imwrite(rendered.back(), views[v].image));
  }
  struct Case {
    const char* name;
    const std::vector<std::string>& images;
    bool vignette;
  };
  for (const Case& c : {Case{"charts", charts, false}, Case{"rendered", rendered, true}}) {
    SCOPED_TRACE(c.name);
    const char* entries[2][2] = {{"10", "7"}, {"7", "10"}};
    std::string json[2], profile[2];
    for (int e = 0; e < 2; ++e) {
      const std::string out = (root / (std::string(c.name) + std::to_string(e) + ".lcp")).string();
      std::vector<std::string> args = {
          kProgram, "--squares-x", entries[e][0], "--squares-y", entries[e][1], "--square-size", "72", "--out", out};
      args.insert(args.end(), c.images.begin(), c.images.end());
      const std::string log = (root / (std::string(c.name) + std::to_string(e) + ".txt")).string();
      ASSERT_EQ(kestrin_test::RunProgram(args, log), 0) << kestrin_test::Slurp(log);
      const std::string output = kestrin_test::Slurp(log);
      json[e] = output.substr(output.rfind("\n{") + 1);
      profile[e] = kestrin_test::Slurp(out);
    }
    auto field = [](const std::string& line, const std::string& key) {
      const size_t at = line.find("\"" + key + "\": ");
      if (at == std::string::npos) return std::string();
      // A list runs to its closing bracket.
      const size_t end = line[at + key.size() + 4] == '[' ? line.find(']', at) + 1 : line.find(", \"", at);
      return line.substr(at, end - at);
    };
    for (const char* key : {"found", "model", "chromatic", "vignetting", "vignette", "vignette_status"})
      EXPECT_EQ(field(json[0], key), field(json[1], key)) << key;
    EXPECT_NE(field(json[0], "model"), "") << json[0];
    EXPECT_EQ(field(json[0], "vignetting"), std::string("\"vignetting\": ") + (c.vignette ? "true" : "false"))
        << json[0];
    // The written files hold the same text with the same numbers.
    const std::regex number(R"(>(-?[0-9]+\.[0-9]+)<)");
    std::vector<double> values[2];
    std::string texts[2];
    for (int e = 0; e < 2; ++e) {
      ASSERT_FALSE(profile[e].empty());
      texts[e] = std::regex_replace(profile[e], number, "><");
      for (auto it = std::sregex_iterator(profile[e].begin(), profile[e].end(), number); it != std::sregex_iterator();
           ++it)
        values[e].push_back(std::strtod((*it)[1].str().c_str(), nullptr));
    }
    EXPECT_EQ(texts[0], texts[1]);
    ASSERT_EQ(values[0].size(), values[1].size());
    ASSERT_GT(values[0].size(), 10u);
    for (size_t n = 0; n < values[0].size(); ++n) EXPECT_NEAR(values[0][n], values[1][n], 1e-5) << "number " << n;
  }
}

// Images are read and searched on several threads; the figures and the
// written profile must not depend on how many. A cache folder given keeps
// the decoded images as the application's cache does: a later process over
// it decodes no unchanged image, and gives the same figures from the files.
// A run of its own keeps only the parts of the images its vignetting step
// samples, and they hold every sample: no image is decoded twice.
TEST(CalibrateChartsProgramTest, ThreadCountChangesNothing) {
  const std::vector<chart_render::Render>& views = GammaSetViews();  // 8-bit, channel scales, fall-off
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
  const Run runs[] = {{"1", "cache", "5", true},
                      {"8", "other/cache", "5", false},
                      {"8", "cache", "0", true},
                      {"8", nullptr, "5", false}};
  std::string json[4], profile[4];
  for (int run = 0; run < 4; ++run) {
    const fs::path cache = runs[run].cache ? dir / runs[run].cache : fs::path();
    if (runs[run].made) fs::create_directories(cache);
    const std::string out = (dir / ("out" + std::to_string(run) + ".lcp")).string();
    std::vector<std::string> args = {
        kProgram,          "--squares-x", "10", "--squares-y",     "7", "--square-size", "72", "--threads",
        runs[run].threads, "--out",       out,  "--compare-opencv"};
    if (runs[run].cache) args.insert(args.end(), {"--cache-folder", cache.string()});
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
  for (int run = 1; run < 4; ++run) {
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

// The program's output (standard output and error) over `images` with the
// sample charts' flags and no vignetting, in `dir`; the run must end with 0.
std::string RunOnSampleCharts(const fs::path& dir, const std::vector<std::string>& images) {
  std::vector<std::string> args = {kProgram, "--squares-x",   "10", "--squares-y",
                                   "7",      "--square-size", "72", "--no-vignetting"};
  args.insert(args.end(), images.begin(), images.end());
  const std::string log = (dir / "log.txt").string();
  EXPECT_EQ(kestrin_test::RunProgram(args, log), 0) << kestrin_test::Slurp(log);
  return kestrin_test::Slurp(log);
}

// Images without the chart asked for are named with their files: one of
// another size with both sizes, one without a whole chart with what was
// looked for. Where no image shows the chart asked for and the first shows
// one a square larger each way, the run says that inner corners were
// counted for squares.
TEST(CalibrateChartsProgramTest, ImagesWithoutTheChartAskedForAreNamedWithWhatWasLookedFor) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-no-chart";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path charts = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/charts";
  const cv::Mat chart = cv::imread((charts / "left04.jpg").string());
  ASSERT_FALSE(chart.empty());
  cv::Mat small;
  cv::resize(chart, small, cv::Size(chart.cols / 2, chart.rows / 2));
  const std::string smaller = (dir / "small.jpg").string(), blank = (dir / "blank.jpg").string();
  ASSERT_TRUE(cv::imwrite(smaller, small));
  ASSERT_TRUE(cv::imwrite(blank, cv::Mat(chart.size(), CV_8UC3, cv::Scalar::all(128))));
  const std::vector<std::string> three = {(charts / "left01.jpg").string(), (charts / "left02.jpg").string(),
                                          (charts / "left03.jpg").string()};
  const auto run = [&](const char* x, const char* y, const std::vector<std::string>& images, int& status) {
    std::vector<std::string> args = {kProgram, "--squares-x",   x,    "--squares-y",
                                     y,        "--square-size", "72", "--no-vignetting"};
    args.insert(args.end(), images.begin(), images.end());
    const std::string log = (dir / (std::string(x) + "x" + y + ".txt")).string();
    status = kestrin_test::RunProgram(args, log);
    return kestrin_test::Slurp(log);
  };
  const std::string size = std::to_string(chart.cols) + " x " + std::to_string(chart.rows);
  const std::string smallSize = std::to_string(small.cols) + " x " + std::to_string(small.rows);
  std::vector<std::string> images = three;
  images.push_back(smaller);
  images.push_back(blank);
  int status = -1;
  std::string said = run("10", "7", images, status);
  EXPECT_EQ(status, 0) << said;
  for (const std::string& line : {"calibrate_charts: image 3 (" + smaller + ") has another size (" + smallSize +
                                      ", the group's " + size + "); skipped",
                                  "calibrate_charts: no whole chart in image 4 (" + blank +
                                      "): looked for one of 10 x 7 squares (9 x 6 inner "
                                      "corners)"})
    EXPECT_NE(said.find(line + "\n"), std::string::npos) << line << "\n" << said;
  EXPECT_EQ(said.find("inner corners has"), std::string::npos) << said;

  // A small image without the chart given first does not set the group's
  // size: the photographs that show the chart do.
  const std::string stray = (dir / "stray.jpg").string();
  ASSERT_TRUE(cv::imwrite(stray, cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(200))));
  images = three;
  images.insert(images.begin(), stray);
  said = run("10", "7", images, status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_NE(said.find("calibrate_charts: image 0 (" + stray + ") has another size (320 x 240, the group's " + size +
                      "); skipped\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("\"found\": 3,"), std::string::npos) << said;

  // The sample chart's inner corners given as its squares.
  said = run("9", "6", three, status);
  EXPECT_NE(status, 0) << said;
  const std::string hint = "calibrate_charts: image 0 (" + three[0] +
                           ") shows a chart of 10 x 7 squares, not 9 x 6: give the chart's squares each way, not its "
                           "inner corners (a chart of 9 x 6 inner corners has 10 x 7 squares)\n";
  EXPECT_NE(said.find(hint), std::string::npos) << said;

  // Counts a square short of the chart's along one way: the detector finds
  // a part of the board in most of the sample charts, which the run says
  // and fits nothing to, either way round.
  std::vector<std::string> all;
  for (int k = 1; k <= 13; ++k)
    all.push_back((charts / (k < 10 ? "left0" : "left")).string() + std::to_string(k) + ".jpg");
  for (const auto& [x, y, larger] : {std::tuple{"9", "7", "10 x 7"}, std::tuple{"7", "9", "7 x 10"}}) {
    said = run(x, y, all, status);
    EXPECT_EQ(status, 1) << said;
    EXPECT_TRUE(
        std::regex_search(said, std::regex(std::string("calibrate_charts: image [0-9]+ \\([^)]*\\) shows a chart "
                                                       "of at least ") +
                                           larger + " squares, more than the " + x + " x " + y +
                                           " given: give the chart's squares each way; no profile is fitted "
                                           "to a part of it\n")))
        << said;
    EXPECT_NE(said.find("\"focal_px\": null"), std::string::npos) << said;
  }
}

// Files that are no photograph are named with why, without the run waiting
// on any of them; a damaged JPEG and raw files whose readers warned are
// used, named, and counted in the JSON line.
TEST(CalibrateChartsProgramTest, RefusedAndDamagedImagesAreNamedWithWhy) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-refusals";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.jpg");
  const fs::path charts = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/charts";
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  std::ofstream(dir / "empty.jpg").flush();
  std::ofstream(dir / "text.jpg") << "no photograph";
  std::ofstream(dir / "tiff.txt") << "II*" << '\0' << "not read by its name";
  // Bytes between the tables and the scan: djpeg reports them as corrupt
  // data, and the decoder passes over them.
  std::string jpeg = kestrin_test::Slurp((charts / "left04.jpg").string());
  jpeg.insert(jpeg.find("\xFF\xDA"), "\x12\x34\x56");
  std::ofstream(dir / "damaged.jpg", std::ios::binary) << jpeg;
  const fs::path data = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/jpeg";
  // A baseline file's frame header marked as other kinds of frame.
  const std::string baseline = kestrin_test::Slurp((data / "baseline_420.jpg").string());
  const size_t frame = baseline.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  for (const auto& [name, marker, precision] :
       {std::tuple{"lossless.jpg", '\xC3', '\x08'}, std::tuple{"hierarchical.jpg", '\xC5', '\x08'},
        std::tuple{"twelve.jpg", '\xC1', '\x0C'}}) {
    std::string bytes = baseline;
    bytes[frame + 1] = marker;
    bytes[frame + 4] = precision;
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  {
    // A grey picture of 32-bit float samples.
    using kestrin_test::Le16;
    using kestrin_test::Le32;
    const uint32 side = 16, data = 8 + 2 + 10 * 12 + 4;
    std::string tiff = "II*" + std::string(1, '\0') + Le32(8);
    tiff += kestrin_test::LittleEndianIfd({{256, 3, 1, Le16(side)},
                                           {257, 3, 1, Le16(side)},
                                           {258, 3, 1, Le16(32)},
                                           {259, 3, 1, Le16(1)},
                                           {262, 3, 1, Le16(1)},
                                           {273, 4, 1, Le32(data)},
                                           {277, 3, 1, Le16(1)},
                                           {278, 3, 1, Le16(side)},
                                           {279, 4, 1, Le32(side * side * 4)},
                                           {339, 3, 1, Le16(3)}},
                                          8, 0);
    const float half = 0.5f;
    for (uint32 i = 0; i < side * side; ++i) tiff.append(reinterpret_cast<const char*>(&half), 4);
    std::ofstream(dir / "float.tif", std::ios::binary) << tiff;
  }
  // Raw files whose readers warn: a bit stream cut inside its last chunk,
  // and an enciphered block of another key.
  const std::string rw2 = kestrin_test::maker::Rw2();
  std::ofstream(dir / "cut.rw2", std::ios::binary) << rw2.substr(0, rw2.size() - 4096);
  kestrin_test::SonySr2Recipe key;
  key.mosaic = kestrin_test::maker::Scene(key.width, key.height, 16000);
  key.storedKey = key.key ^ 0x00010000;
  std::ofstream(dir / "miskeyed.sr2", std::ios::binary) << kestrin_test::WriteSonySr2(key);
  const struct {
    std::string path;
    const char* told;
  } images[] = {
      {(charts / "left01.jpg").string(), nullptr},
      {(charts / "left02.jpg").string(), nullptr},
      {(charts / "left03.jpg").string(), nullptr},
      {(dir / "pipe.jpg").string(), "cannot be read: it is a FIFO (named pipe), not a file"},
      {(dir / "folder.jpg").string(), "cannot be read: it is a folder, not a file"},
      {"/dev/zero", "cannot be read: it is a device, not a file"},
      {(dir / "empty.jpg").string(), "cannot be read: it is empty"},
      {(dir / "text.jpg").string(), "cannot be read: it is not a JPEG, TIFF or DNG photograph"},
      {(dir / "missing.jpg").string(), "cannot be read: there is no such file"},
      {(dir / "tiff.txt").string(),
       "cannot be read: its name ends in none of .jpg, .jpeg, .jpe, .tif, .tiff, .dng, "
       ".crw, .nef, .raf, .orf,"},
      {(dir / "damaged.jpg").string(), "has damaged data (1 damaged place(s) passed over by the decoder)"},
      {(data / "arithmetic_420.jpg").string(), "cannot be read: it is an arithmetic-coded JPEG, which is not read"},
      {(dir / "lossless.jpg").string(), "cannot be read: it is a lossless JPEG, which is not read"},
      {(dir / "hierarchical.jpg").string(), "cannot be read: it is a hierarchical JPEG, which is not read"},
      {(dir / "twelve.jpg").string(), "cannot be read: it is a 12-bit JPEG, which is not read"},
      {(data / "cmyk_plain.jpg").string(), "cannot be read: it is a CMYK image: calibration reads grey, RGB or raw"},
      {(dir / "float.tif").string(),
       "cannot be read: it is a floating-point TIFF, which is not read: calibration reads 8- or 16-bit"},
  };
  std::vector<std::string> paths;
  for (const auto& image : images) paths.push_back(image.path);
  const std::string output = RunOnSampleCharts(dir, paths);
  for (size_t i = 0; i < std::size(images); ++i) {
    const std::string named = "calibrate_charts: image " + std::to_string(i) + " (" + images[i].path + ") ";
    if (images[i].told) {
      EXPECT_NE(output.find(named + images[i].told), std::string::npos) << named << "\n" << output;
    } else {
      EXPECT_EQ(output.find(named), std::string::npos) << named << "\n" << output;
    }
  }
  EXPECT_NE(output.find("\"found\": 4,"), std::string::npos) << output;
  EXPECT_NE(output.find("\"damaged_images\": 1}"), std::string::npos) << output;
  // The raw files in a group of their own kind (among the JPEGs they would
  // be left out unread), beside the whole fixture, which shows no chart.
  std::ofstream(dir / "whole.rw2", std::ios::binary) << rw2;
  const std::vector<std::string> raw = {(dir / "whole.rw2").string(), (dir / "cut.rw2").string(),
                                        (dir / "miskeyed.sr2").string()};
  std::vector<std::string> args = {kProgram, "--squares-x",   "10", "--squares-y",
                                   "7",      "--square-size", "72", "--no-vignetting"};
  args.insert(args.end(), raw.begin(), raw.end());
  const std::string log = (dir / "raw.txt").string();
  EXPECT_EQ(kestrin_test::RunProgram(args, log), 1);
  const std::string said = kestrin_test::Slurp(log);
  EXPECT_NE(said.find("image 1 (" + raw[1] + ") has damaged data: The raw data end early"), std::string::npos) << said;
  EXPECT_NE(
      said.find("image 2 (" + raw[2] + ") has damaged data: The camera's enciphered black levels could not be read"),
      std::string::npos)
      << said;
  EXPECT_NE(said.find("\"damaged_images\": 2}"), std::string::npos) << said;
}

// Sets a little-endian TIFF's first directory's width and height.
std::string WithTiffSize(std::string tiff, uint32_t width, uint32_t height) {
  const auto u16 = [&](size_t at) { return uint32_t(uint8_t(tiff[at])) | uint32_t(uint8_t(tiff[at + 1])) << 8; };
  const size_t ifd = u16(4) | u16(6) << 16;
  for (uint32_t e = 0; e < u16(ifd); ++e) {
    const size_t at = ifd + 2 + 12 * e;
    const uint32_t tag = u16(at), v = tag == 256 ? width : tag == 257 ? height : 0;
    if (v == 0) continue;
    tiff[at + 2] = 4;  // LONG
    tiff[at + 3] = 0;
    for (int b = 0; b < 4; ++b) tiff[at + 8 + b] = char(v >> (8 * b));
  }
  return tiff;
}

// A sample chart whose frame declares 65535 x 65535, without its end
// marker.
std::string EndlessFrameJpeg() {
  std::string jpeg = kestrin_test::Slurp(std::string(KESTRIN_SOURCE_DIR) + "/tests/data/charts/left05.jpg");
  const size_t frame = jpeg.find("\xFF\xC0");
  EXPECT_NE(frame, std::string::npos);
  if (frame == std::string::npos) return jpeg;
  jpeg[frame + 5] = jpeg[frame + 6] = jpeg[frame + 7] = jpeg[frame + 8] = '\xFF';
  return jpeg.substr(0, jpeg.size() - 2);
}

// A header's sizes buy no memory: an image whose decode would pass
// --memory is refused before it is read, with its need and the bound, and
// one of another size than the group's is skipped from its header; neither
// is decoded. The JSON line gives the resident peak.
TEST(CalibrateChartsProgramTest, ImagesTheBoundCannotHoldAreRefusedUnread) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-memory";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path charts = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/charts";
  // A few kilobytes that declare 12 GB.
  std::ofstream(dir / "huge.jpg", std::ios::binary) << EndlessFrameJpeg();
  ASSERT_TRUE(cv::imwrite((dir / "small.tif").string(), cv::Mat(60, 80, CV_8UC3, cv::Scalar(90, 120, 150))));
  const std::string tiff = kestrin_test::Slurp((dir / "small.tif").string());
  std::ofstream(dir / "wide.tif", std::ios::binary) << WithTiffSize(tiff, 20000, 20000);
  std::ofstream(dir / "other.tif", std::ios::binary) << tiff;
  const struct {
    std::string path;
    const char* told;
  } images[] = {
      {(charts / "left01.jpg").string(), nullptr},
      {(dir / "huge.jpg").string(), "cannot be read: it needs "},
      {(dir / "wide.tif").string(), "cannot be read: it needs 1526 MB, more than --memory 400"},
      {(charts / "left02.jpg").string(), nullptr},
      {(dir / "other.tif").string(), "has another size (80 x 60, the group's 640 x 480); skipped"},
      {(charts / "left03.jpg").string(), nullptr},
  };
  std::vector<std::string> paths;
  for (const auto& image : images) paths.push_back(image.path);
  const std::string output = RunOnSampleCharts(dir, paths);
  for (size_t i = 0; i < std::size(images); ++i) {
    if (!images[i].told) continue;
    EXPECT_NE(output.find("image " + std::to_string(i) + " "), std::string::npos) << i << "\n" << output;
    EXPECT_NE(output.find(images[i].told), std::string::npos) << i << "\n" << output;
  }
  EXPECT_TRUE(std::regex_search(output, std::regex("image 1 \\([^)]*huge.jpg\\) cannot be read: it needs [0-9]+ MB, "
                                                   "more than --memory 400")))
      << output;
  EXPECT_NE(output.find("\"found\": 3,"), std::string::npos) << output;
  EXPECT_NE(output.find("\"decoded\": 3,"), std::string::npos) << output;
  EXPECT_TRUE(std::regex_search(output, std::regex("\"peak_MB\": [1-9][0-9.]*,"))) << output;
}

// Sets `tag` to `value` in every directory of a TIFF-like file of either
// byte order (its chain and SubIFDs; any second signature word, as the makers'
// raw files have their own), where the entry holds one SHORT or LONG.
std::string WithTagEverywhere(std::string tiff, uint32_t tag, uint32_t value) {
  const bool big = tiff[0] == 'M';
  const auto get = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int b = 0; b < bytes; ++b) v |= uint32_t(uint8_t(tiff[at + size_t(big ? bytes - 1 - b : b)])) << (8 * b);
    return v;
  };
  const auto put = [&](size_t at, int bytes, uint32_t v) {
    for (int b = 0; b < bytes; ++b) tiff[at + size_t(big ? bytes - 1 - b : b)] = char(v >> (8 * b));
  };
  std::vector<uint32_t> todo = {get(4, 4)}, seen;
  while (!todo.empty()) {
    const uint32_t ifd = todo.back();
    todo.pop_back();
    if (ifd < 8 || ifd + 2 > tiff.size() || std::find(seen.begin(), seen.end(), ifd) != seen.end()) continue;
    seen.push_back(ifd);
    const uint32_t count = get(ifd, 2);
    if (ifd + 2 + 12 * size_t(count) + 4 > tiff.size()) continue;
    for (uint32_t e = 0; e < count; ++e) {
      const size_t at = ifd + 2 + 12 * size_t(e);
      const uint32_t t = get(at, 2), type = get(at + 2, 2), n = get(at + 4, 4);
      for (uint32_t k = 0; t == 330 && k < n && k < 8; ++k)
        todo.push_back(n == 1 ? get(at + 8, 4) : get(get(at + 8, 4) + 4 * size_t(k), 4));
      if (t != tag || n != 1 || (type != 3 && type != 4)) continue;
      put(at + 2, 2, 4);  // LONG, whatever it was
      put(at + 8, 4, value);
    }
    todo.push_back(get(ifd + 2 + 12 * size_t(count), 4));
  }
  return tiff;
}

// Writes `bytes`, then makes the file `size` long with a hole: gigabytes
// that take a few kilobytes of disk.
void WriteSparse(const fs::path& path, const std::string& bytes, uintmax_t size) {
  std::ofstream(path, std::ios::binary) << bytes;
  fs::resize_file(path, std::max<uintmax_t>(size, bytes.size()));
}

struct MeasuredRun {
  int code = -1;
  std::string output;
  double peakMB = 0, seconds = 0;
};

// Runs the program as RunProgram does and measures the child's resident
// peak (getrusage of the child, as /usr/bin/time -v reports it) and wall
// time. Its address space is capped, so that a header that buys memory
// fails the test instead of exhausting the machine (not under the address
// sanitizer, whose shadow memory the cap would refuse).
MeasuredRun RunMeasured(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string logPath = log.string();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
#ifndef KESTRIN_TEST_ASAN
    const rlimit cap{rlim_t(8) << 30, rlim_t(8) << 30};
    setrlimit(RLIMIT_AS, &cap);
#endif
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  MeasuredRun run;
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMB = double(usage.ru_maxrss) / 1024;
  run.output = kestrin_test::Slurp(logPath);
  return run;
}

// Every reader's frame goes through the header's bound before a byte of it
// is allocated or read, whether the file is the group's first image (whose
// metadata is read first) or a later one: each file is refused with its
// need named, soon, the run's resident peak within --memory and the
// program's fixed cost, and the three charts beside it are calibrated.
TEST(CalibrateChartsProgramTest, DeclaredFrameSizesBuyNoMemoryInAnyPosition) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-frames";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path charts = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/charts";
  constexpr uintmax_t kGB = uintmax_t(1) << 30;
  // 3 GB of file.
  WriteSparse(dir / "frame65535.jpg", EndlessFrameJpeg(), 3 * kGB);
  // Grey, 60000 x 60000 by its header.
  ASSERT_TRUE(cv::imwrite((dir / "grey.tif").string(), cv::Mat(48, 64, CV_8UC1, cv::Scalar(128))));
  std::ofstream(dir / "grey60000.tif", std::ios::binary)
      << WithTiffSize(kestrin_test::Slurp((dir / "grey.tif").string()), 60000, 60000);
  // The makers' fixtures with frames their data cannot hold, or a hole
  // that can.
  std::ofstream(dir / "length.pef", std::ios::binary) << WithTagEverywhere(kestrin_test::maker::Pef(), 257, 0x7FFFFFFF);
  std::string rw2 = kestrin_test::maker::Rw2();
  for (const uint32_t tag : {2u, 3u, 6u, 7u}) rw2 = WithTagEverywhere(rw2, tag, 20000);
  WriteSparse(dir / "sensor20000.rw2", rw2, 4 * kGB);
  std::string mamiya = kestrin_test::maker::Mamiya(), srw = kestrin_test::maker::Srw();
  for (const uint32_t tag : {256u, 257u}) {
    mamiya = WithTagEverywhere(mamiya, tag, 30000);
    srw = WithTagEverywhere(srw, tag, 30000);
  }
  WriteSparse(dir / "frame30000.mef", mamiya, 2 * kGB);
  WriteSparse(dir / "frame30000.srw", srw, 2 * kGB);
  // The rendered files beside three charts; each raw file beside three of
  // its own maker's fixtures (the group is calibrated as the kind most of
  // its images are, and a raw file among JPEGs would be left out unread),
  // which show no chart: those runs find none.
  const fs::path pef = dir / "fixture.pef", rw2Fixture = dir / "fixture.rw2", mef = dir / "fixture.mef",
                 srwFixture = dir / "fixture.srw";
  std::ofstream(pef, std::ios::binary) << kestrin_test::maker::Pef();
  std::ofstream(rw2Fixture, std::ios::binary) << kestrin_test::maker::Rw2();
  std::ofstream(mef, std::ios::binary) << kestrin_test::maker::Mamiya();
  std::ofstream(srwFixture, std::ios::binary) << kestrin_test::maker::Srw();
  const std::vector<std::string> charts3 = {(charts / "left01.jpg").string(), (charts / "left02.jpg").string(),
                                            (charts / "left03.jpg").string()};
  const auto three = [](const fs::path& path) { return std::vector<std::string>(3, path.string()); };
  const struct {
    const char* file;
    std::vector<std::string> beside;
  } cases[] = {{"frame65535.jpg", charts3},    {"grey60000.tif", charts3},
               {"length.pef", three(pef)},     {"sensor20000.rw2", three(rw2Fixture)},
               {"frame30000.mef", three(mef)}, {"frame30000.srw", three(srwFixture)}};
  // What the program costs beside its images' bound: its libraries, the
  // charts' images and its threads' buffers.
  constexpr double kFixedMB = 150;
  for (const auto& [file, beside] : cases)
    for (const size_t position : {size_t(0), size_t(2)}) {
      std::vector<std::string> images = beside;
      const bool charted = beside == charts3;
      const std::string path = (dir / file).string();
      images.insert(images.begin() + std::ptrdiff_t(position), path);
      std::vector<std::string> args = {kProgram, "--squares-x",     "10",       "--squares-y", "7", "--square-size",
                                       "72",     "--no-vignetting", "--memory", "100"};
      args.insert(args.end(), images.begin(), images.end());
      const MeasuredRun run = RunMeasured(args, dir / "log.txt");
      const std::string named = "image " + std::to_string(position) + " (" + path + ") cannot be read: it needs ";
      EXPECT_EQ(run.code, charted ? 0 : 1) << file << " at " << position << "\n" << run.output;
      EXPECT_TRUE(std::regex_search(run.output, std::regex(std::regex_replace(named, std::regex("[.()]"), "\\$&") +
                                                           "[0-9]+ MB, more than --memory 100")))
          << file << " at " << position << "\n"
          << run.output;
      EXPECT_NE(run.output.find(charted ? "\"found\": 3," : "\"found\": 0,"), std::string::npos)
          << file << " at " << position << "\n"
          << run.output;
      if (!kSanitized) {
        EXPECT_LE(run.peakMB, 100 + kFixedMB) << file << " at " << position;
      }
      // A hang's bound, not a speed target: the refusal is from headers.
      EXPECT_LT(run.seconds, 60) << file << " at " << position;
      const size_t told = run.output.find("cannot be read: ");
      std::printf("%-16s at %zu: peak %4.0f MB, %5.2f s: %s\n", file, position, run.peakMB, run.seconds,
                  told == std::string::npos ? "" : run.output.substr(told, run.output.find('\n', told) - told).c_str());
    }
  fs::remove_all(dir);
}

// A BigTIFF is read as the classic TIFF of the same pixels and layout is,
// for each layout and compression the reader takes: the same corners make
// the same profile. Its declared frame is judged from its header as a
// classic TIFF's is.
TEST(CalibrateChartsProgramTest, BigTiffsCalibrateAsTheirClassicTwins) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-bigtiff";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path charts = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/charts";
  ASSERT_EQ(kestrin_test::RunProgram(
                {kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/app/windows/write_tiff_twins.py", dir.string(),
                 (charts / "left01.jpg").string(), (charts / "left02.jpg").string(), (charts / "left03.jpg").string()},
                (dir / "write.txt").string()),
            0)
      << kestrin_test::Slurp((dir / "write.txt").string());
  // What the profile is made of, without the run's times.
  const auto fit = [](const std::string& output) {
    std::string kept;
    for (const char* key : {"\"found\": ", "\"rms_px\": ", "\"focal_px\": ", "\"center_px\": ", "\"k\": "}) {
      const size_t at = output.find(key);
      kept +=
          at == std::string::npos ? std::string("no ") + key : output.substr(at, output.find_first_of(",]", at) - at);
      kept += "; ";
    }
    return kept;
  };
  for (const char* kind : {"rgb16", "rgb16-tiles", "grey8-lzw", "rgb8-packbits"}) {
    std::string profiles[2];
    for (const int big : {0, 1}) {
      std::vector<std::string> images;
      for (int n = 0; n < 3; ++n)
        images.push_back(
            (dir / (std::string(kind) + (big ? "-big-" : "-classic-") + std::to_string(n) + ".tif")).string());
      const std::string output = RunOnSampleCharts(dir, images);
      EXPECT_EQ(output.find("cannot be read"), std::string::npos) << kind << "\n" << output;
      profiles[big] = fit(output);
    }
    EXPECT_NE(profiles[0].find("\"found\": 3"), std::string::npos) << kind << ": " << profiles[0];
    EXPECT_EQ(profiles[1], profiles[0]) << kind;
    // The header walk that plans and bounds the reads tells the same.
    kst::ImageHeader headers[2];
    for (const int big : {0, 1})
      EXPECT_TRUE(kst::ImageFileHeader((dir / (std::string(kind) + (big ? "-big-0.tif" : "-classic-0.tif"))).string(),
                                       headers[big]))
          << kind;
    EXPECT_EQ(std::tie(headers[1].width, headers[1].height, headers[1].bitsPerSample, headers[1].samplesPerPixel),
              std::tie(headers[0].width, headers[0].height, headers[0].bitsPerSample, headers[0].samplesPerPixel))
        << kind;
    EXPECT_EQ(headers[0].width, 640) << kind;
  }
  // 60000 x 60000 16-bit RGB, in a sparse file of 21.6 GB, first among
  // three of its kind.
  const std::string huge = (dir / "huge-big.tif").string();
  EXPECT_EQ(kst::CalibrationImageReadBytes(huge), uint64_t(60000) * 60000 * 4);
  const std::string log = (dir / "huge.txt").string();
  EXPECT_EQ(kestrin_test::RunProgram({kProgram, "--squares-x", "10", "--squares-y", "7", "--square-size", "72",
                                      "--no-vignetting", "--memory", "100", huge, (dir / "rgb16-big-0.tif").string(),
                                      (dir / "rgb16-big-1.tif").string(), (dir / "rgb16-big-2.tif").string()},
                                     log),
            0);
  EXPECT_TRUE(std::regex_search(kestrin_test::Slurp(log), std::regex("image 0 \\(" + huge +
                                                                     "\\) cannot be read: it needs [0-9]+ MB, more "
                                                                     "than --memory 100")))
      << kestrin_test::Slurp(log);
  fs::remove_all(dir);
}

// One or two photographs with the chart found are too few for a profile:
// the command says so in its own words, with none of the window's controls.
TEST(CalibrateChartsProgramTest, TooFewPhotographsAreToldInTheCommandsWords) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-too-few";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path charts = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/charts";
  const std::string log = (dir / "log.txt").string();
  for (const size_t count : {size_t(1), size_t(2)}) {
    std::vector<std::string> args = {kProgram, "--squares-x",   "10", "--squares-y",
                                     "7",      "--square-size", "72", "--no-vignetting"};
    for (size_t i = 0; i < count; ++i) args.push_back((charts / ("left0" + std::to_string(i + 1) + ".jpg")).string());
    EXPECT_EQ(kestrin_test::RunProgram(args, log), 1) << count;
    const std::string output = kestrin_test::Slurp(log);
    EXPECT_NE(output.find("calibrate_charts: Generate lens profile failed (code 3) because a profile needs the whole "
                          "chart found in at least three photographs, taken from different places; it was found in " +
                          std::to_string(count) + "\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("Checkerboard Info"), std::string::npos) << output;
    EXPECT_EQ(output.find("Ruler Tool"), std::string::npos) << output;
  }
}

// The raw fixtures' frame, a steep gradient under a fine pattern, binarises
// into groups of thousands of squares: the search of each ends, nothing
// found, and the run says so.
TEST(CalibrateChartsProgramTest, RawFixturesWithoutAChartEndWithNoChartFound) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-raw-fixture";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string raf = kestrin_test::maker::Raf();
  std::vector<std::string> args = {kProgram, "--squares-x",   "10", "--squares-y",
                                   "7",      "--square-size", "72", "--no-vignetting"};
  for (int i = 0; i < 3; ++i) {
    const fs::path path = dir / ("fixture-" + std::to_string(i) + ".raf");
    std::ofstream(path, std::ios::binary) << raf;
    args.push_back(path.string());
  }
  const std::string log = (dir / "log.txt").string();
  EXPECT_EQ(kestrin_test::RunProgram(args, log), 1);
  const std::string output = kestrin_test::Slurp(log);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(output.find("calibrate_charts: no whole chart in image " + std::to_string(i)), std::string::npos)
        << output;
  EXPECT_NE(output.find("\"images\": 3, \"found\": 0,"), std::string::npos) << output;
}

// A lock entry that cannot serve (a FIFO, a folder, left at the lock
// file's name, as another user can leave one in a shared folder for good)
// is named with what it is and what to do, not with the system's words.
TEST(CalibrateChartsProgramTest, ALockEntryThatCannotServeIsNamedWithWhatToDo) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-lock-entry";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path charts = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/charts";
  const std::string out = (dir / "out.lcp").string(), lock = (dir / ".out.lcp.lock").string();
  const struct {
    const char* kind;
    std::function<bool()> make;
  } entries[] = {{"a FIFO (named pipe)", [&] { return mkfifo(lock.c_str(), 0644) == 0; }},
                 {"a folder", [&] { return fs::create_directory(lock); }}};
  for (const auto& entry : entries) {
    for (const bool others : {false, true}) {
      // Only the superuser can make an entry another user's.
      if (others && geteuid() != 0) continue;
      fs::remove_all(lock);
      ASSERT_TRUE(entry.make()) << entry.kind;
      if (others) {
        ASSERT_EQ(lchown(lock.c_str(), 65534, 65534), 0);
      }
      const std::string log = (dir / "log.txt").string();
      EXPECT_EQ(kestrin_test::RunProgram({kProgram, "--squares-x", "10", "--squares-y", "7", "--square-size", "72",
                                          "--no-vignetting", "--out", out, (charts / "left01.jpg").string(),
                                          (charts / "left02.jpg").string(), (charts / "left03.jpg").string()},
                                         log),
                1);
      const std::string said = kestrin_test::Slurp(log);
      const std::string told = "Cannot lock \"" + out + "\" for writing: its lock file \"" + lock + "\" is " +
                               entry.kind + ", not a lock file" +
                               (others ? ", made by another user (user id 65534); ask them or an administrator to "
                                         "remove it, or write the profile into another folder"
                                       : "; remove it, or write the profile into another folder");
      EXPECT_NE(said.find(told), std::string::npos) << told << "\n" << said;
      EXPECT_FALSE(fs::exists(out)) << said;
    }
  }
  fs::remove_all(dir);
}

// While another program holds a profile file's append lock, a run appending
// to it waits for the lock and, not given it, fails naming the file and
// leaves it as it was; two runs appending at once both keep their profiles.
TEST(CalibrateChartsProgramTest, AnAppendWaitsForAnotherWriterAndConcurrentAppendsBothLand) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibrate-charts-append";
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  const fs::path charts = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/charts";
  const auto run = [&](const std::string& out, const std::string& name) {
    return std::vector<std::string>{kProgram,
                                    "--squares-x",
                                    "10",
                                    "--squares-y",
                                    "7",
                                    "--square-size",
                                    "72",
                                    "--no-vignetting",
                                    "--out",
                                    out,
                                    "--profile-name",
                                    name,
                                    (charts / "left01.jpg").string(),
                                    (charts / "left02.jpg").string(),
                                    (charts / "left03.jpg").string()};
  };
  const std::string shared = (dir / "out" / "shared.lcp").string();
  ASSERT_EQ(kestrin_test::RunProgram(run(shared, "first"), (dir / "log1.txt").string()), 0);
  const std::string written = kestrin_test::Slurp(shared);
  {
    kestrin_test::ProfileLockHolder holder(shared);
    ASSERT_TRUE(holder.Held());
    const std::string log = (dir / "log2.txt").string();
    EXPECT_GT(kestrin_test::RunProgram(run(shared, "second"), log), 0) << kestrin_test::Slurp(log);
    EXPECT_NE(kestrin_test::Slurp(log).find(shared), std::string::npos) << kestrin_test::Slurp(log);
    EXPECT_EQ(kestrin_test::Slurp(shared), written);
  }
  // Both start before either has written: each waits for the other's read,
  // append and rename, and appends to what it left.
  int outputs[2] = {-1, -1};
  const pid_t runs[2] = {kestrin_test::SpawnWithOutput(run(shared, "third"), outputs[0]),
                         kestrin_test::SpawnWithOutput(run(shared, "fourth"), outputs[1])};
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(runs[i], 0);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(outputs[i], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(outputs[i]);
    int status = 0;
    ASSERT_EQ(waitpid(runs[i], &status, 0), runs[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  }
  const std::string profiles = kestrin_test::Slurp(shared);
  for (const char* name : {">first<", ">third<", ">fourth<"})
    EXPECT_NE(profiles.find(name), std::string::npos) << name << "\n" << profiles;
  EXPECT_EQ(profiles.find(">second<"), std::string::npos);
}

}  // namespace
