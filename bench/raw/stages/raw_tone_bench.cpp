// The hue-preserving RGB tone stage with the 16-bit put on a 24-megapixel
// (6000 x 4000) three-plane image at 1, 2, 4 and 8 workers, on 16-bit and on
// float tiles (wall time, megapixels per second); beside LittleCMS applying
// the same curve to each channel of the same pixels on one thread, a
// throughput reference for a table lookup per sample.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <vector>

#include "bench/raw/pipe/NoiseImage.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_stage_rgb_tone.h"

namespace {

constexpr int32 kW = kestrin_bench::kNoiseWidth, kH = kestrin_bench::kNoiseHeight;
constexpr uint32 kPlanes = kestrin_bench::kNoisePlanes;
const dng_int_rect kImage(0, 0, kH, kW);

class Contrast : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override { return x * x * (3.0 - 2.0 * x); }
};

void SetRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void RunTone(benchmark::State& state, uint32 kind) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = kestrin_bench::NoiseImage();
  wz_image dst(kImage, kPlanes, ttShort, gDefaultDNGAllocator);
  wz_host host;
  const Contrast curve;
  for (auto _ : state) {
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    AppendStage_RGBTone(host, pipe, curve, false);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, kImage, kind);
  }
  wz_set_bench_thread_maximum(0);
  SetRate(state);
}

void BM_RGBTone16Put16(benchmark::State& state) { RunTone(state, wz_buffer_16); }
void BM_RGBTone32Put16(benchmark::State& state) { RunTone(state, wz_buffer_32); }

void BM_LittleCMSPerChannelCurves16(benchmark::State& state) {
  const Contrast curve;
  std::vector<cmsFloat32Number> samples(4096);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = cmsFloat32Number(curve.Evaluate(i / 4095.0));
  cmsToneCurve* c = cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(samples.size()), samples.data());
  cmsToneCurve* curves[3] = {c, c, c};
  cmsHPROFILE link = cmsCreateLinearizationDeviceLink(cmsSigRgbData, curves);
  cmsHTRANSFORM t = cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
  const std::vector<uint16_t>& src = kestrin_bench::NoiseSamples();
  std::vector<uint16_t> dst(src.size());
  for (auto _ : state) {
    cmsDoTransform(t, src.data(), dst.data(), cmsUInt32Number(size_t(kW) * kH));
    benchmark::DoNotOptimize(dst.data());
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(link);
  cmsFreeToneCurve(c);
  SetRate(state);
}

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Arg(4)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_RGBTone16Put16)->Apply(Workers);
BENCHMARK(BM_RGBTone32Put16)->Apply(Workers);
BENCHMARK(BM_LittleCMSPerChannelCurves16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
