// What the SSE2 kernel benchmarks share: a 1024 x 1024 plane laid out as a
// pipe buffer (padded rows, context around, first sample one sample past a
// 16-byte boundary), its OpenCV view, the one-thread measure (items are
// pixels: MP/s is items/s) and the reference/SSE2 pair of benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace kestrin_bench {

inline constexpr uint32_t kSide = 1024;
inline constexpr uint32_t kContext = 32;  // rows and columns around the area

// kSide x kSide samples of T with context around, as an OpenCV matrix too.
template <typename T>
struct Plane {
  explicit Plane(uint32_t seed) {
    const uint32_t block = 16 / sizeof(T);
    step = int32_t(kSide + 2 * kContext + block);
    store.resize(size_t(step) * (kSide + 2 * kContext) + block);
    std::mt19937 rng(seed);
    for (T& v : store) {
      if constexpr (sizeof(T) == 4)
        v = T(float(rng() >> 8) / float(1 << 24));
      else
        v = T(rng() >> (32 - 8 * sizeof(T)));
    }
    T* base = store.data();
    while (reinterpret_cast<uintptr_t>(base) & 15) ++base;
    data = base + size_t(step) * kContext + kContext + 1;
  }
  // The area grown by `grow` samples on every side.
  cv::Mat Area(uint32_t grow = 0) {
    const int type = sizeof(T) == 4 ? CV_32F : (T(-1) < T(0) ? CV_16S : CV_16U);
    return cv::Mat(int(kSide + 2 * grow), int(kSide + 2 * grow), type, data - ptrdiff_t(grow) * (step + 1),
                   size_t(step) * sizeof(T));
  }
  T* Row(uint32_t r) { return data + ptrdiff_t(r) * step; }
  int32_t step;
  std::vector<T> store;
  T* data;
};

template <typename T>
inline Plane<T>& Get(int index) {
  static std::unique_ptr<Plane<T>> planes[8];
  if (!planes[index]) planes[index] = std::make_unique<Plane<T>>(11 + uint32_t(index));
  return *planes[index];
}

template <typename Run>
inline void Measure(benchmark::State& state, Run run) {
  cv::setNumThreads(1);
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

}  // namespace kestrin_bench

#define WZ_PAIR(name, ref, sse, body)                       \
  void BM_##name(benchmark::State& s) { body(ref); }        \
  void BM_##name##_SSE2(benchmark::State& s) { body(sse); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond);      \
  BENCHMARK(BM_##name##_SSE2)->Unit(benchmark::kMillisecond);
