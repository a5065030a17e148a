// MD5 throughput on a 256 MB buffer; peer_md5.sh times the system's own
// digest tool on the same bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_md5.h"

namespace dng_md5_bench {

namespace {

constexpr size_t kBytes = size_t(256) << 20;

// The same pattern peer_md5.sh writes: byte i is (i * 131 + 7) mod 256.
const std::vector<uint8>& Buffer() {
  static const std::vector<uint8> buffer = [] {
    std::vector<uint8> b(kBytes);
    for (size_t i = 0; i < kBytes; ++i) b[i] = static_cast<uint8>(i * 131 + 7);
    return b;
  }();
  return buffer;
}

void BM_MD5_256MB(benchmark::State& state) {
  const auto& buffer = Buffer();
  for (auto _ : state) {
    dng_md5_printer printer;
    printer.Process(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(printer.Result());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_MD5_256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace dng_md5_bench

KESTRIN_BENCH_MAIN()
