// The group fit on OpenCV's left*.jpg sample photographs (9 x 6 inner
// corners), against calibrateCamera with its default five coefficients on
// the same corners.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/profiles/RectiPatternCalibration.h"

TEST(SampleChartFitTest, ReprojectionErrorAtMostCalibrateCamera) {
  const cv::Size pattern(9, 6);
  RectiPatternCalibration run(RectiPatternCalibration::kRadialTangential, 0, 0);
  // Corners run row by row, nine to a row, so indices 0, 8, 45 and 53 in the outline are the
  // grid's extremes: (0, 0), (192, 0), (0, 120) and (192, 120). The detected outline below uses
  // the same indices, which keeps both in the same order.
  for (int r = 0; r < pattern.height; ++r)
    for (int c = 0; c < pattern.width; ++c) run.chart.corners.push_back({c * 24.0, r * 24.0, 1});
  run.chart.outline = {run.chart.corners[0], run.chart.corners[8], run.chart.corners[45], run.chart.corners[53]};
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  cv::Size size;
  for (int n = 1; n <= 14; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "left%02d.jpg", n);
    const std::string path = std::string(KESTRIN_TEST_DATA) + "/charts/" + name;
    // A photograph that is absent, unreadable or without a full set of corners is passed over, so
    // the count has to be asserted after the loop.
    if (!std::filesystem::exists(path)) continue;
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    std::vector<cv::Point2f> corners;
    if (grey.empty() || !cv::findChessboardCorners(grey, pattern, corners)) continue;
    cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
    size = grey.size();
    CornerSet set;
    set.SetCornerPoints(CornerSet::kGrey, corners.data(), corners.size());
    // The detection ran on grey only, so the three channel lists get the same corners.
    for (int list = 0; list < 3; ++list) set.channelCorners[static_cast<size_t>(list)] = set.corners;
    set.outline = {set.corners[0], set.corners[8], set.corners[45], set.corners[53]};
    run.images.push_back(set);
    std::vector<cv::Point3f> points;
    for (const HomogeneousPoint& p : run.chart.corners)
      points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), 0.f);
    object.push_back(points);
    // Pushed in step with run.images, so both fits see the same corners from the same photographs.
    image.push_back(corners);
  }
  ASSERT_GE(run.images.size(), 3u) << "left*.jpg photographs whose corners OpenCV found";
  // This is the size of the last photograph accepted; one size serves for all of them.
  run.profile.SetImageSize(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height));

  ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
  ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
  double mean = 0, deviation = 0;
  run.ResidualStatistics(CornerSet::kGrey, {}, mean, deviation);
  // Mean squared plus deviation squared is the mean square. The statistics are fractions of the
  // image diagonal, so at 640 x 480 a value of 0.001 becomes 0.8 px, comparable with
  // calibrateCamera's RMS.
  const double rms = std::sqrt(mean * mean + deviation * deviation) * std::hypot(size.width, size.height);

  cv::Mat K, d;
  std::vector<cv::Mat> rvecs, tvecs;
  const double reference = cv::calibrateCamera(object, image, size, K, d, rvecs, tvecs);
  std::printf("left*.jpg, %zu images: group fit RMS %.6f px, calibrateCamera RMS %.6f px\n", run.images.size(), rms,
              reference);
  EXPECT_LE(rms, reference + 1e-4);
  EXPECT_NEAR(run.geometric.focalX, K.at<double>(0, 0), 1.0);
  EXPECT_NEAR(run.geometric.centerX, K.at<double>(0, 2), 1.0);
}
