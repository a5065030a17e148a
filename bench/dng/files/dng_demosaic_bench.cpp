// Full-size bilinear demosaic of a 24-megapixel 16-bit RGGB mosaic on one
// thread, beside OpenCV's bilinear demosaic (cv::cvtColor) of the same
// samples; and the down-scaled path at a quarter.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

#include "bench/PeerRatio.h"

#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

constexpr int kRows = 4000, kCols = 6000;

const dng_simple_image& Mosaic() {
  static const std::unique_ptr<dng_simple_image> image = [] {
    auto im = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, kRows, kCols), 1, ttShort, gDefaultDNGAllocator);
    dng_pixel_buffer b = im->Buffer();
    for (int32 r = 0; r < kRows; ++r) {
      for (int32 c = 0; c < kCols; ++c) *b.DirtyPixel_T<uint16>(r, c) = uint16((r * 131 + c * 71 + r * c) & 0xFFFF);
    }
    return im;
  }();
  return *image;
}

dng_mosaic_info Rggb() {
  dng_mosaic_info m;
  m.fCFAPatternSize = dng_int_point(2, 2);
  m.fCFAPattern[0][0] = 0;
  m.fCFAPattern[0][1] = 1;
  m.fCFAPattern[1][0] = 1;
  m.fCFAPattern[1][1] = 2;
  m.fColorPlanes = 3;
  m.fCFAPlaneColor[1] = 1;
  m.fCFAPlaneColor[2] = 2;
  m.fSrcSize = dng_int_point(kRows, kCols);
  return m;
}

void BM_OursBilinear(benchmark::State& state) {
  const dng_simple_image& src = Mosaic();
  dng_host host;
  std::unique_ptr<dng_negative> negative = dng_negative::Make(host);
  dng_mosaic_info m = Rggb();
  dng_simple_image dst(src.Bounds(), 3, ttShort, gDefaultDNGAllocator);
  // Once untimed, as OpenCV's first call allocates its output: rounds then
  // write into memory already mapped.
  m.Interpolate(host, *negative, src, dst, dng_int_point(1, 1), 0);
  for (auto _ : state) {
    m.Interpolate(host, *negative, src, dst, dng_int_point(1, 1), 0);
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(kRows) * kCols * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OpenCvBilinear(benchmark::State& state) {
  cv::setNumThreads(1);
  const dng_simple_image& src = Mosaic();
  dng_pixel_buffer b = src.Buffer();
  const cv::Mat mosaic(kRows, kCols, CV_16U, b.fData, size_t(b.fRowStep) * 2);
  cv::Mat rgb;
  for (auto _ : state) {
    cv::cvtColor(mosaic, rgb, cv::COLOR_BayerBG2BGR);
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(kRows) * kCols * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OursDownScaled4(benchmark::State& state) {
  const dng_simple_image& src = Mosaic();
  dng_host host;
  std::unique_ptr<dng_negative> negative = dng_negative::Make(host);
  dng_mosaic_info m = Rggb();
  const dng_int_point size = m.OutputSize(dng_int_point(4, 4));
  dng_simple_image dst(dng_int_rect(0, 0, size.v, size.h), 3, ttShort, gDefaultDNGAllocator);
  for (auto _ : state) {
    m.Interpolate(host, *negative, src, dst, dng_int_point(4, 4), 0);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_OursBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursDownScaled4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return kestrin_bench::RunWithRatios(argc, argv, {{"BM_OursBilinear/real_time", "BM_OpenCvBilinear/real_time"}});
}
