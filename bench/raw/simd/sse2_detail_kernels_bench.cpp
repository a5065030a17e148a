// The SSE2 bilateral grid, edge-aware and three-tap smoothing, lifting
// wavelet, 3 x 3 rank clamp, clarity, luminance sharpen, edge mask and
// hue/saturation map kernels beside their references on a 1024 x 1024 plane
// laid out as a pipe buffer (padded rows, context around, first sample one
// sample past a 16-byte boundary), one thread. The rank clamp's median mode runs against
// cv::medianBlur 3 x 3 on 16S, which must agree exactly (a difference stops
// the benchmark), on that plane and on contiguous planes of 1, 24 and 36
// megapixels; the grid's splat and slice against cv::bilateralFilter on
// the float plane, for speed only (the two filters are not the same). Run
// with OPENCV_CPU_DISABLE (the features past SSE2) to hold OpenCV to SSE2.
// Items are pixels: MP/s is items/s.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "raw/kernels/wz_clarity_kernels.h"
#include "raw/kernels/wz_rank_kernels.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/kernels/wz_render_kernels.h"
#include "raw/kernels/wz_sharpen_kernels.h"
#include "raw/kernels/wz_smooth_kernels.h"
#include "raw/simd/wz_bilateral_kernels_sse2.h"
#include "raw/simd/wz_detail_kernels_sse2.h"
#include "raw/simd/wz_hue_sat_map_kernels_sse2.h"
#include "raw/simd/wz_rank_clamp_kernels_sse2.h"
#include "raw/simd/wz_smooth_kernels_sse2.h"
#include "raw/simd/wz_wavelet_kernels_sse2.h"
#include "bench/PeerRatio.h"
#include "bench/raw/simd/KernelBenchPlane.h"

