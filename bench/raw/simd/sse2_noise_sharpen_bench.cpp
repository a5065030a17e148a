// The SSE2 radial warp, sharpening, edge-aware smoothing, scaled-pair,
// blend and label-map kernels beside their references, one thread. The
// radial warp runs a 24-megapixel 16-bit plane (6000 x 4000, a barrel
// distortion of 3 % at the corners, 4-tap cubic weights of 32 x 32 phases)
// beside cv::remap INTER_CUBIC on 16S with its maps computed beforehand; the
// others run a 1024 x 1024 plane with context around. OpenCV runs one
// thread at its default dispatch; run with OPENCV_CPU_DISABLE (the features
// past SSE2) to hold it to SSE2. Items are pixels: MP/s is items/s.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "raw/kernels/wz_edge_aware_kernels.h"
#include "raw/kernels/wz_label_kernels.h"
#include "raw/kernels/wz_plane_pair_kernels.h"
#include "raw/kernels/wz_radial_warp_kernels.h"
#include "raw/kernels/wz_sharpen_kernels.h"
#include "raw/simd/wz_edge_aware_kernels_sse2.h"
#include "raw/simd/wz_label_kernels_sse2.h"
#include "raw/simd/wz_plane_pair_kernels_sse2.h"
#include "raw/simd/wz_radial_warp_kernels_sse2.h"
#include "raw/simd/wz_sharpen_kernels_sse2.h"

#include "bench/PeerRatio.h"

