// A 6000 x 4000 16-bit plane halved on one thread: BuildReducedImages
// rendering level 1 only, beside OpenCV's resize with INTER_AREA to the same
// size on the same samples.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/stages/wz_block_reduce.h"

namespace raw_block_reduce_bench {

namespace {

// Both benchmarks read one set of random samples, built on first use and kept for the life of the
// process, so they reduce identical data. The engine side copies the samples into an image before
// its loop, while the OpenCV side wraps them in place, which leaves only the reduction under the
// clock. Each ends by turning its iteration count into a rate of source pixels.
constexpr int32 kW = 6000, kH = 4000;

const std::vector<uint16>& Samples() {
  static const std::vector<uint16> samples = [] {
    std::vector<uint16> s(size_t(kW) * kH);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> value(0, 65535);
    for (uint16& v : s) v = uint16(value(rng));
    return s;
  }();
  return samples;
}

// The rate flag divides the total by the measured time: 10 iterations in 2 seconds are 240 MP over
// 2, or 120 MP/s. Pixels of the source are counted, not those of the halved result.
void SetRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BuildReducedImages(benchmark::State& state) {
  const dng_int_rect bounds(0, 0, kH, kW);
  wz_image source(bounds, 1, ttShort, gDefaultDNGAllocator);
  dng_pixel_buffer b;
  b.fArea = bounds;
  b.fPlanes = 1;
  b.fRowStep = kW;
  b.fColStep = 1;
  b.fPlaneStep = 0;
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  // The buffer's pointer is not const, hence the cast. The samples are shared with the other
  // benchmark, so nothing may write through it.
  b.fData = const_cast<uint16*>(Samples().data());
  source.Put(b);
  wz_host host;
  std::vector<std::unique_ptr<dng_image>> images;
  for (auto _ : state) {
    BuildReducedImages(host, source, bounds, dng_int_point(0, 0), ttShort, 1, 2, images, nullptr, nullptr, 1);
    benchmark::DoNotOptimize(images[1].get());
  }
  SetRate(state);
}

void BM_OpenCVResizeArea(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat src(kH, kW, CV_16UC1, const_cast<uint16*>(Samples().data()));
  cv::Mat dst;
  for (auto _ : state) {
    // Mat takes rows first but Size takes width first, so this asks for 3000 columns by 2000 rows.
    // The first call allocates dst and later ones reuse it.
    cv::resize(src, dst, cv::Size(kW / 2, kH / 2), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(dst.data);
  }
  SetRate(state);
}

}  // namespace

BENCHMARK(BM_BuildReducedImages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVResizeArea)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace raw_block_reduce_bench

KESTRIN_BENCH_MAIN()
