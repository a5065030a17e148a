// The Pentax reader on one thread: a written 16.4-megapixel K-5 file of
// 14-bit Huffman-coded data (4992 x 3284, the built-in code) read
// to its stage-1 image, timed in turns with LibRaw opening and unpacking the
// same bytes in this process.
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/formats/NoisyMosaic.h"
#include "bench/raw/formats/RawReadPeer.h"
#include "tests/support/PefWriter.h"

namespace pef_reader_bench {

namespace {

constexpr uint32 kWidth = 4992, kHeight = 3284;

const std::string& File() {
  static const std::string bytes = [] {
    kestrin_test::PefRecipe r;
    r.model = "PENTAX K-5";
    r.width = kWidth;
    r.height = kHeight;
    r.bits = 14;
    r.sensorArea[2] = 4950;
    r.sensorArea[3] = int32(kHeight);
    // A smooth scene with sensor-like noise.
    const std::vector<uint16> mosaic = kestrin_bench::NoisyRamp(kWidth, kHeight, 200, 3000);
    r.data = kestrin_test::PefEncode(mosaic, kWidth, kHeight, kestrin_test::PefBuiltIn(), 0);
    return kestrin_test::WritePef(r);
  }();
  return bytes;
}

void BM_PefStage1(benchmark::State& state) {
  kestrin_bench::TimeReaderBesideLibRaw(state, File, double(kWidth) * kHeight / 1e6);
}
BENCHMARK(BM_PefStage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

}  // namespace pef_reader_bench

KESTRIN_BENCH_MAIN()
