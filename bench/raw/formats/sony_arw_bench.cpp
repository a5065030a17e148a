// The ARW reader on one thread: a written 24.3-megapixel NEX-7 file of block
// data (with its maker note, private data, tone curve and crop) read to its
// stage-1 image, timed in turns with LibRaw opening and unpacking the same
// bytes in this process.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "bench/raw/formats/RawReadPeer.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/SonyArwWriter.h"

namespace sony_arw_bench {

namespace {

constexpr uint32 kWidth = 6048, kHeight = 4024;

const std::string& File() {
  static const std::string bytes = [] {
    kestrin_test::SonyArwRecipe r;
    r.sony = true;
    r.model = "NEX-7";
    r.modelID = 289;
    r.width = kWidth;
    r.height = kHeight;
    r.compression = 32767;
    r.bitsPerSample = 8;
    const uint16 curve[4] = {8000, 10400, 12896, 14096}, black[4] = {512, 512, 512, 512};
    std::copy_n(curve, 4, r.curve);
    std::copy_n(black, 4, r.black);
    const uint32 crop[4] = {0, 0, kWidth, kHeight};
    std::copy_n(crop, 4, r.crop);
    std::vector<uint16> samples;
    r.data = kestrin_test::SonyArw2Data(kWidth, kHeight, samples);
    return kestrin_test::WriteSonyArw(r);
  }();
  return bytes;
}

bool ReadOurs() { return kestrin_bench::ReadStage1(File()); }

void UnpackInLibRaw() { kestrin_bench::UnpackInLibRaw(File()); }

void BM_SonyArw2Stage1(benchmark::State& state) {
  wz_set_bench_thread_maximum(1);
  if (!ReadOurs()) state.SkipWithError("the written file gave no raw image");
  kestrin_bench::AlternateWithPeer(state, ReadOurs, UnpackInLibRaw);
  wz_set_bench_thread_maximum(0);
  kestrin_bench::ReportMegapixels(state, double(kWidth) * kHeight / 1e6);
}
BENCHMARK(BM_SonyArw2Stage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

}  // namespace sony_arw_bench

KESTRIN_BENCH_MAIN()
