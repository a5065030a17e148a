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
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_warp.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/stages/wz_perspective_transform.h"
#include "raw/stages/wz_stage_warp.h"
#include "raw/stages/wz_vignette_function.h"
#include "raw/stages/wz_warp_transform.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/app/windows/raw_developer.h"
#include "tests/support/LineResidual.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/raw/lens/LensChartSupport.h"
#include "tests/raw/lens/LensProfileFiles.h"
#include "tests/raw/lens/LensProfileHome.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tools/chart_render/ChartRender.h"
#include "tools/chart_render/HoldOutSets.h"

namespace {

namespace fs = std::filesystem;
using namespace raw_lens_test;

constexpr int kW = 640, kH = 480, kColumns = 9, kRows = 6;
const std::string kProgram = std::string(KESTRIN_BINARY_DIR) + "/app/calibrate_charts/calibrate_charts";
const std::string kDngWriter = std::string(KESTRIN_SOURCE_DIR) + "/tests/support/write_dng.py";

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

class LensProfileEndToEnd : public raw_lens_test::LensProfileHome {
 protected:
  LensProfileEndToEnd() : LensProfileHome("kestrin-lens-e2e") {}

  void WriteProfile(const std::vector<chart_render::Render>& views, const std::vector<std::string>& options) {
    std::string log;
    ASSERT_TRUE(raw_lens_test::WriteChartProfile(kProgram, fTemp.Path(), views, options, &log)) << log;
  }
};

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
    p.blur = 1.0;  // a lens's softness, which resampling keeps
    views.push_back(chart_render::render(p));
  }
  return views;
}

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

  // The fringes a render shows: red and blue corners found in the rendered
  // planes beside the green one, at the corners nearest the frame's.
  const chart_render::Render& view = views.front();
  std::vector<uint16> samples(size_t(kRenderW) * kRenderH * 3);
  for (int plane = 0; plane < 3; ++plane) {
    for (int r = 0; r < kRenderH; ++r) {
      for (int c = 0; c < kRenderW; ++c) {
        samples[(size_t(plane) * kRenderH + r) * kRenderW + c] =
            uint16(view.image.at<cv::Vec3b>(r, c)[2 - plane] * 257);
      }
    }
  }
  const std::unique_ptr<dng_image> photo = raw_stages_test::MakeImage(bounds, 3, ttShort, samples);
  const auto fringe = [&](const dng_image& image, bool corrected, const wz_warp_transform* warp) {
    const std::vector<uint16> pixels = raw_stages_test::ReadImage<uint16>(image);
    std::vector<cv::Mat> planes;
    for (int plane = 0; plane < 3; ++plane) {
      cv::Mat m(kRenderH, kRenderW, CV_16U, const_cast<uint16*>(pixels.data()) + size_t(plane) * kRenderW * kRenderH);
      cv::Mat f;
      m.convertTo(f, CV_32F);
      planes.push_back(f);
    }
    double worst = 0, reach = 0;
    for (const auto& corner : view.truth) reach = std::max(reach, cv::norm(corner[1] - cv::Point2d(kTrueCx, kTrueCy)));
    for (const auto& corner : view.truth) {
      if (cv::norm(corner[1] - cv::Point2d(kTrueCx, kTrueCy)) < 0.8 * reach) continue;
      const cv::Point2d at = corrected ? Corrected(*warp, corner[1], kRenderW, kRenderH) : corner[1];
      if (at.x < 12 || at.y < 12 || at.x > kRenderW - 13 || at.y > kRenderH - 13) continue;
      std::vector<cv::Point2f> found[3];
      for (int plane = 0; plane < 3; ++plane) {
        found[plane] = {cv::Point2f(at)};
        cv::cornerSubPix(planes[plane], found[plane], cv::Size(10, 10), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 50, 1e-4));
      }
      worst =
          std::max({worst, double(cv::norm(found[0][0] - found[1][0])), double(cv::norm(found[2][0] - found[1][0]))});
    }
    return worst;
  };
  const double photoFringe = fringe(*photo, false, nullptr);
  std::unique_ptr<wz_lens_profile_warp> colour = MakeDiduRavaverWarp(*negative, ProfileSettings(100, 100), false);
  std::unique_ptr<wz_lens_profile_warp> plain = MakeDiduRavaverWarp(*negative, ProfileSettings(100, 0), false);
  const double plainFringe = fringe(*WarpImage(*plain, host, *photo, bounds, false, false), true, plain.get());
  const double colourFringe = fringe(*WarpImage(*colour, host, *photo, bounds, false, false), true, colour.get());
  EXPECT_GT(photoFringe, 0.5);
  EXPECT_GT(plainFringe, 0.5);
  // The corner finder reads the photograph's own fringes 0.07 pixel short
  // of the truth, so the render is held to 0.15 here; the sampling itself is
  // held to 0.1 above.
  EXPECT_LE(colourFringe, 0.15) << "photograph " << photoFringe << ", without the amount " << plainFringe;
  RecordProperty("render_fringe_before_px", std::to_string(photoFringe));
  RecordProperty("render_fringe_after_px", std::to_string(colourFringe));
}

