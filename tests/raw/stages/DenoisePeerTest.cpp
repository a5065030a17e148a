// The denoise stage's luminance reduction beside OpenCV's non-local-means
// denoiser on synthetic noise of a known deviation; the gains are printed
// and recorded with the test results.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "raw/stages/wz_stage_denoise.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

// Shading, hard-edged blocks and fine bars: what noise reduction must keep.
std::vector<real64> CleanScene(uint32 rows, uint32 cols) {
  std::vector<real64> v(size_t(rows) * cols);
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c) {
      real64 y = 18000.0 + 12000.0 * std::sin(r * 0.03) * std::cos(c * 0.02);
      if ((r / 40 + c / 56) % 2) y += 14000.0;
      if (r > rows - 40 && (c / 4) % 2) y += 9000.0;
      v[size_t(r) * cols + c] = y;
    }
  return v;
}

real64 Psnr(const std::vector<real64>& clean, const std::vector<uint16>& y, uint32 rows, uint32 cols, uint32 margin) {
  real64 sum = 0;
  uint32 n = 0;
  for (uint32 r = margin; r < rows - margin; ++r)
    for (uint32 c = margin; c < cols - margin; ++c) {
      const real64 d = real64(y[size_t(r) * cols + c]) - clean[size_t(r) * cols + c];
      sum += d * d, ++n;
    }
  return 10.0 * std::log10(65535.0 * 65535.0 / (sum / n));
}

}  // namespace

TEST(DenoisePeer, PsnrGainBesideNonLocalMeans) {
  const uint32 rows = 256, cols = 320;
  const size_t n = size_t(rows) * cols;
  const std::vector<real64> clean = CleanScene(rows, cols);
  for (real64 sigma : {300.0, 900.0}) {
    std::mt19937 rng(17);
    std::normal_distribution<real64> noise(0.0, sigma);
    std::vector<uint16> noisy(3 * n, 32768);
    for (size_t i = 0; i < n; ++i) noisy[i] = uint16(std::clamp(std::lround(clean[i] + noise(rng)), 0L, 65535L));

    wz_denoise_stage_params p;
    p.lumOn = true;
    const real32 weights[4] = {1.0f, 0.43f, 0.21f, 0.12f};
    for (real32 w : weights) {
      const real32 t = w * real32(sigma);
      p.edgeHigh.push_back(4 * t * 1.414f);
      p.edgeLow.push_back(4 * t);
      p.lumRange.push_back(-1.0f / ((5 * t) * (5 * t)));
      p.smoothFactor.push_back(1.0f);
    }
    auto image = MakeImage(dng_int_rect(0, 0, rows, cols), 3, ttShort, noisy);
    auto out = RunPipe(
        *image, 3, wz_buffer_16, [&](dng_host&, wz_pipe& pipe) { AppendStage_Denoise(pipe, p); }, 256);
    std::vector<uint16> ours = ReadImage<uint16>(*out);
    ours.resize(n);

    cv::Mat src(int(rows), int(cols), CV_16UC1, noisy.data()), dst;
    cv::fastNlMeansDenoising(src, dst, std::vector<float>{real32(sigma)}, 7, 21, cv::NORM_L1);
    const std::vector<uint16> theirs(dst.ptr<uint16>(), dst.ptr<uint16>() + n);

    const real64 before = Psnr(clean, noisy, rows, cols, 8);
    const real64 gain = Psnr(clean, ours, rows, cols, 8) - before;
    const real64 peerGain = Psnr(clean, theirs, rows, cols, 8) - before;
    std::printf("sigma %.0f: noisy %.2f dB, gain %.2f dB (non-local means %.2f dB)\n", sigma, before, gain, peerGain);
    RecordProperty("gain_sigma_" + std::to_string(int(sigma)), std::to_string(gain));
    RecordProperty("peer_gain_sigma_" + std::to_string(int(sigma)), std::to_string(peerGain));
    // Beside sharp synthetic steps the coarser levels' share (an eighth on
    // structure) costs what the flat areas gain at low noise; inside the
    // blocks the noise must fall by more than half.
    EXPECT_GT(gain, 1.0) << sigma;
    real64 sum = 0;
    uint32 count = 0;
    for (uint32 r = 8; r < rows - 48; ++r)
      for (uint32 c = 8; c < cols - 8; ++c) {
        if (r % 40 < 6 || r % 40 > 34 || c % 56 < 6 || c % 56 > 50) continue;
        const real64 d = real64(ours[size_t(r) * cols + c]) - clean[size_t(r) * cols + c];
        sum += d * d, ++count;
      }
    EXPECT_LT(std::sqrt(sum / count), 0.5 * sigma) << sigma;
  }
}
