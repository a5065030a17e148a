// Tiled images under the scratch system. Acquiring and releasing tile
// buffers on 1 and 8 threads (each thread its own tiles, as the pipe's tile
// walk gives them), and a 24-megapixel (6000 x 4000 x 3, 16-bit) image
// written and read back under the smallest memory limit (16 MiB): megapixels
// per second, tiles written to the scratch file, and how much the process's
// resident memory grew while the 144 MB image lived (the limit bounds its
// tiles, plus one lent tile and the benchmark's own rows, 3.4 MiB).
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdint>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_scratch.h"

namespace raw_tiles_bench {

namespace {

// The process's resident memory now (VmRSS), in MiB.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct ScratchSystem {
  explicit ScratchSystem(uint64 limit) {
    wz_file_system_initialize();
    wz_scratch_start();
    wz_scratch_set_limit(limit);
  }
  ~ScratchSystem() {
    wz_scratch_stop();
    wz_file_system_terminate();
  }
};

// An image of real data in memory: lending a tile neither fills nor frees.
wz_image& SharedImage() {
  static const std::unique_ptr<wz_image> image = [] {
    auto made = std::make_unique<wz_image>(dng_int_rect(0, 0, 2000, 3000), 3, ttShort, gDefaultDNGAllocator);
    std::vector<uint16_t> samples(size_t(3000) * 3 * 2000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(i * 2654435761u >> 16);
    dng_pixel_buffer buffer;
    buffer.fArea = made->Bounds();
    buffer.fPlanes = 3;
    buffer.fColStep = 3;
    buffer.fRowStep = 3000 * 3;
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = samples.data();
    made->Put(buffer);
    return made;
  }();
  return *image;
}

void BM_TileAcquireRelease(benchmark::State& state) {
  wz_image& image = SharedImage();
  // Every thread writes its own column of tiles.
  const dng_int_rect cell = image.RepeatingTile();
  const int32 left = cell.l + int32(state.thread_index()) * int32(cell.Width());
  const dng_int_rect tile(0, left, int32(cell.Height()), left + int32(cell.Width()));
  for (auto _ : state) {
    dng_dirty_tile_buffer buffer(image, tile);
    benchmark::DoNotOptimize(buffer.fData);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Image24MPUnder16MiB(benchmark::State& state) {
  constexpr int32 kW = 6000, kH = 4000, kRows = 100;
  ScratchSystem scratch(16u << 20);
  const double before = ResidentMiB();
  double peak = before;
  std::vector<uint16_t> rows(size_t(kW) * 3 * kRows);
  uint64 mismatches = 0;
  for (auto _ : state) {
    wz_image image(dng_int_rect(0, 0, kH, kW), 3, ttShort, gDefaultDNGAllocator);
    dng_pixel_buffer buffer;
    buffer.fPlanes = 3;
    buffer.fColStep = 3;
    buffer.fRowStep = kW * 3;
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = rows.data();
    for (int32 top = 0; top < kH; top += kRows) {
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint16_t((size_t(top) * kW * 3 + i) * 2654435761u >> 16);
      buffer.fArea = dng_int_rect(top, 0, top + kRows, kW);
      image.Put(buffer);
      peak = std::max(peak, ResidentMiB());
    }
    for (int32 top = 0; top < kH; top += kRows) {
      buffer.fArea = dng_int_rect(top, 0, top + kRows, kW);
      image.Get(buffer);
      peak = std::max(peak, ResidentMiB());
      for (size_t i = 0; i < rows.size(); ++i)
        mismatches += rows[i] != uint16_t((size_t(top) * kW * 3 + i) * 2654435761u >> 16);
    }
  }
  state.counters["MP/s"] = benchmark::Counter(24.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["tiles_written"] = double(wz_scratch_tiles_written());
  // Growth of resident memory while the image lived: its tiles (at most the
  // limit) and the allocator's retained blocks.
  state.counters["rss_growth_MiB"] = peak - before;
  state.counters["mismatches"] = double(mismatches);
}

}  // namespace

BENCHMARK(BM_TileAcquireRelease)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Image24MPUnder16MiB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace raw_tiles_bench

KESTRIN_BENCH_MAIN()