// Green of a 16-bit render or developed TIFF, each pixel over the mean of
// the frame's middle 20 x 20.
cv::Mat RelativeGreen(const cv::Mat& green) {
  cv::Mat g;
  green.convertTo(g, CV_64F);
  const double centre = cv::mean(g(cv::Rect(g.cols / 2 - 10, g.rows / 2 - 10, 20, 20)))[0];
  return g / centre;
}

double Spread(const cv::Mat& relative) {
  double low = 0, high = 0;
  cv::minMaxLoc(relative, &low, &high);
  return std::max(high - 1.0, 1.0 - low);
}

// A raw's default settings with the program's profile correcting
// vignetting only, by the amount in percent.
wz_params VignettingSettings(int32 amount) {
  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("DiduRavaverEnable"), 1);
  settings.fAdjust.fLensProfile = ProfileSettings(0, 0).fLensProfile;
  settings.fAdjust.fLensProfile.fCustom.fAmount[2] = amount;
  return settings;
}

cv::Mat RenderedGreen(const dng_image& image) {
  const std::vector<uint16> pixels = raw_stages_test::ReadImage<uint16>(image);
  const int w = int(image.Width()), h = int(image.Height());
  return cv::Mat(h, w, CV_16U, const_cast<uint16*>(pixels.data()) + size_t(w) * h).clone();
}

