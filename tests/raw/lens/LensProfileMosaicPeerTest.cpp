// A profile made from a camera's Bayer raw files, applied by the render to
// another raw file of that camera and to the three-channel DNG of the same
// light: the chart's lines come out straight in both, red and blue end where
// green is in both (half way at half the amount) on every road a render of
// the Bayer file takes, on a softly blurred photograph and on one as sharp as
// the sensor's pixels, without a colour zipper; and a peer developer given
// the Bayer file and the profile straightens the lines as well.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
#include "raw/lens/wz_lens_profile_warp.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/local/wz_retouch_cache.h"
#include "raw/pipe/wz_bayer_apart.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_negative_cache.h"
#include "raw/pipe/wz_render_image.h"
#include "tests/raw/lens/LensProfileHome.h"
#include "tests/app/windows/raw_developer.h"
#include "tests/raw/lens/LensChartSupport.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tools/chart_render/ChartRender.h"

namespace mosaic_profile_test {

namespace fs = std::filesystem;
using namespace raw_lens_test;

constexpr int kW = 960, kH = 720, kColumns = 9, kRows = 6;
const std::string kCalibrate = std::string(KESTRIN_BINARY_DIR) + "/app/calibrate_charts/calibrate_charts";
const std::string kGenerator = std::string(KESTRIN_SOURCE_DIR) + "/tests/app/calibrate_charts/make_mosaic_charts.py";

// Eight calibration views of every 2 x 2 phase, 12 and 14 bits over black
// levels, and last another photograph of the same camera (GRBG, 14 bits).
const char* kCamera = R"({
 "width": 960, "height": 720, "columns": 9, "rows": 6,
 "focal": 780.0, "cx": 487.3, "cy": 352.6, "k1": -0.11, "k2": 0.025,
 "scale": [0.9993, 1.0, 1.0009], "falloff": [-0.25, 0.05, 0.0],
 "noise": 0.4, "blur": 1.0, "seed": 41, "make": "Kestrin", "model": "Kestrin Mosaic Camera",
 "views": [
  [[0.0, 0.0, 0.0], [0.0, 0.0, 14.0]], [[0.35, 0.0, 0.05], [-2.0, -1.6, 15.0]],
  [[-0.35, 0.0, -0.05], [2.0, 1.6, 15.0]], [[0.0, 0.35, 0.1], [2.2, -1.4, 15.0]],
  [[0.0, -0.35, -0.1], [-2.2, 1.4, 15.0]], [[0.25, 0.25, 0.3], [-1.5, 1.5, 15.5]],
  [[-0.25, 0.25, -0.3], [1.5, -1.2, 15.5]], [[0.2, -0.3, 0.6], [0.0, 0.0, 15.0]],
  [[0.1, -0.15, 0.1], [1.5, 1.0, 12.5]]],
 "mosaics": [[0, 12, 256], [1, 14, 1024], [2, 12, 64], [3, 14, 2048], [0, 14, 512], [1, 12, 128],
             [2, 14, 256], [3, 12, 200], [1, 14, 600]]
})";
constexpr int kViews = 8;
// The last view of kCamera.
constexpr const char* kCheckView = "[[0.1, -0.15, 0.1], [1.5, 1.0, 12.5]]";

std::vector<cv::Mat> FloatPlanes(const cv::Mat& bgr16) {
  std::vector<cv::Mat> planes;
  cv::split(bgr16, planes);
  for (cv::Mat& p : planes) p.convertTo(p, CV_32F);
  // Red, green, blue.
  std::swap(planes[0], planes[2]);
  return planes;
}

cv::Mat RenderedBGR(const dng_image& image) {
  const std::vector<uint16> pixels = raw_stages_test::ReadImage<uint16>(image);
  const int w = int(image.Width()), h = int(image.Height());
  std::vector<cv::Mat> planes;
  for (int plane = 2; plane >= 0; --plane)
    planes.push_back(cv::Mat(h, w, CV_16U, const_cast<uint16*>(pixels.data()) + size_t(plane) * w * h).clone());
  cv::Mat bgr;
  cv::merge(planes, bgr);
  return bgr;
}

struct Measure {
  // Red and blue from green along the radius (outward positive), the mean
  // over the corners in the outer fifth of the chart's reach.
  double red = 0, blue = 0;
  // Their spread from corner to corner (sd): a colour zipper scatters it.
  double redSd = 0, blueSd = 0;
  double lineRms = 0;  // rms distance of green corners from their grid lines
  double Fringe() const { return std::max(std::fabs(red), std::fabs(blue)); }
};

