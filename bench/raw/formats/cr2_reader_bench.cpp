// The CR2 reader on one thread: a written 18.8-megapixel EOS 7D file (two
// slices, four 14-bit components a frame row) read to its stage-1 image,
// timed in turns with LibRaw opening and unpacking the same bytes in this
// process.
#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <string>

#include "bench/PeerRatio.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/Cr2Writer.h"

namespace {

const kestrin_test::Cr2Recipe& Recipe() {
  static const kestrin_test::Cr2Recipe r = kestrin_test::Cr2Eos7D();
  return r;
}

const std::string& File() {
  static const std::string bytes = kestrin_test::WriteCr2(Recipe());
  return bytes;
}

bool ReadOurs() {
  wz_host host;
  dng_stream stream(File().data(), uint32(File().size()));
  std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
  benchmark::DoNotOptimize(negative->Stage1Image());
  return negative->Stage1Image() != nullptr;
}

void UnpackInLibRaw() {
  libraw_data_t* raw = libraw_init(0);
  if (libraw_open_buffer(raw, const_cast<char*>(File().data()), File().size()) == LIBRAW_SUCCESS) {
    libraw_unpack(raw);
    benchmark::DoNotOptimize(raw->rawdata.raw_image);
  }
  libraw_close(raw);
}

void BM_Cr2Stage1(benchmark::State& state) {
  wz_set_bench_thread_maximum(1);
  if (!ReadOurs()) state.SkipWithError("the written file gave no raw image");
  kestrin_bench::AlternateWithPeer(state, ReadOurs, UnpackInLibRaw);
  wz_set_bench_thread_maximum(0);
  const double megapixels = double(Recipe().width) * Recipe().height / 1e6;
  state.counters["MP"] = megapixels;
  state.counters["ours_MP/s"] = megapixels / (state.counters["ours_ms"].value / 1000);
  state.counters["peer_MP/s"] = megapixels / (state.counters["peer_ms"].value / 1000);
}
BENCHMARK(BM_Cr2Stage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return kestrin_bench::RunWithRatios(argc, argv, {}); }