// Views of a camera with a known linear-light fall-off fitted into a
// profile by the calibration program; a raw flat field under the same
// fall-off rendered with the profile's vignetting correction comes out flat,
// as the independent raw developer makes it from the same file and profile.
TEST_F(LensProfileEndToEnd, AWrittenProfileFlattensAFlatFieldAsAPeerDeveloperDoes) {
  const chart_render::HoldOutSet set = chart_render::holdout_sets()[1];  // 16-bit linear
  const chart_render::Params& camera = set.camera;
  WriteProfile(chart_render::render_set(set), {"--no-chromatic"});
  const std::string lcp = fTemp / "Kestrin/Kelbo/Brenvar/DiduRavavers/Chart.lcp";

  const std::string dng = fTemp / "flat.dng", log = fTemp / "flat.log";
  const double cx = camera.cx < 0 ? (camera.width - 1) * 0.5 : camera.cx;
  const double cy = camera.cy < 0 ? (camera.height - 1) * 0.5 : camera.cy;
  ASSERT_EQ(
      kestrin_test::RunProgram({kestrin_test::kSystemPython, kDngWriter, "--flat", dng, std::to_string(camera.width),
                                std::to_string(camera.height), std::to_string(camera.focal), std::to_string(cx),
                                std::to_string(cy), std::to_string(camera.falloff[0]),
                                std::to_string(camera.falloff[1]), std::to_string(camera.falloff[2]), "0.25"},
                               log),
      0)
      << kestrin_test::Slurp(log);

  wz_file_system_initialize();
  wz_lens_profile_manager::Initialize();
  wz_host host;
  const std::string file = kestrin_test::Slurp(dng);
  dng_stream stream(file.data(), uint32(file.size()));
  const std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
  ASSERT_NE(negative, nullptr);
  const dng_int_rect bounds = negative->Stage3Image()->Bounds();
  ASSERT_EQ(bounds, dng_int_rect(0, 0, camera.height, camera.width));

  // The calculator's gain against the written model coded here: at the
  // frame's corner and the middle of its long edge, for amounts 100 and 50
  // (the square root); no calculator at amount 0 or with correction off.
  const std::unique_ptr<wz_lens_profile> profile = ProfileSettings(0, 0).fLensProfile.FindProfile(*negative);
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(profile->HasVignetting());
  const wz_lens_vignetting_profile& written = profile->Nodes().at(0).fVignetting;
  const double side = std::max(camera.width, camera.height);
  const auto truth = [&](float v, float h) {
    const double x = (h - written.fCommon.fImageXCenter * camera.width) / (written.fCommon.fFocalLengthX * side);
    const double y = (v - written.fCommon.fImageYCenter * camera.height) / (written.fCommon.fFocalLengthY * side);
    const double r2 = x * x + y * y;
    const dng_vector& k = written.fCoefficients;
    return 1.0 / (1.0 + r2 * (k[0] + r2 * (k[1] + r2 * k[2])));
  };
  for (const int32 amount : {100, 50, 0}) {
    const auto calculator = MakeVignetteProfileCalculator(host, *negative, VignettingSettings(amount), bounds);
    if (amount == 0) {
      EXPECT_EQ(calculator, nullptr);
      continue;
    }
    ASSERT_NE(calculator, nullptr) << amount;
    for (const auto& [v, h] : {std::pair{0.0f, 0.0f}, std::pair{float(camera.height - 1) * 0.5f, 0.0f}}) {
      float gain = 0;
      calculator->Calculate(&v, &h, &gain, 1, 1, 1);
      EXPECT_NEAR(gain, std::pow(truth(v, h), amount / 100.0), 2e-4) << amount << " at " << v << ", " << h;
    }
  }
  wz_params off = VignettingSettings(100);
  off.fAdjust.Set(wz_adjust_param_index_of("DiduRavaverEnable"), 0);
  EXPECT_EQ(MakeVignetteProfileCalculator(host, *negative, off, bounds), nullptr);

  // Rendered as the program renders, 16 bits, without and with the profile.
  cv::Mat ours[2];
  for (const int corrected : {0, 1}) {
    wz_params settings = corrected ? VignettingSettings(100) : wz_params();
    settings.fOutput.fBitDepth = 16;
    const std::unique_ptr<dng_image> image = wz_render_to_new_image_at_crop_size(host, *negative, settings);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Bounds(), bounds);
    ours[corrected] = RelativeGreen(RenderedGreen(*image));
  }
  const double before = Spread(ours[0]), after = Spread(ours[1]);
  std::printf("flat field rendered: spread %.4f plain, %.4f with the profile's vignetting\n", before, after);
  RecordProperty("flat_field_spread_before", std::to_string(before));
  RecordProperty("flat_field_spread_after", std::to_string(after));
  EXPECT_GT(before, 0.03);
  EXPECT_LT(after, 0.01);

  KESTRIN_NEED_PEERS("rawtherapee-cli");
  const fs::path tif = fTemp / "peer.tif";
  ASSERT_EQ(raw_developer::Develop(
                dng, tif, "LcMode=lcp\nLCPFile=" + lcp + "\nUseDistortion=false\nUseVignette=true\nUseCA=false\n", log),
            0)
      << kestrin_test::Slurp(log);
  const cv::Mat developed = cv::imread(tif.string(), cv::IMREAD_ANYDEPTH | cv::IMREAD_COLOR);
  ASSERT_EQ(developed.size(), ours[1].size());
  cv::Mat planes[3];
  cv::split(developed, planes);
  const cv::Mat theirs = RelativeGreen(planes[1]);
  double apart = 0;
  cv::minMaxLoc(cv::abs(ours[1] - theirs), nullptr, &apart);
  std::printf("against the peer developer: %.4f at most (its own spread %.4f)\n", apart, Spread(theirs));
  RecordProperty("flat_field_peer_difference", std::to_string(apart));
  EXPECT_LT(apart, 0.01);
}