// How far a plane's picture around p lies from green's: the shift that
// lays the plane's patch (half pixels each side of p) on green's, by least
// squares from the shift given, each patch taken to its own mean and
// spread (the colours' contrasts differ).
cv::Point2f PatchShift(const cv::Mat& plane, const cv::Mat& green, const cv::Point2f& p, int half, cv::Point2f shift) {
  const int n = 2 * half + 1;
  const auto normalised = [](const cv::Mat& m) {
    cv::Scalar mean, sd;
    cv::meanStdDev(m, mean, sd);
    return cv::Mat((m - mean[0]) / std::max(sd[0], 1e-6));
  };
  cv::Mat g;
  cv::getRectSubPix(green, cv::Size(n, n), p, g, CV_32F);
  g = normalised(g);
  for (int iteration = 0; iteration < 30; ++iteration) {
    // One pixel more each side for the plane's gradients.
    cv::Mat wide;
    cv::getRectSubPix(plane, cv::Size(n + 2, n + 2), p + shift, wide, CV_32F);
    cv::Scalar mean, sd;
    cv::meanStdDev(wide(cv::Rect(1, 1, n, n)), mean, sd);
    wide = (wide - mean[0]) / std::max(sd[0], 1e-6);
    double xx = 0, xy = 0, yy = 0, xe = 0, ye = 0;
    for (int y = 1; y <= n; ++y) {
      const float* above = wide.ptr<float>(y - 1);
      const float* row = wide.ptr<float>(y);
      const float* below = wide.ptr<float>(y + 1);
      const float* target = g.ptr<float>(y - 1);
      for (int x = 1; x <= n; ++x) {
        const double gx = 0.5 * (row[x + 1] - row[x - 1]), gy = 0.5 * (below[x] - above[x]);
        const double e = row[x] - target[x - 1];
        xx += gx * gx;
        xy += gx * gy;
        yy += gy * gy;
        xe += gx * e;
        ye += gy * e;
      }
    }
    const double det = xx * yy - xy * xy;
    if (!(det > 0)) break;
    const cv::Point2f step(float((xy * ye - yy * xe) / det), float((xy * xe - xx * ye) / det));
    shift += step;
    if (std::fabs(step.x) + std::fabs(step.y) < 1e-4f) break;
  }
  return shift;
}

// The corners of several renders as one set.
Measure Pooled(const std::vector<Measure>& measures) {
  Measure m;
  double redSquares = 0, blueSquares = 0;
  for (const Measure& one : measures) {
    m.red += one.red;
    m.blue += one.blue;
    redSquares += one.redSd * one.redSd + one.red * one.red;
    blueSquares += one.blueSd * one.blueSd + one.blue * one.blue;
  }
  const double n = double(measures.size());
  m.red /= n;
  m.blue /= n;
  m.redSd = std::sqrt(std::max(0.0, redSquares / n - m.red * m.red));
  m.blueSd = std::sqrt(std::max(0.0, blueSquares / n - m.blue * m.blue));
  return m;
}

// Red and blue from green at the outer corners of a render at 1 / scale of
// the full size, each plane's corners refined from start; green's corners
// are left in green. Registered: the planes are first smoothed over many
// pixels, and red and blue then placed by laying their patch around
// green's corner on green's (PatchShift). A chart's corner is symmetric
// through its point, so smoothing does not move it; it does take away what
// a corner's refinement on the pixels reads besides the light's place:
// each sharp edge's phase against the pixel grid, and the aliasing of red
// and blue sampled every other pixel.
bool MeasureCorners(const cv::Mat& bgr16, const std::vector<cv::Point2f>& start, double scale, Measure& m,
                    std::vector<cv::Point2f>& green, bool registered = false) {
  // The smoothing's reach and the patch's half width in the render's
  // pixels, well within a square of the chart at every size measured.
  constexpr double kSmooth = 12;
  constexpr int kPatch = 12;
  std::vector<cv::Mat> planes = FloatPlanes(bgr16);
  if (registered) {
    for (cv::Mat& plane : planes) cv::GaussianBlur(plane, plane, cv::Size(0, 0), kSmooth);
  }
  std::vector<cv::Point2f> found[3];
  for (int plane = 0; plane < 3; ++plane) {
    found[plane] = start;
    cv::cornerSubPix(planes[plane], found[plane], cv::Size(9, 9), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 50, 1e-4));
  }
  for (size_t i = 0; registered && i < start.size(); ++i) {
    const cv::Point2f q = found[1][i];
    // The patch stays clear of the frame's last pixels.
    const int room = int(std::min({q.x, q.y, float(bgr16.cols - 1) - q.x, float(bgr16.rows - 1) - q.y})) - 6;
    const int half = std::clamp(room, 3, kPatch);
    // From the corners' reading: a shift of pixels needs a start near it.
    for (const int plane : {0, 2})
      found[plane][i] = q + PatchShift(planes[plane], planes[1], q, half, found[plane][i] - q);
  }
  const cv::Point2f middle(0.5f * float(bgr16.cols - 1), 0.5f * float(bgr16.rows - 1));
  double reach = 0;
  for (const cv::Point2f& p : found[1]) reach = std::max(reach, double(cv::norm(p - middle)));
  m = Measure();
  int outer = 0;
  double redSquares = 0, blueSquares = 0;
  for (size_t i = 0; i < start.size(); ++i) {
    const double r = cv::norm(found[1][i] - middle);
    if (r < 0.8 * reach) continue;
    const cv::Point2f out = (found[1][i] - middle) * float(1.0 / r);
    const double red = scale * (found[0][i] - found[1][i]).dot(out);
    const double blue = scale * (found[2][i] - found[1][i]).dot(out);
    m.red += red;
    m.blue += blue;
    redSquares += red * red;
    blueSquares += blue * blue;
    ++outer;
  }
  if (outer == 0) return false;
  m.red /= outer;
  m.blue /= outer;
  m.redSd = std::sqrt(std::max(0.0, redSquares / outer - m.red * m.red));
  m.blueSd = std::sqrt(std::max(0.0, blueSquares / outer - m.blue * m.blue));
  green = found[1];
  return true;
}

