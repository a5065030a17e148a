// The CR2 reader on one thread: a written 18.8-megapixel EOS 7D file (two
// slices, four 14-bit components a frame row) read to its stage-1 image,
// timed in turns with LibRaw opening and unpacking the same bytes in this
// process.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "bench/raw/formats/RawReadPeer.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/Cr2Writer.h"

namespace cr2_reader_bench {

namespace {

const kestrin_test::Cr2Recipe& Recipe() {
  static const kestrin_test::Cr2Recipe r = kestrin_test::Cr2Eos7D();
  return r;
}

const std::string& File() {
  static const std::string bytes = kestrin_test::WriteCr2(Recipe());
  return bytes;
}

bool ReadOurs() { return kestrin_bench::ReadStage1(File()); }

void UnpackInLibRaw() { kestrin_bench::UnpackInLibRaw(File()); }

void BM_Cr2Stage1(benchmark::State& state) {
  wz_set_bench_thread_maximum(1);
  if (!ReadOurs()) state.SkipWithError("the written file gave no raw image");
  kestrin_bench::AlternateWithPeer(state, ReadOurs, UnpackInLibRaw);
  wz_set_bench_thread_maximum(0);
  kestrin_bench::ReportMegapixels(state, double(Recipe().width) * Recipe().height / 1e6);
}
BENCHMARK(BM_Cr2Stage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

}  // namespace cr2_reader_bench

KESTRIN_BENCH_MAIN()
