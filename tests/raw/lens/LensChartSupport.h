// Shared by the lens-profile end-to-end tests and benchmarks: chart
// photographs fitted by the calibration program into an installed ".lcp",
// a photograph of its camera and lens, and the measures of a correction.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/stages/wz_warp_transform.h"
#include "tests/support/RunProgram.h"
#include "tools/chart_render/ChartRender.h"

namespace raw_lens_test {

// The calibration program's profile "Chart calibration" of the views (as
// TIFF files in the folder), installed in the user's lens-profile folder of
// the data folder. False, with the program's output, when it fails.
inline bool WriteChartProfile(const std::string& program, const std::filesystem::path& data,
                              const std::vector<chart_render::Render>& views, const std::vector<std::string>& options,
                              std::string* log = nullptr) {
  const std::filesystem::path profiles = data / "Kestrin/Kelbo/Brenvar/DiduRavavers";
  std::filesystem::create_directories(profiles);
  std::vector<std::string> args = {
      program,  "--squares-x", "10",       "--squares-y",  "7",      "--square-size",        "72",
      "--make", "Canon",       "--camera", "Canon EOS 5D", "--lens", "EF24-70mm f/2.8L USM", "--raw"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--out");
  args.push_back((profiles / "Chart.lcp").string());
  for (size_t i = 0; i < views.size(); ++i) {
    args.push_back(data / ("view" + std::to_string(i) + ".tif"));
    if (!cv::imwrite(args.back(), views[i].image)) return false;
  }
  const bool ok =
      kestrin_test::RunProgram(args, data / "log.txt") == 0 && std::filesystem::exists(profiles / "Chart.lcp");
  if (!ok && log) *log = kestrin_test::Slurp(data / "log.txt");
  return ok;
}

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

}  // namespace raw_lens_test
