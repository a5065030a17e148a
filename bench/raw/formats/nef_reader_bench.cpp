// The NEF reader on one thread: a written 24.4-megapixel D3X file of
// lossless 14-bit compressed data (6080 x 4044) read to its stage-1 image,
// timed in turns with LibRaw opening and unpacking the same bytes in this
// process.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/formats/NoisyMosaic.h"
#include "bench/raw/formats/RawReadPeer.h"
#include "bench/PeerRatio.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/NefWriter.h"

namespace nef_reader_bench {

namespace {

constexpr uint32 kWidth = 6080, kHeight = 4044;

const std::string& File() {
  static const std::string bytes = [] {
    kestrin_test::NefRecipe r;
    r.model = "NIKON D3X";
    r.width = kWidth;
    r.height = kHeight;
    r.bits = 14;
    // A smooth scene with sensor-like noise: differences of a few bits.
    std::vector<uint16> mosaic = kestrin_bench::NoisyRamp(kWidth, kHeight, 2000, 4000);
    const uint16 vpred[4] = {2000, 2000, 2000, 2000};
    kestrin_test::NefEncoder encoder(5, 14, 0, vpred);
    r.data = encoder.Encode(mosaic, kWidth, kHeight);
    r.compressionData = kestrin_test::NefLosslessCompressionData(vpred);
    return kestrin_test::WriteNef(r);
  }();
  return bytes;
}

void BM_NefStage1(benchmark::State& state) {
  kestrin_bench::TimeReaderBesideLibRaw(state, File, double(kWidth) * kHeight / 1e6);
}
BENCHMARK(BM_NefStage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

}  // namespace nef_reader_bench

KESTRIN_BENCH_MAIN()
