// Edge-preserving smoothing through the bilateral grid of a 24-megapixel
// (6000 x 4000) one-plane float image at 1, 2, 4 and 8 workers (wall time,
// megapixels per second), with the fill-light mask's widths: spatial 0.02 x
// the longer side (120 pixels), range 0.2; and a small spatial width.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_bilateral.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_thread.h"

namespace raw_bilateral_bench {

namespace {

// The two registered cases differ only in their spatial width and share one source image and one
// timing routine. The source is built on first use, ahead of the timed loop, and every later case
// reads that same image. Each run filters it into its own destination, so the input stays the same
// from one iteration to the next.
constexpr int32 kW = 6000, kH = 4000;
const dng_int_rect kImage(0, 0, kH, kW);

const wz_image& Source() {
  static const wz_image* image = [] {
    auto* result = new wz_image(kImage, 1, ttFloat, gDefaultDNGAllocator);
    std::vector<float> row(kW);
    uint32_t state = 1;
    dng_pixel_buffer b;
    b.fPlanes = 1;
    b.fColStep = 1;
    b.fRowStep = kW;
    b.fPlaneStep = kW;
    b.fPixelType = ttFloat;
    b.fPixelSize = 4;
    b.fData = row.data();
    for (int32 r = 0; r < kH; ++r) {
      for (int32 c = 0; c < kW; ++c) {
        // A linear congruential step modulo 2^32 from a fixed seed, so every process sees the same
        // pixels.
        state = state * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so the noise spans about 0 to
        // 0.05. The halves then lie near 0.25 to 0.30 and 0.70 to 0.75: the noise is well inside
        // the range width of 0.2, while the step at column 3000 exceeds it.
        row[size_t(c)] = (c < kW / 2 ? 0.25f : 0.7f) + float(state >> 8) * (0.05f / 16777216.0f);
      }
      // The one row of storage stands for image row r only through this area, so it must move
      // before each Put.
      b.fArea = dng_int_rect(r, 0, r + 1, kW);
      result->Put(b);
    }
    return result;
  }();
  return *image;
}

void Run(benchmark::State& state, double spatial) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = Source();
  wz_image dst(kImage, 1, ttFloat, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) BilateralFilter(host, src, dst, kImage, spatial, 0.2);
  // Put back so that this case's worker count does not stay set for the next one.
  wz_set_bench_thread_maximum(0);
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BilateralFillLightWidths(benchmark::State& state) { Run(state, 0.02 * kW); }
void BM_BilateralSmallWidth(benchmark::State& state) { Run(state, 8.0); }

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Arg(4)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_BilateralFillLightWidths)->Apply(Workers);
BENCHMARK(BM_BilateralSmallWidth)->Apply(Workers);

}  // namespace raw_bilateral_bench

KESTRIN_BENCH_MAIN()
