// From chart photographs to corrected geometry: views rendered through a
// known barrel distortion are fitted by the calibration program into a
// ".lcp", which is installed and chosen in an image's settings; the render's
// lens-profile warp then carries the true chart corners onto straight lines.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_warp.h"
#include "raw/stages/wz_warp_transform.h"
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

  // The calibration program's profile "Chart calibration" of the views,
  // installed in the user's lens-profile folder.
  void WriteProfile(const std::vector<chart_render::Render>& views, const std::vector<std::string>& options) {
    const fs::path profiles = fTemp.Path() / "Kestrin/Kelbo/Brenvar/DiduRavavers";
    fs::create_directories(profiles);
    std::vector<std::string> args = {
        kProgram, "--squares-x", "10",       "--squares-y",  "7",      "--square-size",        "72",
        "--make", "Canon",       "--camera", "Canon EOS 5D", "--lens", "EF24-70mm f/2.8L USM", "--raw"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--out");
    args.push_back((profiles / "Chart.lcp").string());
    for (size_t i = 0; i < views.size(); ++i) {
      args.push_back(fTemp / ("view" + std::to_string(i) + ".tif"));
      ASSERT_TRUE(cv::imwrite(args.back(), views[i].image));
    }
    ASSERT_EQ(kestrin_test::RunProgram(args, fTemp / "log.txt"), 0) << kestrin_test::Slurp(fTemp / "log.txt");
    ASSERT_TRUE(fs::exists(profiles / "Chart.lcp"));
  }

  kestrin_test::TempFolder fTemp{"kestrin-lens-e2e"};
  std::string fOldDataHome;
};

// A photograph of the profile's camera and lens, width x height, with the
// engine's lens-profile manager running.
std::unique_ptr<wz_negative> ChartNegative(wz_host& host, int width, int height) {
  wz_file_system_initialize();
  wz_lens_profile_manager::Initialize();
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetColorChannels(3);
  negative->SetStage3Image(host.MakeImage(dng_int_rect(0, 0, height, width), 3, ttShort));
  negative->SetDefaultCropSize(dng_unsigned_rational(width, 1), dng_unsigned_rational(height, 1));
  negative->SetModelName("Canon EOS 5D");
  dng_exif& exif = *negative->Metadata().GetExif();
  exif.fMake.Set("Canon");
  exif.fModel.Set("Canon EOS 5D");
  exif.fLensName.Set("EF24-70mm f/2.8L USM");
  exif.fFocalLength = dng_unsigned_rational(50, 1);
  exif.fFocalLengthIn35mmFilm = 50;
  return negative;
}

// Lens-profile correction on with the program's profile, amounts in percent.
wz_adjust_params ProfileSettings(int32 distortion, int32 chromatic) {
  wz_adjust_params settings;
  settings.Set(wz_adjust_param_index_of("DiduRavaverEnable"), 1);
  settings.fLensProfile.fSetup = wz_lens_profile_settings::kCustom;
  settings.fLensProfile.fCustom.fId.fName.Set("Chart calibration");
  settings.fLensProfile.fCustom.fAmount[0] = distortion;
  settings.fLensProfile.fCustom.fAmount[1] = chromatic;
  return settings;
}

// Pixels (integers at pixel centres) through the warp, relative to the crop.
cv::Point2d Corrected(const wz_warp_transform& warp, const cv::Point2d& p, int width, int height) {
  const dng_point_real64 q = warp.SrcToDst({(p.y + 0.5) / height, (p.x + 0.5) / width});
  return {q.h * width - 0.5, q.v * height - 0.5};
}

// The root mean square distance of the corners from the least-squares line
// through their row or column, over every row and column.
double GridLineRms(const std::vector<cv::Point2d>& corners, int columns, int rows) {
  double sum = 0.0;
  int count = 0;
  const auto line = [&](const std::vector<cv::Point2d>& points) {
    cv::Vec4d fit;
    cv::fitLine(points, fit, cv::DIST_L2, 0, 1e-9, 1e-9);
    for (const cv::Point2d& p : points) {
      const double d = (p.x - fit[2]) * fit[1] - (p.y - fit[3]) * fit[0];
      sum += d * d;
      ++count;
    }
  };
  for (int r = 0; r < rows; ++r) line({corners.begin() + r * columns, corners.begin() + (r + 1) * columns});
  for (int c = 0; c < columns; ++c) {
    std::vector<cv::Point2d> column;
    for (int r = 0; r < rows; ++r) column.push_back(corners[r * columns + c]);
    line(column);
  }
  return std::sqrt(sum / count);
}

