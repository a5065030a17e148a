#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "tests/raw/pipe/BilateralImages.h"

using namespace bilateral_test;

// The grid approximates the direct filter: the result stays within a loose
// PSNR of OpenCV's bilateral filter with the same widths (Gaussian sigmas).
TEST(BilateralGridPeer, CloseToTheDirectFilter) {
  struct Case {
    real64 spatial, range, minimumPsnr;
  };
  for (const Case& k : {Case{4, 0.1, 45}, Case{10, 0.2, 45}}) {
    const Plane in = TestScene(160, 240, 0.03f);
    const Plane ours = Filter(in, k.spatial, k.range);
    cv::Mat src(in.rows, in.cols, CV_32F, const_cast<float*>(in.v.data()));
    cv::Mat theirs;
    cv::bilateralFilter(src, theirs, int(std::ceil(3 * k.spatial)) * 2 + 1, k.range, k.spatial, cv::BORDER_REPLICATE);
    real64 sum = 0;
    for (int32 r = 0; r < in.rows; ++r)
      for (int32 c = 0; c < in.cols; ++c) sum += std::pow(real64(ours.At(r, c)) - theirs.at<float>(r, c), 2.0);
    const real64 psnr = 10.0 * std::log10(1.0 / (sum / real64(in.v.size())));
    std::printf("bilateral grid vs direct filter, s %g r %g: PSNR %.1f dB\n", k.spatial, k.range, psnr);
    EXPECT_GT(psnr, k.minimumPsnr);
  }
}
