// The negative's pyramid: five 2 x 2 box halvings of a 24-megapixel
// (6000 x 4000 x 3, 16-bit) stage-3 image on 1 and 8 worker threads, beside
// OpenCV's area resize to half size on as many threads.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "bench/RandomSamples.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_thread.h"

namespace raw_pyramid_bench {

namespace {

constexpr int kW = 6000, kH = 4000, kPlanes = 3;

std::vector<uint16_t>& Picture() {
  static std::vector<uint16_t> pixels = kestrin_bench::RandomSamples16(size_t(kW) * kH * kPlanes);
  return pixels;
}

std::unique_ptr<dng_image> Stage3(dng_host& host) {
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, kH, kW), kPlanes, ttShort);
  dng_pixel_buffer buffer;
  buffer.fArea = image->Bounds();
  buffer.fPlanes = kPlanes;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fColStep = kPlanes;
  buffer.fRowStep = kW * kPlanes;
  buffer.fData = Picture().data();
  image->Put(buffer);
  return image;
}

void SetMegapixels(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PyramidHalvings(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  wz_host host;
  const std::unique_ptr<dng_image> stage3 = Stage3(host);
  for (auto _ : state) {
    std::unique_ptr<dng_image> level = wz_halve_image(host, *stage3);
    for (uint32 i = 2; i < kWZPyramidLevels; ++i) level = wz_halve_image(host, *level);
    benchmark::DoNotOptimize(level.get());
  }
  wz_set_bench_thread_maximum(0);
  SetMegapixels(state);
}

void BM_OpenCVAreaHalvings(benchmark::State& state) {
  cv::setNumThreads(int(state.range(0)));
  const cv::Mat src(kH, kW, CV_16UC3, Picture().data());
  for (auto _ : state) {
    cv::Mat level = src;
    for (uint32 i = 1; i < kWZPyramidLevels; ++i) {
      cv::Mat half;
      cv::resize(level, half, cv::Size(level.cols / 2, level.rows / 2), 0, 0, cv::INTER_AREA);
      level = half;
    }
    benchmark::DoNotOptimize(level.data);
  }
  cv::setNumThreads(-1);
  SetMegapixels(state);
}

BENCHMARK(BM_PyramidHalvings)->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVAreaHalvings)->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The ratio compares processor time, so only the one-worker pair; the
// eight-worker rows are compared by their real time in the table.

}  // namespace raw_pyramid_bench

KESTRIN_BENCH_MAIN(.pairs = {{"BM_PyramidHalvings/workers:1/real_time", "BM_OpenCVAreaHalvings/workers:1/real_time"}})