namespace sse2_detail_kernels_bench {

namespace {

using kestrin_bench::Get;
using kestrin_bench::kContext;
using kestrin_bench::kSide;
using kestrin_bench::Measure;
using kestrin_bench::Plane;

// Slots 107 and 108: splat into a cleared grid of cells of 16 pixels, then
// slice it back with the image as guide.
template <typename Splat, typename Slice>
void Bilateral(benchmark::State& s, Splat splat, Slice slice) {
  constexpr uint32_t kLevel = 4, kNodes = kSide / 16 + 2;
  std::vector<float> grid(size_t(32) * kNodes * kNodes);
  auto& a = Get<float>(0);
  auto& d = Get<float>(1);
  Measure(s, [&] {
    std::fill(grid.begin(), grid.end(), 0.0f);
    splat(a.data, a.step, kSide, kSide, 0, 0, kLevel, grid.data(), kNodes, kNodes * kNodes, 0, 0);
    slice(grid.data(), kNodes, kNodes * kNodes, 0, 0, a.data, a.step, d.data, d.step, kSide, kSide, 0, 0, kLevel);
  });
}
void BM_BilateralGrid(benchmark::State& s) { Bilateral(s, RefSplatBilateralGrid32, RefSliceBilateralGrid32); }
void BM_BilateralGrid_SSE2(benchmark::State& s) { Bilateral(s, SplatBilateralGrid32_SSE2, SliceBilateralGrid32_SSE2); }
void BM_BilateralGrid_OpenCV(benchmark::State& s) {
  cv::Mat src = Get<float>(0).Area(), dst;
  Measure(s, [&] { cv::bilateralFilter(src, dst, 9, 0.1, 8.0); });
}
BENCHMARK(BM_BilateralGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilateralGrid_SSE2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilateralGrid_OpenCV)->Unit(benchmark::kMillisecond);

// Slots 120 to 123, 131 and 132, one call per row.
#define WZ_MEAN(k)                                                                         \
  auto &a = Get<float>(0), &d = Get<float>(3);                                             \
  Measure(s, [&] {                                                                         \
    for (uint32_t r = 0; r < kSide; ++r) k(a.Row(r), d.Row(r), kSide, a.step, 4.0f, 0.7f); \
  });
WZ_PAIR(SmoothEdgeAware, RefSmoothEdgeAware32, SmoothEdgeAware32_SSE2, WZ_MEAN)
#define WZ_CHECKER(k)                                                                             \
  auto &a = Get<float>(0), &d = Get<float>(3);                                                    \
  Measure(s, [&] {                                                                                \
    for (uint32_t r = 0; r < kSide; ++r) k(a.Row(r), d.Row(r), kSide, a.step, 4.0f, 0.7f, r & 1); \
  });
WZ_PAIR(SmoothEdgeAwareChecker, RefSmoothEdgeAwareChecker32, SmoothEdgeAwareChecker32_SSE2, WZ_CHECKER)
#define WZ_JOINT(k)                                                                                        \
  auto &g = Get<float>(0), &p = Get<float>(1), &q = Get<float>(2), &o = Get<float>(3), &t = Get<float>(4); \
  Measure(s, [&] {                                                                                         \
    for (uint32_t r = 0; r < kSide; ++r)                                                                   \
      k(g.Row(r), p.Row(r), q.Row(r), o.Row(r), t.Row(r), kSide, g.step, 4.0f, 3.0f, 3.0f);                \
  });
WZ_PAIR(SmoothEdgeAwareJoint, RefSmoothEdgeAwareJoint32, SmoothEdgeAwareJoint32_SSE2, WZ_JOINT)
#define WZ_DIAGONAL(k)                                                                     \
  auto &a = Get<float>(0), &d = Get<float>(3);                                             \
  Measure(s, [&] {                                                                         \
    for (uint32_t r = 0; r < kSide; ++r) k(a.Row(r), d.Row(r), kSide, a.step, 4.0f, 0.7f); \
  });
WZ_PAIR(SmoothEdgeAwareDiagonal, RefSmoothEdgeAwareDiagonal32, SmoothEdgeAwareDiagonal32_SSE2, WZ_DIAGONAL)
#define WZ_ROWS3(k)                                                           \
  auto &a = Get<float>(0), &d = Get<float>(3);                                \
  Measure(s, [&] {                                                            \
    for (uint32_t r = 0; r < kSide; ++r) k(a.Row(r), d.Row(r), kSide, 0.25f); \
  });
WZ_PAIR(SmoothRows3Tap, RefSmoothRows3Tap32, SmoothRows3Tap32_SSE2, WZ_ROWS3)
#define WZ_COLUMNS3(k)                                                                \
  auto &a = Get<float>(0), &d = Get<float>(3);                                        \
  Measure(s, [&] {                                                                    \
    for (uint32_t r = 0; r < kSide; ++r) k(a.Row(r), d.Row(r), kSide, a.step, 0.25f); \
  });
WZ_PAIR(SmoothColumns3Tap, RefSmoothColumns3Tap32, SmoothColumns3Tap32_SSE2, WZ_COLUMNS3)

// Slots 124 to 127: one level forward (rows, then columns) and back
// (columns, then rows, clipped) in place.
template <typename F1, typename F2, typename I1, typename I2>
void Wavelet(benchmark::State& s, F1 rows, F2 columns, I1 inverseColumns, I2 inverseRows) {
  auto& a = Get<float>(5);
  alignas(16) static float low[4 * (kSide / 2 + 8)], high[4 * (kSide / 2 + 8)];
  Measure(s, [&] {
    rows(a.data, low, high + 4, kSide, kSide, a.step);
    columns(a.data, low, high + 4, kSide, kSide, a.step);
    inverseColumns(a.data, low, high + 4, kSide, kSide, a.step);
    inverseRows(a.data, low, high + 4, kSide, kSide, a.step, 1);
  });
}
void BM_Wavelet(benchmark::State& s) {
  Wavelet(s, RefForwardWaveletRows32, RefForwardWaveletColumns32, RefInverseWaveletColumns32, RefInverseWaveletRows32);
}
void BM_Wavelet_SSE2(benchmark::State& s) {
  Wavelet(s, ForwardWaveletRows32_SSE2, ForwardWaveletColumns32_SSE2, InverseWaveletColumns32_SSE2,
          InverseWaveletRows32_SSE2);
}
BENCHMARK(BM_Wavelet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wavelet_SSE2)->Unit(benchmark::kMillisecond);

// Slot 128: the 3 x 3 median (mode 1024) and a blended clamp (mode 384);
// the median must equal cv::medianBlur's on the area with its margin.
template <typename K>
void RankClamp(K k, uint32_t mode) {
  auto &a = Get<int16_t>(0), &d = Get<int16_t>(1);
  for (uint32_t r = 0; r < kSide; ++r) k(a.Row(r) - a.step, a.Row(r), a.Row(r) + a.step, d.Row(r), kSide, mode);
}
void Median(benchmark::State& s, bool sse) {
  const uint32_t mode = uint32_t(s.range(0));
  const auto run = [&] {
    sse ? RankClamp(FilterRankClamp3x3S16_SSE2, mode) : RankClamp(RefFilterRankClamp3x3S16, mode);
  };
  run();
  if (mode == 1024) {
    cv::Mat src = Get<int16_t>(0).Area(1).clone(), check;
    cv::medianBlur(src, check, 3);
    const cv::Rect area{1, 1, int(kSide), int(kSide)};
    if (cv::countNonZero(check(area) != Get<int16_t>(1).Area()) != 0) return s.SkipWithError("differs from OpenCV");
  }
  Measure(s, run);
}
void BM_RankClamp(benchmark::State& s) { Median(s, false); }
void BM_RankClamp_SSE2(benchmark::State& s) { Median(s, true); }
void BM_RankClamp_OpenCV(benchmark::State& s) {
  cv::Mat src = Get<int16_t>(0).Area(), dst;
  Measure(s, [&] { cv::medianBlur(src, dst, 3); });
}
BENCHMARK(BM_RankClamp)->Arg(1024)->Arg(384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankClamp_SSE2)->Arg(1024)->Arg(384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankClamp_OpenCV)->Unit(benchmark::kMillisecond);
// The SSE2 median in turns with its reference and with cv::medianBlur, round
// after round, so that their "ratio" counters (SSE2 over the other) hold on a
// loaded machine.
void BM_RankClamp_InTurns(benchmark::State& s) {
  kestrin_bench::AlternateWithPeer(
      s, [] { RankClamp(FilterRankClamp3x3S16_SSE2, 1024); }, [] { RankClamp(RefFilterRankClamp3x3S16, 1024); });
}
void BM_RankClamp_OpenCVInTurns(benchmark::State& s) {
  cv::setNumThreads(1);
  cv::Mat src = Get<int16_t>(0).Area(), dst;
  kestrin_bench::AlternateWithPeer(
      s, [] { RankClamp(FilterRankClamp3x3S16_SSE2, 1024); }, [&] { cv::medianBlur(src, dst, 3); });
}
BENCHMARK(BM_RankClamp_InTurns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankClamp_OpenCVInTurns)->Unit(benchmark::kMillisecond);

// The median on whole contiguous planes of 1, 24 and 36 megapixels, as
// OpenCV is handed them: rows back to back, both planes as OpenCV allocates
// them. The kernel runs over every row but the first and last, which it
// reads as neighbours; on the area inside the one-pixel border the result
// must equal cv::medianBlur's.
struct ContiguousPlane {
  cv::Mat src, ours, peer;
};
ContiguousPlane& Contiguous(int64_t megapixels) {
  static std::map<int64_t, ContiguousPlane> planes;
  ContiguousPlane& p = planes[megapixels];
  if (p.src.empty()) {
    const cv::Size size = megapixels == 1    ? cv::Size(1000, 1000)
                          : megapixels == 24 ? cv::Size(6000, 4000)
                                             : cv::Size(7360, 4912);
    p.src.create(size, CV_16S);
    std::mt19937 random{uint32_t(megapixels)};
    for (int r = 0; r < size.height; ++r)
      for (int c = 0; c < size.width; ++c) p.src.at<int16_t>(r, c) = int16_t(random());
    p.ours.create(size, CV_16S);
    p.peer.create(size, CV_16S);
  }
  return p;
}
void ContiguousMedian(ContiguousPlane& p, decltype(&RefFilterRankClamp3x3S16) k) {
  const cv::Mat& s = p.src;
  for (int r = 1; r + 1 < s.rows; ++r)
    k(s.ptr<int16_t>(r - 1), s.ptr<int16_t>(r), s.ptr<int16_t>(r + 1), p.ours.ptr<int16_t>(r), uint32_t(s.cols), 1024);
}
void BM_RankClamp_ContiguousInTurns(benchmark::State& s) {
  ContiguousPlane& p = Contiguous(s.range(0));
  kestrin_bench::AlternateWithPeer(
      s, [&] { ContiguousMedian(p, FilterRankClamp3x3S16_SSE2); },
      [&] { ContiguousMedian(p, RefFilterRankClamp3x3S16); });
  s.counters["MP"] = double(s.range(0));
}
void BM_RankClamp_ContiguousOpenCVInTurns(benchmark::State& s) {
  cv::setNumThreads(1);
  ContiguousPlane& p = Contiguous(s.range(0));
  ContiguousMedian(p, FilterRankClamp3x3S16_SSE2);
  cv::medianBlur(p.src, p.peer, 3);
  const cv::Rect inside{1, 1, p.src.cols - 2, p.src.rows - 2};
  if (cv::countNonZero(p.ours(inside) != p.peer(inside)) != 0) return s.SkipWithError("differs from OpenCV");
  kestrin_bench::AlternateWithPeer(
      s, [&] { ContiguousMedian(p, FilterRankClamp3x3S16_SSE2); }, [&] { cv::medianBlur(p.src, p.peer, 3); });
  s.counters["MP"] = double(s.range(0));
}
BENCHMARK(BM_RankClamp_ContiguousInTurns)->Arg(1)->Arg(24)->Arg(36)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankClamp_ContiguousOpenCVInTurns)->Arg(1)->Arg(24)->Arg(36)->Unit(benchmark::kMillisecond);

// Slots 134 and 136, in place (the planes drift; the work does not).
#define WZ_CLARITY(k)                                                                                          \
  auto &r = Get<int16_t>(2), &g = Get<int16_t>(3), &b = Get<int16_t>(4), &y = Get<int16_t>(0);                 \
  Measure(s, [&] {                                                                                             \
    for (uint32_t row = 0; row < kSide; ++row) k(r.Row(row), g.Row(row), b.Row(row), y.Row(row), kSide, 0.4f); \
  });
WZ_PAIR(ApplyLocalContrast, RefClarityS16, ApplyLocalContrastS16_SSE2, WZ_CLARITY)
// Slot 135 in its full mode with the edge mask.
const wz_sharpen_luma_params& SharpenParams() {
  static const wz_sharpen_luma_params p = [] {
    wz_sharpen_luma_params q;
    q.fEdgeMask = 1;
    const float k[12] = {0.3f, 0.6f, 0.5f, 0.8f, 0.4f, 0.2f, 3.0f, 0.25f, 0.1f, 0.5f, 0.3f, 2.0f};
    std::copy(k, k + 12, q.p);
    return q;
  }();
  return p;
}
#define WZ_SHARPEN(k)                                                                                         \
  auto &c = Get<int16_t>(0), &p2 = Get<int16_t>(1), &p3 = Get<int16_t>(2), &lo = Get<int16_t>(3);             \
  auto &hi = Get<int16_t>(4), &m = Get<int16_t>(5), &o = Get<int16_t>(6);                                     \
  Measure(s, [&] {                                                                                            \
    for (uint32_t r = 0; r < kSide; ++r)                                                                      \
      k(c.Row(r), p2.Row(r), p3.Row(r), lo.Row(r), hi.Row(r), m.Row(r), o.Row(r), kSide, SharpenParams(), 0); \
  });
WZ_PAIR(SharpenLightness, RefSharpenLumaS16, SharpenLightnessS16_SSE2, WZ_SHARPEN)
#define WZ_EDGE(k)                                                           \
  auto &a = Get<int16_t>(0), &d = Get<int16_t>(5);                           \
  Measure(s, [&] {                                                           \
    for (uint32_t r = 0; r < kSide; ++r) k(a.Row(r), d.Row(r), kSide, 4.0f); \
  });
WZ_PAIR(ApplyContrastCurve, RefEdgeMaskS16, ApplyContrastCurveS16_SSE2, WZ_EDGE)

// Slots 137 and 138: a 90 x 30 map and a 36 x 8 x 16 one.
std::vector<float> Map(uint32_t hues, uint32_t sats, uint32_t vals) {
  std::vector<float> t(size_t(hues + 1) * sats * vals * 4);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-0.1f, 0.1f);
  for (size_t i = 0; i < t.size(); i += 4) {
    t[i] = u(rng);
    t[i + 1] = 1.0f + u(rng);
    t[i + 2] = 1.0f + u(rng);
  }
  return t;
}
#define WZ_MAP2(k)                                                                                               \
  const std::vector<float> map = Map(90, 30, 1);                                                                 \
  auto &r = Get<float>(5), &g = Get<float>(6), &b = Get<float>(7);                                               \
  Measure(s, [&] {                                                                                               \
    for (uint32_t row = 0; row < kSide; ++row) k(r.Row(row), g.Row(row), b.Row(row), kSide, map.data(), 90, 30); \
  });