// Corners of each plane of a render: the chart found in its green, each
// plane's corners refined from there. Empty without a chart.
bool MeasureRender(const cv::Mat& bgr16, Measure& m) {
  const std::vector<cv::Mat> planes = FloatPlanes(bgr16);
  // Stretched for the chart finder: a raw's default rendering lies low.
  double low = 0, high = 0;
  cv::minMaxLoc(planes[1], &low, &high);
  cv::Mat green8;
  planes[1].convertTo(green8, CV_8U, 255.0 / std::max(high - low, 1.0), -low * 255.0 / std::max(high - low, 1.0));
  std::vector<cv::Point2f> start, green;
  if (!cv::findChessboardCorners(green8, cv::Size(kColumns, kRows), start)) return false;
  if (!MeasureCorners(bgr16, start, 1.0, m, green)) return false;
  m.lineRms = GridLineRms(std::vector<cv::Point2d>(green.begin(), green.end()), kColumns, kRows);
  return true;
}

// The same, registered, at the corners green's truth shows through the render's warp
// (full-size pixels, integers at their centres), for a chart that runs into
// the frame's corners, past where a chart finder sees it whole; corners the
// frame cuts off are left out.
bool MeasureAtTruth(const cv::Mat& bgr16, const std::vector<cv::Point2f>& expected, double scale, Measure& m) {
  // Beyond the refinement's window.
  constexpr float kMargin = 12;
  std::vector<cv::Point2f> start, green;
  for (const cv::Point2f& p : expected) {
    const cv::Point2f q((p.x + 0.5f) / float(scale) - 0.5f, (p.y + 0.5f) / float(scale) - 0.5f);
    if (q.x >= kMargin && q.y >= kMargin && q.x < float(bgr16.cols) - kMargin && q.y < float(bgr16.rows) - kMargin)
      start.push_back(q);
  }
  return start.size() >= 8 && MeasureCorners(bgr16, start, scale, m, green, true);
}

// The settings of the renders: a raw's defaults with the program's profile
// at full distortion and the colour amount given, in the camera's own planes.
wz_params RenderSettings(int chromatic) {
  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("DiduRavaverEnable"), 1);
  settings.fAdjust.Set(wz_adjust_param_index_of("AutoLateralCA"), 0);
  // Colour noise reduction smooths chroma, fringes with it; sharpening
  // moves each plane's edges by its own contrast.
  for (const char* off : {"ColorNoiseReduction", "Sharpness"}) settings.fAdjust.Set(wz_adjust_param_index_of(off), 0);
  settings.fAdjust.fLensProfile = ProfileSettings(100, chromatic).fLensProfile;
  settings.fOutput.fBitDepth = 16;
  settings.fColorSpaceKind = 8;  // linear ProPhoto: the camera's own planes
  return settings;
}

// The roads a render of a Bayer negative takes to its source.
enum class Road { kFullSize, kHealSpot, kPreviewRead, kFromCache, kHalfSize };
const char* RoadName(Road road) {
  switch (road) {
    case Road::kFullSize: return "full size";
    case Road::kHealSpot: return "full size with a heal spot";
    case Road::kPreviewRead: return "read with the preview flag";
    case Road::kFromCache: return "read back from the negative cache";
    case Road::kHalfSize: return "half size from level 1";
  }
  return "";
}

