// The Olympus reader on one thread: a written 16.1-megapixel E-M5 file of
// compressed data (4640 x 3472, the two-bit sub-field with its carry) read
// to its stage-1 image, timed in turns with LibRaw opening and unpacking the
// same bytes in this process.
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/formats/NoisyMosaic.h"
#include "bench/raw/formats/RawReadPeer.h"
#include "tests/support/OrfWriter.h"

namespace orf_reader_bench {

namespace {

constexpr uint32 kWidth = 4640, kHeight = 3472;

const std::string& File() {
  static const std::string bytes = [] {
    kestrin_test::OrfRecipe r;
    r.model = "E-M5";
    r.width = kWidth;
    r.height = kHeight;
    r.imageSize[0] = 4608;
    r.imageSize[1] = 3456;
    r.rawKind = 3;
    // A smooth scene with sensor-like noise.
    const std::vector<uint16> mosaic = kestrin_bench::NoisyRamp(kWidth, kHeight, 200, 3000);
    kestrin_test::OrfCodec codec;
    codec.B = 2, codec.P = 3, codec.kmax = 14;
    r.codec = codec.Values();
    r.data = kestrin_test::OrfEncode(mosaic, kWidth, kHeight, codec);
    return kestrin_test::WriteOrf(r);
  }();
  return bytes;
}

void BM_OrfStage1(benchmark::State& state) {
  kestrin_bench::TimeReaderBesideLibRaw(state, File, double(kWidth) * kHeight / 1e6);
}
BENCHMARK(BM_OrfStage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

}  // namespace orf_reader_bench

KESTRIN_BENCH_MAIN()
