// The command-line program: flags, the JSON line and the written profile.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/windows/VignettingFit.h"
#include "calibration/profiles/LensProfileWriter.h"
#include "platform/NativeFile.h"
#include "tests/support/MakerFixtures.h"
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
  const std::string json = output.substr(output.rfind("\n{") + 1);
  const std::string reason = kst::kVignettingLinearReason;
  EXPECT_NE(json.find("\"vignetting\": false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"vignette\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"vignette_status\": \"" + reason + "\""), std::string::npos) << json;
  EXPECT_NE(output.find("calibrate_charts: " + reason + "\n"), std::string::npos) << output;
  // The geometry is still fitted and written.
  EXPECT_NE(json.find("\"lcp_profiles\": 1"), std::string::npos) << json;
  EXPECT_EQ(kestrin_test::Slurp((dir / "out.lcp").string()).find("VignetteModel"), std::string::npos);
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
  const Run runs[] = {{"1", "cache", "5", true}, {"8", "other/cache", "5", false}, {"8", "cache", "0", true}};
  std::string json[3], profile[3];
  for (int run = 0; run < 3; ++run) {
    const fs::path cache = dir / runs[run].cache;
    if (runs[run].made) fs::create_directories(cache);
    const std::string out = (dir / ("out" + std::to_string(run) + ".lcp")).string();
    std::vector<std::string> args = {kProgram,
                                     "--squares-x",
                                     "10",
                                     "--squares-y",
                                     "7",
                                     "--square-size",
                                     "72",
                                     "--threads",
                                     runs[run].threads,
                                     "--out",
                                     out,
                                     "--cache-folder",
                                     cache.string(),
                                     "--compare-opencv"};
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
      {(dir / "cut.rw2").string(), "has damaged data: The raw data end early"},
      {(dir / "miskeyed.sr2").string(), "has damaged data: The camera's enciphered black levels could not be read"},
  };
  std::vector<std::string> args = {kProgram, "--squares-x",   "10", "--squares-y",
                                   "7",      "--square-size", "72", "--no-vignetting"};
  for (const auto& image : images) args.push_back(image.path);
  const std::string log = (dir / "log.txt").string();
  EXPECT_EQ(kestrin_test::RunProgram(args, log), 0) << kestrin_test::Slurp(log);
  const std::string output = kestrin_test::Slurp(log);
  for (size_t i = 0; i < std::size(images); ++i) {
    const std::string named = "calibrate_charts: image " + std::to_string(i) + " (" + images[i].path + ") ";
    if (images[i].told) {
      EXPECT_NE(output.find(named + images[i].told), std::string::npos) << named << "\n" << output;
    } else {
      EXPECT_EQ(output.find(named), std::string::npos) << named << "\n" << output;
    }
  }
  EXPECT_NE(output.find("\"found\": 4,"), std::string::npos) << output;
  EXPECT_NE(output.find("\"damaged_images\": 3}"), std::string::npos) << output;
}

// A run appending to a profile file waits while another writer holds its
// lock, then appends to what that writer left: both profiles stay.
TEST(CalibrateChartsProgramTest, AnAppendWaitsForAnotherWriterAndKeepsItsProfile) {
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
  const std::string first = (dir / "first.lcp").string(), shared = (dir / "out" / "shared.lcp").string();
  ASSERT_EQ(kestrin_test::RunProgram(run(first, "first"), (dir / "log1.txt").string()), 0);
  auto lock = std::make_unique<LensProfileWriter::ProfileFileLock>(shared);
  ASSERT_TRUE(lock->Held()) << lock->Error();
  int output = -1;
  const pid_t second = kestrin_test::SpawnWithOutput(run(shared, "second"), output);
  ASSERT_GT(second, 0);
  // Whatever the run has reached meanwhile, it cannot have read the file.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fs::copy_file(first, shared);
  lock.reset();
  int status = 0;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(output);
  ASSERT_EQ(waitpid(second, &status, 0), second);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_NE(text.find("\"lcp_profiles\": 2,"), std::string::npos) << text;
  const std::string profiles = kestrin_test::Slurp(shared);
  for (const char* name : {">first<", ">second<"}) EXPECT_NE(profiles.find(name), std::string::npos) << name;
}

}  // namespace
