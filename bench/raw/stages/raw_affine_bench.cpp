// Affine resampling of the 24-megapixel (6000 x 4000) three-plane 16-bit
// noise image through AppendStage_Affine at 1 and 8 workers (wall time,
// reading and writing the engine images included): a 5 degree rotation
// about the centre (both passes with cross factors) and a reduction to 0.75
// (both passes without). Beside them ImageMagick's distortion with
// Catmull-Rom interpolation (the same cubic) and vips' affine with bicubic
// interpolation on the same pixels and transforms, each reading its own
// memory-mapped format (ImageMagick's pixel cache, vips' native file) and
// writing to nothing (ImageMagick) or its native file (vips): their times
// include starting the program and that file input and output.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "bench/raw/pipe/NoisePeers.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_stage_skew.h"
#include "tests/support/RunProgram.h"

namespace raw_affine_bench {

namespace {

constexpr real64 kDegrees = 5.0;
constexpr real64 kReduction = 0.75;
const dng_int_rect kImage(0, 0, kestrin_bench::kNoiseHeight, kestrin_bench::kNoiseWidth);

dng_matrix_3by3 Rotation() {
  const real64 a = kDegrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const real64 v = real64(kImage.Height()) / 2.0, h = real64(kImage.Width()) / 2.0;
  return dng_matrix_3by3(c, -s, v - c * v + s * h, s, c, h - s * v - c * h, 0, 0, 1);
}

void RunAffine(benchmark::State& state, const dng_matrix& m, const dng_int_rect& dstArea) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = kestrin_bench::NoiseImage();
  wz_image dst(dstArea, kestrin_bench::kNoisePlanes, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) {
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    AppendStage_Affine(host, pipe, m, kImage, kestrin_bench::kNoisePlanes);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, dstArea, wz_buffer_16);
  }
  wz_set_bench_thread_maximum(0);
  kestrin_bench::ReportNoiseRate(state);
}

void BM_AffineRotate(benchmark::State& state) { RunAffine(state, Rotation(), kImage); }

void BM_AffineReduce(benchmark::State& state) {
  RunAffine(
      state, dng_matrix_3by3(kReduction, 0, 0, 0, kReduction, 0, 0, 0, 1),
      dng_int_rect(0, 0, int32(real64(kImage.Height()) * kReduction), int32(real64(kImage.Width()) * kReduction)));
}

void ImageMagick(benchmark::State& state, const std::string& distortion) {
  const std::filesystem::path& dir = kestrin_bench::NoisePeerFolder();
  kestrin_bench::RunNoisePeer(state, {"/usr/bin/convert-im6.q16", "-limit", "thread", std::to_string(state.range(0)),
                                      (dir / "in.mpc").string(), "-virtual-pixel", "edge", "-filter", "point",
                                      "-interpolate", "catrom", "-distort", "SRT", distortion, "null:"});
}

void Vips(benchmark::State& state, const std::string& matrix) {
  const std::filesystem::path& dir = kestrin_bench::NoisePeerFolder();
  setenv("VIPS_CONCURRENCY", std::to_string(state.range(0)).c_str(), 1);
  kestrin_bench::RunNoisePeer(state, {"/usr/bin/vips", "affine", (dir / "in.v").string(), (dir / "out.v").string(),
                                      matrix, "--interpolate", "bicubic"});
}

void BM_ImageMagickRotate(benchmark::State& state) { ImageMagick(state, std::to_string(kDegrees)); }
void BM_ImageMagickReduce(benchmark::State& state) {
  ImageMagick(state, "0,0 " + std::to_string(kReduction) + " 0 0,0");
}

void BM_VipsRotate(benchmark::State& state) {
  const real64 a = kDegrees * 3.14159265358979323846 / 180.0;
  Vips(state, std::to_string(std::cos(a)) + " " + std::to_string(-std::sin(a)) + " " + std::to_string(std::sin(a)) +
                  " " + std::to_string(std::cos(a)));
}
void BM_VipsReduce(benchmark::State& state) {
  const std::string s = std::to_string(kReduction);
  Vips(state, s + " 0 0 " + s);
}

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

void PeerWorkers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8)->ArgName("threads")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

}  // namespace

BENCHMARK(BM_AffineRotate)->Apply(Workers);
BENCHMARK(BM_AffineReduce)->Apply(Workers);
BENCHMARK(BM_ImageMagickRotate)->Apply(PeerWorkers);
BENCHMARK(BM_ImageMagickReduce)->Apply(PeerWorkers);
BENCHMARK(BM_VipsRotate)->Apply(PeerWorkers);
BENCHMARK(BM_VipsReduce)->Apply(PeerWorkers);

}  // namespace raw_affine_bench

KESTRIN_BENCH_MAIN()