namespace sse2_noise_sharpen_bench {

namespace {

// ---- Radial warp on 24 MP ----

constexpr int32_t kWarpRows = 4000, kWarpCols = 6000, kWarpMargin = 80;
// A block holds the 4 x 4 = 16 weights for one pair of row and column phases, so the whole table
// has 16 * 32 * 32 = 16384 entries.
constexpr int32_t kPhases = 32, kBlock = 16;

// All the data of the warp: the padded source, the scale table, the weights, the maps for
// cv::remap and the output. The kernels and remap must describe the same geometry, so a change to
// the centre, the scale or the table has to reach both the map loop and Run.
struct RadialScene {
  RadialScene() {
    // The source is larger than the output by 80 samples on each side. Scales run from 1 down to
    // 0.97, so source positions never go farther from the centre than output positions do, and the
    // rows around a position stay inside: the first possible one is 2080 - 2000 = 80.
    srcRows = kWarpRows + 2 * kWarpMargin;
    srcCols = kWarpCols + 2 * kWarpMargin;
    src.resize(size_t(srcRows) * size_t(srcCols));
    std::mt19937 rng(5);
    // Gives -25000 to 24999. The cast comes before the subtraction because the draw is unsigned
    // and would wrap around below zero.
    for (int16_t& v : src) v = int16_t(int32_t(rng() % 50000) - 25000);
    // The squared distance from the centre to a corner: 2000 * 2000 + 3000 * 3000 = 13,000,000.
    // The next line scales it so that a corner falls on the last table index, 8191.
    const double maxR2 = double(kWarpRows) * kWarpRows / 4 + double(kWarpCols) * kWarpCols / 4;
    indexScale = float(8191.0 / maxR2);
    table.resize(8192);
    // The table is indexed by squared radius, not radius, which saves a square root per pixel. It
    // falls evenly from 1.0 at the centre to 0.97 at the corners.
    for (int32_t i = 0; i < 8192; ++i) table[size_t(i)] = float(1.0 - 0.03 * i / 8191.0);
    // Catmull-Rom weights per phase, rows times columns, in 14-bit fixed point.
    weights.assign(size_t(kBlock) * kPhases * kPhases, 0);
    // Column phases change fastest among the blocks, then row phases; within a block, j counts
    // rows of taps and i columns. Run passes the matching strides, 512 for a row phase and 16 for
    // a column phase. With fr = 0 and fc = 16, only the taps of row j = 1 are nonzero: -1024,
    // 9216, 9216 and -1024, which add up to 16384.
    for (int32_t fr = 0; fr < kPhases; ++fr)
      for (int32_t fc = 0; fc < kPhases; ++fc)
        for (int32_t j = 0; j < 4; ++j)
          for (int32_t i = 0; i < 4; ++i)
            weights[size_t((fc + fr * kPhases) * kBlock + j * 4 + i)] =
                int16_t(std::lround(16384.0 * Cubic(j, fr) * Cubic(i, fc)));
    // The maps of the same warp for cv::remap.
    mapX.create(kWarpRows, kWarpCols, CV_32FC1);
    mapY.create(kWarpRows, kWarpCols, CV_32FC1);
    for (int32_t r = 0; r < kWarpRows; ++r)
      for (int32_t c = 0; c < kWarpCols; ++c) {
        const float y = float(r - kWarpRows / 2), x = float(c - kWarpCols / 2);
        // Adding 0.5 rounds to the nearest entry. At the corner r = 0, c = 0 the sum comes to
        // about 8191.5, and min keeps the index within the table.
        const float s = table[size_t(std::min(8191.0f, indexScale * (x * x + y * y) + 0.5f))];
        // Scales the distance from the output centre and applies it around the source centre. For
        // r = 0, c = 3000, y is -2000, the index 2520 and the scale about 0.9908, which gives
        // source row 2080 - 1981.5 = 98.5.
        mapY.at<float>(r, c) = float(srcRows / 2) + y * s;
        mapX.at<float>(r, c) = float(srcCols / 2) + x * s;
      }
    dst.resize(size_t(kWarpRows) * kWarpCols);
  }
  // The weight of one of four taps, which lie at -1, 0, 1 and 2 from the base sample, for a
  // position phase / 32 past it. Phase 0 gives 0, 1, 0, 0, so a position on a sample returns that
  // sample; phase 16 gives -0.0625, 0.5625, 0.5625, -0.0625.
  static double Cubic(int32_t tap, int32_t phase) {
    const double t = double(phase) / kPhases, d = std::fabs(double(tap - 1) - t);
    return d < 1 ? 1.5 * d * d * d - 2.5 * d * d + 1 : (d < 2 ? -0.5 * d * d * d + 2.5 * d * d - 4 * d + 2 : 0.0);
  }
  // Taking the type from the reference makes the compiler check that the SSE2 form has the same
  // signature, and both get the same arguments.
  void Run(decltype(&RefWarpRadialS16) kernel) {
    const float* tables[1] = {table.data()};
    // Output coordinates count from the centre, so rows start at -2000 and columns at -3000, as y
    // and x do in the map loop. The source centre is given as 2079 and 3079, one less than in the
    // maps, which fits a first tap lying one sample before the base. The 8191 is the last index of
    // the table.
    kernel(src.data(), dst.data(), tables, weights.data(), -kWarpRows / 2, kWarpRows / 2, -kWarpCols / 2, kWarpCols / 2,
           1, srcCols, kWarpCols, 0, 0, 0, kBlock * kPhases, kBlock, 4, 8191, indexScale, float(srcRows / 2 - 1),
           float(srcCols / 2 - 1), 0, 0, float(kPhases), 1.0f);
  }
  int32_t srcRows, srcCols;
  float indexScale;
  std::vector<int16_t> src, dst, weights;
  std::vector<float> table;
  cv::Mat mapX, mapY;
};

// The scene is built on the first call and kept, so the three warp benchmarks share one source and
// one output buffer. It is returned by reference, as a copy would duplicate several hundred
// megabytes.
RadialScene& Radial() {
  static RadialScene scene;
  return scene;
}

template <typename Run>
void MeasureWarp(benchmark::State& state, Run run) {
  // Concerns only cv::remap; the two kernels don't use OpenCV.
  cv::setNumThreads(1);
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWarpRows * kWarpCols);
}

void BM_WarpRadialS16(benchmark::State& s) {
  MeasureWarp(s, [] { Radial().Run(RefWarpRadialS16); });
}
void BM_WarpRadialS16_SSE2(benchmark::State& s) {
  MeasureWarp(s, [] { Radial().Run(WarpRadialS16_SSE2); });
}
void BM_WarpRadial_OpenCVRemapCubic16S(benchmark::State& s) {
  RadialScene& k = Radial();
  // No step is given, as the rows of the vector follow one another without padding.
  const cv::Mat src(k.srcRows, k.srcCols, CV_16S, k.src.data());
  // Has the size of the maps and the type of the source, so remap keeps this buffer and writes
  // into the scene's output.
  cv::Mat dst(kWarpRows, kWarpCols, CV_16S, k.dst.data());
  // With the margin, source positions stay well inside the picture, so the border mode doesn't
  // shape the result.
  MeasureWarp(s, [&] { cv::remap(src, dst, k.mapX, k.mapY, cv::INTER_CUBIC, cv::BORDER_REPLICATE); });
}
BENCHMARK(BM_WarpRadialS16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpRadialS16_SSE2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpRadial_OpenCVRemapCubic16S)->Unit(benchmark::kMillisecond);

// ---- The per-pixel slots on 1024 x 1024 ----

constexpr uint32_t kSide = 1024;
constexpr uint32_t kContext = 8;

// A plane with 8 rows of context above and below and a step of 1024 + 16 + 8 = 1048 samples. data
// points into the plane's own store, so a copied Plane would still point into the first one; Get
// therefore hands out references.
template <typename T>
struct Plane {
  explicit Plane(uint32_t seed) {
    step = int32_t(kSide + 2 * kContext + 8);
    store.resize(size_t(step) * (kSide + 2 * kContext) + 8);
    std::mt19937 rng(seed);
    for (T& v : store) {
      // Floats lie between 0.4 and 0.6. Integer planes depend on the seed: from 20 on they hold
      // labels 0 to 4, where one draw in five picks a label that may again be 0, so about 16 % are
      // nonzero. Below 20 they hold samples from -30000 to 29999.
      if constexpr (sizeof(T) == 4)
        v = 0.4f + 0.2f * float(rng() >> 8) / float(1 << 24);
      else
        v = seed >= 20 ? T(rng() % 5 == 0 ? rng() % 5 : 0) : T(int32_t(rng() % 60000) - 30000);
    }
    // Row 0 starts past 8 context rows and 9 samples, which leaves 9 samples on the left of each
    // row and 1048 - 9 - 1024 = 15 on the right.
    data = store.data() + size_t(step) * kContext + kContext + 1;
  }
  T* Row(uint32_t r) { return data + ptrdiff_t(r) * step; }
  int32_t step;
  std::vector<T> store;
  T* data;
};

// Planes 0-9 of samples, 20-29 of labels.
template <typename T>
Plane<T>& Get(int index) {
  // The index is also the seed and so decides between samples and labels. Planes are shared
  // between slots, and a written plane keeps its result.
  static std::unique_ptr<Plane<T>> planes[32];
  if (!planes[index]) planes[index] = std::make_unique<Plane<T>>(uint32_t(index));
  return *planes[index];
}

template <typename Run>
void Measure(benchmark::State& state, Run run) {
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// Takes both kernel names in full, since the reference may be named differently:
// AddScaledDifferenceS16_SSE2 runs against RefDeblurStepS16. The benchmark is named after the
// first argument.
#define WZ_NOISE_PAIR(name, ref, sse, body)                 \
  void BM_##name(benchmark::State& s) { body(ref); }        \
  void BM_##name##_SSE2(benchmark::State& s) { body(sse); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond);      \
  BENCHMARK(BM_##name##_SSE2)->Unit(benchmark::kMillisecond);

// Count-based slots, one call per row.
#define WZ_ROWS(call)                          \
  Measure(s, [&] {                             \
    for (uint32_t r = 0; r < kSide; ++r) call; \
  });
// The call uses r, the loop variable that WZ_ROWS declares, and its commas are harmless because
// they stand inside the parentheses of k. Plane 3 is passed three times, while planes 4 to 6 are
// kept apart from the inputs.
#define WZ_SHARPEN_RGB(k)                                                                       \
  auto &a = Get<int16_t>(0), &b = Get<int16_t>(1), &c = Get<int16_t>(2), &d = Get<int16_t>(3);  \
  WZ_ROWS(k(a.Row(r), b.Row(r), c.Row(r), d.Row(r), d.Row(r), d.Row(r), Get<int16_t>(4).Row(r), \
            Get<int16_t>(5).Row(r), Get<int16_t>(6).Row(r), kSide, 1.5f, 0.01f, 0.8f))
WZ_NOISE_PAIR(SharpenRGBS16, RefOutputSharpenStepS16, SharpenRGBS16_SSE2, WZ_SHARPEN_RGB)
#define WZ_DEBLUR(k)                                                     \
  auto &a = Get<int16_t>(0), &b = Get<int16_t>(4), &c = Get<int16_t>(2); \
  WZ_ROWS(k(a.Row(r), b.Row(r), c.Row(r), kSide, 0.7f))
WZ_NOISE_PAIR(AddScaledDifferenceS16, RefDeblurStepS16, AddScaledDifferenceS16_SSE2, WZ_DEBLUR)
#define WZ_DETAIL(k)                                                                                        \
  wz_sharpen_combine_params p;                                                                              \
  p.fDetail = 0.8f, p.fHaloSpan = 1.4f, p.fHaloBlend = 0.6f, p.fTone[0] = 3.0f, p.fTone[1] = 0.1f;          \
  p.fTone[2] = -1.2f, p.fTone[3] = 1.3f, p.fMaskFloor = 0.2f;                                               \
  WZ_ROWS(k(Get<int16_t>(4).Row(r), Get<int16_t>(5).Row(r), Get<int16_t>(6).Row(r), Get<int16_t>(0).Row(r), \
            Get<int16_t>(1).Row(r), Get<int16_t>(2).Row(r), Get<int16_t>(3).Row(r), Get<int16_t>(7).Row(r), \
            Get<int16_t>(8).Row(r), kSide, p))
WZ_NOISE_PAIR(SharpenDetailS16, RefSharpenCombineS16, SharpenDetailS16_SSE2, WZ_DETAIL)
#define WZ_OVERLAY(k)                                                   \
  const wz_output_sharpen_final_params p{0.0f, 0.1f, 0.9f, 1.0f, 0.8f}; \
  WZ_ROWS(k(Get<int16_t>(4).Row(r), Get<int16_t>(1).Row(r), Get<int16_t>(2).Row(r), kSide, p))
WZ_NOISE_PAIR(BlendOverlayDetailS16, RefOutputSharpenFinalS16, BlendOverlayDetailS16_SSE2, WZ_OVERLAY)

// Area slots, one call for the plane.
#define WZ_SMOOTH(k)                                                                                              \
  auto &g = Get<float>(0), &a = Get<float>(1), &b = Get<float>(2), &oa = Get<float>(3), &ob = Get<float>(4);      \
  Measure(s, [&] {                                                                                                \
    k(g.data, a.data, b.data, oa.data, ob.data, kSide, kSide, g.step, oa.step, 3, -40.0f, -200.0f, -150.0f, 0.1f, \
      0.3f);                                                                                                      \
  });
WZ_NOISE_PAIR(SmoothEdgeAwareRowsSpatial32, RefSmoothEdgeAwareRowsSpatial32, SmoothEdgeAwareRowsSpatial32_SSE2,
              WZ_SMOOTH)
WZ_NOISE_PAIR(SmoothEdgeAwareColumnsSpatial32, RefSmoothEdgeAwareColumnsSpatial32, SmoothEdgeAwareColumnsSpatial32_SSE2,
              WZ_SMOOTH)
#define WZ_PAIR_ARITH(k)                                                 \
  auto &a = Get<int16_t>(0), &b = Get<int16_t>(1), &d = Get<int16_t>(4); \
  Measure(s, [&] { k(a.data, b.data, d.data, a.step, b.step, d.step, kSide, kSide); });
WZ_NOISE_PAIR(AddScaledPairS16, RefAddScaledPair16, AddScaledPairS16_SSE2, WZ_PAIR_ARITH)
WZ_NOISE_PAIR(SubtractScaledPairS16, RefSubtractScaledPair16, SubtractScaledPairS16_SSE2, WZ_PAIR_ARITH)
#define WZ_BLEND(k)                                \
  auto &a = Get<int16_t>(0), &d = Get<int16_t>(4); \
  Measure(s, [&] { k(a.data, d.data, kSide, kSide, a.step, d.step, 0.35f); });
WZ_NOISE_PAIR(BlendPlanesS16, RefBlendPlanes16, BlendPlanesS16_SSE2, WZ_BLEND)
#define WZ_CLASSIFY(k)                              \
  auto &a = Get<int16_t>(0), &m = Get<int16_t>(20); \
  Measure(s, [&] { k(a.data, m.data, kSide, kSide, a.step, m.step, 3000, 1000); });
WZ_NOISE_PAIR(ClassifyNeighborContrastS16, RefClassifyNeighborContrast16, ClassifyNeighborContrastS16_SSE2, WZ_CLASSIFY)
#define WZ_LABELS(k)                                 \
  auto &a = Get<int16_t>(21), &d = Get<int16_t>(22); \
  Measure(s, [&] { k(a.data, d.data, kSide, kSide, a.step, d.step); });
WZ_NOISE_PAIR(CleanLabelMapS16, RefCleanLabelMap16, CleanLabelMapS16_SSE2, WZ_LABELS)
WZ_NOISE_PAIR(MeasureLabelRadiusS16, RefMeasureLabelRadius16, MeasureLabelRadiusS16_SSE2, WZ_LABELS)
WZ_NOISE_PAIR(ClearNearLabelsS16, RefClearNearLabels16, ClearNearLabelsS16_SSE2, WZ_LABELS)
#define WZ_GROW(k)                                   \
  auto &a = Get<int16_t>(21), &d = Get<int16_t>(22); \
  Measure(s, [&] { k(a.data, d.data, kSide, kSide, a.step, d.step, 4); });
WZ_NOISE_PAIR(GrowLabelS16, RefGrowLabel16, GrowLabelS16_SSE2, WZ_GROW)
#define WZ_DIRECTION(k)                                                    \
  auto &a = Get<int16_t>(0), &m = Get<int16_t>(21), &d = Get<int16_t>(22); \
  Measure(s, [&] { k(a.data, m.data, d.data, kSide, kSide, a.step, m.step, d.step); });
WZ_NOISE_PAIR(ChooseDirectionS16, RefChooseDirection16, ChooseDirectionS16_SSE2, WZ_DIRECTION)

}  // namespace

// Every SSE2 form's time over its reference's, after the table.

// The check-only build parses other benchmarks after this one, in one batch.
#undef WZ_NOISE_PAIR
#undef WZ_ROWS
#undef WZ_SHARPEN_RGB
#undef WZ_DEBLUR
#undef WZ_DETAIL
#undef WZ_OVERLAY
#undef WZ_SMOOTH
#undef WZ_PAIR_ARITH
#undef WZ_BLEND
#undef WZ_CLASSIFY
#undef WZ_LABELS
#undef WZ_GROW
#undef WZ_DIRECTION

}  // namespace sse2_noise_sharpen_bench

KESTRIN_BENCH_MAIN(.variantRatios = true)
