// The denoise stage through the pipe on a 24-megapixel (6000 x 4000)
// 16-bit Y, C1, C2 image of shading and blocks with Gaussian noise of a
// known deviation, at 1 and 8 workers, beside OpenCV's non-local-means
// denoiser on the luminance plane. Non-local means costs minutes per 24
// megapixels, so it runs on a 1500 x 1000 crop; compare the MP/s rates.
// Both report the PSNR gain on the luminance plane (dB). The stage reads
// about 160 pixels around every tile, so it runs with the pipe's own tile
// choice (tile 0) and with 512-pixel tiles.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_stage_denoise.h"

namespace raw_denoise_bench {

namespace {

constexpr int32 kW = 6000, kH = 4000;
constexpr real64 kSigma = 600.0;
const dng_int_rect kImage(0, 0, kH, kW);

real64 Clean(int32 r, int32 c) {
  real64 y = 18000.0 + 12000.0 * std::sin(r * 0.01) * std::cos(c * 0.007);
  if ((r / 150 + c / 210) % 2) y += 14000.0;
  return y;
}

// Planar Y, C1, C2 samples (neutral chroma 32768 plus noise).
const std::vector<uint16>& Noisy() {
  static const std::vector<uint16> samples = [] {
    const size_t n = size_t(kW) * kH;
    std::vector<uint16> s(3 * n);
    std::mt19937 rng(3);
    std::normal_distribution<real64> noise(0.0, kSigma);
    for (int32 r = 0; r < kH; ++r)
      for (int32 c = 0; c < kW; ++c) {
        const size_t i = size_t(r) * kW + c;
        s[i] = uint16(std::clamp(std::lround(Clean(r, c) + noise(rng)), 0L, 65535L));
        s[n + i] = uint16(std::clamp(std::lround(32768 + 0.5 * noise(rng)), 0L, 65535L));
        s[2 * n + i] = uint16(std::clamp(std::lround(32768 + 0.5 * noise(rng)), 0L, 65535L));
      }
    return s;
  }();
  return samples;
}

dng_pixel_buffer Planar(const dng_int_rect& area, uint16* data) {
  dng_pixel_buffer b;
  b.fArea = area;
  b.fPlanes = 3;
  b.fColStep = 1;
  b.fRowStep = int32(area.Width());
  b.fPlaneStep = int32(area.Width() * area.Height());
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = data;
  return b;
}

// The gain over the noisy plane, from every 5th row and column.
real64 PsnrGain(const uint16* y, int32 rows, int32 cols, int32 stride) {
  real64 before = 0, after = 0;
  for (int32 r = 16; r < rows - 16; r += 5)
    for (int32 c = 16; c < cols - 16; c += 5) {
      const real64 clean = Clean(r, c);
      const real64 a = y[size_t(r) * stride + c] - clean, b = Noisy()[size_t(r) * kW + c] - clean;
      after += a * a, before += b * b;
    }
  return 10.0 * std::log10(before / after);
}

wz_denoise_stage_params Params() {
  wz_denoise_stage_params p;
  p.lumOn = p.colorOn = true;
  const real32 weights[4] = {1.0f, 0.43f, 0.21f, 0.12f};
  for (real32 w : weights) {
    const real32 t = w * real32(kSigma);
    p.edgeHigh.push_back(4 * t * 1.414f);
    p.edgeLow.push_back(4 * t);
    p.lumRange.push_back(-1.0f / ((5 * t) * (5 * t)));
    p.smoothFactor.push_back(1.0f);
  }
  p.chromaRadius = 8;
  p.chromaSpatial = -1.0 / 64.0;
  const real64 range = -1.0 / ((3 * 0.5 * kSigma / 65535) * (3 * 0.5 * kSigma / 65535));
  p.chromaRange[0] = p.chromaRange[1] = p.chromaRange[2] = range;
  p.chromaDetail = 0.3;
  return p;
}

void BM_DenoiseStage(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  wz_image src(kImage, 3, ttShort, gDefaultDNGAllocator);
  src.Put(Planar(kImage, const_cast<uint16*>(Noisy().data())));
  wz_image dst(kImage, 3, ttShort, gDefaultDNGAllocator);
  wz_host host;
  const wz_denoise_stage_params params = Params();
  for (auto _ : state) {
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    AppendStage_Denoise(pipe, params);
    AppendStage_PutImage(pipe, dst);
    if (state.range(1)) pipe.SetFixedTileSize(uint32(state.range(1)));
    pipe.PrepareAndRun(host, kImage, wz_buffer_16);
  }
  wz_set_bench_thread_maximum(0);
  std::vector<uint16> out(Noisy().size());
  dng_pixel_buffer b = Planar(kImage, out.data());
  dst.Get(b);
  state.counters["PSNR_gain_dB"] = PsnrGain(out.data(), kH, kW, kW);
  state.counters["MP/s"] =
      benchmark::Counter(real64(kW) * kH * 1e-6 * real64(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OpenCVNonLocalMeansCrop(benchmark::State& state) {
  cv::setNumThreads(int(state.range(0)));
  constexpr int32 rows = 1000, cols = 1500;
  const cv::Mat full(kH, kW, CV_16UC1, const_cast<uint16*>(Noisy().data()));
  const cv::Mat src = full(cv::Rect(0, 0, cols, rows)).clone();
  cv::Mat dst;
  for (auto _ : state) cv::fastNlMeansDenoising(src, dst, std::vector<float>{real32(kSigma)}, 7, 21, cv::NORM_L1);
  state.counters["PSNR_gain_dB"] = PsnrGain(dst.ptr<uint16>(), rows, cols, cols);
  state.counters["MP/s"] =
      benchmark::Counter(real64(rows) * cols * 1e-6 * real64(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_DenoiseStage)
    ->ArgNames({"workers", "tile"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 512})
    ->Args({8, 512})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVNonLocalMeansCrop)->ArgName("workers")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace raw_denoise_bench

KESTRIN_BENCH_MAIN()