// The keystone, rotation and scale matrix coded from its description:
// C^-1 S T' K T R C on (h, v, 1), for a 35 mm focal length f.
cv::Matx33d KeystoneMatrix(double f, int vertical, int horizontal, int rotate, int scale, double aspect) {
  double t = 0, g = 0;
  if (vertical != 0 || horizontal != 0) {
    t = std::atan2(vertical, -horizontal);
    g = 0.006 * std::hypot(vertical, horizontal) * (f > 50 ? 50 / f : 1);
  }
  const double r = std::hypot(12, 18) / f;
  const double s = (1 + g) * std::sqrt((1 - g) * (1 - g) + g * g / (r * r));
  const double a = rotate * 0.1 * M_PI / 180, p = scale * 0.01;
  const double A = aspect / std::hypot(1, aspect), B = 1 / std::hypot(1, aspect);
  const cv::Matx33d C(2 * A, 0, -A, 0, 2 * B, -B, 0, 0, 1);
  const cv::Matx33d R(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
  const cv::Matx33d T(std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1);
  const cv::Matx33d K(s, 0, 0, 0, 1, 0, g, 0, 1);
  const cv::Matx33d S(p, 0, 0, 0, p, 0, 0, 0, 1);
  return C.inv() * S * T.t() * K * T * R * C;
}

// The keystone's strength follows the lens's 35 mm focal length: a raw
// whose EXIF gives only the focal length and the focal-plane resolution is
// judged by the focal length times its sensor's format factor; without the
// resolution, and with lens-profile correction on, by the estimate of the
// chosen profile, which the transform then names; otherwise by 35 mm.
TEST_F(LensProfileEndToEnd, KeystoneFollowsTheSensorsOrTheProfilesFocalLength) {
  const std::filesystem::path profiles = fTemp.Path() / "Kestrin/Kelbo/Brenvar/DiduRavavers";
  std::filesystem::create_directories(profiles);
  std::ofstream(profiles / "Bench.lcp") << PacketStart() << ElementItem(BasicFields()) << PacketEnd();
  // FocalLengthX 0.8 of the 5616 x 3744 calibration frame, over its diagonal.
  const double profile35 = 0.8 * 5616 * std::hypot(24, 36) / std::hypot(5616, 3744);

  wz_file_system_initialize();
  wz_lens_profile_manager::Initialize();
  constexpr int kWidth = 600, kHeight = 400;
  struct Case {
    const char* name;
    std::vector<std::string> exif;  // focal length (mm), focal-plane pixels per mm
    bool profile;
    double focal35;
  };
  // 25 pixels to the millimetre: a 24 x 16 mm sensor, format factor 1.5.
  for (const Case& c :
       {Case{"sensor", {"50", "25"}, false, 75.0}, Case{"sensor before profile", {"50", "25"}, true, 75.0},
        Case{"profile", {"50"}, true, profile35}, Case{"nothing known", {"50"}, false, 35.0}}) {
    SCOPED_TRACE(c.name);
    const std::string dng = fTemp / "keystone.dng", log = fTemp / "keystone.log";
    std::vector<std::string> args = {kestrin_test::kSystemPython,
                                     kDngWriter,
                                     "--flat",
                                     dng,
                                     std::to_string(kWidth),
                                     std::to_string(kHeight),
                                     "500",
                                     "300",
                                     "200",
                                     "0",
                                     "0",
                                     "0",
                                     "0.25"};
    args.insert(args.end(), c.exif.begin(), c.exif.end());
    ASSERT_EQ(kestrin_test::RunProgram(args, log), 0) << kestrin_test::Slurp(log);
    wz_host host;
    const std::string file = kestrin_test::Slurp(dng);
    dng_stream stream(file.data(), uint32(file.size()));
    const std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
    ASSERT_NE(negative, nullptr);

    wz_params settings;
    if (c.profile) {
      settings.fAdjust.Set(wz_adjust_param_index_of("DiduRavaverEnable"), 1);
      settings.fAdjust.fLensProfile.fSetup = wz_lens_profile_settings::kCustom;
      settings.fAdjust.fLensProfile.fCustom.fId.fName.Set("Bench profile");
    }
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), 40);
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveHorizontal"), -25);
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), 35);
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveScale"), 90);
    const double aspect = double(kWidth) / kHeight;
    const wz_perspective_transform t(*negative, settings, aspect);
    const cv::Matx33d coded = KeystoneMatrix(c.focal35, 40, -25, 35, 90, aspect);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(t.Forward()[i / 3][i % 3], coded(i / 3, i % 3), 1e-9) << i;
    // The focal length makes a difference: 35 mm gives another matrix.
    if (c.focal35 != 35.0) {
      EXPECT_GT(cv::norm(coded - KeystoneMatrix(35.0, 40, -25, 35, 90, aspect)), 1e-3);
    }
    const bool named = c.focal35 == profile35;
    EXPECT_EQ(t.LensRecord().fName.Matches("Bench profile", true), named);
    // The same four settings judged by another focal length source are
    // another correction, for caches too, when a profile named it.
    wz_params plain = settings;
    plain.fAdjust.Set(wz_adjust_param_index_of("DiduRavaverEnable"), 0);
    const wz_perspective_transform other(*negative, plain, aspect);
    EXPECT_EQ(t.IsEqual(other), !named);
    EXPECT_EQ(t.Fingerprint() == other.Fingerprint(), !named);
  }
}

}  // namespace
