// A radial-only lens correction on 24 MP of 16-bit RGB (6000 x 4000, three
// planes) on one thread: the radial warp stage in a render pipe (read,
// warp, write), beside OpenCV's bicubic remap with its maps precomputed (in
// its fixed-point form, the fastest it offers) and beside the DNG library's
// general warp.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_warp.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_stage_radial_warp.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"

namespace raw_radial_warp_bench {

namespace {

constexpr int32 kW = 6000, kH = 4000;
constexpr uint32 kPlanes = 3;
// The rectangle takes top, left, bottom, right, so the height comes before the width.
const dng_int_rect kBounds(0, 0, kH, kW);

dng_warp_params_rectilinear Model() {
  dng_warp_params_rectilinear params;
  params.fPlanes = 1;
  params.fRadParams[0][0] = 0.99;
  params.fRadParams[0][1] = 0.04;
  params.fRadParams[0][2] = -0.012;
  params.fRadParams[0][3] = 0.003;
  return params;
}

// Interleaved RGB for OpenCV; the same samples go into the planar image.
const std::vector<uint16>& Interleaved() {
  // Built once, on first use, and then shared by the three benchmarks, so they read identical
  // samples. Values run from 2000 to at most 61999 and so fit 16 bits; row 1, column 2, plane 1
  // gives 2000 + 13 + 14 + 5000 = 7027.
  static const std::vector<uint16> samples = [] {
    std::vector<uint16> s(size_t(kW) * kH * kPlanes);
    for (int32 r = 0; r < kH; ++r)
      for (int32 c = 0; c < kW; ++c)
        for (uint32 p = 0; p < kPlanes; ++p)
          s[(size_t(r) * kW + c) * kPlanes + p] = uint16(2000 + ((r * 13 + c * 7 + p * 5000) % 60000));
    return s;
  }();
  return samples;
}

// The buffer describes the interleaved samples through its steps: 3 to the next column, 18000 to
// the next row and 1 to the next plane. Put only reads from it, which is why the const can be cast
// away.
std::unique_ptr<dng_image> Image(dng_host& host) {
  std::unique_ptr<dng_image> image = host.MakeImage(kBounds, kPlanes, ttShort);
  dng_pixel_buffer buffer;
  buffer.fArea = kBounds;
  buffer.fPlanes = kPlanes;
  buffer.fColStep = int32(kPlanes);
  buffer.fRowStep = kW * int32(kPlanes);
  buffer.fPlaneStep = 1;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = const_cast<uint16*>(Interleaved().data());
  image->Put(buffer);
  return image;
}

// Each iteration counts as 24 MP and the library divides by the elapsed time, so 10 iterations in
// 2 seconds report 120 MP/s.
void SetRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RadialWarpStage(benchmark::State& state) {
  // The limit holds for the whole process, so it is set back to 0 after the loop and does not
  // carry over into later benchmarks.
  wz_set_bench_thread_maximum(1);
  wz_host host;
  wz_negative negative(host);
  negative.SetColorChannels(kPlanes);
  const std::unique_ptr<dng_image> src = Image(host);
  const std::unique_ptr<dng_image> dst = host.MakeImage(kBounds, kPlanes, ttShort);
  std::unique_ptr<dng_warp_params> params = Model().Clone();
  wz_stage_radial_warp warp(kBounds, kPlanes, negative, params);
  warp.Initialize(host);
  wz_stage_get_image source(*src);
  wz_stage_put_image sink(dst.get(), true);
  // The stages are locals set up once and appended to a new pipe each time, in the order the
  // pixels pass through them. Building and preparing the pipe is therefore part of the measured
  // time, while making the images is not.
  for (auto _ : state) {
    wz_pipe pipe;
    pipe.AppendStage(&source, false);
    pipe.AppendStage(&warp, false);
    pipe.AppendStage(&sink, false);
    pipe.PrepareAndRun(host, kBounds, wz_buffer_16, wz_buffer_none);
  }
  wz_set_bench_thread_maximum(0);
  SetRate(state);
}

void BM_OpenCVRemapCubic(benchmark::State& state) {
  cv::setNumThreads(1);
  // The radius is half the diagonal, about 3605.6 pixels. The local cv hides nothing below,
  // because a name before :: is looked up without regard to variables.
  const real64 cv = kH * 0.5, ch = kW * 0.5, radius = std::hypot(cv, ch);
  const dng_warp_params_rectilinear params = Model();
  cv::Mat mapX(kH, kW, CV_32FC1), mapY(kH, kW, CV_32FC1);
  for (int32 r = 0; r < kH; ++r)
    for (int32 c = 0; c < kW; ++c) {
      const real64 dv = r - cv, dh = c - ch;
      // The minimum keeps rounding from pushing the corner past 1. At pixel (0, 0) the ratio is
      // 1.021, so the source lies at column 3000 - 3063 = -63 and row -42, outside the image,
      // where the remap repeats the edge pixels.
      const real64 ratio = params.EvaluateRatio(0, std::min((dv * dv + dh * dh) / (radius * radius), 1.0));
      mapX.at<float>(r, c) = float(ch + ratio * dh);
      mapY.at<float>(r, c) = float(cv + ratio * dv);
    }
  cv::Mat fixedXY, fixedFraction;
  // The maps become whole coordinates plus an index of the fraction in steps of 1/32 pixel. This
  // happens before the loop, so only the remap is timed.
  cv::convertMaps(mapX, mapY, fixedXY, fixedFraction, CV_16SC2);
  // This header wraps the shared samples without copying them, so the source must stay read-only.
  const cv::Mat src(kH, kW, CV_16UC3, const_cast<uint16*>(Interleaved().data()));
  cv::Mat dst(kH, kW, CV_16UC3);
  for (auto _ : state) {
    cv::remap(src, dst, fixedXY, fixedFraction, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.data);
  }
  SetRate(state);
}

void BM_LibraryGeneralWarp(benchmark::State& state) {
  dng_host host;  // its area tasks run on the calling thread
  const std::unique_ptr<dng_image> src = Image(host);
  const dng_warp_params_rectilinear params = Model();
  for (auto _ : state) {
    // The warp leaves its result in the image it is given. Each iteration takes a new clone,
    // untimed, so that it does not warp an already warped picture.
    state.PauseTiming();
    std::unique_ptr<dng_image> image = src->Clone();
    state.ResumeTiming();
    dng_apply_warp(host, params, 1.0, kPlanes, image);
    benchmark::DoNotOptimize(image.get());
  }
  SetRate(state);
}

}  // namespace

BENCHMARK(BM_RadialWarpStage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenCVRemapCubic)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LibraryGeneralWarp)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace raw_radial_warp_bench

// The names must include the suffix that MinTime or Iterations adds to them, so a change to a
// registration above needs the same change here.
KESTRIN_BENCH_MAIN(.pairs = {{"BM_RadialWarpStage/min_time:2.000", "BM_OpenCVRemapCubic/min_time:2.000"},
                             {"BM_RadialWarpStage/min_time:2.000", "BM_LibraryGeneralWarp/iterations:2"}})
