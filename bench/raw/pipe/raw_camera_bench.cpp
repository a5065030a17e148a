// Camera colours to linear RGB with the 16-bit put on a 24-megapixel
// (6000 x 4000) three-plane 16-bit image at 1 and 8 workers (wall time,
// megapixels per second): without clipping and with the highlight path, on
// 16-bit tiles; beside LittleCMS applying the same 3 x 3 matrix as a
// matrix-shaper transform on one thread.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_camera.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"

namespace raw_camera_bench {

namespace {

// The engine cases send the shared noise image through a get, matrix and put pipe and differ only
// in the highlight arguments. The LittleCMS case reads the same samples and gets the same matrix
// as a pair of profiles, one carrying the matrix and one the identity. Images, profiles and the
// transform are set up before the timed loop, but the engine's pipe is rebuilt inside it.
constexpr int32 kW = kestrin_bench::kNoiseWidth, kH = kestrin_bench::kNoiseHeight;
constexpr uint32 kPlanes = kestrin_bench::kNoisePlanes;
const dng_int_rect kImage(0, 0, kH, kW);

// Each row sums to 1, for example 1.6 - 0.4 - 0.2, so equal inputs give equal outputs before any
// white scaling. The negative terms can push saturated colours below zero: (0, 1, 0) gives a red
// of -0.4.
const dng_matrix_3by3 kCamera(1.6, -0.4, -0.2, -0.3, 1.5, -0.2, 0.05, -0.45, 1.4);

const std::vector<uint16_t>& Samples() { return kestrin_bench::NoiseSamples(); }
const wz_image& Source() { return kestrin_bench::NoiseImage(); }

void RunCamera(benchmark::State& state, real64 highlight, real64 limit) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = Source();
  wz_image dst(kImage, kPlanes, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) {
    // A new pipe for each iteration, so building the stages counts in the measured time. Samples
    // pass through the stages in the order they are appended, which puts the get first and the put
    // last.
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    pipe.AppendStage(new wz_stage_ABCtoRGB(kCamera, dng_vector_3(0.5, 1.0, 0.7), highlight, limit), true);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, kImage, wz_buffer_16);
  }
  wz_set_bench_thread_maximum(0);
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CameraToRGBPut16(benchmark::State& state) { RunCamera(state, 1.0, 1.0); }
void BM_CameraToRGBHighlightsPut16(benchmark::State& state) { RunCamera(state, 0.7071, 0.9); }

// A linear matrix-shaper profile whose colorants are the matrix's columns.
cmsHPROFILE MatrixProfile(const dng_matrix& m) {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigDisplayClass);
  cmsSetColorSpace(p, cmsSigRgbData);
  cmsSetPCS(p, cmsSigXYZData);
  // One curve serves all three channels: writing a tag stores a duplicate, so the original is
  // freed once, after the loop.
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (uint32 i = 0; i < 3; ++i) {
    // Column i is the XYZ of a full signal in channel i; for kCamera, red becomes (1.6, -0.3,
    // 0.05). Taking rows instead would transpose the matrix.
    const cmsCIEXYZ c = {m[0][i], m[1][i], m[2][i]};
    cmsWriteTag(p, colorants[i], &c);
    cmsWriteTag(p, curves[i], linear);
  }
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsFreeToneCurve(linear);
  return p;
}

void BM_LittleCMSMatrixShaper16(benchmark::State& state) {
  cmsHPROFILE in = MatrixProfile(kCamera);
  cmsHPROFILE out = MatrixProfile(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  // The input profile applies kCamera to reach XYZ, and the output profile undoes an identity, so
  // the net linear step is kCamera alone.
  cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  const std::vector<uint16_t>& src = Samples();
  std::vector<uint16_t> dst(src.size());
  for (auto _ : state) {
    // The count is in pixels, not samples: 24 million, for buffers of 72 million values.
    cmsDoTransform(t, src.data(), dst.data(), cmsUInt32Number(size_t(kW) * kH));
    benchmark::DoNotOptimize(dst.data());
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Workers(benchmark::internal::Benchmark* b) {
  // The stages work on other threads, so the rate has to come from wall time; the calling thread's
  // processor time would miss their work.
  b->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_CameraToRGBPut16)->Apply(Workers);
BENCHMARK(BM_CameraToRGBHighlightsPut16)->Apply(Workers);
BENCHMARK(BM_LittleCMSMatrixShaper16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace raw_camera_bench

KESTRIN_BENCH_MAIN()
