// The DNG fast area copies beside memcpy and the reference copy, and the raw
// table's sample-format conversions (slots 49 to 56) beside OpenCV's
// convertTo, on a 24-megapixel plane, one thread.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_kernel_table.h"
#include "raw/kernels/wz_copy_area_fast.h"
#include "raw/kernels/wz_raw_kernel_table.h"

namespace raw_kernels_bench {

namespace {

// Times each kernel by handing it to a template that builds its buffers, runs the kernel once per
// iteration and then calls Report for the byte rate. Noise, UnitNoise and Plane fill the sources
// before the timed loop starts, so generation and allocation stay out of the measurement. The fast
// copies are named directly, while the reference copies and the conversions are read from their
// kernel tables when the benchmark body runs. The OpenCV rows take the same path through their own
// loop, with scale and offset given as alpha and beta.
constexpr int kW = 6000, kH = 4000;
// 24,000,000, held as a size_t so that the sample and byte counts multiplied from it are not
// computed in int.
constexpr size_t kPixels = size_t(kW) * kH;

// A linear congruential generator with a fixed seed, so runs with the same length and mask get the
// same samples. The shift drops the low bits, which repeat with short periods. The cast narrows
// after the mask: with 0xFFFF a uint8_t keeps the low byte, and a uint32_t stays below 65536.
template <typename T>
std::vector<T> Noise(size_t n, uint32_t mask) {
  std::vector<T> v(n);
  uint32_t s = 12345;
  for (T& x : v) {
    s = s * 1664525u + 1013904223u;
    x = T((s >> 8) & mask);
  }
  return v;
}

std::vector<float> UnitNoise() {
  std::vector<float> v(kPixels);
  uint32_t s = 99;
  for (float& x : v) {
    s = s * 1664525u + 1013904223u;
    // The 24 bits left by the shift fit a float exactly, so the quotient lies in 0 up to but not
    // including 1. A shifted value of 8388608 gives 0.5 * 1.1 - 0.05 = 0.5, and the whole range
    // runs from about -0.05 to 1.05.
    x = float(s >> 8) / float(1 << 24) * 1.1f - 0.05f;  // a little outside 0..1 as well
  }
  return v;
}

// Call this after the timed loop, when the iteration count is final; `bytes` is the amount for one
// iteration.
void Report(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  cv::setNumThreads(1);
}

// ---- copies: interleaved RGB rows into three planes and whole-pixel runs.

template <typename T, typename Copy>
void InterleavedToPlanes(benchmark::State& state, Copy copy) {
  // Three samples a pixel, 72,000,000 in all.
  const auto src = Noise<T>(kPixels * 3, 0xFFFF);
  std::vector<T> dst(kPixels * 3);
  for (auto _ : state) {
    // Steps count samples, not bytes: row, column and plane for the source, then for the
    // destination. Row 1, column 2, plane 1 is read at 18000 + 6 + 1 = 18007 and written at 18000
    // + 2 + 6000 = 24002, so each destination row holds its three planes one after the other.
    copy(src.data(), dst.data(), uint32_t(kH), uint32_t(kW), 3u, 3 * kW, 3, 1, 3 * kW, 1, kW);
    benchmark::DoNotOptimize(dst.data());
  }
  Report(state, kPixels * 3 * sizeof(T));
}

void BM_CopyArea8_Fast_Deinterleave(benchmark::State& s) { InterleavedToPlanes<uint8_t>(s, CopyArea8_Fast); }
void BM_CopyArea8_Reference_Deinterleave(benchmark::State& s) {
  InterleavedToPlanes<uint8_t>(s, gDNGKernelTableSaved.CopyArea8);
}
void BM_CopyArea16_Fast_Deinterleave(benchmark::State& s) { InterleavedToPlanes<uint16_t>(s, CopyArea16_Fast); }
void BM_CopyArea16_Reference_Deinterleave(benchmark::State& s) {
  InterleavedToPlanes<uint16_t>(s, gDNGKernelTableSaved.CopyArea16);
}

template <typename T, typename Copy>
void PixelRuns(benchmark::State& state, Copy copy) {
  // 64 planes per pixel, contiguous: block copies per pixel.
  constexpr uint32_t planes = 64, cols = kW / 16, rows = kH / 4;
  // 1000 rows x 375 columns x 64 planes is 24,000,000 samples, as many as the single-plane
  // conversions use.
  const auto src = Noise<T>(size_t(rows) * cols * planes, 0xFFFF);
  std::vector<T> dst(src.size());
  for (auto _ : state) {
    // Both sides have the same steps, with a plane step of 1 and a column step equal to the plane
    // count, so nothing is rearranged.
    copy(src.data(), dst.data(), rows, cols, planes, cols * planes, planes, 1, cols * planes, planes, 1);
    benchmark::DoNotOptimize(dst.data());
  }
  Report(state, src.size() * sizeof(T));
}

void BM_CopyArea8_Fast_PixelRuns(benchmark::State& s) { PixelRuns<uint8_t>(s, CopyArea8_Fast); }
void BM_CopyArea32_Fast_PixelRuns(benchmark::State& s) { PixelRuns<uint32_t>(s, CopyArea32_Fast); }
void BM_CopyArea32_Reference_PixelRuns(benchmark::State& s) { PixelRuns<uint32_t>(s, gDNGKernelTableSaved.CopyArea32); }

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  // Both vectors are written here, so their pages are already mapped when the first timed copy
  // runs.
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    // Makes the destination visible to the outside, so the compiler cannot drop the copy as
    // unused.
    benchmark::DoNotOptimize(dst.data());
  }
  Report(state, bytes);
}