// Where a corrected pixel samples the photograph (pixels, integers at pixel
// centres), as the render maps it.
cv::Point2d Sampled(const wz_warp_transform& warp, const cv::Point2d& p, int width, int height) {
  const dng_point_real64 q = warp.DstToSrc({(p.y + 0.5) / height, (p.x + 0.5) / width});
  return {q.h * width - 0.5, q.v * height - 0.5};
}

// The pixel the render samples from where it is: the warp's optical centre.
cv::Point2d FixedPoint(const wz_warp_transform& warp, int width, int height) {
  cv::Point2d m(0.5 * width, 0.5 * height);
  for (int step = 0; step < 20; ++step) {
    const cv::Point2d ex(1, 0), ey(0, 1);
    const cv::Point2d f = Sampled(warp, m, width, height) - m;
    const cv::Point2d fx = Sampled(warp, m + ex, width, height) - (m + ex) - f;
    const cv::Point2d fy = Sampled(warp, m + ey, width, height) - (m + ey) - f;
    const double det = fx.x * fy.y - fy.x * fx.y;
    if (det == 0.0) break;
    m -= cv::Point2d((f.x * fy.y - fy.x * f.y) / det, (fx.x * f.y - f.x * fx.y) / det);
  }
  return m;
}

}  // namespace

