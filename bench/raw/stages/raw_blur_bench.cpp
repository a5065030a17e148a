// One 16-bit plane of 6000 x 4000 blurred on one thread: BlurPlane16 with
// the source padded by the radius beforehand, beside OpenCV's GaussianBlur
// (deviation width / sqrt 2, the same kernel size, replicated border, one
// thread) on the same samples.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/stages/wz_blur.h"

namespace raw_blur_bench {

namespace {

// Both sides take their radius from MakeGaussianKernel16 for the same width, so the two kernels
// span the same number of samples. The engine side first builds a padded copy of the shared
// samples, then times BlurPlane16 from source through temp to destination. The OpenCV side wraps
// the samples directly and leaves the border to GaussianBlur. Samples are signed and cover the
// whole 16-bit range.
constexpr int32 kW = 6000, kH = 4000;

const std::vector<int16>& Samples() {
  static const std::vector<int16> samples = [] {
    std::vector<int16> s(size_t(kW) * kH);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> value(-32768, 32767);
    for (int16& v : s) v = int16(value(rng));
    return s;
  }();
  return samples;
}

// Wraps memory without copying. Rows must be packed with no gap, since the row step is the area's
// width, and data must point at the area's top left sample, which is (-r, -r) for the padded
// source.
dng_pixel_buffer Plane(const dng_int_rect& area, int16* data) {
  dng_pixel_buffer b;
  b.fArea = area;
  b.fPlanes = 1;
  b.fRowStep = int32(area.Width());
  b.fColStep = 1;
  b.fPlaneStep = 0;
  b.fPixelType = ttSShort;
  b.fPixelSize = 2;
  b.fData = data;
  return b;
}

void SetRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Benchmark arguments are integers, so the width travels in tenths: 50 stands for 5.0.
real64 Width(const benchmark::State& state) { return real64(state.range(0)) / 10.0; }

void BM_BlurPlane16(benchmark::State& state) {
  std::vector<int16> taps(kWZMaxBlurRadius + 1);
  const uint32 radius = MakeGaussianKernel16(taps.data(), kWZMaxBlurRadius, Width(state));
  const int32 r = int32(radius);
  const dng_int_rect area(0, 0, kH, kW);
  const dng_int_rect padded(-r, -r, kH + r, kW + r);
  std::vector<int16> src(size_t(padded.Width()) * padded.Height());
  const std::vector<int16>& samples = Samples();
  // Adding r turns the padded coordinates, which start at -r, into indices from 0, and the clamp
  // repeats the edge samples. With r = 3, column -3 lands at index 0 and column 6002 at index
  // 6005, reading sample columns 0 and 5999.
  for (int32 row = padded.t; row < padded.b; ++row)
    for (int32 col = padded.l; col < padded.r; ++col)
      src[size_t(row + r) * padded.Width() + size_t(col + r)] =
          samples[size_t(std::clamp(row, 0, kH - 1)) * kW + size_t(std::clamp(col, 0, kW - 1))];
  // The intermediate plane keeps the r extra rows above and below but only the image's own
  // columns: the shape left by a pass along the rows, with what a pass down the columns still has
  // to read.
  std::vector<int16> temp(size_t(padded.Height()) * kW), dst(size_t(kW) * kH);
  const dng_pixel_buffer s = Plane(padded, src.data());
  dng_pixel_buffer t = Plane(dng_int_rect(padded.t, 0, padded.b, kW), temp.data());
  dng_pixel_buffer d = Plane(area, dst.data());
  for (auto _ : state) {
    BlurPlane16(s, 0, t, 0, d, 0, area, radius, taps.data());
    benchmark::DoNotOptimize(dst.data());
  }
  state.counters["radius"] = radius;
  SetRate(state);
}

void BM_OpenCVGaussianBlur(benchmark::State& state) {
  std::vector<int16> taps(kWZMaxBlurRadius + 1);
  const int radius = int(MakeGaussianKernel16(taps.data(), kWZMaxBlurRadius, Width(state)));
  cv::setNumThreads(1);
  const cv::Mat src(kH, kW, CV_16SC1, const_cast<int16*>(Samples().data()));
  cv::Mat dst;
  // A Gaussian written as exp(-x² / w²) has deviation w / sqrt 2, so width 5.0 becomes about 3.54.
  const double sigma = Width(state) / std::sqrt(2.0);
  for (auto _ : state) {
    cv::GaussianBlur(src, dst, cv::Size(2 * radius + 1, 2 * radius + 1), sigma, sigma, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.data);
  }
  state.counters["radius"] = radius;
  SetRate(state);
}

}  // namespace

// Widths in tenths: 1.0, 5.0 and 20.0.
BENCHMARK(BM_BlurPlane16)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVGaussianBlur)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace raw_blur_bench

KESTRIN_BENCH_MAIN()