// The photograph read as the program reads it, from its folder through the
// host; whether the negative cache served it.
std::unique_ptr<wz_negative> ReadPhoto(wz_host& host, const fs::path& photo, bool& served) {
  host.SetSaveLinearDNG(false);
  host.SetSourceDirectory(wz_file_system::Get()->DirectoryForPath(photo.parent_path().string()));
  host.SetSourcePath(photo.filename().string());
  const uint64 before = wz_negative_cache_served_reads();
  const std::unique_ptr<wz_file> file = host.SourceDirectory()->FindFile(photo.filename().string());
  if (!file) return nullptr;
  const std::unique_ptr<dng_stream> stream = file->OpenStream(wz_access_read_shared, 65536);
  std::unique_ptr<wz_negative> negative = ReadNegative(host, *stream);
  served = wz_negative_cache_served_reads() != before;
  return negative;
}

// Red and blue from green in full-size pixels after a render by the road.
// The render is left in shown.
// With green's true corners (full-size pixels), measured where they are;
// then a full-size render halved in 2 x 2 blocks, measured as a render from
// level 1 is, is left in halved.
bool MeasureRoad(const fs::path& photo, const fs::path& cacheFolder, Road road, int chromatic, Measure& m,
                 cv::Mat* shown = nullptr, const std::vector<cv::Point2d>* truth = nullptr, Measure* halved = nullptr) {
  std::unique_ptr<wz_negative_cache> cache;
  if (road == Road::kFromCache) {
    cache = std::make_unique<wz_negative_cache>(cacheFolder.string(), 1.0);
    wz_install_negative_cache(cache.get());
    // The first read stores the negative.
    wz_host first;
    bool served = true;
    if (!ReadPhoto(first, photo, served) || served) return false;
  }
  wz_host host;
  host.SetForPreview(road == Road::kPreviewRead);
  bool served = false;
  const std::unique_ptr<wz_negative> negative = ReadPhoto(host, photo, served);
  if (road == Road::kFromCache) wz_install_negative_cache(nullptr);
  if (!negative || served != (road == Road::kFromCache)) return false;
  wz_params settings = RenderSettings(chromatic);
  if (road == Road::kHealSpot) {
    // A small spot (fractions of the frame) in its corner, away from the
    // chart's corners.
    wz_retouch_area spot(dng_point_real64(0.03, 0.03), 0.01, 0);
    spot.SetSource(kWZSourceSetExplicitly, dng_point_real64(0.03, 0.08));
    spot.Normalize();
    auto spots = std::make_shared<wz_retouch_list>();
    spots->Append(spot);
    settings.fAdjust.fRetouch.fAreas = spots;
  }
  std::unique_ptr<dng_image> image;
  const dng_int_rect full = negative->Stage3Image()->Bounds();
  const int width = int(full.Width()), height = int(full.Height());
  if (road == Road::kHalfSize) {
    image = wz_render_to_new_image_of_size(host, *negative, settings, dng_int_point(height / 2, width / 2), 1);
  } else {
    image = wz_render_to_new_image_at_crop_size(host, *negative, settings);
  }
  if (!image) return false;
  const cv::Mat bgr = RenderedBGR(*image);
  if (shown) *shown = bgr;
  if (truth) {
    const std::unique_ptr<wz_lens_profile_warp> warp = MakeDiduRavaverWarp(*negative, settings.fAdjust, false);
    if (!warp) return false;
    std::vector<cv::Point2f> expected;
    for (const cv::Point2d& p : *truth) expected.push_back(cv::Point2f(Corrected(*warp, p, width, height)));
    if (halved && road != Road::kHalfSize) {
      cv::Mat small;
      cv::resize(bgr, small, cv::Size(bgr.cols / 2, bgr.rows / 2), 0, 0, cv::INTER_AREA);
      if (!MeasureAtTruth(small, expected, 2.0, *halved)) return false;
    }
    return MeasureAtTruth(bgr, expected, road == Road::kHalfSize ? 2.0 : 1.0, m);
  }
  if (!MeasureRender(bgr, m)) return false;
  if (road == Road::kHalfSize) {
    for (double* x : {&m.red, &m.blue, &m.redSd, &m.blueSd}) *x *= 2.0;
  }
  return true;
}

class LensProfileMosaic : public raw_lens_test::LensProfileHome {
 protected:
  LensProfileMosaic() : LensProfileHome("kestrin-lens-mosaic") {}
};

// Photographs of the camera (kCamera with the changes given, a JSON
// object's members) rendered into the folder.
void RenderPhotographs(const fs::path& home, const std::string& name, const std::string& changes) {
  std::string camera = kCamera;
  // A later member stands over an earlier one of the same name.
  if (!changes.empty()) camera = camera.substr(0, camera.rfind('}')) + ", " + changes + "}";
  const fs::path json = home / (name + ".json"), log = home / "log.txt";
  std::ofstream(json) << camera;
  ASSERT_EQ(kestrin_test::RunProgram(
                {kestrin_test::kSystemPython, kGenerator, KESTRIN_CHART_RENDER, json.string(), (home / name).string()},
                log.string()),
            0)
      << kestrin_test::Slurp(log.string());
}

