// Identifying a folder of 1,000 lens-profile files, as the profile database
// indexes it: the fast reader's look at each file's first 4096 bytes beside
// the whole-file XMP read. The files are the calibration side's sample
// profile with a different name in each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "bench/raw/lens/LensProfileFolder.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/lens/wz_lens_profile_info.h"

namespace lens_profile_identify_bench {

namespace {

constexpr int kFiles = kestrin_bench::kLensProfileFiles;
using ProfileFolder = kestrin_bench::LensProfileFolder;

ProfileFolder& Folder() {
  static ProfileFolder folder;
  return folder;
}

void BM_IdentifyFast(benchmark::State& state) {
  const ProfileFolder& f = Folder();
  for (auto _ : state) {
    int valid = 0;
    for (const std::string& file : f.files) {
      wz_lens_profile_info info;
      valid += info.ReadFast(file.c_str()) ? 1 : 0;
    }
    if (valid != kFiles) state.SkipWithError("a file did not identify");
    benchmark::DoNotOptimize(valid);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_IdentifyXMP(benchmark::State& state) {
  const ProfileFolder& f = Folder();
  for (auto _ : state) {
    int valid = 0;
    for (const std::string& file : f.files) {
      dng_file_stream stream(file.c_str(), false, 4096);
      wz_lens_profile_info info;
      valid += info.ReadXMP(stream) ? 1 : 0;
    }
    if (valid != kFiles) state.SkipWithError("a file did not identify");
    benchmark::DoNotOptimize(valid);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

}  // namespace

BENCHMARK(BM_IdentifyFast)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_IdentifyXMP)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace lens_profile_identify_bench

KESTRIN_BENCH_MAIN(.pairs = {{"BM_IdentifyFast/min_time:1.000", "BM_IdentifyXMP/min_time:1.000"}})
