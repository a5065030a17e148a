// The Pentax reader on one thread: a written 16.4-megapixel K-5 file of
// 14-bit Huffman-coded data (4992 x 3284, the built-in code) read
// to its stage-1 image, timed in turns with LibRaw opening and unpacking the
// same bytes in this process.
#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <string>
#include <vector>

#include "bench/PeerRatio.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/PefWriter.h"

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
    std::vector<uint16> mosaic(size_t(kWidth) * kHeight);
    uint32 seed = 1;
    for (uint32 y = 0; y < kHeight; ++y)
      for (uint32 x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        mosaic[size_t(y) * kWidth + x] = uint16(200 + (x + y) % 3000 + (seed >> 24) % 64);
      }
    r.data = kestrin_test::PefEncode(mosaic, kWidth, kHeight, kestrin_test::PefBuiltIn(), 0);
    return kestrin_test::WritePef(r);
  }();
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

void BM_PefStage1(benchmark::State& state) {
  wz_set_bench_thread_maximum(1);
  if (!ReadOurs()) state.SkipWithError("the written file gave no raw image");
  kestrin_bench::AlternateWithPeer(state, ReadOurs, UnpackInLibRaw);
  wz_set_bench_thread_maximum(0);
  const double megapixels = double(kWidth) * kHeight / 1e6;
  state.counters["MP"] = megapixels;
  state.counters["ours_MP/s"] = megapixels / (state.counters["ours_ms"].value / 1000);
  state.counters["peer_MP/s"] = megapixels / (state.counters["peer_ms"].value / 1000);
}
BENCHMARK(BM_PefStage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return kestrin_bench::RunWithRatios(argc, argv, {}); }
