// A radial-only WarpRectilinear opcode on a smooth 16-bit image against
// OpenCV's remap through the same polynomial (bicubic, edges replicated)
// and against the DNG library's general warp.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"
#include "tests/raw/lens/RadialWarpImages.h"

using kestrin_test::MakePlanarImage;
using kestrin_test::PSNR16;
using kestrin_test::RadialParams;
using kestrin_test::ReadImage;
using kestrin_test::SmoothSamples16;

TEST(RadialWarpPeer, AgreesWithRemapAndTheLibraryWarp) {
  // The frame gives round numbers: half sizes 192 and 256 make a corner radius of 320.
  constexpr int32 kRows = 384, kCols = 512, kMargin = 16;
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetColorChannels(1);
  // At the corners the ratio is 0.99 + 0.04 - 0.012 + 0.003 = 1.021, so column 0 of the top row
  // reads from 256 - 1.021 * 256 = -5.4, outside the image. That is why the edge rule matters to
  // the comparison.
  const dng_warp_params_rectilinear params = RadialParams(1, 0.99, 0.04, -0.012, 0.003);
  const std::vector<uint16> samples = SmoothSamples16(kRows, kCols, 1);
  const dng_int_rect bounds(0, 0, kRows, kCols);

  std::unique_ptr<dng_image> ours = MakePlanarImage(bounds, 1, ttShort, samples);
  // Cloned before the first Apply, which works on the image it is given.
  std::unique_ptr<dng_image> library = ours->Clone();
  wz_opcode_WarpRectilinear(params, 1).Apply(host, *negative, ours);
  dng_opcode_WarpRectilinear(params, 1).Apply(host, *negative, library);
  const std::vector<uint16> oursSamples = ReadImage<uint16>(*ours);
  const std::vector<uint16> librarySamples = ReadImage<uint16>(*library);

  // The same model in double precision: the centre of the image, radii in
  // units of the farthest corner.
  const real64 cv = kRows * 0.5, ch = kCols * 0.5;
  const real64 radius = std::hypot(cv, ch);
  cv::Mat mapX(kRows, kCols, CV_32FC1), mapY(kRows, kCols, CV_32FC1);
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c) {
      const real64 dv = r - cv, dh = c - ch;
      // EvaluateRatio takes the squared radius, from 0 to 1. The corner gives exactly the limit,
      // and min keeps rounding from passing it.
      const real64 ratio = params.EvaluateRatio(0, std::min((dv * dv + dh * dh) / (radius * radius), 1.0));
      mapX.at<float>(r, c) = float(ch + ratio * dh);
      mapY.at<float>(r, c) = float(cv + ratio * dv);
    }
  // The Mat wraps the samples without copying them; the cast is needed for its constructor, and
  // remap only reads its source.
  const cv::Mat src(kRows, kCols, CV_16UC1, const_cast<uint16*>(samples.data()));
  cv::Mat remapped;
  cv::remap(src, remapped, mapX, mapY, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  const std::vector<uint16> peerSamples(remapped.ptr<uint16>(), remapped.ptr<uint16>() + kRows * kCols);

  // Without this, an opcode that did nothing could still score well on so smooth an image.
  EXPECT_NE(oursSamples, samples);
  const real64 vsRemap = PSNR16(oursSamples, peerSamples, kRows, kCols, 1, kMargin);
  const real64 vsLibrary = PSNR16(oursSamples, librarySamples, kRows, kCols, 1, kMargin);
  RecordProperty("psnr_remap_db", std::to_string(vsRemap));
  RecordProperty("psnr_library_db", std::to_string(vsLibrary));
  std::printf("interior PSNR: %.1f dB against cv::remap, %.1f dB against the library warp\n", vsRemap, vsLibrary);
  // 45 dB allows a root-mean-square difference of about 369 in 65535.
  EXPECT_GE(vsRemap, 45.0);
  EXPECT_GE(vsLibrary, 45.0);
}
