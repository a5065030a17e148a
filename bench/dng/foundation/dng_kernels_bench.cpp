// Throughput of the reference kernels on a 256 x 256 three-plane tile, the
// shape the pixel-buffer operations hand them.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_kernel_table.h"

namespace dng_kernels_bench {

namespace {

// Calls entries of gDNGKernelTable directly, so it measures whichever kernels the table holds. The
// copy runs read one vector and write another, while the map run rewrites its samples in place.
// Planes are interleaved throughout.
constexpr uint32 kSide = 256;
constexpr uint32 kPlanes = 3;
constexpr uint32 kSamples = kSide * kSide * kPlanes;

void BM_CopyArea16Interleaved(benchmark::State& state) {
  std::vector<uint16> source(kSamples, 1234), dest(kSamples);
  for (auto _ : state) {
    // The steps count samples, not bytes: 768 per row, 3 per column, 1 per plane. Row 2, column
    // 10, plane 1 is at 1536 + 30 + 1 = 1567.
    gDNGKernelTable.CopyArea16(source.data(), dest.data(), kSide, kSide, kPlanes, kSide * kPlanes, kPlanes, 1,
                               kSide * kPlanes, kPlanes, 1);
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * 2);
}
BENCHMARK(BM_CopyArea16Interleaved);

void BM_CopyArea16ToReal32(benchmark::State& state) {
  std::vector<uint16> source(kSamples, 1234);
  std::vector<real32> dest(kSamples);
  for (auto _ : state) {
    // The last argument is the range that maps to 1.0, so 1234 becomes about 0.0188.
    gDNGKernelTable.CopyArea16ToReal32(source.data(), dest.data(), kSide, kSide, kPlanes, kSide * kPlanes, kPlanes, 1,
                                       kSide * kPlanes, kPlanes, 1, 65535);
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_CopyArea16ToReal32);

void BM_CopyAreaReal32To16(benchmark::State& state) {
  std::vector<real32> source(kSamples, 0.37f);
  std::vector<uint16> dest(kSamples);
  for (auto _ : state) {
    // Scales the other way: 0.37 of 65535 is about 24248.
    gDNGKernelTable.CopyAreaReal32To16(source.data(), dest.data(), kSide, kSide, kPlanes, kSide * kPlanes, kPlanes, 1,
                                       kSide * kPlanes, kPlanes, 1, 65535);
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_CopyAreaReal32To16);

void BM_MapArea16(benchmark::State& state) {
  std::vector<uint16> samples(kSamples, 4321), table(65536);
  // The table needs all 65536 entries because any 16-bit sample may index it. XOR undoes itself,
  // so the samples alternate between 4321 and 17844 from pass to pass.
  for (uint32 i = 0; i < 65536; ++i) table[i] = static_cast<uint16>(i ^ 0x5555);
  for (auto _ : state) {
    // One table serves all planes, so the tile is passed as a single plane of 768 columns with a
    // column step of 1.
    gDNGKernelTable.MapArea16(samples.data(), kSide, kSide * kPlanes, 1, kSide * kPlanes, 1, 0, table.data());
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_MapArea16);

}  // namespace

}  // namespace dng_kernels_bench

KESTRIN_BENCH_MAIN()
