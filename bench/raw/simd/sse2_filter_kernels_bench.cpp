// The SSE2 resampling, blur, minimum and maximum, hue-range and gray kernels
// beside their references on a 1024 x 1024 plane laid out as a pipe buffer
// (padded rows, context around, first sample one sample past a 16-byte
// boundary), one thread; the blur against cv::sepFilter2D on 16S, the
// minimum and maximum against cv::erode and cv::dilate (which must agree
// exactly; a difference stops the benchmark) and the hue conversions
// against cv::cvtColor to and from HSV on interleaved float RGB. OpenCV runs
// one thread at its default dispatch; run with OPENCV_CPU_DISABLE (the
// features past SSE2) to hold it to SSE2. Items are pixels: MP/s is items/s.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "raw/kernels/wz_blur_kernels.h"
#include "raw/kernels/wz_hue_kernels.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/kernels/wz_resample_kernels.h"
#include "raw/simd/wz_blur_kernels_sse2.h"
#include "raw/simd/wz_gray_kernels_sse2.h"
#include "raw/simd/wz_hue_kernels_sse2.h"
#include "raw/simd/wz_resample_kernels_sse2.h"
#include "bench/PeerRatio.h"
#include "bench/raw/simd/KernelBenchPlane.h"

namespace sse2_filter_kernels_bench {

namespace {

using kestrin_bench::Get;
using kestrin_bench::kContext;
using kestrin_bench::kSide;
using kestrin_bench::Measure;
using kestrin_bench::Plane;

// Slot 60: a skew of 0.4 pixel across the tile with the 8-tap weights.
const std::vector<int16_t>& Taps8() {
  static const std::vector<int16_t> w = [] {
    std::vector<int16_t> t(128 * 8, 0);
    for (uint32_t q = 0; q < 128; ++q) {
      const int16_t a = int16_t(16384 * q / 128);
      t[q * 8 + 3] = int16_t(16384 - a);
      t[q * 8 + 4] = a;
    }
    return t;
  }();
  return w;
}
#define WZ_RESAMPLE(k)                                                                                                 \
  auto& a = Get<int16_t>(0);                                                                                           \
  auto& d = Get<int16_t>(1);                                                                                           \
  const int64_t one = int64_t(1) << 32;                                                                                \
  Measure(s, [&] {                                                                                                     \
    k(a.data - 4, d.data, kSide, kSide, a.step, d.step, one * 2 / 5, one, 0, int64_t(kSide + 8) * one, Taps8().data(), \
      8, 8);                                                                                                           \
  });
WZ_PAIR(ResampleRowsS16, RefResampleRowsS16, ResampleRowsS16_SSE2, WZ_RESAMPLE)

// Slots 61 and 63: six tap rows per destination row.
#define WZ_COLUMNS(T, k, w)                                                                       \
  auto& a = Get<T>(0);                                                                            \
  auto& d = Get<T>(1);                                                                            \
  Measure(s, [&] {                                                                                \
    for (uint32_t r = 0; r < kSide; ++r) k(a.Row(r) - 3 * a.step, d.Row(r), kSide, a.step, w, 6); \
  });
const int16_t kColumnTaps16[6] = {-500, 2000, 6692, 6692, 2000, -500};
const float kColumnTaps32[6] = {-0.03f, 0.12f, 0.41f, 0.41f, 0.12f, -0.03f};
#define WZ_COLUMNS16(k) WZ_COLUMNS(int16_t, k, kColumnTaps16)
#define WZ_COLUMNS32(k) WZ_COLUMNS(float, k, kColumnTaps32)
WZ_PAIR(FilterColumnsS16, RefFilterColumnsS16, FilterColumnsS16_SSE2, WZ_COLUMNS16)
WZ_PAIR(FilterColumns32, RefFilterColumns32, FilterColumns32_SSE2, WZ_COLUMNS32)

// Slots 87 and 88: a separable Gaussian blur of radius 3 and of radius 12,
// rows into a temporary plane and columns out of it.
std::vector<int16_t> Gaussian(uint32_t radius) {
  std::vector<double> g(radius + 1);
  double sum = 0;
  for (uint32_t k = 0; k <= radius; ++k) sum += (k ? 2 : 1) * (g[k] = std::exp(-0.5 * k * k / (radius * radius / 9.0)));
  std::vector<int16_t> t(radius + 1);
  int32_t rest = 16384;
  for (uint32_t k = radius; k >= 1; --k) rest -= 2 * (t[k] = int16_t(std::lround(16384 * g[k] / sum)));
  t[0] = int16_t(rest);
  return t;
}
template <typename Rows, typename Columns>
void Blur(benchmark::State& s, uint32_t radius, Rows rows, Columns columns) {
  auto& a = Get<int16_t>(0);
  auto& t = Get<int16_t>(2);
  auto& d = Get<int16_t>(1);
  const std::vector<int16_t> w = Gaussian(radius);
  Measure(s, [&] {
    for (int32_t r = -int32_t(radius); r < int32_t(kSide + radius); ++r)
      rows(a.data + ptrdiff_t(r) * a.step, t.data + ptrdiff_t(r) * t.step, kSide, w.data(), radius);
    for (uint32_t r = 0; r < kSide; ++r) columns(t.Row(r), t.step, d.Row(r), kSide, w.data(), radius);
  });
}
void BM_Blur(benchmark::State& s) { Blur(s, uint32_t(s.range(0)), RefBlurRows16, RefBlurColumns16); }
void BM_Blur_SSE2(benchmark::State& s) { Blur(s, uint32_t(s.range(0)), ConvolveRowsS16_SSE2, ConvolveColumnsS16_SSE2); }
void BM_Blur_OpenCV(benchmark::State& s) {
  const uint32_t radius = uint32_t(s.range(0));
  const std::vector<int16_t> w = Gaussian(radius);
  cv::Mat k(1, int(2 * radius + 1), CV_32F);
  for (uint32_t i = 0; i <= 2 * radius; ++i)
    k.at<float>(int(i)) = float(w[i > radius ? i - radius : radius - i]) / 16384.0f;
  cv::Mat src = Get<int16_t>(0).Area(), dst = Get<int16_t>(1).Area();
  Measure(s, [&] { cv::sepFilter2D(src, dst, CV_16S, k, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
}
BENCHMARK(BM_Blur)->Arg(3)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur_SSE2)->Arg(3)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur_OpenCV)->Arg(3)->Arg(12)->Unit(benchmark::kMillisecond);

// Slots 91 to 94: the minimum (maximum) over a square of side 2r + 1, rows
// into a temporary plane and columns out of it; cv::erode (dilate) on the
// same area, with the real samples around it, must give the same plane.
template <typename Rows, typename Columns>
void Square(uint32_t radius, Rows rows, Columns columns) {
  auto& a = Get<int16_t>(0);
  auto& t = Get<int16_t>(2);
  auto& d = Get<int16_t>(1);
  for (int32_t r = -int32_t(radius); r < int32_t(kSide + radius); ++r)
    rows(a.data + ptrdiff_t(r) * a.step, t.data + ptrdiff_t(r) * t.step, kSide, radius);
  for (uint32_t r = 0; r < kSide; ++r) columns(t.Row(r), t.step, d.Row(r), kSide, radius);
}
void Morphology(benchmark::State& s, bool maximum, bool sse) {
  const uint32_t radius = uint32_t(s.range(0));
  const auto run = [&] {
    if (sse)
      maximum ? Square(radius, FilterMaxRowsS16_SSE2, FilterMaxColumnsS16_SSE2)
              : Square(radius, FilterMinRowsS16_SSE2, FilterMinColumnsS16_SSE2);
    else
      maximum ? Square(radius, RefFilterMaxRows16, RefFilterMaxColumns16)
              : Square(radius, RefFilterMinRows16, RefFilterMinColumns16);
  };
  run();
  // OpenCV takes what lies outside a matrix as border: it runs on the area
  // with its margin, and the area of its result is compared.
  cv::Mat src = Get<int16_t>(0).Area(radius), check;
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(int(2 * radius + 1), int(2 * radius + 1)));
  maximum ? cv::dilate(src, check, element) : cv::erode(src, check, element);
  const cv::Rect area{int(radius), int(radius), int(kSide), int(kSide)};
  if (cv::countNonZero(check(area) != Get<int16_t>(1).Area()) != 0) return s.SkipWithError("differs from OpenCV");
  Measure(s, run);
}
void BM_FilterMin(benchmark::State& s) { Morphology(s, false, false); }
void BM_FilterMin_SSE2(benchmark::State& s) { Morphology(s, false, true); }
void BM_FilterMax(benchmark::State& s) { Morphology(s, true, false); }
void BM_FilterMax_SSE2(benchmark::State& s) { Morphology(s, true, true); }
void MorphologyOpenCV(benchmark::State& s, bool maximum) {
  const int side = int(2 * s.range(0) + 1);
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side));
  cv::Mat src = Get<int16_t>(0).Area(), dst = Get<int16_t>(1).Area();
  Measure(s, [&] { maximum ? cv::dilate(src, dst, element) : cv::erode(src, dst, element); });
}
void BM_FilterMin_OpenCV(benchmark::State& s) { MorphologyOpenCV(s, false); }
void BM_FilterMax_OpenCV(benchmark::State& s) { MorphologyOpenCV(s, true); }
BENCHMARK(BM_FilterMin)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMin_SSE2)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMin_OpenCV)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMax)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMax_SSE2)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMax_OpenCV)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Slots 97 and 98 on three planes into four and back; OpenCV on the same
// colours interleaved.
#define WZ_TO_HUE(k)                                                                                                \
  Plane<float>* p[7];                                                                                               \
  for (int i = 0; i < 7; ++i) p[i] = &Get<float>(i);                                                                \
  Measure(s, [&] {                                                                                                  \
    k(p[0]->data, p[1]->data, p[2]->data, p[3]->data, p[4]->data, p[5]->data, p[6]->data, kSide, kSide, p[0]->step, \
      p[0]->step);                                                                                                  \
  });
