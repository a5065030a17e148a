// Automatic tone of a 24-megapixel (6000 x 4000) 16-bit RGB negative, at 1
// and 8 workers: the 2012 process (trial renderings at the level for 128
// pixels, with whites and blacks) and the older processes' histograms (level
// for 900 pixels). Each run takes a fresh negative, so the pyramid the
// measures read is built inside the timing, as on a first request.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_auto_tone.h"

namespace raw_auto_tone_bench {

namespace {

constexpr int32 kW = 6000, kH = 4000;
const dng_int_rect kImage(0, 0, kH, kW);

const wz_image& Stage3() {
  static const std::unique_ptr<wz_image> image = [] {
    std::vector<uint16> v(size_t(kW) * kH * 3);
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = 0; r < kH; ++r)
        for (int32 c = 0; c < kW; ++c) {
          // Eight stops across, a wave down, a little colour.
          const double x = std::exp2(-8.0 + 8.0 * c / (kW - 1)) * (0.75 + 0.2 * std::sin(r * 0.004 + p));
          v[(size_t(p) * kH + r) * kW + c] = uint16(std::lround(std::min(x, 1.0) * 65535));
        }
    dng_pixel_buffer b;
    b.fArea = kImage;
    b.fPlanes = 3;
    b.fColStep = 1;
    b.fRowStep = kW;
    b.fPlaneStep = kW * kH;
    b.fPixelType = ttShort;
    b.fPixelSize = 2;
    b.fData = v.data();
    auto im = std::make_unique<wz_image>(kImage, 3, ttShort, gDefaultDNGAllocator);
    im->Put(b);
    return im;
  }();
  return *image;
}

std::unique_ptr<wz_negative> Negative(wz_host& host) {
  auto n = std::make_unique<wz_negative>(host);
  n->SetColorChannels(3);
  n->SetLinearResponseLimit(1.0);
  const dng_vector_3 d50 = dng_xyz_D50();
  dng_matrix m(3, 3);
  for (uint32 i = 0; i < 3; ++i) m[i][i] = 1.0 / d50[i];
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetColorMatrix1(m);
  profile->SetCalibrationIlluminant1(21);
  n->AddCameraProfile(std::move(profile));
  n->SetCameraNeutral(dng_vector_3(1.0, 1.0, 1.0));
  n->SetStage3Image(Stage3().Clone());
  n->SetDefaultCropSize(dng_unsigned_rational(kW, 1), dng_unsigned_rational(kH, 1));
  return n;
}

void BM_AutoTone(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const bool v2012 = state.range(1) != 0;
  wz_host host;
  wz_auto_tone_options options;
  options.fWhitesAndBlacks = options.fHighlightsAndShadows = 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<wz_negative> n = Negative(host);
    wz_adjust_params settings(wz_defaults_raw);
    if (!v2012) settings.fProcessVersion = wz_process_version(0x05000000u);
    state.ResumeTiming();
    AutoTone(host, *n, options, settings, true);
    benchmark::DoNotOptimize(settings.fValue[0]);
    state.PauseTiming();
    n.reset();
    state.ResumeTiming();
  }
  wz_set_bench_thread_maximum(0);
  state.SetLabel(v2012 ? "2012 process" : "process 2010 histograms");
}

}  // namespace

BENCHMARK(BM_AutoTone)
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace raw_auto_tone_bench

KESTRIN_BENCH_MAIN()
