// A render's warped source on a 24-megapixel (6000 x 4000) 16-bit
// three-channel negative with a keystone and rotation correction, at 1 and 8
// workers: warped afresh into an empty cache, and served again from the
// cache, which is what a second render of equal settings costs. Beside it
// OpenCV's warpPerspective (bicubic) of the same image on one 16-bit
// three-channel Mat, as the cost of a plain projective warp.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_render_perspective_cache_stage.h"

namespace raw_perspective_source_bench {

namespace {

constexpr int32 kW = 6000, kH = 4000;
const dng_int_rect kImage(0, 0, kH, kW);

uint16 Chart(int32 r, int32 c, uint32 p) {
  const double board = ((r / 125 + c / 125) % 2) ? 0.8 : 0.2;
  return uint16(std::lround((board + 0.05 * p + 0.05 * std::sin(0.001 * (r + c))) * 60000.0));
}

wz_negative& Negative() {
  static wz_host host;
  static std::unique_ptr<wz_negative> n = [] {
    auto negative = std::make_unique<wz_negative>(host);
    negative->SetColorChannels(3);
    auto image = std::make_unique<wz_image>(kImage, 3, ttShort, gDefaultDNGAllocator);
    std::vector<uint16> s(size_t(kW) * kH * 3);
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = 0; r < kH; ++r)
        for (int32 c = 0; c < kW; ++c) s[(size_t(p) * kH + r) * kW + c] = Chart(r, c, p);
    dng_pixel_buffer b;
    b.fArea = kImage;
    b.fPlanes = 3;
    b.fColStep = 1;
    b.fRowStep = kW;
    b.fPlaneStep = kW * kH;
    b.fPixelType = ttShort;
    b.fPixelSize = 2;
    b.fData = s.data();
    image->Put(b);
    negative->SetStage3Image(std::move(image));
    negative->SetDefaultCropSize(dng_unsigned_rational(kW, 1), dng_unsigned_rational(kH, 1));
    return negative;
  }();
  return *n;
}

wz_params Corrected() {
  wz_params s;
  s.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), 25);
  s.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), 20);
  return s;
}

void RunSource(wz_host& host, wz_negative& n, const wz_params& s, wz_image& out) {
  dng_int_rect area;
  std::unique_ptr<wz_pipe> pipe = BuildPerspectiveSource(host, n, s, 0, nullptr, area);
  pipe->AppendStage(new wz_stage_put_image(&out, false), true);
  pipe->PrepareAndRun(host, area, wz_buffer_16);
}

// cached 0: every run warps into an empty cache; 1: every run finds the
// cells of an earlier one.
void BM_PerspectiveSource(benchmark::State& state) {
  wz_negative& n = Negative();
  const wz_params s = Corrected();
  wz_host host;
  wz_image out(kImage, 3, ttShort, gDefaultDNGAllocator);
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const bool cached = state.range(1) != 0;
  if (cached) {
    wz_stage_result_cache_start(0);
    RunSource(host, n, s, out);
  }
  for (auto _ : state) {
    if (!cached) wz_stage_result_cache_start(0);
    RunSource(host, n, s, out);
    if (!cached) wz_stage_result_cache_stop();
  }
  if (cached) wz_stage_result_cache_stop();
  wz_set_bench_thread_maximum(0);
  state.counters["MP/s"] =
      benchmark::Counter(real64(kW) * kH * 1e-6 * real64(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OpenCVWarpPerspective(benchmark::State& state) {
  cv::setNumThreads(int(state.range(0)));
  cv::Mat src(kH, kW, CV_16UC3), dst;
  for (int32 r = 0; r < kH; ++r)
    for (int32 c = 0; c < kW; ++c) src.at<cv::Vec3w>(r, c) = cv::Vec3w(Chart(r, c, 0), Chart(r, c, 1), Chart(r, c, 2));
  // A keystone of about the same strength with a small turn.
  const cv::Point2f from[4] = {{0, 0}, {float(kW), 0}, {float(kW), float(kH)}, {0, float(kH)}};
  const cv::Point2f to[4] = {{300, 60}, {float(kW) - 240, -40}, {float(kW) + 60, float(kH)}, {-60, float(kH) + 40}};
  const cv::Mat m = cv::getPerspectiveTransform(from, to);
  for (auto _ : state) cv::warpPerspective(src, dst, m, src.size(), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  cv::setNumThreads(-1);
  state.counters["MP/s"] =
      benchmark::Counter(real64(kW) * kH * 1e-6 * real64(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PerspectiveSource)
    ->ArgNames({"workers", "cached"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVWarpPerspective)->ArgName("workers")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace raw_perspective_source_bench

KESTRIN_BENCH_MAIN()