#define WZ_FROM_HUE(k)                                                                                                 \
  Plane<float>* p[7];                                                                                                  \
  for (int i = 0; i < 7; ++i) p[i] = &Get<float>(i);                                                                   \
  RefConvertRGBToHueRange32(p[0]->data, p[1]->data, p[2]->data, p[3]->data, p[4]->data, p[5]->data, p[6]->data, kSide, \
                            kSide, p[0]->step, p[0]->step);                                                            \
  Measure(s, [&] {                                                                                                     \
    k(p[3]->data, p[4]->data, p[5]->data, p[0]->data, p[1]->data, p[2]->data, kSide, kSide, p[0]->step, p[0]->step);   \
  });
WZ_PAIR(ConvertRGBToHueRange32, RefConvertRGBToHueRange32, ConvertRGBToHueRange32_SSE2, WZ_TO_HUE)
WZ_PAIR(ConvertHueRangeToRGB32, RefConvertHueRangeToRGB32, ConvertHueRangeToRGB32_SSE2, WZ_FROM_HUE)
cv::Mat Interleaved() {
  cv::Mat rgb;
  cv::merge(std::vector<cv::Mat>{Get<float>(0).Area(), Get<float>(1).Area(), Get<float>(2).Area()}, rgb);
  return rgb;
}
void BM_ConvertRGBToHSV_OpenCV(benchmark::State& s) {
  cv::Mat rgb = Interleaved(), hsv;
  Measure(s, [&] { cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV); });
}
void BM_ConvertHSVToRGB_OpenCV(benchmark::State& s) {
  cv::Mat rgb = Interleaved(), hsv, back;
  cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV);
  Measure(s, [&] { cv::cvtColor(hsv, back, cv::COLOR_HSV2RGB); });
}
BENCHMARK(BM_ConvertRGBToHSV_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertHSVToRGB_OpenCV)->Unit(benchmark::kMillisecond);

