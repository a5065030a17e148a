// Resampling 16-bit RGB to 50 % and 25 %, and the rectilinear warp, each
// beside OpenCV (cv::resize INTER_CUBIC, cv::remap INTER_CUBIC with maps
// from the same polynomial), on 1 and 8 threads.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_resample.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_warp.h"

namespace dng_resample_bench {

namespace {

// Runs each operation through the dng classes and through OpenCV on equal samples. Source builds
// the image on first use, and SourceMat copies it into a matrix. ThreadedHost carries the thread
// count on the dng side, and cv::setNumThreads sets it on the other. Barrel defines the warp for
// both, used directly by one and turned into coordinate maps for the other.
constexpr int kRows = 2000, kCols = 3000;

class ThreadedHost : public dng_host {
 public:
  explicit ThreadedHost(uint32 threads) : fThreads(threads) {}
  void PerformAreaTask(dng_area_task& task, const dng_int_rect& area) override {
    dng_area_task::PerformThreaded(task, area, &Allocator(), nullptr, fThreads);
  }
  // Reports the same count that PerformAreaTask passes on; the two must agree for callers that
  // plan their work by thread.
  uint32 AreaTaskThreadCount() const override { return fThreads; }
  uint32 fThreads;
};

const dng_simple_image& Source() {
  static const std::unique_ptr<dng_simple_image> image = [] {
    auto im = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, gDefaultDNGAllocator);
    dng_pixel_buffer b = im->Buffer();
    // Values run from 2768 to 62768, so the cast to uint16 cannot wrap. Adding p shifts the phase,
    // which makes the three planes differ.
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c)
        for (uint32 p = 0; p < 3; ++p)
          *b.DirtyPixel_T<uint16>(r, c, p) = uint16(32768 + 30000 * std::sin(r * 0.013 + p) * std::cos(c * 0.021));
    return im;
  }();
  return *image;
}

// The returned matrix shares its pixels with the static one, as cv::Mat copies do, so callers must
// only read it.
cv::Mat SourceMat() {
  static const cv::Mat m = [] {
    cv::Mat out(kRows, kCols, CV_16UC3);
    dng_pixel_buffer b = Source().Buffer();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        for (int p = 0; p < 3; ++p) out.ptr<uint16>(r)[3 * c + p] = *b.ConstPixel_T<uint16>(r, c, uint32(p));
    return out;
  }();
  return m;
}

// The radial factor is 1 - 0.08 r^2 + 0.02 r^4, which gives 0.94 at radius 1. The remaining radial
// term and the tangential ones stay zero. One plane of coefficients serves all three image planes.
dng_warp_params_rectilinear Barrel() {
  dng_vector k(4), t(2);
  k[0] = 1.0;
  k[1] = -0.08;
  k[2] = 0.02;
  dng_vector rad[4] = {k, k, k, k}, tan[4] = {t, t, t, t};
  return dng_warp_params_rectilinear(1, rad, tan, dng_point_real64(0.5, 0.5));
}

// Args: divisor, threads.
void BM_ResampleDng(benchmark::State& state) {
  const int32 d = int32(state.range(0));
  ThreadedHost host(uint32(state.range(1)));
  Source();  // built outside the timing
  dng_simple_image dst(dng_int_rect(0, 0, kRows / d, kCols / d), 3, ttShort, gDefaultDNGAllocator);
  for (auto _ : state) host.ResampleImage(Source(), dst);
  // Counts source pixels, 6,000,000 a pass, whatever the divisor, so rates for 2 and 4 refer to
  // the same input.
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kCols);
}
BENCHMARK(BM_ResampleDng)
    ->Args({2, 1})
    ->Args({2, 8})
    ->Args({4, 1})
    ->Args({4, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ResampleOpenCV(benchmark::State& state) {
  const int d = int(state.range(0));
  cv::setNumThreads(int(state.range(1)));
  const cv::Mat src = SourceMat();
  cv::Mat dst;
  // cv::Size takes the width first, unlike the row-first rectangles of the dng side. The zero
  // scale factors make OpenCV derive them from the size.
  for (auto _ : state) cv::resize(src, dst, cv::Size(kCols / d, kRows / d), 0, 0, cv::INTER_CUBIC);
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kCols);
}
BENCHMARK(BM_ResampleOpenCV)
    ->Args({2, 1})
    ->Args({2, 8})
    ->Args({4, 1})
    ->Args({4, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Args: threads.
void BM_WarpDng(benchmark::State& state) {
  ThreadedHost host(uint32(state.range(0)));
  Source();
  const auto params = Barrel();
  for (auto _ : state) {
    // The warp works through the image pointer it is given, so each pass needs its own clone to
    // start from unwarped pixels. The cloning is part of the measured time.
    std::unique_ptr<dng_image> image = Source().Clone();
    dng_apply_warp(host, params, 1.0, 3, image);
    benchmark::DoNotOptimize(image.get());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kCols);
}
BENCHMARK(BM_WarpDng)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarpOpenCV(benchmark::State& state) {
  cv::setNumThreads(int(state.range(0)));
  const cv::Mat src = SourceMat();
  cv::Mat mapX(kRows, kCols, CV_32F), mapY(kRows, kCols, CV_32F);
  {
    dng_simple_image scratch(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, gDefaultDNGAllocator);
    // Asking the dng filter for source positions gives OpenCV the same geometry. The maps are
    // filled before the loop, so their cost is not in the OpenCV time.
    dng_filter_warp warp(Source(), scratch, 1.0, 3, Barrel().Clone());
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const dng_point_real64 q = warp.GetSrcPixelPosition(dng_point_real64(r, c), 0);
        // In remap, x is the column and y the row, hence h goes to mapX and v to mapY.
        mapX.at<float>(r, c) = float(q.h);
        mapY.at<float>(r, c) = float(q.v);
      }
  }
  cv::Mat dst;
  for (auto _ : state) cv::remap(src, dst, mapX, mapY, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kCols);
}
BENCHMARK(BM_WarpOpenCV)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace dng_resample_bench

KESTRIN_BENCH_MAIN()
