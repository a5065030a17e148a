// The RAF reader and the dual-exposure merge: a written FinePix F550EXR file
// of two 3328 x 2464 frames (16.4 megapixels in all, 12-bit pairs in three
// bytes) two stops apart, read to its stage-1 image on one thread, and read
// with its stage-2 and merged stage-3 images built (each frame demosaiced, the pair merged), on
// 1 and 8 workers, timed in turns with LibRaw opening and unpacking the
// same bytes in this process (LibRaw's unpack does no demosaic or merge).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "bench/raw/formats/NoisyMosaic.h"
#include "bench/raw/formats/RawReadPeer.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/RafWriter.h"

namespace fuji_exr_merge_bench {

namespace {

constexpr uint32 kWidth = 3328, kHeight = 2464;

const std::string& File() {
  static const std::string bytes = [] {
    kestrin_test::RafRecipe r;
    r.model = "FinePix F550EXR";
    r.width = kWidth;
    r.height = kHeight;
    r.packing = kestrin_test::RafPacking::kPairs12;
    r.rawBlock = true;
    r.blackLevels = {64, 64, 64, 64};
    r.outputWidth = 3264, r.outputHeight = 2448;
    // The short exposure (plane 1) and the long one, four times brighter and
    // clipped at the white level.
    r.frame1 = kestrin_bench::NoisyWave(kWidth, kHeight);
    for (uint16& v : r.frame1) v = uint16(v / 4);
    r.frame2 = r.frame1;
    for (uint16& v : r.frame2) v = uint16(std::min(4 * v, 3900));
    return kestrin_test::WriteRaf(r);
  }();
  return bytes;
}

constexpr double kMegapixels = 2.0 * kWidth * kHeight / 1e6;

bool ReadAndMerge() {
  wz_host host;
  std::unique_ptr<wz_negative> negative = kestrin_bench::ReadToStage1(host, File());
  if (!negative->Stage1Image()) return false;
  negative->BuildStage2Image(host);
  negative->BuildStage3Image(host);
  benchmark::DoNotOptimize(negative->Stage3Image());
  return negative->Stage3Image() != nullptr;
}

// The read alone, the work LibRaw's unpack does too, on one thread.
void BM_FujiExrStage1(benchmark::State& state) { kestrin_bench::TimeReaderBesideLibRaw(state, File, kMegapixels); }
BENCHMARK(BM_FujiExrStage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FujiExrReadAndMerge(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  if (!ReadAndMerge()) state.SkipWithError("the written file gave no merged image");
  kestrin_bench::AlternateWithPeer(
      state, ReadAndMerge, [] { kestrin_bench::UnpackInLibRaw(File()); }, true);
  wz_set_bench_thread_maximum(0);
  kestrin_bench::ReportMegapixels(state, kMegapixels);
}
BENCHMARK(BM_FujiExrReadAndMerge)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

}  // namespace fuji_exr_merge_bench

KESTRIN_BENCH_MAIN()
