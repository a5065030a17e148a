// Converting 24 megapixels (6000 x 4000) from sRGB to ProPhoto RGB through
// the engine's embedded profiles: the colour-engine stage on 16-bit planar
// tiles of the noise image at 1 and 8 workers, and the colour engine's own
// packed 8-bit RGB run; beside LittleCMS on the same profiles and pixels
// (16-bit planar and packed 8-bit, one thread).
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "color/engine/interface/ZelvEngine.h"
#include "dng/foundation/dng_color_space.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"
#include "raw/pipe/wz_zelv_context.h"
#include "raw/pipe/wz_zelv_glue.h"

namespace raw_color_engine_bench {

namespace {

// Every case converts the same noise, either as the 16-bit samples or as their high bytes, and
// reports through one rate function. The engine cases start the colour engine before they touch a
// profile and terminate it after the loop. The LittleCMS cases share one transform builder and
// differ in sample layout. Reordered or narrowed inputs are prepared before timing starts.
constexpr int32 kW = kestrin_bench::kNoiseWidth, kH = kestrin_bench::kNoiseHeight;
const dng_int_rect kImage(0, 0, kH, kW);
const size_t kPixels = size_t(kW) * kH;

// The space reports its profile as a pointer and a size; the bytes are copied into a vector that
// the caller owns.
std::vector<uint8> ProfileOf(const dng_color_space& space) {
  uint32 size = 0;
  const uint8* data = nullptr;
  space.EmbeddedProfileData(size, data);
  return std::vector<uint8>(data, data + size);
}

void Report(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kPixels) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

const std::vector<uint8_t>& Bytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kPixels * 3);
    const std::vector<uint16_t>& s = kestrin_bench::NoiseSamples();
    // Keeps the high byte, so 0xABCD becomes 0xAB. The index runs over 72 million interleaved
    // samples, the same count as the 16-bit source.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(s[i] >> 8);
    return b;
  }();
  return bytes;
}

void BM_ColorStagePlanar16(benchmark::State& state) {
  InitializeZelvEngine();
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const std::vector<uint8> srgb = ProfileOf(dng_space_sRGB::Get());
  const wz_image& src = kestrin_bench::NoiseImage();
  wz_image dst(kImage, 3, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) {
    // The pipe and its colour stage are made anew in each iteration, so their setup is part of
    // this figure, whereas the packed 8-bit case makes its transform once, ahead of the loop.
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    // The source space goes in as profile bytes and the destination as a colour space object, so
    // srgb has to outlive the loop.
    AppendStage_Zelv(pipe, wz_zelv_rgb, nullptr, srgb.data(), uint32(srgb.size()), dng_space_ProPhoto::Get(), 1, true,
                     0, false);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, kImage, wz_buffer_16);
  }
  wz_set_bench_thread_maximum(0);
  TerminateZelvEngine();
  Report(state);
}

void BM_ColorEnginePacked8(benchmark::State& state) {
  InitializeZelvEngine();
  wz_zelv_ref source, destination;
  source.SetProfileForSpace(wz_zelv_rgb);
  const std::vector<uint8> prophoto = ProfileOf(dng_space_ProPhoto::Get());
  destination.SetProfileFromMemory(prophoto.data(), uint32(prophoto.size()));
  wz_zelv_transform_ref transform;
  transform.Make(source, destination, 1, true, false, false);
  // The first call to Bytes() builds the 8-bit copy, which keeps that work out of the timed loop.
  std::vector<uint8_t> out(Bytes().size());
  for (auto _ : state) {
    // A single run covers the whole image; its length is in pixels, and both sides are packed RGB.
    ZelvApplyTransformRun(wz_zelv_context(), transform.Get(), Bytes().data(), out.data(), uint32(kPixels),
                          ZelvFourCC("rgb "), ZelvFourCC("rgb "), nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  TerminateZelvEngine();
  Report(state);
}

// Builds a transform that the caller must delete. The profile handles are closed before returning,
// since a LittleCMS transform does not need them once it has been created.
cmsHTRANSFORM LittleCMS(cmsUInt32Number in, cmsUInt32Number out) {
  const std::vector<uint8> a = ProfileOf(dng_space_sRGB::Get());
  const std::vector<uint8> b = ProfileOf(dng_space_ProPhoto::Get());
  cmsHPROFILE pa = cmsOpenProfileFromMem(a.data(), cmsUInt32Number(a.size()));
  cmsHPROFILE pb = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
  cmsHTRANSFORM t = cmsCreateTransform(pa, in, pb, out, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
  cmsCloseProfile(pa);
  cmsCloseProfile(pb);
  return t;
}

void BM_LittleCMSPlanar16(benchmark::State& state) {
  cmsHTRANSFORM t = LittleCMS(TYPE_RGB_16_PLANAR, TYPE_RGB_16_PLANAR);
  std::vector<uint16_t> in(kPixels * 3), out(kPixels * 3);
  const std::vector<uint16_t>& s = kestrin_bench::NoiseSamples();
  // Splits interleaved samples into three consecutive planes: pixel 5 of plane 2 moves from index
  // 17 to index 48,000,005.
  for (size_t i = 0; i < kPixels; ++i)
    for (size_t p = 0; p < 3; ++p) in[p * kPixels + i] = s[i * 3 + p];
  for (auto _ : state) {
    // The image is passed as one line of 24 million pixels. The strides are in bytes, so a plane
    // of 16-bit samples is kPixels * 2 = 48,000,000 bytes, and the plane stride must match the
    // packing above.
    cmsDoTransformLineStride(t, in.data(), out.data(), cmsUInt32Number(kPixels), 1, cmsUInt32Number(kPixels * 2),
                             cmsUInt32Number(kPixels * 2), cmsUInt32Number(kPixels * 2), cmsUInt32Number(kPixels * 2));
    benchmark::DoNotOptimize(out.data());
  }
  cmsDeleteTransform(t);
  Report(state);
}

void BM_LittleCMSPacked8(benchmark::State& state) {
  cmsHTRANSFORM t = LittleCMS(TYPE_RGB_8, TYPE_RGB_8);
  std::vector<uint8_t> out(Bytes().size());
  for (auto _ : state) {
    cmsDoTransform(t, Bytes().data(), out.data(), cmsUInt32Number(kPixels));
    benchmark::DoNotOptimize(out.data());
  }
  cmsDeleteTransform(t);
  Report(state);
}

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ColorStagePlanar16)->Apply(Workers);
// No worker argument here or on the LittleCMS cases: none of these functions reads one or sets the
// engine's thread maximum.
BENCHMARK(BM_ColorEnginePacked8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LittleCMSPlanar16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LittleCMSPacked8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace raw_color_engine_bench

KESTRIN_BENCH_MAIN()