// The camera's views and the calibration program's profile of its Bayer
// files. Both tests of the suite start from the same camera: the first to ask
// renders and calibrates it into a folder the process keeps, and each test
// then finds the views there (`views`) and the profile installed in the data
// folder at its own home (`lcp`).
void CalibrateCamera(const fs::path& home, fs::path& views, fs::path& lcp) {
  static const kestrin_test::TempFolder camera("kestrin-lens-mosaic-camera");
  static bool calibrated = false;
  const fs::path made = camera.Path() / "Chart.lcp";
  views = camera.Path() / "views";
  if (!calibrated) {
    ASSERT_NO_FATAL_FAILURE(RenderPhotographs(camera.Path(), "views", ""));
    const fs::path log = camera.Path() / "log.txt";
    std::vector<std::string> args = {
        kCalibrate, "--squares-x", "10",       "--squares-y",           "7",      "--square-size",        "72",
        "--make",   "Kestrin",     "--camera", "Kestrin Mosaic Camera", "--lens", "EF24-70mm f/2.8L USM", "--raw",
        "--out",    made.string()};
    for (int i = 0; i < kViews; ++i) args.push_back((views / ("view" + std::to_string(i) + ".dng")).string());
    ASSERT_EQ(kestrin_test::RunProgram(args, log.string()), 0) << kestrin_test::Slurp(log.string());
    calibrated = true;
  }
  const fs::path profiles = home / "Kestrin/Kelbo/Brenvar/DiduRavavers";
  fs::create_directories(profiles);
  lcp = profiles / "Chart.lcp";
  fs::copy_file(made, lcp, fs::copy_options::overwrite_existing);
}