WZ_PAIR(ApplyHueSatMap, RefApplyHueSatMap32, ApplyHueSatMap32_SSE2, WZ_MAP2)
#define WZ_MAP3(k)                                                                                 \
  const std::vector<float> map = Map(36, 8, 16);                                                   \
  auto &r = Get<float>(5), &g = Get<float>(6), &b = Get<float>(7);                                 \
  Measure(s, [&] {                                                                                 \
    for (uint32_t row = 0; row < kSide; ++row)                                                     \
      k(r.Row(row), g.Row(row), b.Row(row), kSide, map.data(), 36, 8, 16, nullptr, nullptr, 1.0f); \
  });
WZ_PAIR(ApplyHueSatMap3D, RefApplyHueSatMap3D32, ApplyHueSatMap3D32_SSE2, WZ_MAP3)

}  // namespace

// Every SSE2 form's time over its reference's, after the table.

// The check-only build parses other benchmarks after this one, in one batch.
#undef WZ_MEAN
#undef WZ_CHECKER
#undef WZ_JOINT
#undef WZ_DIAGONAL
#undef WZ_ROWS3
#undef WZ_COLUMNS3
#undef WZ_CLARITY
#undef WZ_SHARPEN
#undef WZ_EDGE
#undef WZ_MAP2
#undef WZ_MAP3

}  // namespace sse2_detail_kernels_bench

KESTRIN_BENCH_MAIN(.variantRatios = true)
