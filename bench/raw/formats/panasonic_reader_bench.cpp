// The Panasonic reader on one thread: a written 16.4-megapixel DMC-GX1
// file of raw format 4 (4760 x 3448, the bit stream of 14-sample blocks)
// read to its stage-1 image, timed in turns with LibRaw opening and
// unpacking the same bytes in this process.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/formats/NoisyMosaic.h"
#include "bench/PeerRatio.h"
#include "bench/raw/formats/RawReadPeer.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/PanasonicWriter.h"

namespace panasonic_reader_bench {

namespace {

constexpr uint32 kWidth = 4760, kHeight = 3448;

const std::string& File() {
  static const std::string bytes = [] {
    kestrin_test::PanasonicRecipe r;
    r.model = "DMC-GX1";
    r.width = kWidth;
    r.height = kHeight;
    r.format = 4;
    r.border[2] = int32(kHeight);
    r.border[3] = 4608;
    // A smooth scene with sensor-like noise.
    const std::vector<uint16> mosaic = kestrin_bench::NoisyWave(kWidth, kHeight);
    r.data = kestrin_test::PanasonicFormat4(mosaic, kWidth, kHeight);
    return kestrin_test::WritePanasonic(r);
  }();
  return bytes;
}

bool ReadOurs() { return kestrin_bench::ReadStage1(File()); }
void UnpackInLibRaw() { kestrin_bench::UnpackInLibRaw(File()); }

void BM_PanasonicStage1(benchmark::State& state) {
  wz_set_bench_thread_maximum(1);
  if (!ReadOurs()) state.SkipWithError("the written file gave no raw image");
  kestrin_bench::AlternateWithPeer(state, ReadOurs, UnpackInLibRaw);
  wz_set_bench_thread_maximum(0);
  kestrin_bench::ReportMegapixels(state, double(kWidth) * kHeight / 1e6);
}
BENCHMARK(BM_PanasonicStage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

}  // namespace panasonic_reader_bench

KESTRIN_BENCH_MAIN()
