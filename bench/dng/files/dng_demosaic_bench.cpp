// Full-size bilinear demosaic of a 24-megapixel 16-bit RGGB mosaic, beside
// OpenCV's bilinear demosaic (cv::cvtColor) of the same samples: on one
// thread, on several (wall time, the host splitting the area task; OpenCV
// with as many threads), and both sides in turns for steady ratios; and the
// down-scaled path at a quarter.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "tests/support/ThreadedDngHost.h"

#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"

namespace dng_demosaic_bench {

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

// Our demosaic into a destination of its own, on a host with some threads.
struct OursBilinear {
  kestrin_test::ThreadedDngHost host;
  std::unique_ptr<dng_negative> negative;
  dng_mosaic_info m = Rggb();
  dng_simple_image dst;
  explicit OursBilinear(uint32 threads)
      : host(threads), negative(dng_negative::Make(host)), dst(Mosaic().Bounds(), 3, ttShort, gDefaultDNGAllocator) {
    // Once untimed, as OpenCV's first call allocates its output: rounds then
    // write into memory already mapped.
    Run();
  }
  void Run() {
    m.Interpolate(host, *negative, Mosaic(), dst, dng_int_point(1, 1), 0);
    benchmark::ClobberMemory();
  }
};

struct OpenCvBilinear {
  dng_pixel_buffer b = Mosaic().Buffer();
  const cv::Mat mosaic{kRows, kCols, CV_16U, b.fData, size_t(b.fRowStep) * 2};
  cv::Mat rgb;
  explicit OpenCvBilinear(int threads) {
    cv::setNumThreads(threads);
    Run();
  }
  void Run() {
    cv::cvtColor(mosaic, rgb, cv::COLOR_BayerBG2BGR);
    benchmark::ClobberMemory();
  }
};

void MegapixelRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kRows) * kCols * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OursBilinear(benchmark::State& state) {
  OursBilinear ours(uint32(state.range(0)));
  for (auto _ : state) ours.Run();
  MegapixelRate(state);
}

void BM_OpenCvBilinear(benchmark::State& state) {
  OpenCvBilinear peer(int(state.range(0)));
  for (auto _ : state) peer.Run();
  MegapixelRate(state);
}

// Both sides in turns with the same thread count; processor time for one
// thread, wall time for more.
void BM_InTurns(benchmark::State& state) {
  const int threads = int(state.range(0));
  OursBilinear ours{uint32(threads)};
  OpenCvBilinear peer(threads);
  kestrin_bench::AlternateWithPeer(
      state, [&] { ours.Run(); }, [&] { peer.Run(); }, threads > 1);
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

BENCHMARK(BM_OursBilinear)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvBilinear)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InTurns)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursDownScaled4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace dng_demosaic_bench

// Pairs compare processor time, so only the one-thread runs pair up; the
// threaded ratio comes from the runs in turns.
KESTRIN_BENCH_MAIN(.pairs = {{"BM_OursBilinear/1/real_time", "BM_OpenCvBilinear/1/real_time"}})
