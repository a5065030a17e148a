// The SSE2 warp grid, the coordinate-plane transforms (projective, radial,
// scaling, lens table) and 16-bit resampling, three-tap filters, chromatic-
// aberration row sums, the exposure's hue-preserving tone (with the plain
// steps, with every curve, and with a mask), the tone map's log-luminance
// tone (plain and with local planes) and edge-aware upsampling
// beside their references on
// a 1024 x 1024 area, one thread; the resampling also against cv::remap
// INTER_CUBIC on 16S with the same coordinate maps (a slight rotation and
// scale). OpenCV runs one thread at its default dispatch; run with
// OPENCV_CPU_DISABLE (the features past SSE2) to hold it to SSE2. Items are
// pixels: MP/s is items/s.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "raw/kernels/wz_blur_kernels.h"
#include "raw/kernels/wz_coordinate_kernels.h"
#include "raw/kernels/wz_lateral_ca_kernels.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/kernels/wz_tone_map_kernels.h"
#include "raw/kernels/wz_warp_kernels.h"
#include "raw/kernels/wz_warp_table_kernels.h"
#include "raw/simd/wz_coordinate_kernels_sse2.h"
#include "raw/simd/wz_exposure_kernels_sse2.h"
#include "raw/simd/wz_lateral_ca_kernels_sse2.h"
#include "raw/simd/wz_three_tap_kernels_sse2.h"
#include "raw/simd/wz_tone_map_kernels_sse2.h"
#include "raw/simd/wz_warp_kernels_sse2.h"

#include "bench/PeerRatio.h"