TEST_F(LensProfileMosaic, ARawFilesProfileStraightensAnotherRawFileAsAPeerDeveloperDoes) {
  const fs::path home = fTemp.Path(), log = home / "log.txt";
  fs::path views, lcp;
  ASSERT_NO_FATAL_FAILURE(CalibrateCamera(home, views, lcp));

  const std::string check = "view" + std::to_string(kViews);
  wz_file_system_initialize();
  wz_lens_profile_manager::Initialize();

  // The three-channel DNG and the Bayer file of the same light, rendered
  // with the profile's distortion at 100 and its colour at 0, 50 and 100.
  // The three-channel file's uncorrected fringe is the lens's own.
  Measure optics;
  for (const std::string kind : {"-rgb.dng", ".dng"}) {
    SCOPED_TRACE(kind);
    wz_host host;
    // Read as the program reads a photograph.
    host.SetSaveLinearDNG(false);
    const std::string file = kestrin_test::Slurp((views / (check + kind)).string());
    dng_stream stream(file.data(), uint32(file.size()));
    const std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
    ASSERT_NE(negative, nullptr);
    Measure measures[3];
    for (const int chromatic : {0, 50, 100}) {
      const wz_params settings = RenderSettings(chromatic);
      const std::unique_ptr<dng_image> image = wz_render_to_new_image_at_crop_size(host, *negative, settings);
      ASSERT_NE(image, nullptr);
      ASSERT_EQ(image->Bounds(), dng_int_rect(0, 0, kH, kW));
      ASSERT_TRUE(MeasureRender(RenderedBGR(*image), measures[chromatic / 50]));
    }
    std::printf(
        "%s: red, blue from green at the outer corners %+.3f, %+.3f px without the profile's colour, "
        "%+.3f, %+.3f at half, %+.3f, %+.3f with; lines %.3f px rms; sd %.3f, %.3f without, %.3f, %.3f with\n",
        kind.c_str(), measures[0].red, measures[0].blue, measures[1].red, measures[1].blue, measures[2].red,
        measures[2].blue, measures[2].lineRms, measures[0].redSd, measures[0].blueSd, measures[2].redSd,
        measures[2].blueSd);
    RecordProperty("fringe_before_px" + kind, std::to_string(measures[0].Fringe()));
    RecordProperty("fringe_after_px" + kind, std::to_string(measures[2].Fringe()));
    RecordProperty("line_rms_px" + kind, std::to_string(measures[2].lineRms));
    if (kind == "-rgb.dng") optics = measures[0];
    EXPECT_GT(measures[0].Fringe(), 0.15);
    EXPECT_LE(measures[2].lineRms, 0.1);
    // A demosaic guided by green pulls a mosaic's red and blue part of the
    // way towards green; the correction must not move them the rest of the
    // lens's way on top of that.
    EXPECT_LE(measures[2].Fringe(), 0.05);
    EXPECT_NEAR(measures[1].red, 0.5 * optics.red, 0.05);
    EXPECT_NEAR(measures[1].blue, 0.5 * optics.blue, 0.05);
  }

  // The same light as sharp as the sensor's pixels (no lens blur), beside
  // the softly blurred photograph: on every road the Bayer file's red and
  // blue end on green, scattered from corner to corner by the correction no
  // more than the three-channel file's are.
  ASSERT_NO_FATAL_FAILURE(RenderPhotographs(
      home, "sharp", std::string("\"blur\": 0.0, \"views\": [") + kCheckView + "], \"mosaics\": [[1, 14, 600]]"));
  for (const fs::path& photo : {views / (check + ".dng"), home / "sharp/view0.dng"}) {
    SCOPED_TRACE(photo.string());
    // The three-channel file of the same light, corrected alike: the
    // spread the profile itself leaves.
    Measure threeFull, threeHalf, fullWithout, halfWithout;
    cv::Mat fullShown;
    const fs::path rgb = photo.parent_path() / (photo.stem().string() + "-rgb.dng");
    ASSERT_TRUE(MeasureRoad(rgb, home, Road::kFullSize, 100, threeFull));
    ASSERT_TRUE(MeasureRoad(rgb, home, Road::kHalfSize, 100, threeHalf));
    for (const Road road : {Road::kFullSize, Road::kHealSpot, Road::kPreviewRead, Road::kFromCache, Road::kHalfSize}) {
      SCOPED_TRACE(RoadName(road));
      if (road == Road::kHealSpot) wz_retouch_cache_start();
      // Without the correction the full-size roads render alike (the spot
      // lies off the chart): the plain one's figures stand for them all.
      Measure with;
      if (road == Road::kFullSize || road == Road::kHalfSize) {
        ASSERT_TRUE(MeasureRoad(photo, home, road, 0, road == Road::kFullSize ? fullWithout : halfWithout));
      }
      const Measure& without = road == Road::kHalfSize ? halfWithout : fullWithout;
      const fs::path cache = home / "cache" / photo.stem();
      fs::create_directories(cache);
      cv::Mat shown;
      ASSERT_TRUE(MeasureRoad(photo, cache, road, 100, with, &shown));
      if (road == Road::kFullSize) fullShown = shown;
      if (road == Road::kHealSpot) {
        // The spot heals its corner of the frame and nothing else.
        cv::Mat changed;
        cv::absdiff(shown, fullShown, changed);
        cv::cvtColor(changed, changed, cv::COLOR_BGR2GRAY);
        const cv::Rect corner(0, 0, 48, 48);
        EXPECT_GT(cv::countNonZero(changed(corner)), 100);
        changed(corner).setTo(0);
        EXPECT_EQ(cv::countNonZero(changed), 0);
      }
      if (road == Road::kHealSpot) wz_retouch_cache_stop();
      const Measure& three = road == Road::kHalfSize ? threeHalf : threeFull;
      std::printf(
          "%s, %s: %+.3f, %+.3f px (sd %.3f, %.3f) without, %+.3f, %+.3f (sd %.3f, %.3f) with; "
          "three-channel sd %.3f, %.3f\n",
          photo.filename().string().c_str(), RoadName(road), without.red, without.blue, without.redSd, without.blueSd,
          with.red, with.blue, with.redSd, with.blueSd, three.redSd, three.blueSd);
      EXPECT_LE(with.Fringe(), 0.05);
      if (road == Road::kHalfSize) {
        // Halving folds what the colours' lattice leaves into each corner
        // by its phase.
        EXPECT_LE(std::max(with.redSd, with.blueSd), 0.1);
      } else {
        // Corner refinement's own noise.
        constexpr double kSlack = 0.01;
        EXPECT_LE(with.redSd, std::max(without.redSd, three.redSd) + kSlack);
        EXPECT_LE(with.blueSd, std::max(without.blueSd, three.blueSd) + kSlack);
      }
    }
  }

  KESTRIN_NEED_PEERS("rawtherapee-cli");
  const fs::path tif = home / "peer.tif";
  ASSERT_EQ(raw_developer::Develop(
                views / (check + ".dng"), tif,
                "LcMode=lcp\nLCPFile=" + lcp.string() + "\nUseDistortion=true\nUseVignette=false\nUseCA=true\n",
                log.string()),
            0)
      << kestrin_test::Slurp(log.string());
  const cv::Mat developed = cv::imread(tif.string(), cv::IMREAD_ANYDEPTH | cv::IMREAD_COLOR);
  ASSERT_FALSE(developed.empty());
  // The peer's frame is its own (it may scale the corrected picture): its
  // chart is found afresh.
  Measure peer;
  ASSERT_TRUE(MeasureRender(developed, peer));
  const double peerRms = peer.lineRms;
  std::printf("peer developer: lines %.3f px rms\n", peerRms);
  RecordProperty("peer_line_rms_px", std::to_string(peerRms));
  EXPECT_LE(peerRms, 0.1);
}

