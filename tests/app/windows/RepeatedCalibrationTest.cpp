// A calibration's draws (sample positions, the halves of the model
// searches) must not depend on what ran before it in the process: the same
// images give the same written profile however many fits came first.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/windows/ChartCalibration.h"
#include "calibration/profiles/CalibrationHost.h"
#include "tests/support/RunProgram.h"
#include "tools/chart_render/HoldOutSets.h"
#include "xmp/XMP.hpp"

namespace {

namespace fs = std::filesystem;

kst::ChartCalibrationResult Calibrate(const chart_render::HoldOutSet& set,
                                      const std::vector<chart_render::Render>& views, const fs::path& out) {
  kst::ChartCalibrationOptions options;  // a new group's settings
  options.setting.NumberInRow = set.camera.columns + 1;
  options.setting.NumberInColumn = set.camera.rows + 1;
  options.setting.PhysicalDimension = 72;
  options.setting.LensType = set.camera.fisheye ? 1 : 0;
  options.out = out.string();
  fs::remove(out);  // the writer adds to a profile file already there
  kst::ChartCalibration calibration(options);
  return calibration.Run(views.size(), [&](size_t i, cv::Mat& image) -> int32_t {
    image = views[i].image.clone();
    return 0;
  });
}

TEST(RepeatedCalibrationTest, SameImagesGiveTheSameProfileAfterOtherFits) {
  SXMPMeta::Initialize();
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "repeated-calibration";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<chart_render::HoldOutSet> sets = chart_render::holdout_sets();
  const chart_render::HoldOutSet& fisheye = sets[3];  // gamma-encoded, with fall-off
  ASSERT_TRUE(fisheye.camera.fisheye);
  const std::vector<chart_render::Render> views = chart_render::render_set(fisheye);
  const fs::path out = dir / "profile.lcp";

  const kst::ChartCalibrationResult first = Calibrate(fisheye, views, out);
  ASSERT_EQ(first.status, kst::kChartCalibrationOk);
  ASSERT_TRUE(first.vignetting);
  const std::string written = kestrin_test::Slurp(out.string());

  // Another fit, and draws from the shared sequence, in between.
  const kst::ChartCalibrationResult other = Calibrate(sets[0], chart_render::render_set(sets[0]), dir / "other.lcp");
  ASSERT_EQ(other.status, kst::kChartCalibrationOk);
  seed_random_unit_real64(12345);
  for (int i = 0; i < 1000; ++i) random_unit_real64();

  const kst::ChartCalibrationResult again = Calibrate(fisheye, views, out);
  ASSERT_EQ(again.status, kst::kChartCalibrationOk);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(again.vignetteParams[i], first.vignetteParams[i]) << i;
  EXPECT_EQ(kestrin_test::Slurp(out.string()), written);
  SXMPMeta::Terminate();
}

}  // namespace