// ---- conversions, 24 MP single plane.

template <typename S, typename D, typename Kernel>
void Convert(benchmark::State& state, const std::vector<S>& src, Kernel kernel, uint32_t maximum) {
  std::vector<D> dst(kPixels);
  for (auto _ : state) {
    kernel(src.data(), dst.data(), uint32_t(kH), uint32_t(kW), 1u, kW, kW, 0, 0, maximum);
    benchmark::DoNotOptimize(dst.data());
  }
  // The rate counts source bytes, 1 a pixel for uint8_t and 4 for float, so compare rates only
  // between rows with the same source type.
  Report(state, kPixels * sizeof(S));
}

template <typename S, typename D, typename Kernel>
void Dither(benchmark::State& state, const std::vector<S>& src, Kernel kernel) {
  std::vector<D> dst(kPixels);
  const auto pattern = Noise<uint16_t>(128 * 128, 0xFFFF);
  for (auto _ : state) {
    // 127 is the side of the 128 x 128 pattern less one, so the two must change together.
    kernel(src.data(), dst.data(), uint32_t(kH), uint32_t(kW), 1u, kW, kW, 0, 0, pattern.data(), 127u, 0u, 0u);
    benchmark::DoNotOptimize(dst.data());
  }
  Report(state, kPixels * sizeof(S));
}

void OpenCV(benchmark::State& state, const cv::Mat& src, int type, double alpha, double beta) {
  cv::setNumThreads(1);
  // Already of the size and type that convertTo asks for, so it reuses this memory instead of
  // allocating inside the loop.
  cv::Mat dst(src.rows, src.cols, type);
  for (auto _ : state) {
    src.convertTo(dst, type, alpha, beta);
    benchmark::DoNotOptimize(dst.data);
  }
  Report(state, kPixels * src.elemSize());
}

const wz_raw_kernel_table& K() { return gWZRawKernelTable; }

