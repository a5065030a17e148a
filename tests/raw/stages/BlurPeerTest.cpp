// The 16-bit blur stage against OpenCV's Gaussian blur with the same
// deviation (width / sqrt 2) and replicated borders.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "raw/stages/wz_blur.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

// Smooth shading, hard edges and noise over the whole 16-bit range.
std::vector<uint16> TestScene(uint32 rows, uint32 cols) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 3000.0);
  std::vector<uint16> samples(size_t(rows) * cols);
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c) {
      double v = 20000.0 + 15000.0 * std::sin(r * 0.05) * std::cos(c * 0.08);
      if ((r / 23 + c / 31) % 2) v += 20000.0;
      if (c > cols - 12) v = 65535.0;
      samples[size_t(r) * cols + c] = uint16(std::clamp(v + noise(rng), 0.0, 65535.0));
    }
  return samples;
}

}  // namespace

// From a width of about 1.2 on, the pixel-integrated taps and OpenCV's
// point-sampled ones agree to 50 dB; narrower kernels are compared with
// OpenCV's separable filter over the exact integral of each pixel (erf).
TEST(BlurPeer, MatchesOpenCVGaussianBlur) {
  const uint32 rows = 150, cols = 203;
  const std::vector<uint16> samples = TestScene(rows, cols);
  auto image = MakeImage(dng_int_rect(0, 0, rows, cols), 1, ttShort, samples);
  const cv::Mat src(int(rows), int(cols), CV_16UC1, const_cast<uint16*>(samples.data()));
  for (real64 width : {0.5, 0.7, 1.0, 1.2, 2.5, 6.0, 15.0, 40.0}) {
    wz_stage_blur probe(1, &width);
    const int32 radius = int32(probe.MaxRadius());
    const std::vector<uint16> ours =
        ReadImage<uint16>(*RunPipe(*image, 1, 1, [&](dng_host&, wz_pipe& pipe) { AppendStage_Blur(pipe, 1, &width); }));
    const cv::Mat mine(int(rows), int(cols), CV_16UC1, const_cast<uint16*>(ours.data()));

    cv::Mat integrated(2 * radius + 1, 1, CV_64F);
    for (int32 k = -radius; k <= radius; ++k)
      integrated.at<double>(k + radius) = std::erf((k + 0.5) / width) - std::erf((k - 0.5) / width);
    integrated /= cv::sum(integrated)[0];
    cv::Mat exact;
    cv::sepFilter2D(src, exact, CV_16U, integrated, integrated, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
    EXPECT_GE(cv::PSNR(mine, exact, 65535.0), 50.0) << "width " << width;

    if (width >= 1.2) {
      cv::Mat sampled;
      const real64 sigma = width / std::sqrt(2.0);
      cv::GaussianBlur(src, sampled, cv::Size(2 * radius + 1, 2 * radius + 1), sigma, sigma, cv::BORDER_REPLICATE);
      EXPECT_GE(cv::PSNR(mine, sampled, 65535.0), 50.0) << "width " << width;
    }
  }
}