TEST_F(LensProfileEndToEnd, AFittedProfileStraightensTheChartLines) {
  const std::vector<cv::Vec3d> rvecs = {{0.3, 0, 0}, {0, 0.3, 0}, {-0.3, 0.2, 0}, {0.2, -0.3, 0.4}};
  std::vector<chart_render::Render> views;
  for (const cv::Vec3d& rvec : rvecs) views.push_back(chart_render::render(View(rvec)));
  WriteProfile(views, {"--no-chromatic", "--model", "1"});

  wz_host host;
  const std::unique_ptr<wz_negative> negative = ChartNegative(host, kW, kH);
  wz_adjust_params settings = ProfileSettings(100, 0);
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

namespace {

// A pincushion lens with its principal point off the frame's middle.
constexpr int kRenderW = 1200, kRenderH = 800;
constexpr double kTrueCx = 611.3, kTrueCy = 393.6;
constexpr int kWideColumns = 15, kWideRows = 10;

std::vector<chart_render::Render> PincushionViews(const std::array<double, 3>& channelScale) {
  std::vector<chart_render::Render> views;
  for (const cv::Vec3d& rvec : {cv::Vec3d(0.3, 0, 0), cv::Vec3d(0, 0.3, 0), cv::Vec3d(-0.3, 0.2, 0),
                                cv::Vec3d(0.2, -0.3, 0.4), cv::Vec3d(-0.35, -0.2, -0.3)}) {
    chart_render::Params p;
    p.width = kRenderW;
    p.height = kRenderH;
    p.columns = kWideColumns;
    p.rows = kWideRows;
    p.focal = 1080;
    p.cx = kTrueCx;
    p.cy = kTrueCy;
    p.k1 = 0.09;
    p.k2 = 0.015;
    p.rvec = rvec;
    p.tvec = cv::Vec3d(0, 0, 17);
    p.channel_scale = channelScale;
    views.push_back(chart_render::render(p));
  }
  return views;
}

}  // namespace

// One calibration of a pincushion lens with lateral chromatic aberration
// (red and blue images scaled about an off-centre principal point), its
// profile applied by the render's lens-profile warp: the profile's centre is
// where the calibration found the principal point and the warp turns about
// it, the corrected chart's lines are straight, and with the profile's
// chromatic-aberration amount red and blue are sampled where each shows
// what green shows.
TEST_F(LensProfileEndToEnd, AWrittenProfileCorrectsAboutTheLensAxisAndBringsRedAndBlueOntoGreen) {
  // Blue, green, red image scales.
  const std::vector<chart_render::Render> views = PincushionViews({0.9988, 1, 1.0015});
  WriteProfile(views, {"--model", "2", "--squares-x", "16", "--squares-y", "11"});
  wz_host host;
  const std::unique_ptr<wz_negative> negative = ChartNegative(host, kRenderW, kRenderH);
  const std::unique_ptr<wz_lens_profile_warp> warp = MakeDiduRavaverWarp(*negative, ProfileSettings(100, 0), false);
  ASSERT_NE(warp, nullptr);
  EXPECT_FALSE(warp->IsPlaneDependent());

  // The warp's fixed point is the profile's centre, x / ImageWidth and
  // y / ImageLength as the calibration wrote it (of the green model, which
  // a profile with chromatic aberration corrects geometry with); that is the
  // true principal point within what the fit achieves.
  const std::unique_ptr<wz_lens_profile> profile = ProfileSettings(100, 0).fLensProfile.FindProfile(*negative);
  ASSERT_NE(profile, nullptr);
  const wz_lens_profile_node& node = profile->Nodes().at(0);
  ASSERT_TRUE(node.HasLateralCA());
  const wz_lens_profile_common& model = node.fLateralCA.fPlane[1].fCommon;
  const cv::Point2d written(model.fImageXCenter * profile->Info().fImageWidth,
                            model.fImageYCenter * profile->Info().fImageLength);
  const cv::Point2d centre = FixedPoint(*warp, kRenderW, kRenderH);
  EXPECT_NEAR(centre.x, written.x, 0.05);
  EXPECT_NEAR(centre.y, written.y, 0.05);
  EXPECT_NEAR(centre.x, kTrueCx, 0.25);
  EXPECT_NEAR(centre.y, kTrueCy, 0.25);
  double before = 0, after = 0;
  for (const chart_render::Render& view : views) {
    std::vector<cv::Point2d> raw, corrected;
    for (const auto& corner : view.truth) {
      raw.push_back(corner[1]);
      corrected.push_back(Corrected(*warp, corner[1], kRenderW, kRenderH));
    }
    before = std::max(before, GridLineRms(raw, kWideColumns, kWideRows));
    after = std::max(after, GridLineRms(corrected, kWideColumns, kWideRows));
  }
  EXPECT_GT(before, 0.5);
  EXPECT_LT(after, 0.15) << "before " << before;
  RecordProperty("centre_from_profile_px", std::to_string(cv::norm(centre - written)));
  RecordProperty("centre_from_truth_px", std::to_string(std::hypot(centre.x - kTrueCx, centre.y - kTrueCy)));
  RecordProperty("line_rms_before_px", std::to_string(before));
  RecordProperty("line_rms_after_px", std::to_string(after));

  // Colour: where each plane samples the corners the corrected image shows,
  // against where that plane's image holds them. Corners the frame cuts off
  // are not seen.
  const dng_int_rect bounds(0, 0, kRenderH, kRenderW);
  double apart = 0, shifted = 0, together = 0;
  for (const int32 chromatic : {100, 0}) {
    std::unique_ptr<wz_lens_profile_warp> planes =
        MakeDiduRavaverWarp(*negative, ProfileSettings(100, chromatic), false);
    ASSERT_NE(planes, nullptr);
    EXPECT_EQ(planes->IsPlaneDependent(), chromatic > 0);
    planes->Initialize(host, bounds, GrowByHalf(bounds), bounds, bounds, bounds, bounds, true);
    for (const chart_render::Render& view : views) {
      for (const auto& corner : view.truth) {
        const cv::Point2d q = Corrected(*planes, corner[1], kRenderW, kRenderH);
        for (const int plane : {0, 2}) {
          // Truth holds blue, green, red; planes are red, green, blue.
          const cv::Point2d truth = corner[plane == 0 ? 2 : 0];
          if (truth.x < 2 || truth.y < 2 || truth.x > kRenderW - 3 || truth.y > kRenderH - 3) continue;
          float v = static_cast<float>(q.y), h = static_cast<float>(q.x);
          planes->MapBuffer(&v, &h, 1, 1, 1, plane);
          const double miss = std::hypot(h - truth.x, v - truth.y);
          if (chromatic > 0) {
            shifted = std::max(shifted, miss);
            apart = std::max(apart, cv::norm(truth - corner[1]));
          } else {
            together = std::max(together, miss);
          }
        }
      }
    }
  }
  EXPECT_GT(apart, 0.5);
  EXPECT_GT(together, 0.5);
  EXPECT_LE(shifted, 0.1) << "apart " << apart;
  RecordProperty("colour_apart_px", std::to_string(apart));
  RecordProperty("colour_after_px", std::to_string(shifted));
  // A geometry-only render keeps the planes together.
  EXPECT_FALSE(MakeDiduRavaverWarp(*negative, ProfileSettings(100, 100), true)->IsPlaneDependent());
}