// Slots 99 to 101 in place on a hue-range form.
struct HueTables {
  HueTables() {
    for (int i = 0; i < 74; ++i) {
      a[i] = float(i) / 12.0f;
      b[i] = 0.5f * std::sin(float(i) * 0.3f);
      c[i] = 0.5f * std::cos(float(i) * 0.2f);
    }
  }
  float a[74], b[74], c[74];
};
// Each pass starts from the same form again (a copy of four planes).
#define WZ_ADJUST(k)                                                                                                   \
  static const HueTables t;                                                                                            \
  Plane<float>* p[7];                                                                                                  \
  for (int i = 0; i < 7; ++i) p[i] = &Get<float>(i);                                                                   \
  RefConvertRGBToHueRange32(p[0]->data, p[1]->data, p[2]->data, p[3]->data, p[4]->data, p[5]->data, p[6]->data, kSide, \
                            kSide, p[0]->step, p[0]->step);                                                            \
  std::vector<std::vector<float>> form;                                                                                \
  for (int i = 3; i < 7; ++i) form.push_back(p[i]->store);                                                             \
  Measure(s, [&] {                                                                                                     \
    for (int i = 3; i < 7; ++i) std::memcpy(p[i]->store.data(), form[size_t(i - 3)].data(), form[0].size() * 4);       \
    k;                                                                                                                 \
  });
