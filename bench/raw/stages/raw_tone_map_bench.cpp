// The local tone map through the pipe on a 24-megapixel (6000 x 4000) float
// RGB image, with its mask made at the same level and at a level four times
// coarser (box means and edge-aware upsampling per tile), at 1 and 8
// workers; Shadows2012 +50 and Highlights2012 -50.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_stage_tone_map.h"

namespace raw_tone_map_bench {

namespace {

// Runs the local tone map between a read and a write stage, on a smooth synthetic image rather
// than noise. Planar describes plain float arrays so that Source and Mask can put them into engine
// images. The stage asks a callback for its mask, which returns a generated one with fixed
// statistics, so the cost of measuring a real image is not included. The second argument picks the
// mask's level.
constexpr int32 kW = 6000, kH = 4000;
const dng_int_rect kImage(0, 0, kH, kW);

dng_pixel_buffer Planar(const dng_int_rect& area, uint32 planes, real32* data) {
  dng_pixel_buffer b;
  b.fArea = area;
  b.fPlanes = planes;
  b.fColStep = 1;
  // Steps count samples, not bytes. For the full image a sample lies at p * 24,000,000 + r * 6000
  // + c, the same layout Source uses to fill its array.
  b.fRowStep = int32(area.Width());
  b.fPlaneStep = int32(area.Width() * area.Height());
  b.fPixelType = ttFloat;
  b.fPixelSize = 4;
  // The buffer only borrows the array, so the caller must keep it alive until Put has returned.
  b.fData = data;
  return b;
}

const wz_image& Source() {
  // A static local, so the image is made on the first call and later calls share it.
  static const std::unique_ptr<wz_image> image = [] {
    std::vector<real32> v(size_t(kW) * kH * 3);
    // Sine waves keep the samples between 0.01 and 0.61, and adding p shifts the planes against
    // each other so they differ.
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = 0; r < kH; ++r)
        for (int32 c = 0; c < kW; ++c)
          v[(size_t(p) * kH + r) * kW + c] = real32(0.01 + 0.6 * (0.5 + 0.5 * std::sin(r * 0.003 + c * 0.002 + p)));
    auto im = std::make_unique<wz_image>(kImage, 3, ttFloat, gDefaultDNGAllocator);
    im->Put(Planar(kImage, 3, v.data()));
    return im;
  }();
  return *image;
}

std::unique_ptr<dng_image> Mask(uint32 level) {
  // Each level halves both sides: level 2 gives k = 4 and a mask of 1500 by 1000.
  const int32 k = 1 << level;
  const dng_int_rect bounds(0, 0, kH / k, kW / k);
  std::vector<real32> m(size_t(bounds.Width()) * bounds.Height());
  // Multiplying the row by k keeps the pattern in place at any level: row 250 at level 2 and row
  // 1000 at level 0 both give 2 * cos(10). Values do not vary along a row.
  for (int32 r = 0; r < bounds.b; ++r)
    for (int32 c = 0; c < bounds.r; ++c) m[size_t(r) * bounds.r + c] = real32(2.0 * std::cos(r * 0.01 * k));
  auto im = std::make_unique<wz_image>(bounds, 1, ttFloat, gDefaultDNGAllocator);
  im->Put(Planar(bounds, 1, m.data()));
  return im;
}

void BM_ToneMapStage(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const uint32 maskLevel = uint32(state.range(1));
  wz_adjust_params settings(wz_defaults_raw);
  settings.Set(wz_adjust_param_index_of("Shadows2012"), 50);
  settings.Set(wz_adjust_param_index_of("Highlights2012"), -50);
  wz_image dst(kImage, 3, ttFloat, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) {
    wz_pipe pipe;
    AppendStage_GetImage(pipe, Source());
    wz_image_stats a, b;
    // The level the callback is passed is ignored; range(1) decides. A new mask is made for each
    // call because the returned struct owns its image.
    AppendStage_ToneMap(
        pipe, settings, 0.0, 1.0 / 4096.0, 1.0 / 65536.0, false, 0, kImage,
        [&](uint32) {
          wz_tone_map_mask m;
          // Must be the level the image was made at, as it tells the stage how coarse the mask is.
          m.level = maskLevel;
          m.image = Mask(maskLevel);
          // Made-up numbers that keep a believable order: for logStats the low end -10 lies below
          // the mean -3, then the high end 1 and the maximum 1.5.
          m.logStats.fPerceptualMean = m.filteredStats.fPerceptualMean = -3.0;
          m.logStats.fP0001 = -10.0, m.logStats.fP9999 = 1.0, m.logStats.fMax = 1.5, m.logStats.fKeptMean = -3.0;
          m.filteredStats.fP0001 = -9.0, m.filteredStats.fP9999 = 0.0;
          return m;
        },
        nullptr, a, b);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, kImage, wz_buffer_32);
  }
  wz_set_bench_thread_maximum(0);
  state.counters["MP/s"] =
      benchmark::Counter(real64(kW) * kH * 1e-6 * real64(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ToneMapStage)
    ->ArgNames({"workers", "maskLevel"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 2})
    ->Args({8, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace raw_tone_map_bench

KESTRIN_BENCH_MAIN()
