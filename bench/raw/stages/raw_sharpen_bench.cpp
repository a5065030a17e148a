// The sharpening pixel kernels on a 12-megapixel image at 1 and 8 workers
// (rows split evenly): the capture sharpen's luminance pass with and
// without its edge mask, the RGB sharpen's combination and the output
// sharpen's two steps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_sharpen_kernels.h"

namespace raw_sharpen_bench {

namespace {

// Times 16-bit sharpening kernels straight from gWZRawKernelTable, with no pipe or stage around
// them. Noise fills the planes before timing starts. In the timed loop OnWorkers cuts the rows
// into bands and starts one thread per band, and the body turns its band into a single offset that
// it adds to the plane pointers. The bands do not overlap, so the threads share the buffers
// without locks. Starting and joining the threads is part of the measured time.
constexpr uint32_t kW = 4000, kH = 3000;

std::vector<int16_t> Noise(uint32_t seed) {
  std::vector<int16_t> v(size_t(kW) * kH);
  for (int16_t& x : v) {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same plane on every run. The
    // upper half of the state becomes the sample: seed 1 steps to 1015568748, whose top 16 bits
    // are 15496.
    seed = seed * 1664525u + 1013904223u;
    x = int16_t(seed >> 16);
  }
  return v;
}

// Runs body(first row, row count) on the workers and waits.
template <typename Body>
void OnWorkers(uint32_t workers, Body body) {
  std::vector<std::thread> threads;
  for (uint32_t w = 0; w < workers; ++w) {
    // Multiplying before dividing makes one band end where the next begins and the last end at kH,
    // even when the division leaves a remainder. With 8 workers, w = 3 covers rows 1125 to 1500.
    const uint32_t top = kH * w / workers, bottom = kH * (w + 1) / workers;
    // Captured by copy because top and bottom are gone once this iteration ends, possibly before
    // the thread reads them.
    threads.emplace_back([=] { body(top, bottom - top); });
  }
  // Joining keeps the caller's locals, which body refers to, alive while they are used; destroying
  // a joinable std::thread would end the program.
  for (auto& t : threads) t.join();
}

void BM_SharpenLuma(benchmark::State& state) {
  const auto y = Noise(1), s = Noise(2), l = Noise(3), m = Noise(4);
  std::vector<int16_t> out(y.size());
  wz_sharpen_luma_params p;
  p.fEdgeMask = uint8_t(state.range(1));
  const float values[12] = {0.2f, 0.25f, 0.3f, 2.0f, 0.5f, 0.4f, 3.0f, 0.0f, 0.1f, 0.1f, 0.2f, 1.5f};
  for (int i = 0; i < 12; ++i) p.p[i] = values[i];
  // Called ahead of the loop with its result dropped, so work done on a first call stays out of
  // the timing.
  SqrtEncodingTable();
  for (auto _ : state) {
    OnWorkers(uint32_t(state.range(0)), [&](uint32_t top, uint32_t rows) {
      const size_t o = size_t(top) * kW;
      gWZRawKernelTable.SharpenLightnessS16(y.data() + o, s.data() + o, l.data() + o, s.data() + o, l.data() + o,
                                            m.data() + o, out.data() + o, rows * kW, p, 0);
    });
    benchmark::DoNotOptimize(out.data());
  }
  // The 64-bit iteration count comes first so the product is 64-bit; in 32 bits, 358 iterations of
  // 12,000,000 pixels would already overflow.
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_SharpenLuma)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SharpenCombine(benchmark::State& state) {
  // These three planes are writable and are not refilled between iterations, so whatever the
  // kernel writes there is the next iteration's input.
  auto r = Noise(1), g = Noise(2), b = Noise(3);
  const auto l = Noise(4), yi = Noise(5), yd = Noise(6);
  wz_sharpen_combine_params c;
  c.fDetail = 0.25f;
  c.fHaloSpan = 2.0f;
  c.fHaloBlend = 0.5f;
  c.fTone[0] = 100.0f / 17.0f;
  c.fTone[1] = -3.0f / 17.0f;
  c.fTone[2] = -25.0f / 3.0f;
  c.fTone[3] = 97.0f / 12.0f;
  for (auto _ : state) {
    OnWorkers(uint32_t(state.range(0)), [&](uint32_t top, uint32_t rows) {
      const size_t o = size_t(top) * kW;
      gWZRawKernelTable.SharpenDetailS16(r.data() + o, g.data() + o, b.data() + o, l.data() + o, yi.data() + o,
                                         yd.data() + o, l.data() + o, yi.data() + o, yd.data() + o, rows * kW, c);
    });
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_SharpenCombine)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutputSharpenSteps(benchmark::State& state) {
  const auto r = Noise(1), g = Noise(2), b = Noise(3), br = Noise(4);
  std::vector<int16_t> o0(r.size()), o1(r.size()), o2(r.size());
  const wz_output_sharpen_final_params fp{0.0f, 10.0f / 255.0f, 240.0f / 255.0f, 250.0f / 255.0f, 0.5f};
  for (auto _ : state) {
    OnWorkers(uint32_t(state.range(0)), [&](uint32_t top, uint32_t rows) {
      const size_t o = size_t(top) * kW;
      const uint32_t n = rows * kW;
      gWZRawKernelTable.SharpenRGBS16(r.data() + o, g.data() + o, b.data() + o, br.data() + o, br.data() + o,
                                      br.data() + o, o0.data() + o, o1.data() + o, o2.data() + o, n, 1.5f,
                                      4.0f / 255.0f, 0.5f);
      // Second step, on the three planes just passed to SharpenRGBS16. The same thread does both
      // steps for its band, so no band waits for another in between.
      for (int16_t* x : {o0.data(), o1.data(), o2.data()})
        gWZRawKernelTable.BlendOverlayDetailS16(x + o, r.data() + o, br.data() + o, n, fp);
    });
    benchmark::DoNotOptimize(o0.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_OutputSharpenSteps)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace raw_sharpen_bench

KESTRIN_BENCH_MAIN()
