// A textured source healed onto a smooth gradient, measured against the
// analytic image (the gradient times the source's detail), with OpenCV's
// seamless clone of the same spot reported beside it.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <string>

#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/local/wz_ellipse.h"
#include "raw/local/wz_heal_spot.h"
#include "raw/stages/wz_image_stats.h"
#include "tests/support/ThreadedDngHost.h"

namespace {

// Columns 0 to 63 hold the gradient to be healed and columns 64 to 127 the textured source.
const dng_int_rect kBounds(0, 0, 96, 128);
constexpr int32 kShift = 64;
// The spot covers rows 34 to 62 and columns 18 to 46, and its source columns 82 to 110, so neither
// reaches the other half.
constexpr double kCentreV = 48.0, kCentreH = 32.0, kRadius = 14.0;

double Ramp(int32 r, int32 c, uint32 p) { return 0.2 + 0.004 * r + 0.003 * c + 0.05 * p; }
double Detail(int32 r, int32 c) { return 1.0 + 0.15 * std::sin(0.8 * r) * std::sin(0.6 * c); }
double Base(int32 r, int32 c) { return 0.5 + 0.002 * r - 0.001 * c; }
double Pixel(int32 r, int32 c, uint32 p) { return c < kShift ? Ramp(r, c, p) : Base(r, c) * Detail(r, c); }
// Tests pixel centres against a radius of 12 rather than 14, which keeps the rim out of the error.
bool Inside(int32 r, int32 c) {
  const double dv = r + 0.5 - kCentreV, dh = c + 0.5 - kCentreH;
  return dv * dv + dh * dh < (kRadius - 2) * (kRadius - 2);
}
// The source's smooth Base must drop out and only its Detail come across, read 64 columns to the
// right where the source pixel lies.
double Want(int32 r, int32 c, uint32 p) { return Ramp(r, c, p) * Detail(r, c + kShift); }

TEST(HealSpotPeerTest, ATextureOnAGradientBesideOpenCVsSeamlessClone) {
  kestrin_test::ThreadedDngHost host(4);
  std::unique_ptr<dng_image> image = HostMakeImage(host, kBounds, 3, ttFloat);
  cv::Mat eight(int(kBounds.Height()), int(kBounds.Width()), CV_8UC3);
  {
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, host, *image, kBounds);
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = 0; r < kBounds.b; ++r)
        for (int32 c = 0; c < kBounds.r; ++c) {
          *b.DirtyPixel_T<real32>(r, c, p) = real32(Pixel(r, c, p));
          eight.at<cv::Vec3b>(r, c)[int(p)] = cv::saturate_cast<uint8>(Pixel(r, c, p) * 255.0);
        }
    image->Put(b);
  }
  HealSpot(host, *image, *image, kBounds, kBounds, wz_ellipse(kCentreV, kCentreH, kRadius, kRadius, 0.0),
           dng_int_point(0, kShift), 1.0);

  // side is 32, so the patch covers rows 32 to 63 and columns 80 to 111 and leaves a border of
  // zeros round the disc in the mask. OpenCV's Rect and Point take the column first.
  const int side = 2 * int(kRadius) + 4;
  const cv::Rect from(int(kCentreH) + kShift - side / 2, int(kCentreV) - side / 2, side, side);
  cv::Mat mask = cv::Mat::zeros(side, side, CV_8UC1);
  cv::circle(mask, cv::Point(side / 2, side / 2), int(kRadius), cv::Scalar(255), cv::FILLED);
  cv::Mat cloned;
  cv::seamlessClone(eight(from).clone(), eight, mask, cv::Point(int(kCentreH), int(kCentreV)), cloned,
                    cv::NORMAL_CLONE);

  dng_pixel_buffer healed;
  const auto block = MakeBufferForImage(healed, host, *image, kBounds);
  image->Get(healed);
  double ours = 0.0, theirs = 0.0;
  // Counts samples, not pixels: each plane of a pixel adds one, the same for both sums.
  int count = 0;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kBounds.b; ++r)
      for (int32 c = 0; c < kShift; ++c) {
        if (!Inside(r, c)) continue;
        ours += std::fabs(*healed.ConstPixel_T<real32>(r, c, p) - Want(r, c, p));
        theirs += std::fabs(cloned.at<cv::Vec3b>(r, c)[int(p)] / 255.0 - Want(r, c, p));
        ++count;
      }
  ours /= count;
  theirs /= count;
  RecordProperty("heal_mean_error", std::to_string(ours));
  RecordProperty("seamless_clone_mean_error", std::to_string(theirs));
  std::printf("mean error against the analytic image: heal %.5f, seamless clone %.5f\n", ours, theirs);
  // Only the heal is held to a limit. The clone works on 8-bit samples, whose rounding alone can
  // add about 0.002, so its error is recorded and merely has to be finite.
  EXPECT_LT(ours, 0.008);
  EXPECT_TRUE(std::isfinite(theirs));
}

}  // namespace
