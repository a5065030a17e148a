// The render pipe on a 24-megapixel (6000 x 4000), three-plane image at 1,
// 2, 4 and 8 workers (wall time, megapixels per second): the cost of a stage
// that does nothing (per-stage overhead), the 16-bit <-> float conversions
// between stages beside OpenCV's convertTo doing the same two conversions,
// and the tests' pipe at 1 and 8 workers, which must agree to the byte.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/RandomSamples.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_thread.h"
#include "tests/raw/pipe/PipeTestStages.h"

namespace raw_pipe_bench {

namespace {

constexpr int32 kW = 6000, kH = 4000;
constexpr uint32 kPlanes = 3;
const dng_int_rect kImage(0, 0, kH, kW);

// Planar rows (each row holds its planes one after another), as pipe buffers do.
const std::vector<uint16_t>& Picture() {
  static const std::vector<uint16_t> pixels = kestrin_bench::RandomSamples16(size_t(kW) * kH * kPlanes);
  return pixels;
}

class CopySource : public wz_pipe_stage {
 public:
  CopySource() {
    fSupports16 = true;
    fDstPlanes = kPlanes;
  }
  void Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) override {
    const uint16_t* picture = Picture().data();
    for (int32 r = area.t; r < area.b; ++r)
      for (uint32 p = 0; p < kPlanes; ++p)
        std::memcpy(buffer.fBuffer.DirtyPixel_T<uint16_t>(r, area.l, p),
                    picture + (size_t(r) * kPlanes + p) * kW + size_t(area.l), area.Width() * sizeof(uint16_t));
  }
};

// Does nothing, in the kinds given.
class Identity : public wz_pipe_stage {
 public:
  Identity(bool sixteen, bool flt) {
    fSupports16 = sixteen;
    fSupports32 = flt;
    fRangeMode = wz_range_any_in_bounded_out;
    fDstPlanes = kPlanes;
  }
  void Process_16(wz_pipe&, uint32, wz_pipe_buffer_16&, const dng_int_rect&) override {}
  void Process_32(wz_pipe&, uint32, wz_pipe_buffer_32&, const dng_int_rect&) override {}
};

void RunPipe(benchmark::State& state, const std::vector<std::pair<bool, bool>>& stages) {
  const uint32 threads = uint32(state.range(0));
  wz_set_bench_thread_maximum(threads);
  Picture();
  wz_host host;
  for (auto _ : state) {
    wz_pipe pipe;
    CopySource source;
    pipe.AppendStage(&source, false);
    for (const auto& [sixteen, flt] : stages) pipe.AppendStage(new Identity(sixteen, flt), true);
    pipe.PrepareAndRun(host, kImage);
  }
  wz_set_bench_thread_maximum(0);
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Per-stage overhead: the source alone against the source and 20 stages.
void BM_PipeSourceOnly(benchmark::State& state) { RunPipe(state, {}); }
void BM_PipeIdentityStages20(benchmark::State& state) {
  RunPipe(state, std::vector<std::pair<bool, bool>>(20, {true, false}));
}
// 16-bit source -> float stage -> 16-bit stage: one conversion each way.
void BM_PipeConvert16To32To16(benchmark::State& state) { RunPipe(state, {{false, true}, {true, false}}); }

// The tests' pipe (synthetic source, float stage, signed-only neighbourhood
// stage, float work in 16-bit strips, capturing sink) over the whole image;
// every worker count must give the bytes one worker gives.
void BM_TestPipe(benchmark::State& state) {
  using raw_pipe_test::RenderTestPipe;
  const uint32 threads = uint32(state.range(0));
  static uint64_t oneWorkerDigest = 0;
  uint64_t digest = 0;
  for (auto _ : state) {
    const std::vector<uint16_t> pixels = RenderTestPipe(kImage, threads);
    digest = 1469598103934665603ull;
    for (uint16_t v : pixels) digest = (digest ^ v) * 1099511628211ull;
  }
  if (threads == 1) oneWorkerDigest = digest;
  if (oneWorkerDigest != 0 && digest != oneWorkerDigest) state.SkipWithError("output differs from one worker's");
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same two conversions of the whole picture with OpenCV.
void BM_OpenCVConvertTo16To32To16(benchmark::State& state) {
  cv::setNumThreads(int(state.range(0)));
  const cv::Mat src(kH * int(kPlanes), kW, CV_16UC1, const_cast<uint16_t*>(Picture().data()));
  cv::Mat flt, back;
  for (auto _ : state) {
    src.convertTo(flt, CV_32F, 1.0 / 65535.0);
    flt.convertTo(back, CV_16U, 65535.0);
    benchmark::DoNotOptimize(back.data);
  }
  cv::setNumThreads(-1);
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Workers(benchmark::internal::Benchmark* b) {
  for (int n : {1, 2, 4, 8}) b->Arg(n);
  b->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PipeSourceOnly)->Apply(Workers);
BENCHMARK(BM_PipeIdentityStages20)->Apply(Workers);
BENCHMARK(BM_PipeConvert16To32To16)->Apply(Workers);
BENCHMARK(BM_OpenCVConvertTo16To32To16)->Apply(Workers);
BENCHMARK(BM_TestPipe)->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace raw_pipe_bench

KESTRIN_BENCH_MAIN(.before = [](int&, char**) {
  benchmark::AddCustomContext("physical_cores", std::to_string(wz_processor_count(false)));
  benchmark::AddCustomContext("logical_processors", std::to_string(wz_processor_count(true)));
  return -1;
})
