// The warp stage resampling the 24-megapixel (6000 x 4000) three-plane
// 16-bit noise image through the user's corrections (a 5 degree turn, a
// vertical keystone of 30 and a manual distortion of -40) at 1 and 8
// workers, wall time with reading and writing the engine images. Beside it
// OpenCV's remap with bicubic interpolation on the same pixels (interleaved
// 16-bit) and the same maps, computed once beforehand, at 1 and 8 threads.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "bench/raw/pipe/NoisePeers.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_perspective_transform.h"
#include "raw/stages/wz_stage_warp.h"

namespace raw_warp_bench {

namespace {

const dng_int_rect kImage(0, 0, kestrin_bench::kNoiseHeight, kestrin_bench::kNoiseWidth);

// The corrections, initialised for the whole image.
const wz_warp_transform& Transform() {
  static const std::unique_ptr<wz_warp_transform> t = [] {
    wz_host host;
    wz_negative negative(host);
    wz_params s;
    s.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), 50);
    s.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), 30);
    s.fAdjust.Set(wz_adjust_param_index_of("LensManualDistortionAmount"), -40);
    std::unique_ptr<wz_warp_transform> made =
        MakeUserWarpTransform(negative, s, real64(kImage.Width()) / real64(kImage.Height()));
    made->Initialize(host, kImage, GrowByHalf(kImage), kImage, kImage, kImage, kImage, true);
    return made;
  }();
  return *t;
}

void BM_WarpStage(benchmark::State& state) {
  const wz_warp_transform& t = Transform();
  kestrin_bench::RunStagesOverNoise(state, [&](dng_host& host, wz_pipe& pipe) {
    pipe.AppendStage(new wz_stage_warp(host, t, kImage, kestrin_bench::kNoisePlanes, false, false), true);
  });
}

void BM_OpenCVRemap(benchmark::State& state) {
  const int rows = kImage.Height(), cols = kImage.Width();
  static cv::Mat mapV, mapH;
  if (mapV.empty()) {
    mapV.create(rows, cols, CV_32F);
    mapH.create(rows, cols, CV_32F);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        mapV.at<float>(r, c) = float(r);
        mapH.at<float>(r, c) = float(c);
      }
    Transform().MapBuffer(mapV.ptr<float>(), mapH.ptr<float>(), uint32(rows), uint32(cols), cols, -1);
  }
  const cv::Mat src(rows, cols, CV_16UC3, const_cast<uint16_t*>(kestrin_bench::NoiseSamples().data()));
  cv::Mat dst;
  cv::setNumThreads(int(state.range(0)));
  for (auto _ : state) {
    cv::remap(src, dst, mapH, mapV, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.data);
  }
  kestrin_bench::ReportNoiseRate(state);
}

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_WarpStage)->Apply(Workers);
BENCHMARK(BM_OpenCVRemap)->Apply(Workers);

}  // namespace raw_warp_bench

KESTRIN_BENCH_MAIN()