// A 24-megapixel photograph takes minutes in the sanitizer build, whose
// tests run unoptimised; its roads are the smaller one's.
#if defined(KESTRIN_ADDRESS_SANITIZED)
constexpr bool kLargePhotographs = false;
#else
constexpr bool kLargePhotographs = true;
#endif

// Red and blue from green in the picture a render of the photograph starts
// from, at green's true corners: for a Bayer file, the one the engine makes
// with each colour from its own samples for the profile's colour; for a
// three-channel file, its own planes.
bool MeasureSource(const fs::path& photo, const std::vector<cv::Point2d>& truth, Measure& m) {
  wz_host host;
  bool served = false;
  const std::unique_ptr<wz_negative> negative = ReadPhoto(host, photo, served);
  if (!negative || !negative->Stage3Image()) return false;
  dng_digest16 key;
  const std::shared_ptr<const dng_image> apart = wz_apart_bayer_source(host, *negative, RenderSettings(100), 0, key);
  const bool mosaic = negative->BayerOrigin() != nullptr;
  if (mosaic != (apart != nullptr)) return false;
  const std::vector<cv::Point2f> expected(truth.begin(), truth.end());
  return MeasureAtTruth(RenderedBGR(apart ? *apart : *negative->Stage3Image()), expected, 1.0, m);
}

