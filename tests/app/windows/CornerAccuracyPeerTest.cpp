// Where the per-point error of a calibration comes from, on rendered sets
// with the true corner of every channel: the corners our detector finds and
// those OpenCV's finder refines, each against the truth (bias and spread
// per channel, mean and 95th percentile of the distance), then our fit and
// OpenCV's calibration of the same corners, each channel on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "holdout_run.h"
#include "xmp/XMP.hpp"

namespace {

namespace fs = std::filesystem;

// Our lists 0, 1, 2 hold green, red and blue; the truth blue, green, red.
constexpr int kTruthOf[3] = {1, 2, 0};
constexpr const char* kChannelName[3] = {"green", "red", "blue"};
// The most our fit's per-point residual may exceed OpenCV's on the same
// corners, in quadrature, px.
constexpr double kMostFitExcessPx = 0.0075;

struct Errors {
  std::vector<cv::Point2d> offsets;

  void Add(const std::vector<cv::Point2d>& found, const std::vector<cv::Point2d>& truth) {
    if (found.size() != truth.size() || found.empty()) return;
    // A finder may start the board from its other end.
    const bool reversed = cv::norm(found.front() - truth.back()) < cv::norm(found.front() - truth.front());
    for (size_t k = 0; k < found.size(); ++k) offsets.push_back(found[k] - truth[reversed ? truth.size() - 1 - k : k]);
  }
  cv::Point2d Bias() const {
    cv::Point2d sum(0, 0);
    for (const auto& e : offsets) sum += e;
    return offsets.empty() ? sum : sum * (1.0 / double(offsets.size()));
  }
  double Spread() const {
    const cv::Point2d b = Bias();
    double squares = 0;
    for (const auto& e : offsets) squares += (e - b).dot(e - b);
    return offsets.empty() ? NAN : std::sqrt(squares / double(offsets.size()));
  }
  double Mean() const {
    double sum = 0;
    for (const auto& e : offsets) sum += cv::norm(e);
    return offsets.empty() ? NAN : sum / double(offsets.size());
  }
  double Percentile95() const {
    std::vector<double> d;
    for (const auto& e : offsets) d.push_back(cv::norm(e));
    if (d.empty()) return NAN;
    std::sort(d.begin(), d.end());
    return d[std::min(d.size() - 1, size_t(0.95 * double(d.size())))];
  }
};

std::vector<cv::Point2d> TruthOf(const chart_render::Render& view, int channel) {
  std::vector<cv::Point2d> t;
  for (const auto& corner : view.truth) t.push_back(corner[size_t(kTruthOf[channel])]);
  return t;
}

// OpenCV's finder on the grey image, its refinement (as the hold-out
// reference runs it) on each colour plane.
bool OpenCvCorners(const cv::Mat& image, const chart_render::Params& camera,
                   std::array<std::vector<cv::Point2d>, 3>& channels) {
  cv::Mat eight;
  if (image.depth() == CV_16U)
    image.convertTo(eight, CV_8U, 1.0 / 257);
  else
    eight = image;
  cv::Mat grey;
  cv::cvtColor(eight, grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point2f> found;
  if (!cv::findChessboardCorners(grey, cv::Size(camera.columns, camera.rows), found,
                                 cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
    return false;
  std::vector<cv::Mat> planes;
  cv::split(eight, planes);  // blue, green, red
  for (int c = 0; c < 3; ++c) {
    std::vector<cv::Point2f> refined = found;
    cv::cornerSubPix(planes[size_t(kTruthOf[c])], refined, cv::Size(5, 5), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 100, 1e-4));
    channels[size_t(c)].assign(refined.begin(), refined.end());
  }
  return true;
}

// OpenCV's calibration of one channel's corners: its per-point error and
// the number of points.
double OpenCvChannelRms(const std::vector<std::vector<cv::Point2d>>& views, const chart_render::Params& camera,
                        size_t& points) {
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  std::vector<cv::Point3f> board;
  for (int r = 0; r < camera.rows; ++r)
    for (int c = 0; c < camera.columns; ++c) board.emplace_back(float(c), float(r), 0.0f);
  points = 0;
  for (const auto& v : views) {
    if (v.size() != board.size()) continue;
    object.push_back(board);
    image.emplace_back(v.begin(), v.end());
    points += v.size();
  }
  if (image.size() < 3) return NAN;
  cv::Mat K, dist;
  std::vector<cv::Mat> rvecs, tvecs;
  return cv::calibrateCamera(object, image, cv::Size(camera.width, camera.height), K, dist, rvecs, tvecs);
}

class CornerAccuracyPeerTest : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() { SXMPMeta::Initialize(); }
  static void TearDownTestSuite() { SXMPMeta::Terminate(); }
};

TEST_P(CornerAccuracyPeerTest, CornersAndFitsAgainstTheTruthAndOpenCv) {
  const chart_render::HoldOutSet set = chart_render::holdout_sets()[GetParam()];
  const chart_render::Params& camera = set.camera;
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / ("corners-" + set.name);
  const holdout::Outcome o = holdout::Run(set, dir);
  ASSERT_EQ(o.result.status, kst::kChartCalibrationOk) << (o.result.messages.empty() ? "" : o.result.messages[0]);
  ASSERT_EQ(o.corners.size(), o.foundViews.size());

  Errors ours[3], theirs[3];
  std::array<std::vector<std::vector<cv::Point2d>>, 3> oursByView;
  for (size_t i = 0; i < o.corners.size(); ++i) {
    const chart_render::Render& view = o.views[o.foundViews[i]];
    for (int c = 0; c < 3; ++c) {
      std::vector<cv::Point2d> found;
      for (const HomogeneousPoint& p : o.corners[i].channelCorners[size_t(c)]) found.emplace_back(p.x / p.w, p.y / p.w);
      ours[c].Add(found, TruthOf(view, c));
      oursByView[size_t(c)].push_back(found);
    }
  }
  for (const chart_render::Render& view : o.views) {
    std::array<std::vector<cv::Point2d>, 3> channels;
    if (!OpenCvCorners(view.image, camera, channels)) continue;
    for (int c = 0; c < 3; ++c) theirs[c].Add(channels[size_t(c)], TruthOf(view, c));
  }
  double squares = 0;
  size_t count = 0;
  for (int c = 0; c < 3; ++c) {
    size_t points = 0;
    const double rms = OpenCvChannelRms(oursByView[size_t(c)], camera, points);
    squares += rms * rms * double(points);
    count += points;
    std::printf(
        "%s %s: ours bias (%+.4f, %+.4f) spread %.4f mean %.4f p95 %.4f (%zu); OpenCV bias (%+.4f, %+.4f) spread %.4f "
        "mean %.4f p95 %.4f (%zu)\n",
        set.name.c_str(), kChannelName[c], ours[c].Bias().x, ours[c].Bias().y, ours[c].Spread(), ours[c].Mean(),
        ours[c].Percentile95(), ours[c].offsets.size(), theirs[c].Bias().x, theirs[c].Bias().y, theirs[c].Spread(),
        theirs[c].Mean(), theirs[c].Percentile95(), theirs[c].offsets.size());
    ASSERT_FALSE(ours[c].offsets.empty());
    ASSERT_FALSE(theirs[c].offsets.empty());
  }
  const double opencvFit = count > 0 ? std::sqrt(squares / double(count)) : NAN;
  std::printf("%s: per-point error of the fits on our channel corners: ours %.4f px, OpenCV %.4f px\n",
              set.name.c_str(), o.channelRms, opencvFit);
  for (int c = 0; c < 3; ++c) {
    EXPECT_LE(ours[c].Mean(), theirs[c].Mean()) << kChannelName[c];
    EXPECT_LE(ours[c].Percentile95(), theirs[c].Percentile95()) << kChannelName[c];
  }
  // OpenCV fits each channel with poses of its own and five distortion
  // terms; ours shares the poses between the channels and fits fewer
  // terms, so it absorbs less: its residual on the same corners sits above
  // OpenCV's by a part of its own, about 0.005 to 0.007 px added in
  // quadrature on these sets whether the corners scatter 0.008 or 0.020 px,
  // and its field is closer to the truth (the hold-out test). A fit that
  // threw accuracy away would add more.
  EXPECT_LE(std::sqrt(std::max(0.0, o.channelRms * o.channelRms - opencvFit * opencvFit)), kMostFitExcessPx)
      << o.channelRms << " against " << opencvFit;
}

std::string SetName(const ::testing::TestParamInfo<size_t>& info) {
  return holdout::TestName(chart_render::holdout_sets()[info.param].name);
}

// The three rectilinear sets.
INSTANTIATE_TEST_SUITE_P(Sets, CornerAccuracyPeerTest, ::testing::Values<size_t>(0, 1, 2), SetName);

}  // namespace