void BM_Slot49_8To32(benchmark::State& s) {
  Convert<uint8_t, float>(s, Noise<uint8_t>(kPixels, 0xFF), K().ConvertArea8To32, 255);
}
void BM_Slot50_S16To32(benchmark::State& s) {
  // The full 16-bit mask also yields negative samples: 0xFFFF becomes -1.
  Convert<int16_t, float>(s, Noise<int16_t>(kPixels, 0xFFFF), K().ConvertAreaS16To32, 65535);
}
void BM_Slot51_16To32(benchmark::State& s) {
  Convert<uint16_t, float>(s, Noise<uint16_t>(kPixels, 0xFFFF), K().ConvertArea16To32, 65535);
}
void BM_Slot52_32To8(benchmark::State& s) { Convert<float, uint8_t>(s, UnitNoise(), K().ConvertArea32To8, 255); }
void BM_Slot53_32To8Dither(benchmark::State& s) { Dither<float, uint8_t>(s, UnitNoise(), K().DitherArea32To8); }
void BM_Slot54_32ToS16(benchmark::State& s) { Convert<float, int16_t>(s, UnitNoise(), K().ConvertArea32ToS16, 65535); }
void BM_Slot55_32To16(benchmark::State& s) { Convert<float, uint16_t>(s, UnitNoise(), K().ConvertArea32To16, 65535); }
void BM_Slot56_32To16Dither(benchmark::State& s) { Dither<float, uint16_t>(s, UnitNoise(), K().DitherArea32To16); }

cv::Mat Plane(int type) {
  cv::Mat m(kH, kW, type);
  if (type == CV_32F) {
    const auto v = UnitNoise();
    // One copy covers the plane because a Mat that allocates its own data here has no gaps between
    // rows.
    std::memcpy(m.data, v.data(), v.size() * sizeof(float));
  } else {
    // The upper bound of randu is exclusive, so 256 gives bytes from 0 to 255.
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(type == CV_8U ? 256 : 65536));
  }
  return m;
}

void BM_OpenCV_8UTo32F(benchmark::State& s) { OpenCV(s, Plane(CV_8U), CV_32F, 1.0 / 255, 0); }
// The offset moves the signed range onto 0..1: -32768 gives 0 and 32767 gives 65535 / 65535 = 1.
void BM_OpenCV_16STo32F(benchmark::State& s) { OpenCV(s, Plane(CV_16S), CV_32F, 1.0 / 65535, 32768.0 / 65535); }
void BM_OpenCV_16UTo32F(benchmark::State& s) { OpenCV(s, Plane(CV_16U), CV_32F, 1.0 / 65535, 0); }
void BM_OpenCV_32FTo8U(benchmark::State& s) { OpenCV(s, Plane(CV_32F), CV_8U, 255, 0); }
// The inverse mapping: 0 gives -32768 and 1 gives 32767. An input of 1.05 comes to about 36044,
// which convertTo saturates to 32767.
void BM_OpenCV_32FTo16S(benchmark::State& s) { OpenCV(s, Plane(CV_32F), CV_16S, 65535, -32768); }
void BM_OpenCV_32FTo16U(benchmark::State& s) { OpenCV(s, Plane(CV_32F), CV_16U, 65535, 0); }

}  // namespace

// Without UseRealTime, the iteration count and the byte rate follow processor time.
BENCHMARK(BM_CopyArea8_Fast_Deinterleave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyArea8_Reference_Deinterleave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyArea16_Fast_Deinterleave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyArea16_Reference_Deinterleave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyArea8_Fast_PixelRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyArea32_Fast_PixelRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyArea32_Reference_PixelRuns)->Unit(benchmark::kMillisecond);
// 72,000,000 and 144,000,000 bytes, the payloads of the 8-bit and 16-bit deinterleaving rows.
BENCHMARK(BM_Memcpy)->Arg(int64_t(kPixels) * 3)->Arg(int64_t(kPixels) * 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slot49_8To32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_8UTo32F)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slot50_S16To32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_16STo32F)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slot51_16To32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_16UTo32F)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slot52_32To8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slot53_32To8Dither)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_32FTo8U)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slot54_32ToS16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_32FTo16S)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slot55_32To16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slot56_32To16Dither)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_32FTo16U)->Unit(benchmark::kMillisecond);

}  // namespace raw_kernels_bench

KESTRIN_BENCH_MAIN()
