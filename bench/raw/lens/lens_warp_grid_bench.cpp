// The lens-profile warp's grid map of a 24 MP image (6000 x 4000): each
// pixel's coordinates filled, then moved through the calculator's ratio
// table, beside OpenCV's initUndistortRectifyMap building the same maps
// for the same radial model (float maps, no rotation, the same scale), both
// on one thread.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "raw/input/wz_host.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/lens/wz_lens_profile_node.h"
#include "raw/lens/wz_warp_calculator.h"

namespace lens_warp_grid_bench {

namespace {

constexpr int kW = 6000, kH = 4000;
constexpr double kF = 4800.0, kK1 = -0.18, kK2 = 0.05, kK3 = -0.004;

std::unique_ptr<wz_warp_calculator> Calculator(wz_host& host) {
  wz_lens_distortion_profile model;
  model.fCommon.fFocalLengthX = model.fCommon.fFocalLengthY = kF;
  model.fCommon.fImageXCenter = (kW - 1) * 0.5;
  model.fCommon.fImageYCenter = (kH - 1) * 0.5;
  model.fRadial[0] = kK1;
  model.fRadial[1] = kK2;
  model.fRadial[2] = kK3;
  const dng_int_rect frame(0, 0, kH, kW);
  std::unique_ptr<wz_warp_calculator> c = MakeWarpCalculator(frame, frame, frame, frame, model, 1.0, 1.0);
  c->FindScale();
  c->Initialize(host, false);
  return c;
}

void BM_LensWarpGridMap(benchmark::State& state) {
  wz_host host;
  const std::unique_ptr<wz_warp_calculator> c = Calculator(host);
  std::vector<float> v(size_t(kW) * kH), h(size_t(kW) * kH);
  for (auto _ : state) {
    gWZRawKernelTable.FillCoordinates32(v.data(), h.data(), kH, kW, kW, 0, 0);
    c->MapGrid(v.data(), h.data(), kH, kW, kW);
    benchmark::DoNotOptimize(v.data());
    benchmark::DoNotOptimize(h.data());
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OpenCVInitUndistortRectifyMap(benchmark::State& state) {
  wz_host host;
  const double scale = Calculator(host)->Scale();
  const cv::Matx33d k(kF, 0, (kW - 1) * 0.5, 0, kF, (kH - 1) * 0.5, 0, 0, 1);
  const cv::Matx33d newK(kF / scale, 0, (kW - 1) * 0.5, 0, kF / scale, (kH - 1) * 0.5, 0, 0, 1);
  const std::vector<double> dist{kK1, kK2, 0.0, 0.0, kK3};
  cv::Mat mapX, mapY;
  // One thread each: the render maps its tiles on its own worker threads.
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  for (auto _ : state) {
    cv::initUndistortRectifyMap(k, dist, cv::Matx33d::eye(), newK, cv::Size(kW, kH), CV_32FC1, mapX, mapY);
    benchmark::DoNotOptimize(mapX.data);
  }
  cv::setNumThreads(threads);
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_LensWarpGridMap)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenCVInitUndistortRectifyMap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace lens_warp_grid_bench

KESTRIN_BENCH_MAIN(.pairs = {{"BM_LensWarpGridMap/min_time:2.000", "BM_OpenCVInitUndistortRectifyMap/min_time:2.000"}})
