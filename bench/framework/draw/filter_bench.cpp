// Neighbourhood filters and mask compositing on a 2048 x 2048 8-bit plane,
// one thread, beside OpenCV's box, median and erosion on the same image.
// The framework's source is the destination plus the window's margins;
// OpenCV filters the same-size image with a replicated border.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>

#include "bench/BenchMain.h"
#include "framework/core/drawing/CBlendTable.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/NeighbourhoodFilters.h"
#include "framework/draw/PixelCompositing.h"

namespace filter_bench {

namespace {

using namespace Tarvo;  // NOLINT(google-build-using-namespace)

constexpr int kSide = 2048;

// Returns a plane source made once per margin and kept for the life of the process, so its random
// fill is paid on first use only. The margin indexes the array and must lie between 0 and 15.
// Callers share the pixmap and must only read it, or later benchmarks would get other input.
CMemoryPixmap& Source(int margin) {
  static CMemoryPixmap* pixmaps[16] = {};
  if (!pixmaps[margin]) {
    auto* p = new CMemoryPixmap(8, kSide + margin, kSide + margin, 3, 4, 0);
    std::mt19937 random(5);
    // The fixed seed gives the same bytes on every run, and the loop fills the whole storage,
    // whatever the row stride.
    for (std::uint32_t i = 0; i < p->GetStorageLength(); ++i) p->GetBaseAddress()[i] = std::uint8_t(random());
    pixmaps[margin] = p;
  }
  return *pixmaps[margin];
}

CPixelBuffer Plane(CMemoryPixmap& p, int planes = 1) {
  CPixelBuffer b;
  p.DescribeArea(b, 0, 0, 0, 0, 0, planes);
  return b;
}

// Times `run` on one plane, writing kSide x kSide pixels from a source enlarged by window - 1 on
// each axis: window 3 reads 2050 x 2050, window 15 reads 2062 x 2062.
template <class Run>
void Filter(benchmark::State& state, int window, Run run) {
  CMemoryPixmap dst(8, kSide, kSide, 1, 4, 0);
  // Source is called before the loop so that its first-use fill stays out of the time.
  const CPixelBuffer d = Plane(dst), s = Plane(Source(window - 1));
  for (auto _ : state) {
    run(d, s, window);
    // Makes the compiler treat the written pixels as observed, so the filter's stores cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  // Counts destination pixels only, 4,194,304 a run, so rates for different windows compare
  // directly.
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_BoxMean(benchmark::State& state) {
  Filter(state, int(state.range(0)), [](auto& d, auto& s, int w) { PixBoxMean8(d, s, w, w, 0, true); });
}
void BM_Median(benchmark::State& state) {
  // The rank is the middle one counted from 1: 5 of 9 for window 3, 113 of 225 for window 15.
  Filter(state, int(state.range(0)), [](auto& d, auto& s, int w) { PixRankFilter8(d, s, w, w, (w * w + 1) / 2, 0); });
}
void BM_Minimum(benchmark::State& state) {
  Filter(state, int(state.range(0)), [](auto& d, auto& s, int w) { PixMinFilter8(d, s, w, w); });
}
void BM_Mode(benchmark::State& state) {
  Filter(state, int(state.range(0)), [](auto& d, auto& s, int w) { PixModeFilter8(d, s, w, w, 0); });
}

// The inner Mat only borrows the pixmap's memory, with its row stride; clone() gives the result
// pixels of its own.
cv::Mat Image() {
  CMemoryPixmap& p = Source(0);
  return cv::Mat(kSide, kSide, CV_8UC1, p.GetBaseAddress(), std::size_t(p.GetRowBytes())).clone();
}

template <class Run>
void Peer(benchmark::State& state, Run run) {
  const cv::Mat image = Image();
  // Already of the result's size and type, so OpenCV has no need to allocate it inside the timed
  // loop.
  cv::Mat out(kSide, kSide, CV_8UC1);
  // This setting is global to OpenCV and is not restored afterwards.
  cv::setNumThreads(1);
  for (auto _ : state) {
    run(image, out, int(state.range(0)));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_OpenCVBlur(benchmark::State& state) {
  Peer(state, [](const cv::Mat& in, cv::Mat& out, int w) { cv::blur(in, out, cv::Size(w, w)); });
}
void BM_OpenCVMedian(benchmark::State& state) {
  Peer(state, [](const cv::Mat& in, cv::Mat& out, int w) { cv::medianBlur(in, out, w); });
}
void BM_OpenCVErode(benchmark::State& state) {
  Peer(state, [](const cv::Mat& in, cv::Mat& out, int w) {
    // Erosion with a full rectangle takes the minimum over the window, which makes it the peer of
    // BM_Minimum. The element is built on each run and counts in the time.
    cv::erode(in, out, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(w, w)));
  });
}

void BM_MaskBlend3(benchmark::State& state) {
  CMemoryPixmap dst(8, kSide, kSide, 3, 4, 0), mask(8, kSide, kSide, 1, 4, 0);
  // Seeded differently from Source, since the same seed would give the mask the source's byte
  // sequence.
  std::mt19937 random(9);
  for (std::uint32_t i = 0; i < mask.GetStorageLength(); ++i) mask.GetBaseAddress()[i] = std::uint8_t(random());
  // Fetched ahead of the loop, so only the blending is timed.
  const CBlendTable& t = *GetBlendTableService().Get(true);
  const CPixelBuffer d = Plane(dst, 3), s = Plane(Source(0), 3), m = Plane(mask);
  for (auto _ : state) {
    PixMaskBlend3(d, s, m, t);
    benchmark::ClobberMemory();
  }
  // A pixel counts once here, not once for each of its three planes.
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_RGBToHSV(benchmark::State& state) {
  CMemoryPixmap dst(8, kSide, kSide, 3, 4, 0);
  const CPixelBuffer d = Plane(dst, 3), s = Plane(Source(0), 3);
  for (auto _ : state) {
    PixPlanesRGBToHSVCopy(d, s);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

}  // namespace

// Source has 16 slots, so a framework filter's window can be at most 16.
BENCHMARK(BM_BoxMean)->Arg(3)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVBlur)->Arg(3)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median)->Arg(3)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVMedian)->Arg(3)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Minimum)->Arg(3)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVErode)->Arg(3)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mode)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskBlend3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBToHSV)->Unit(benchmark::kMillisecond);

}  // namespace filter_bench

KESTRIN_BENCH_MAIN()
