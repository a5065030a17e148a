// The grid search's reads with the cache file's write left to run beside
// the search.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/cache/CalibrationImageCache.h"
#include "app/windows/ChartCalibration.h"

namespace {

namespace fs = std::filesystem;

// Runs the grid search twice over the same charts with the same options, once with a loader that
// does the whole read and once with a split load that returns the image first and its cache write
// as a function to call later. The corners of both runs must agree exactly, not within a
// tolerance. Each run has a cache directory of its own, so the second cannot be served from files
// the first one wrote.
std::vector<std::string> SampleCharts() {
  std::vector<std::string> images;
  for (const auto& e : fs::directory_iterator(KESTRIN_TEST_DATA "/charts"))
    if (e.path().extension() == ".jpg") images.push_back(e.path().string());
  // Directory iteration has no fixed order, and the test names images by index, so sorting keeps
  // image 2 the same file on every machine.
  std::sort(images.begin(), images.end());
  return images;
}

kst::ChartCalibrationOptions SampleChartOptions() {
  kst::ChartCalibrationOptions o;
  o.setting.NumberInRow = 10;
  o.setting.NumberInColumn = 7;
  o.setting.PhysicalDimension = 72;
  o.threads = 4;
  return o;
}

TEST(ChartCalibrationSplitRead, FindsWhatTheWholeReadFindsAndCountsAFailedWriteAsAFailedRead) {
  const std::vector<std::string> images = SampleCharts();
  ASSERT_EQ(images.size(), 13u);
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "chart-calibration-split-read";
  fs::remove_all(dir);
  fs::create_directories(dir / "whole");
  fs::create_directories(dir / "split");

  kst::ChartCalibrationResult whole;
  kst::ChartCalibration plain(SampleChartOptions());
  {
    kst::CalibrationImageCache cache((dir / "whole").string(), 8);
    for (const std::string& path : images) cache.AddImage(path);
    plain.DetectGrids(
        images.size(), [&](size_t i, cv::Mat& image) { return cache.LoadCalibrationImage(i, image); }, whole);
  }
  // The comparison at the end indexes the plain run by image number, which works only because that
  // run found all 13.
  ASSERT_EQ(whole.found, 13u);

  // Image 2's write fails: the image counts as unread, the others as before,
  // and every write has run when the search returns.
  constexpr size_t kFailing = 2;
  kst::ChartCalibrationResult split;
  kst::ChartCalibration calibration(SampleChartOptions());
  // Atomic because the writes may run on several of the four threads.
  std::atomic<int> written{0};
  {
    kst::CalibrationImageCache cache((dir / "split").string(), 8);
    for (const std::string& path : images) cache.AddImage(path);
    calibration.SetSplitLoad([&](size_t i, cv::Mat& image, std::function<int32_t()>& rest) {
      std::function<int32_t()> write;
      const int32_t code = cache.GetCalibrationImage(i, image, write);
      // i and write are copied, as this function runs after the enclosing call has returned and
      // its locals are gone.
      rest = [&, i, write] {
        ++written;
        return i == kFailing ? kst::kCalibrationImageCacheWriteFailed : write();
      };
      return code;
    });
    // This loader leaves the image empty and returns 7, so the 12 images found can only have come
    // through the split load.
    calibration.DetectGrids(
        images.size(), [](size_t, cv::Mat&) { return int32_t(7); }, split);
    EXPECT_EQ(written.load(), 13);
    for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(cache.CacheFileExists(cache.Record(i)), i != kFailing) << i;
  }
  EXPECT_EQ(split.found, 12u);
  ASSERT_FALSE(split.messages.empty());
  EXPECT_EQ(split.messages.front().rfind("image 2 cannot be read", 0), 0u) << split.messages.front();
  const std::vector<size_t>& used = calibration.FoundImages();
  ASSERT_EQ(used.size(), 12u);
  for (size_t k = 0; k < used.size(); ++k) {
    const size_t image = used[k];
    EXPECT_NE(image, kFailing);
    // The split run's list has no entry for the failed image, so positions differ: where used[2]
    // is 3, its entry 2 is compared with entry 3 of the plain run.
    const CornerSet& a = calibration.Calibration()->images[k];
    const CornerSet& b = plain.Calibration()->images[image];
    ASSERT_EQ(a.corners.size(), b.corners.size()) << image;
    for (size_t p = 0; p < a.corners.size(); ++p) {
      EXPECT_EQ(a.corners[p].x, b.corners[p].x) << image << " " << p;
      EXPECT_EQ(a.corners[p].y, b.corners[p].y) << image << " " << p;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
