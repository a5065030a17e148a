// The warp stage against OpenCV's remap on the same maps: the transform's
// own pixel mapping is written into remap's coordinate maps and the
// source is resampled by remap's bicubic (a = -0.75, where ours takes
// B 0, C 0.5), edges replicated. The two must agree at 40 dB or more.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "raw/input/wz_params.h"
#include "raw/stages/wz_perspective_transform.h"
#include "raw/stages/wz_stage_warp.h"
#include "tests/raw/stages/ShiftWarp.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace warp_peer_test {

using namespace raw_stages_test;

namespace {

constexpr int32 kRows = 300, kCols = 400;
const dng_int_rect kArea(0, 0, kRows, kCols);

// A soft-edged checkerboard (the chart's own pattern) under slow colour
// waves: detail at the scale the resampling kernels differ on.
real64 Chart(int32 r, int32 c, uint32 p) {
  const real64 edge = std::sin(0.13 * r) * std::sin(0.11 * c);
  const real64 board = 0.5 + 0.35 * std::tanh(4.0 * edge);
  return std::clamp(board * (0.85 + 0.1 * std::cos(0.02 * r + 0.9 * p)) + 0.05, 0.0, 1.0);
}

template <typename T>
std::unique_ptr<wz_image> ChartImage(uint32 type) {
  std::vector<T> s;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c)
        s.push_back(type == ttFloat ? T(Chart(r, c, p)) : T(std::lround(Chart(r, c, p) * 65535.0)));
  return MakeImage(kArea, 3, type, s);
}

// remap of each plane through the transform's maps, against our samples;
// the PSNR over the whole image, full scale 1.
template <typename T>
real64 PeerPSNR(const wz_warp_transform& t, const dng_image& src, const dng_image& ours, int cvType, real64 unit) {
  cv::Mat mapV(kRows, kCols, CV_32F), mapH(kRows, kCols, CV_32F);
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c) {
      mapV.at<float>(r, c) = float(r);
      mapH.at<float>(r, c) = float(c);
    }
  t.MapBuffer(mapV.ptr<float>(), mapH.ptr<float>(), kRows, kCols, kCols, -1);
  const std::vector<T> in = ReadImage<T>(src), out = ReadImage<T>(ours);
  real64 sum = 0.0;
  for (uint32 p = 0; p < 3; ++p) {
    const cv::Mat plane(kRows, kCols, cvType, const_cast<T*>(in.data() + size_t(p) * kRows * kCols));
    cv::Mat peer;
    cv::remap(plane, peer, mapH, mapV, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c) {
        const real64 d = (real64(peer.at<T>(r, c)) - real64(out[(size_t(p) * kRows + r) * kCols + c])) / unit;
        sum += d * d;
      }
  }
  return 10.0 * std::log10(1.0 / (sum / (3.0 * kRows * kCols)));
}

}  // namespace

TEST(WarpPeer, WarpsAgreeWithOpenCVRemapOnTheSameMaps) {
  wz_host host;
  wz_negative negative(host);
  struct Case {
    const char* name;
    int32 rotate, vertical, horizontal, scale, distortion;
  } cases[] = {
      {"rotation", 50, 0, 0, 100, 0},
      {"keystone and scale", 0, 40, -25, 90, 0},
      {"barrel and rotation", -30, 0, 0, 100, -60},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    wz_params settings;
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), k.rotate);
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), k.vertical);
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveHorizontal"), k.horizontal);
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveScale"), k.scale);
    settings.fAdjust.Set(wz_adjust_param_index_of("LensManualDistortionAmount"), k.distortion);
    std::unique_ptr<wz_warp_transform> t = MakeUserWarpTransform(negative, settings, real64(kCols) / kRows);
    ASSERT_TRUE(t);
    const auto src16 = ChartImage<uint16>(ttShort);
    const auto ours16 = WarpImage(*t, host, *src16, kArea, false, false);
    const real64 psnr16 = PeerPSNR<uint16>(*t, *src16, *ours16, CV_16UC1, 65535.0);
    const auto src32 = ChartImage<real32>(ttFloat);
    const auto ours32 = WarpImage(*t, host, *src32, kArea, false, false);
    const real64 psnr32 = PeerPSNR<real32>(*t, *src32, *ours32, CV_32FC1, 1.0);
    std::printf("%s: 16-bit %.1f dB, float %.1f dB\n", k.name, psnr16, psnr32);
    EXPECT_GE(psnr16, 40.0);
    EXPECT_GE(psnr32, 40.0);
  }
}

}  // namespace warp_peer_test
