// The Kodak and Minolta readers on one thread: a written 13.6-megapixel DCS
// Pro 14n file of compression-65000 data (4516 x 3012, a packed block in
// every eighth, the rest difference-coded) and an 8.1-megapixel DiMAGE A2
// MRW file of packed 12-bit data (3288 x 2472), each read to its stage-1
// image, timed in turns with LibRaw opening and unpacking the same bytes in
// this process.
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/formats/NoisyMosaic.h"
#include "bench/raw/formats/RawReadPeer.h"
#include "tests/support/KodakWriter.h"
#include "tests/support/MrwWriter.h"

namespace kodak_reader_bench {

namespace {

constexpr uint32 kProWidth = 4516, kProHeight = 3012;
constexpr uint32 kMrwWidth = 3288, kMrwHeight = 2472;

const std::string& ProFile() {
  static const std::string bytes = [] {
    const std::vector<uint16> mosaic = kestrin_bench::NoisyWave(kProWidth, kProHeight);
    std::vector<uint32> packed;
    const uint32 blocks = kProHeight * ((kProWidth + 255) / 256);
    // Whole blocks of 256 samples only: a row's last (18th) block holds 164.
    for (uint32 i = 0; i < blocks; i += 8)
      if (i % 18 != 17) packed.push_back(i);
    const kestrin_test::Kodak65000Data coded = kestrin_test::KodakEncode65000(mosaic, kProWidth, kProHeight, packed);
    kestrin_test::KodakFileRecipe r;
    r.model = "DCS Pro 14n";
    r.bigEndian = true;
    kestrin_test::KodakFileRecipe::Raw raw;
    raw.width = kProWidth, raw.height = kProHeight, raw.compression = 65000;
    raw.data = coded.data;
    raw.table = coded.table;
    r.raws.push_back(raw);
    return kestrin_test::WriteKodakFile(r);
  }();
  return bytes;
}

const std::string& MrwFile() {
  static const std::string bytes = [] {
    kestrin_test::MrwRecipe r;
    r.rawWidth = kMrwWidth, r.rawHeight = kMrwHeight, r.width = 3264, r.height = 2448;
    r.mosaic = kestrin_bench::NoisyWave(kMrwWidth, kMrwHeight);
    return kestrin_test::WriteMrw(r);
  }();
  return bytes;
}

void BM_KodakDCSPro14nStage1(benchmark::State& state) {
  kestrin_bench::TimeReaderBesideLibRaw(state, ProFile, double(kProWidth) * kProHeight / 1e6);
}
BENCHMARK(BM_KodakDCSPro14nStage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_MrwA2Stage1(benchmark::State& state) {
  kestrin_bench::TimeReaderBesideLibRaw(state, MrwFile, double(kMrwWidth) * kMrwHeight / 1e6);
}
BENCHMARK(BM_MrwA2Stage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

}  // namespace kodak_reader_bench

KESTRIN_BENCH_MAIN()