// The camera's photographs at the sensor sizes users bring, the chart near
// enough to reach into the frame's corners, softly blurred and as sharp as
// the pixels, full size and from level 1: no road reverses the fringe, red
// and blue end on green, scattered from corner to corner no more than
// without the correction. The three-channel file of the same light, which
// has no mosaic, shows what the measure reads where the profile lays red
// and blue on green. In a photograph as sharp as the pixels each corner's
// red and blue, sampled every other pixel, alias by where the corner falls
// on their lattice: moving the lattice one pixel (another phase of the
// mosaic, the same light) turns a corner's error over, and the sixteen
// outer corners' mean moves by up to 0.13 px. Each 1.6-megapixel
// photograph is therefore taken in the mosaic's four phases, their corners
// measured as one set; before the warp the engine's red and blue read there
// what the three-channel file's planes read. The road from level 1 renders
// what the full-size road renders, halved: it reads as far from green as
// the full-size render halved in 2 x 2 blocks, which moves no colour's
// light. The roads that read the same negative another way (heal spot,
// preview flag, negative cache) render the full-size road's pixels; at
// 24 MP the full-size road stands for them, in one phase.
TEST_F(LensProfileMosaic, RedAndBlueEndOnGreenIntoTheFramesCornersAtEverySize) {
  const fs::path home = fTemp.Path();
  fs::path calibration, lcp;
  ASSERT_NO_FATAL_FAILURE(CalibrateCamera(home, calibration, lcp));
  wz_file_system_initialize();
  wz_lens_profile_manager::Initialize();
  struct Photograph {
    int width, height;
    double blur;
    // The mosaic's phases, one photograph of the same light each.
    std::vector<int> phases;
    // How far red and blue from green before the warp may read from the
    // three-channel file's (one phase of a sharp photograph aliases most);
    // how far the road from level 1 may read from the full-size render
    // halved.
    double source, halved;
  };
  for (const Photograph& p :
       {Photograph{1600, 1200, 0.0, {0, 1, 2, 3}, 0.02, 0.05}, Photograph{1600, 1200, 1.0, {0, 1, 2, 3}, 0.01, 0.01},
        Photograph{5600, 4200, 0.0, {0}, 0.05, 0.03}, Photograph{5600, 4200, 1.0, {1}, 0.01, 0.01}}) {
    const bool large = p.width > 2000;
    if (large && !kLargePhotographs) continue;
    const std::string name = std::to_string(p.width) + "-blur" + std::to_string(int(p.blur));
    SCOPED_TRACE(name);
    // The camera's geometry at this sensor's size, one view for each phase.
    const double k = double(p.width) / kW;
    std::string views, mosaics;
    for (const int phase : p.phases) {
      views += std::string(views.empty() ? "" : ", ") + "[[0.0, 0.0, 0.0], [0.0, 0.0, 6.5]]";
      mosaics += std::string(mosaics.empty() ? "" : ", ") + "[" + std::to_string(phase) + ", 14, 512]";
    }
    char geometry[200];
    std::snprintf(geometry, sizeof geometry,
                  "\"width\": %d, \"height\": %d, \"focal\": %.4f, \"cx\": %.4f, \"cy\": %.4f, \"blur\": %.1f", p.width,
                  p.height, 780.0 * k, 487.3 * k, 352.6 * k, p.blur);
    ASSERT_NO_FATAL_FAILURE(RenderPhotographs(
        home, name, std::string(geometry) + ", \"views\": [" + views + "], \"mosaics\": [" + mosaics + "]"));
    int columns = 0, rows = 0;
    std::vector<std::array<cv::Point2d, 3>> truth;
    ASSERT_TRUE(chart_render::read_truth((home / name / "view0.txt").string(), columns, rows, truth));
    std::vector<cv::Point2d> green;
    for (const auto& corner : truth) green.push_back(corner[1]);
    const auto photo = [&](size_t i) { return home / name / ("view" + std::to_string(i) + ".dng"); };

    Measure three, threeSource;
    ASSERT_TRUE(MeasureRoad(home / name / "view0-rgb.dng", home, Road::kFullSize, 100, three, nullptr, &green));
    ASSERT_TRUE(MeasureSource(home / name / "view0-rgb.dng", green, threeSource));
    std::printf("%s, three-channel file: %+.3f, %+.3f (sd %.3f, %.3f); before the warp %+.3f, %+.3f\n", name.c_str(),
                three.red, three.blue, three.redSd, three.blueSd, threeSource.red, threeSource.blue);
    EXPECT_LE(three.Fringe(), 0.03);
    EXPECT_LE(std::max(three.redSd, three.blueSd), 0.07);

    std::vector<Measure> fullWithout, halfWithout, halved(p.phases.size()), sources(p.phases.size());
    for (size_t i = 0; i < p.phases.size(); ++i) {
      fullWithout.emplace_back();
      halfWithout.emplace_back();
      ASSERT_TRUE(MeasureRoad(photo(i), home, Road::kFullSize, 0, fullWithout.back(), nullptr, &green));
      ASSERT_TRUE(MeasureRoad(photo(i), home, Road::kHalfSize, 0, halfWithout.back(), nullptr, &green));
      ASSERT_TRUE(MeasureSource(photo(i), green, sources[i]));
    }
    const Measure source = Pooled(sources);
    std::printf("%s, before the warp: %+.3f, %+.3f (sd %.3f, %.3f)\n", name.c_str(), source.red, source.blue,
                source.redSd, source.blueSd);
    EXPECT_NEAR(source.red, threeSource.red, p.source);
    EXPECT_NEAR(source.blue, threeSource.blue, p.source);

    std::vector<Road> roads = {Road::kFullSize, Road::kHalfSize};
    if (!large) roads = {Road::kFullSize, Road::kHealSpot, Road::kPreviewRead, Road::kFromCache, Road::kHalfSize};
    for (const Road road : roads) {
      SCOPED_TRACE(RoadName(road));
      const bool half = road == Road::kHalfSize;
      std::vector<Measure> withs;
      for (size_t i = 0; i < p.phases.size(); ++i) {
        if (road == Road::kHealSpot) wz_retouch_cache_start();
        const fs::path cache = home / "cache" / name;
        fs::create_directories(cache);
        withs.emplace_back();
        const bool measured = MeasureRoad(photo(i), cache, road, 100, withs.back(), nullptr, &green,
                                          road == Road::kFullSize ? &halved[i] : nullptr);
        if (road == Road::kHealSpot) wz_retouch_cache_stop();
        ASSERT_TRUE(measured);
        const Measure& without = half ? halfWithout[i] : fullWithout[i];
        const Measure& with = withs.back();
        std::printf("%s phase %d, %s: %+.3f, %+.3f px (sd %.3f, %.3f) without, %+.3f, %+.3f (sd %.3f, %.3f) with\n",
                    name.c_str(), p.phases[i], RoadName(road), without.red, without.blue, without.redSd, without.blueSd,
                    with.red, with.blue, with.redSd, with.blueSd);
      }
      const Measure with = Pooled(withs), without = Pooled(half ? halfWithout : fullWithout);
      if (p.phases.size() > 1)
        std::printf(
            "%s, %s, the phases together: %+.3f, %+.3f px (sd %.3f, %.3f) without, %+.3f, %+.3f (sd %.3f, %.3f) with\n",
            name.c_str(), RoadName(road), without.red, without.blue, without.redSd, without.blueSd, with.red, with.blue,
            with.redSd, with.blueSd);
      RecordProperty(name + " " + RoadName(road) + " fringe_px", std::to_string(with.Fringe()));
      EXPECT_GT(without.red, 0.3);
      EXPECT_LT(without.blue, -0.3);
      EXPECT_LE(with.Fringe(), 0.05);
      EXPECT_LE(with.redSd, without.redSd);
      EXPECT_LE(with.blueSd, without.blueSd);
      if (half) {
        const Measure h = Pooled(halved);
        std::printf("%s, full size halved: %+.3f, %+.3f (sd %.3f, %.3f)\n", name.c_str(), h.red, h.blue, h.redSd,
                    h.blueSd);
        EXPECT_NEAR(with.red, h.red, p.halved);
        EXPECT_NEAR(with.blue, h.blue, p.halved);
      }
    }
  }
}

}  // namespace mosaic_profile_test
