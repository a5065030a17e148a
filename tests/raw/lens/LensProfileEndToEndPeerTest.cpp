// From chart photographs to corrected geometry: views rendered through a
// known barrel distortion are fitted by the calibration program into a
// ".lcp", which is installed and chosen in an image's settings; the render's
// lens-profile warp then carries the true chart corners onto straight lines.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile_warp.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/support/LineResidual.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tools/chart_render/ChartRender.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 640, kH = 480, kColumns = 9, kRows = 6;
const std::string kProgram = std::string(KESTRIN_BINARY_DIR) + "/app/calibrate_charts/calibrate_charts";

chart_render::Params View(const cv::Vec3d& rvec) {
  chart_render::Params p;
  p.width = kW;
  p.height = kH;
  p.columns = kColumns;
  p.rows = kRows;
  p.focal = 600;
  p.k1 = -0.15;
  p.rvec = rvec;
  p.tvec = cv::Vec3d(0, 0, 12);
  return p;
}

class LensProfileEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_DATA_HOME")) fOldDataHome = old;
    setenv("XDG_DATA_HOME", fTemp.Path().c_str(), 1);
  }
  void TearDown() override {
    if (wz_lens_profile_manager::Exists()) wz_lens_profile_manager::Terminate();
    wz_file_system_terminate();
    if (fOldDataHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", fOldDataHome.c_str(), 1);
    }
  }

  kestrin_test::TempFolder fTemp{"kestrin-lens-e2e"};
  std::string fOldDataHome;
};

}  // namespace

TEST_F(LensProfileEndToEnd, AFittedProfileStraightensTheChartLines) {
  const std::vector<cv::Vec3d> rvecs = {{0.3, 0, 0}, {0, 0.3, 0}, {-0.3, 0.2, 0}, {0.2, -0.3, 0.4}};
  std::vector<chart_render::Render> views;
  const fs::path profiles = fTemp.Path() / "Kestrin/Kelbo/Brenvar/DiduRavavers";
  fs::create_directories(profiles);
  std::vector<std::string> args = {kProgram,
                                   "--squares-x",
                                   "10",
                                   "--squares-y",
                                   "7",
                                   "--square-size",
                                   "72",
                                   "--no-chromatic",
                                   "--model",
                                   "1",
                                   "--make",
                                   "Canon",
                                   "--camera",
                                   "Canon EOS 5D",
                                   "--lens",
                                   "EF24-70mm f/2.8L USM",
                                   "--raw",
                                   "--out",
                                   (profiles / "Chart.lcp").string()};
  for (size_t i = 0; i < rvecs.size(); ++i) {
    views.push_back(chart_render::render(View(rvecs[i])));
    args.push_back(fTemp / ("view" + std::to_string(i) + ".tif"));
    ASSERT_TRUE(cv::imwrite(args.back(), views.back().image));
  }
  ASSERT_EQ(kestrin_test::RunProgram(args, fTemp / "log.txt"), 0) << kestrin_test::Slurp(fTemp / "log.txt");
  ASSERT_TRUE(fs::exists(profiles / "Chart.lcp"));

  wz_file_system_initialize();
  wz_lens_profile_manager::Initialize();
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetColorChannels(3);
  negative->SetStage3Image(host.MakeImage(dng_int_rect(0, 0, kH, kW), 3, ttShort));
  negative->SetDefaultCropSize(dng_unsigned_rational(kW, 1), dng_unsigned_rational(kH, 1));
  negative->SetModelName("Canon EOS 5D");
  dng_exif& exif = *negative->Metadata().GetExif();
  exif.fMake.Set("Canon");
  exif.fModel.Set("Canon EOS 5D");
  exif.fLensName.Set("EF24-70mm f/2.8L USM");
  exif.fFocalLength = dng_unsigned_rational(50, 1);
  exif.fFocalLengthIn35mmFilm = 50;

  wz_adjust_params settings;
  settings.Set(wz_adjust_param_index_of("DiduRavaverEnable"), 1);
  settings.fLensProfile.fSetup = wz_lens_profile_settings::kCustom;
  settings.fLensProfile.fCustom.fId.fName.Set("Chart calibration");
  const std::unique_ptr<wz_lens_profile_warp> warp = MakeDiduRavaverWarp(*negative, settings, false);
  ASSERT_NE(warp, nullptr);

  // The true corners of each view, carried into the corrected image.
  double worstBefore = 0, worstAfter = 0;
  for (const chart_render::Render& view : views) {
    ASSERT_EQ(view.truth.size(), size_t(kColumns * kRows));
    std::vector<cv::Point2d> before, after;
    for (const auto& corner : view.truth) {
      const cv::Point2d p = corner[1];
      const dng_point_real64 q = warp->SrcToDst({(p.y + 0.5) / kH, (p.x + 0.5) / kW});
      before.push_back(p);
      after.emplace_back(q.h * kW - 0.5, q.v * kH - 0.5);
    }
    worstBefore = std::max(worstBefore, kestrin_test::GridLineResidual(before, kColumns, kRows));
    worstAfter = std::max(worstAfter, kestrin_test::GridLineResidual(after, kColumns, kRows));
  }
  EXPECT_GT(worstBefore, 1.0);
  EXPECT_LT(worstAfter, 0.1) << "before " << worstBefore;
  RecordProperty("line_residual_before_px", std::to_string(worstBefore));
  RecordProperty("line_residual_after_px", std::to_string(worstAfter));

  // Amount 0: no warp, so the render is the uncorrected one.
  settings.fLensProfile.fCustom.fAmount[0] = 0;
  EXPECT_EQ(MakeDiduRavaverWarp(*negative, settings, false), nullptr);
}