#define WZ_HSL(f) \
  WZ_ADJUST(f(p[3]->data, p[4]->data, p[5]->data, p[6]->data, kSide, kSide, p[0]->step, t.a, t.b, t.c, 72))
#define WZ_VIBRANCE(f) WZ_ADJUST(f(p[3]->data, p[4]->data, p[5]->data, kSide, kSide, p[0]->step, 0.5f))
WZ_PAIR(AdjustHueSatLum32, RefAdjustHueSatLum32, AdjustHueSatLum32_SSE2, WZ_HSL)
#define WZ_DESATURATE(f) WZ_ADJUST(f(p[3]->data, p[4]->data, kSide, kSide, p[0]->step, -0.5f))
WZ_PAIR(IncreaseSaturation32, RefIncreaseSaturation32, IncreaseSaturation32_SSE2, WZ_VIBRANCE)
WZ_PAIR(DecreaseSaturation32, RefDecreaseSaturation32, DecreaseSaturation32_SSE2, WZ_DESATURATE)
// The copy alone, to take from the three above (no pair: nothing to compare).
#define WZ_NOTHING(f) WZ_ADJUST(f())
void Nothing() {}
void BM_CopyHueForm(benchmark::State& s){WZ_NOTHING(Nothing)} BENCHMARK(BM_CopyHueForm)->Unit(benchmark::kMillisecond);

// Slot 112: three camera planes into gray.
#define WZ_GRAY(k)                                                               \
  static const int32_t scales[2] = {7000, 5000}, weights[3] = {1229, 2417, 450}; \
  auto& a = Get<uint16_t>(0);                                                    \
  auto& b = Get<uint16_t>(1);                                                    \
  auto& c = Get<uint16_t>(2);                                                    \
  auto& d = Get<uint16_t>(3);                                                    \
  Measure(s, [&] { k(a.data, b.data, c.data, d.data, kSide, kSide, a.step, scales, weights); });
WZ_PAIR(ConvertCameraToGray16, RefConvertCameraToGray16, ConvertCameraToGray16_SSE2, WZ_GRAY)

}  // namespace

// Every SSE2 form's time over its reference's, after the table.

// The check-only build parses other benchmarks after this one, in one batch.
#undef WZ_RESAMPLE
#undef WZ_COLUMNS
#undef WZ_COLUMNS16
#undef WZ_COLUMNS32
#undef WZ_TO_HUE
#undef WZ_FROM_HUE
#undef WZ_ADJUST
#undef WZ_HSL
#undef WZ_VIBRANCE
#undef WZ_DESATURATE
#undef WZ_NOTHING
#undef WZ_GRAY

}  // namespace sse2_filter_kernels_bench

KESTRIN_BENCH_MAIN(.variantRatios = true)
