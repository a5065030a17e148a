// The distortion model as a user meets it: an independent raw developer
// applies the written profile to a linear raw render of a chart through a
// known lens, and the chart's rows and columns in its output are straight.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "holdout_run.h"
#include "raw_developer.h"
#include "tests/support/RunProgram.h"
#include "xmp/XMP.hpp"

namespace {

namespace fs = std::filesystem;

// A 16-bit RGB TIFF (as OpenCV writes it) to a linear raw DNG.
const std::string kTiffToDng = std::string(raw_developer::kWriteDng) + R"(
import sys
write_dng(sys.argv[2], tifffile.imread(sys.argv[1]))
)";

// RMS distance of the chart's inner corners from the straight line fitted
// to their row or column; negative when the chart is not found.
double Straightness(const std::string& path, int columns, int rows) {
  const cv::Mat image = cv::imread(path, cv::IMREAD_ANYDEPTH | cv::IMREAD_COLOR);
  if (image.empty()) return -1;
  cv::Mat eight, grey;
  image.convertTo(eight, CV_8U, image.depth() == CV_16U ? 1.0 / 257 : 1.0);
  cv::cvtColor(eight, grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point2f> corners;
  if (!cv::findChessboardCorners(grey, cv::Size(columns, rows), corners,
                                 cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
    return -1;
  cv::cornerSubPix(grey, corners, cv::Size(7, 7), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 100, 1e-4));
  double squares = 0;
  size_t count = 0;
  auto line = [&](const std::vector<cv::Point2f>& points) {
    cv::Vec4f l;
    cv::fitLine(points, l, cv::DIST_L2, 0, 1e-6, 1e-6);
    for (const cv::Point2f& p : points) {
      const double d = (p.x - l[2]) * l[1] - (p.y - l[3]) * l[0];
      squares += d * d;
      ++count;
    }
  };
  for (int r = 0; r < rows; ++r)
    line(std::vector<cv::Point2f>(corners.begin() + r * columns, corners.begin() + (r + 1) * columns));
  for (int c = 0; c < columns; ++c) {
    std::vector<cv::Point2f> column;
    for (int r = 0; r < rows; ++r) column.push_back(corners[static_cast<size_t>(r * columns + c)]);
    line(column);
  }
  return std::sqrt(squares / static_cast<double>(count));
}

TEST(DistortionPeerTest, RawDeveloperStraightensTheChartWithTheWrittenProfile) {
  SXMPMeta::Initialize();
  const chart_render::HoldOutSet set = chart_render::holdout_sets()[1];  // 16-bit linear
  ASSERT_EQ(set.camera.output, chart_render::Params::Output::kLinear16);
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "distortion-raw-developer";
  const holdout::Outcome o = holdout::Run(set, dir);
  SXMPMeta::Terminate();
  ASSERT_EQ(o.result.status, kst::kChartCalibrationOk) << (o.result.messages.empty() ? "" : o.result.messages[0]);

  // A view with its board towards a frame corner, where the lens bends most.
  const fs::path tiff = dir / "view.tif", dng = dir / "view.dng";
  const std::string log = (dir / "log.txt").string();
  // Uncompressed: tifffile reads it without further codecs.
  ASSERT_TRUE(cv::imwrite(tiff.string(), o.views[0].image, {cv::IMWRITE_TIFF_COMPRESSION, 1}));
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, "-c", kTiffToDng, tiff.string(), dng.string()}, log),
            0)
      << kestrin_test::Slurp(log);
  double rms[2] = {0, 0};
  for (int corrected = 0; corrected < 2; ++corrected) {
    const fs::path tif = dir / (corrected ? "corrected.tif" : "plain.tif");
    const std::string lens =
        corrected ? "LcMode=lcp\nLCPFile=" + o.lcp + "\nUseDistortion=true\nUseVignette=false\nUseCA=false\n" : "";
    ASSERT_EQ(raw_developer::Develop(dng, tif, lens, log), 0) << kestrin_test::Slurp(log);
    rms[corrected] = Straightness(tif.string(), set.camera.columns, set.camera.rows);
    ASSERT_GE(rms[corrected], 0) << tif << ": chart not found";
  }
  std::printf("chart developed: rows and columns off straight by %.4f px plain, %.4f px with the written profile\n",
              rms[0], rms[1]);
  EXPECT_LE(rms[1], 0.10);
  EXPECT_LT(rms[1], 0.5 * rms[0]);
}

}  // namespace