namespace sse2_warp_tone_bench {

namespace {

constexpr uint32_t kSide = 1024;
// Border of the source on each side. It has to hold both the rotation's overshoot and the 4-tap
// reach: the scene's positions run from about 4.4 to 1034.7, so taps from one before to two after
// touch samples 3 to 1036 of the valid 0 to 1039. A larger angle or a scale above 0.99 needs this
// checked again.
constexpr int32_t kMargin = 8;

// Takes the top 24 bits of each draw, which a float holds exactly, and divides by 2^24, giving a
// fraction from 0 up to but not including 1 that is stretched over lo to hi. The fixed seed gives
// the reference and SSE2 runs of a benchmark the same data.
std::vector<float> RandomFloats(size_t n, uint32_t seed, float lo, float hi) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  for (float& x : v) x = lo + (hi - lo) * float(rng() >> 8) / float(1 << 24);
  return v;
}

// A source of kSide + 2 kMargin rows and columns with (0, 0) at its first
// sample, the coordinate maps of a 1-degree rotation scaled by 0.99 about
// the centre, and 4-tap weights for 32 x 32 phases (each block sums to 1).
struct WarpScene {
  // 1024 + 2 * 8 = 1040. Declared before src because members initialise in declaration order and
  // src's size is computed from it.
  int32_t step = int32_t(kSide) + 2 * kMargin;
  std::vector<int16_t> src = std::vector<int16_t>(size_t(step) * size_t(step));
  std::vector<int16_t> dst = std::vector<int16_t>(size_t(kSide) * kSide);
  std::vector<float> v = std::vector<float>(size_t(kSide) * kSide), h = std::vector<float>(size_t(kSide) * kSide);
  std::vector<int16_t> weights = std::vector<int16_t>(16 * 32 * 32);
  WarpScene() {
    std::mt19937 rng(7);
    // Signed samples from -30000 to 29999, close to the full 16-bit range.
    for (int16_t& s : src) s = int16_t(int32_t(rng() % 60000) - 30000);
    // The centre m is 520, in source coordinates. Output pixel (512, 512) lands on source (520,
    // 520) once the margin is added, so it maps to itself and everything else turns and shrinks
    // around it.
    const double a = M_PI / 180.0, c = 0.99 * std::cos(a), s = 0.99 * std::sin(a), m = step / 2.0;
    for (uint32_t r = 0; r < kSide; ++r)
      for (uint32_t k = 0; k < kSide; ++k) {
        const double y = r + kMargin - m, x = k + kMargin - m;
        v[size_t(r) * kSide + k] = float(m + c * y - s * x);
        h[size_t(r) * kSide + k] = float(m + s * y + c * x);
      }
    // Tap t is row t / 4, column t % 4 of a 4 x 4 block, so 5, 6, 9 and 10 are the middle 2 x 2.
    // Four times 4096 is 16384, the fixed-point one. Every phase gets the same block, so the
    // output is a plain 2 x 2 average whatever the fraction of the position.
    for (uint32_t b = 0; b < 32 * 32; ++b)
      for (uint32_t t = 0; t < 16; ++t)
        weights[b * 16 + t] = int16_t(t == 5 || t == 6 || t == 9 ? 4096 : t == 10 ? 4096 : 0);
  }
  // Describes the scene to the resampler with pointers into v and h, so the scene must outlive the
  // result. Source, destination and weights go to the kernel separately. One weight block is 16
  // values, so the next horizontal phase is 16 further on and the next vertical one 16 * 32 = 512.
  // The offset of -1 puts the first of the four taps one sample before the position.
  wz_warp_resample_args Args() const {
    wz_warp_resample_args a;
    a.v = v.data();
    a.h = h.data();
    a.coordRowStep = int32_t(kSide);
    a.rows = a.cols = kSide;
    a.planes = 1;
    a.srcRowStep = step;
    a.dstRowStep = int32_t(kSide);
    a.width = 4;
    a.offset = -1;
    a.weightColStep = 16;
    a.weightRowStep = 16 * 32;
    a.phases = 32;
    a.bottom = a.right = step;
    return a;
  }
};

// One body times both forms, so they differ only in the kernel called. The conditional picks
// between two functions and compiles only while their signatures are the same, a rule the other
// benchmarks here rely on too.
template <bool kSSE2>
void BM_Resample16(benchmark::State& state) {
  WarpScene w;
  const wz_warp_resample_args a = w.Args();
  for (auto _ : state) {
    (kSSE2 ? ResampleAtCoordinatesS16_SSE2 : RefWarpResample16)(a, w.src.data(), w.dst.data(), w.weights.data());
    // Lets the pointer escape, so the compiler has to treat the written samples as used and can't
    // drop the work.
    benchmark::DoNotOptimize(w.dst.data());
  }
  // Widened before multiplying: at 1048576 pixels a run, 2048 iterations would already overflow 32
  // bits.
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_Resample16<false>)->Name("Resample16/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample16<true>)->Name("Resample16/SSE2")->Unit(benchmark::kMillisecond);

void BM_Resample16OpenCV(benchmark::State& state) {
  // A process-wide OpenCV setting, which stays in force after this benchmark.
  cv::setNumThreads(1);
  WarpScene w;
  // These headers wrap the scene's vectors without copying, so w must stay alive and unresized.
  // remap takes the x map first, hence h for mapX and v for mapY.
  const cv::Mat src(w.step, w.step, CV_16S, w.src.data()), mapX(kSide, kSide, CV_32F, w.h.data()),
      mapY(kSide, kSide, CV_32F, w.v.data());
  cv::Mat dst(kSide, kSide, CV_16S, w.dst.data());
  for (auto _ : state) {
    // dst already has the size of the maps and the type of src, so remap writes into the scene's
    // buffer and allocates nothing for it. The positions keep the cubic taps inside the source, so
    // the border mode is not exercised.
    cv::remap(src, dst, mapX, mapY, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.data);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_Resample16OpenCV)->Name("Resample16/cv::remap")->Unit(benchmark::kMillisecond);

template <bool kSSE2>
void BM_FillCoordinates(benchmark::State& state) {
  // Serves here only for its two 1024 x 1024 coordinate buffers; the source, destination and
  // weights go unused.
  WarpScene w;
  for (auto _ : state) {
    (kSSE2 ? FillCoordinates32_SSE2 : RefCoordinateGrid32)(w.v.data(), w.h.data(), kSide, kSide, int32_t(kSide), 3, -5);
    benchmark::DoNotOptimize(w.v.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_FillCoordinates<false>)->Name("FillCoordinates32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillCoordinates<true>)->Name("FillCoordinates32/SSE2")->Unit(benchmark::kMillisecond);

// Slots 184 to 187 on the scene's rotated positions, which each run
// transforms in place from a fresh copy.
enum CoordinateSlot { kProject = 184, kRadial = 185, kScale = 186, kTable = 187 };

// The slot is a template constant, so each instantiation has one fixed case of the switch. The
// setup for all four slots is done in each of them, outside the timed loop.
template <bool kSSE2, CoordinateSlot kSlot>
void BM_Coordinates(benchmark::State& state) {
  WarpScene w;
  const std::vector<float> v0 = w.v, h0 = w.h;
  // 4096 intervals have 4097 end points; the extra entry leaves room for a read one past the last.
  // The values stay within 3 percent of 1.
  std::vector<float> table = RandomFloats(4096 + 2, 5, 0.97f, 1.03f);
  wz_coordinate_planes p;
  p.v = w.v.data();
  p.h = w.h.data();
  p.rows = p.cols = kSide;
  p.rowStep = int32_t(kSide);
  // The last valid source index, 1039, and not the row length.
  p.maxV = p.maxH = float(w.step - 1);
  // Read in rows of three, the last row gives the divisor. For positions up to about 1035 it stays
  // between 0.995 and 1.03, far from zero.
  const float m[9] = {1.01f, 0.02f, -3.0f, -0.015f, 0.99f, 4.0f, 1e-5f, 2e-5f, 0.995f};
  const float c = float(w.step) / 2.0f;
  wz_warp_table_args t;
  t.v = p.v;
  t.h = p.h;
  t.rows = t.cols = kSide;
  t.rowStep = p.rowStep;
  t.maxV = t.maxH = p.maxV;
  t.centerH = t.centerV = c;
  // The centre c is 520, and 520 * 1.4143 = 735.4 is just over the distance to a corner, 520 *
  // sqrt(2). Offsets multiplied by q therefore have a radius of at most 1 anywhere in the source.
  // mH and mV are the reciprocals of qH and qV and must change with them.
  t.qH = t.qV = 1.0f / (c * 1.4143f);
  t.mH = t.mV = c * 1.4143f;
  t.table = table.data();
  t.intervals = 4096;
  for (auto _ : state) {
    // The transforms work in place, so without a reset each iteration would start from the
    // previous one's result. Copying into the existing storage keeps the pointers held by p and t
    // valid, and the pause keeps the copy out of the time.
    state.PauseTiming();
    std::copy(v0.begin(), v0.end(), w.v.begin());
    std::copy(h0.begin(), h0.end(), w.h.begin());
    state.ResumeTiming();
    switch (kSlot) {
      case kProject: (kSSE2 ? ProjectCoordinates32_SSE2 : RefProjectCoordinates32)(p, m, 0.2f, 5.0f); break;
      // 2 * c * c = 540800 is the squared distance from the centre to a corner, the largest a
      // position in the source can have; 2e-8 times that is about 0.011.
      case kRadial:
        (kSSE2 ? DistortCoordinatesRadial32_SSE2 : RefDistortCoordinatesRadial32)(p, 0.98f, 2e-8f, c, c, c, c, 1.0f,
                                                                                  2.0f * c * c);
        break;
      case kScale: (kSSE2 ? ScaleCoordinates32_SSE2 : RefScaleCoordinates32)(p, 0.97f, c, c, c + 1.0f, c); break;
      case kTable: (kSSE2 ? WarpCoordinatesByTable32_SSE2 : RefWarpGridByTable32)(t); break;
    }
    benchmark::DoNotOptimize(w.v.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
// The comma in the template arguments splits them into two macro arguments, so these registrations
// need the variadic form of BENCHMARK.
BENCHMARK(BM_Coordinates<false, kProject>)->Name("ProjectCoordinates32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coordinates<true, kProject>)->Name("ProjectCoordinates32/SSE2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coordinates<false, kRadial>)->Name("DistortCoordinatesRadial32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coordinates<true, kRadial>)->Name("DistortCoordinatesRadial32/SSE2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coordinates<false, kScale>)->Name("ScaleCoordinates32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coordinates<true, kScale>)->Name("ScaleCoordinates32/SSE2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coordinates<false, kTable>)->Name("WarpCoordinatesByTable32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coordinates<true, kTable>)->Name("WarpCoordinatesByTable32/SSE2")->Unit(benchmark::kMillisecond);

template <bool kSSE2, bool kColumns>
void BM_Filter3(benchmark::State& state) {
  // One extra sample on each side, 1026 in all. The call starts at sample (1, 1), index 1027, so a
  // column filter's first output can read indices 1, 1027 and 2053, and a row filter's 1026 to
  // 1028. The destination uses the same step but starts at its first sample.
  const int32_t step = int32_t(kSide) + 2;
  const std::vector<float> src = RandomFloats(size_t(step) * (kSide + 2), 3, 0, 1);
  std::vector<float> dst(size_t(step) * kSide);
  const float kernel[3] = {0.25f, 0.5f, 0.25f};
  using Fn = decltype(&RefFilter3Rows32);
  // All four kernels must match the type of RefFilter3Rows32 to fit this pointer.
  const Fn fn = kColumns ? (kSSE2 ? FilterColumn3Tap32_SSE2 : RefFilter3Columns32)
                         : (kSSE2 ? FilterRow3Tap32_SSE2 : RefFilter3Rows32);
  for (auto _ : state) {
    fn(src.data() + step + 1, step, dst.data(), step, kSide, kSide, kernel);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_Filter3<false, false>)->Name("FilterRow3Tap32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter3<true, false>)->Name("FilterRow3Tap32/SSE2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter3<false, true>)->Name("FilterColumn3Tap32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter3<true, true>)->Name("FilterColumn3Tap32/SSE2")->Unit(benchmark::kMillisecond);

template <bool kSSE2>
void BM_LateralCAFit(benchmark::State& state) {
  // Nine planes of a single row: the first three hold 0.1 to 0.9, the other six -0.5 to 0.5. Each
  // of the 1024 calls in an iteration reads this same row, 36 KB in all, and only the row position
  // changes, from -512 to 511.
  std::vector<std::vector<float>> p;
  for (uint32_t k = 0; k < 9; ++k) p.push_back(RandomFloats(kSide, 10 + k, k < 3 ? 0.1f : -0.5f, k < 3 ? 0.9f : 0.5f));
  // Zeroed once, before the first iteration, and not between rows or iterations.
  float sums[32] = {};
  for (auto _ : state) {
    for (uint32_t r = 0; r < kSide; ++r)
      (kSSE2 ? AccumulateLateralCAFit32_SSE2 : RefAccumulateLateralCAFit32)(
          p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(), p[5].data(), p[6].data(), p[7].data(),
          p[8].data(), kSide, 0, 0, 0, 0.95f, 0.05f, 1, 0, 0, 0, 512.5f, float(r) - 512.0f, 0, 0, 0, -1e-3f, 1e-3f, 0,
          0, 2.0f, 0.01f, sums);
    benchmark::DoNotOptimize(sums);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_LateralCAFit<false>)->Name("AccumulateLateralCAFit32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LateralCAFit<true>)->Name("AccumulateLateralCAFit32/SSE2")->Unit(benchmark::kMillisecond);

// The exposure tone in place on three planes of values 0..1.5, with a
// roll-off table; the curves form adds the white expansion, soft gain and
// all luminance and channel tables; the masked form a mask of -0.3..0.3.
enum ExposureBench { kExposurePlain, kExposureCurves, kExposureMasked };

template <ExposureBench kForm, bool kSSE2>
void BM_Exposure(benchmark::State& state) {
  const size_t n = size_t(kSide) * kSide;
  // A square-root curve over 4096 intervals: entry 1024 is sqrt(0.25) = 0.5. The clamp makes both
  // entry 4096 and the extra entry 4097 exactly 1, so the curve is flat past its end.
  std::vector<float> table(4098);
  for (size_t i = 0; i < table.size(); ++i) table[i] = std::sqrt(std::min(float(i) / 4096.0f, 1.0f));
  const std::vector<float> mask = RandomFloats(n, 33, -0.3f, 0.3f);
  wz_exposure_kernel_args args;
  args.gain = 1.2f;
  args.rolloff = 1.5f;
  args.rolloffTable = table.data();
  // Also true for the masked form, so its arguments carry the same tables, white clip and soft
  // gain as the curves form, and its time isn't that of a mask over the plain steps.
  if (kForm != kExposurePlain) {
    args.whiteClip = 0.9f;
    args.softGain = 1.3f;
    args.whiteTable = args.liftTable = table.data();
    // A reference to each pointer, so the assignment reaches the array in args and not a copy.
    for (const float*& t : args.blackTables) t = table.data();
  }
  std::vector<float> planes[3] = {RandomFloats(n, 30, 0, 1.5f), RandomFloats(n, 31, 0, 1.5f),
                                  RandomFloats(n, 32, 0, 1.5f)};
  for (auto _ : state) {
    state.PauseTiming();
    // Fresh copies for each iteration, since the tone overwrites its planes and a second pass
    // would start from already mapped values.
    std::vector<float> r = planes[0], g = planes[1], b = planes[2];
    state.ResumeTiming();
    const int32_t step = int32_t(kSide);
    if constexpr (kForm == kExposurePlain)
      (kSSE2 ? ToneMapRGB32_SSE2 : RefToneMapRGB32)(r.data(), g.data(), b.data(), kSide, kSide, step, args);
    if constexpr (kForm == kExposureCurves)
      (kSSE2 ? ToneMapRGBCurves32_SSE2 : RefToneMapRGBCurves32)(r.data(), g.data(), b.data(), kSide, kSide, step, args);
    if constexpr (kForm == kExposureMasked)
      (kSSE2 ? ToneMapRGBMasked32_SSE2 : RefToneMapRGBMasked32)(r.data(), g.data(), b.data(), kSide, kSide, step, args,
                                                                mask.data(), step);
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_Exposure<kExposurePlain, false>)->Name("ToneMapRGB32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exposure<kExposurePlain, true>)->Name("ToneMapRGB32/SSE2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exposure<kExposureCurves, false>)->Name("ToneMapRGBCurves32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exposure<kExposureCurves, true>)->Name("ToneMapRGBCurves32/SSE2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exposure<kExposureMasked, false>)->Name("ToneMapRGBMasked32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exposure<kExposureMasked, true>)->Name("ToneMapRGBMasked32/SSE2")->Unit(benchmark::kMillisecond);

// The log-luminance tone in place on three planes, with clarity, shadows and
// highlights; the masked form with a local shadow and clarity plane.
template <bool kMasked, bool kSSE2>
void BM_LogTone(benchmark::State& state) {
  const size_t n = size_t(kSide) * kSide;
  wz_tone_map_kernel_args a;
  a.shadows = 0.4f, a.highlights = -0.5f, a.clarity = 0.3f, a.amount = 0.2f, a.pivot = -2.5f;
  a.positionLow = {0.08f, 0.9f}, a.positionHigh = {0.2f, 1.1f}, a.black = {0.9f, -0.3f}, a.white = {1.1f, 0.2f};
  // mask goes to both forms; kMasked concerns only the extra local plane.
  const std::vector<float> mask = RandomFloats(n, 40, -1, 1), local = RandomFloats(n, 41, -2, 2);
  std::vector<float> planes[3] = {RandomFloats(n, 42, 0, 1.2f), RandomFloats(n, 43, 0, 1.2f),
                                  RandomFloats(n, 44, 0, 1.2f)};
  const int32_t step = int32_t(kSide);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<float> r = planes[0], g = planes[1], b = planes[2];
    state.ResumeTiming();
    // The one local plane is passed for two of the three optional inputs, and the one between them
    // gets a null pointer with step 0.
    if constexpr (kMasked)
      (kSSE2 ? MapLogToneMasked32_SSE2 : RefToneMapMasked32)(r.data(), g.data(), b.data(), step, mask.data(), step,
                                                             local.data(), step, nullptr, 0, local.data(), step, kSide,
                                                             kSide, a);
    else
      (kSSE2 ? MapLogTone32_SSE2 : RefToneMap32)(r.data(), g.data(), b.data(), step, mask.data(), step, kSide, kSide,
                                                 a);
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_LogTone<false, false>)->Name("MapLogTone32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogTone<false, true>)->Name("MapLogTone32/SSE2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogTone<true, false>)->Name("MapLogToneMasked32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogTone<true, true>)->Name("MapLogToneMasked32/SSE2")->Unit(benchmark::kMillisecond);

template <bool kSSE2>
void BM_Upsample(benchmark::State& state) {
  // Must cover the positions in map, which end at 1.0001 + 1023 / 8 = 128.875. Starting just above
  // 1 leaves a grid sample before the first position, and 140 leaves several after the last.
  constexpr int32_t kGrid = 140;
  const std::vector<float> values = RandomFloats(size_t(kGrid) * kGrid, 20, -1, 1);
  const std::vector<float> guide = RandomFloats(size_t(kGrid) * kGrid, 21, -3, 3);
  const std::vector<float> full = RandomFloats(size_t(kSide) * kSide, 22, -3, 3);
  const std::vector<float> weights = RandomFloats(32 * 4, 23, 0, 1);
  std::vector<float> map(kSide), dst(size_t(kSide) * kSide);
  // Eight output pixels to a grid cell: pixel 0 is at 1.0001 and pixel 8 at 2.0001. The same map
  // serves rows and columns, as both the grid and the area are square.
  for (uint32_t k = 0; k < kSide; ++k) map[k] = 1.0001f + float(k) / 8.0f;
  for (auto _ : state) {
    (kSSE2 ? UpsampleEdgeAware32_SSE2 : RefEdgeAwareUpsample32)(values.data(), guide.data(), kGrid, full.data(),
                                                                int32_t(kSide), dst.data(), int32_t(kSide), kSide,
                                                                kSide, map.data(), map.data(), weights.data(), 0.177f);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_Upsample<false>)->Name("UpsampleEdgeAware32/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upsample<true>)->Name("UpsampleEdgeAware32/SSE2")->Unit(benchmark::kMillisecond);

}  // namespace

// Every SSE2 form's time over its reference's, after the table.

}  // namespace sse2_warp_tone_bench

// The BENCHMARK lines register their functions during static initialisation, so a new benchmark
// needs no entry here.
KESTRIN_BENCH_MAIN(.variantRatios = true)
