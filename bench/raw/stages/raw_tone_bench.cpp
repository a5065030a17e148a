// On a 24-megapixel (6000 x 4000) three-plane image at 1, 2, 4 and 8
// workers (wall time, megapixels per second): the exposure stage on float
// tiles, with roll-off, soft gain and every curve, and the hue-preserving
// RGB tone stage with the 16-bit put on 16-bit and on float tiles; beside
// LittleCMS applying the tone curve to each channel of the same pixels on
// one thread, a throughput reference for a table lookup per sample.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_stage_exposure.h"
#include "raw/stages/wz_stage_rgb_tone.h"

namespace raw_tone_bench {

namespace {

// Compares tone stages run through a pipe with a plain LittleCMS curve lookup over the same noise.
// The pipe benchmarks cap the worker threads, build and run a new pipe in each iteration, then
// replace the cap and report megapixels per second. One Contrast curve shape serves them all,
// handed over as a function object to the stages and as a sampled table to LittleCMS.
constexpr int32 kW = kestrin_bench::kNoiseWidth, kH = kestrin_bench::kNoiseHeight;
constexpr uint32 kPlanes = kestrin_bench::kNoisePlanes;
const dng_int_rect kImage(0, 0, kH, kW);

class Contrast : public dng_1d_function {
 public:
  // An S-curve that fixes 0, 0.5 and 1 and darkens below the middle: 0.25 gives 0.0625 * 2.5 =
  // 0.15625. Input is not clamped, so 2 gives -4.
  real64 Evaluate(real64 x) const override { return x * x * (3.0 - 2.0 * x); }
};

void SetRate(benchmark::State& state) {
  // kIsRate divides the total by the elapsed time: 10 iterations are 240 megapixels, so 2 seconds
  // would show 120.
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void RunTone(benchmark::State& state, uint32 kind) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = kestrin_bench::NoiseImage();
  // The destination is 16-bit for both values of kind, so the run with 32-bit buffers also pays
  // for converting back.
  wz_image dst(kImage, kPlanes, ttShort, gDefaultDNGAllocator);
  wz_host host;
  const Contrast curve;
  for (auto _ : state) {
    // Built inside the loop, so creating the stages and preparing the pipe count in the time.
    // Stages are appended in the order the pixels pass through them: read, tone, write.
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    AppendStage_RGBTone(host, pipe, curve, false);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, kImage, kind);
  }
  // Replaces this run's cap so that it does not carry over to later benchmarks.
  wz_set_bench_thread_maximum(0);
  SetRate(state);
}

void BM_RGBTone16Put16(benchmark::State& state) { RunTone(state, wz_buffer_16); }
void BM_RGBTone32Put16(benchmark::State& state) { RunTone(state, wz_buffer_32); }

void BM_Exposure32(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = kestrin_bench::NoiseImage();
  wz_image dst(kImage, kPlanes, ttFloat, gDefaultDNGAllocator);
  wz_host host;
  const Contrast curve;
  wz_tone_params params;
  // Init comes first because the assignments after it override single values it may set.
  params.Init(0.0, 0.0, 0x06070000);
  params.fLinearExposure = 0.5;
  params.fRolloffExposure = 9.0;
  params.fWhiteCurve = 0.5;
  wz_exposure_curves curves;
  // All the curve pointers refer to the one local Contrast, which must outlive every pipe built
  // below.
  curves.fRolloff = curves.fWhite = curves.fLift = &curve;
  curves.fBlack[0] = curves.fBlack[1] = curves.fBlack[2] = &curve;
  curves.fWhiteClip = 0.9;
  for (auto _ : state) {
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    pipe.AppendStage(new wz_stage_exposure(host, params, curves, 1.0 / 65536.0), true);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, kImage, wz_buffer_32);
  }
  wz_set_bench_thread_maximum(0);
  SetRate(state);
}

void BM_LittleCMSPerChannelCurves16(benchmark::State& state) {
  const Contrast curve;
  std::vector<cmsFloat32Number> samples(4096);
  // Dividing by 4095, not 4096, puts the last sample exactly at 1.0, so the table covers both ends
  // of the range.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = cmsFloat32Number(curve.Evaluate(i / 4095.0));
  cmsToneCurve* c = cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(samples.size()), samples.data());
  cmsToneCurve* curves[3] = {c, c, c};
  cmsHPROFILE link = cmsCreateLinearizationDeviceLink(cmsSigRgbData, curves);
  // A device link already describes the whole conversion, so there is no output profile to give.
  cmsHTRANSFORM t = cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
  const std::vector<uint16_t>& src = kestrin_bench::NoiseSamples();
  std::vector<uint16_t> dst(src.size());
  for (auto _ : state) {
    // The count is in pixels, not samples: 24,000,000 pixels for 72,000,000 16-bit values.
    cmsDoTransform(t, src.data(), dst.data(), cmsUInt32Number(size_t(kW) * kH));
    benchmark::DoNotOptimize(dst.data());
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(link);
  // Freed once, although the array holds the pointer three times.
  cmsFreeToneCurve(c);
  SetRate(state);
}

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Arg(4)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Exposure32)->Apply(Workers);
BENCHMARK(BM_RGBTone16Put16)->Apply(Workers);
BENCHMARK(BM_RGBTone32Put16)->Apply(Workers);
// Takes no worker argument because the transform runs on the calling thread.
BENCHMARK(BM_LittleCMSPerChannelCurves16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace raw_tone_bench

KESTRIN_BENCH_MAIN()
