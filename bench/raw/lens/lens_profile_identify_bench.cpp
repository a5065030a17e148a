// Identifying a folder of 1,000 lens-profile files, as the profile database
// indexes it: the fast reader's look at each file's first 4096 bytes beside
// the whole-file XMP read. The files are the calibration side's sample
// profile with a different name in each.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/PeerRatio.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/lens/wz_lens_profile_info.h"

namespace {

constexpr int kFiles = 1000;

struct ProfileFolder {
  std::filesystem::path folder;
  std::vector<std::string> files;

  ProfileFolder() {
    std::ifstream in(std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/lens/sample-charts.lcp", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string sample = s.str();
    const std::string name = "<stCamera:ProfileName>Chart calibration";
    const size_t at = sample.find(name);
    char pattern[] = "/tmp/kestrin-lens-bench-XXXXXX";
    folder = mkdtemp(pattern);
    if (at == std::string::npos) std::abort();
    for (int i = 0; i < kFiles; ++i) {
      const std::string number = std::to_string(i);
      std::string bytes = sample.substr(0, at + name.size());
      bytes.append(1, ' ').append(number).append(sample, at + name.size(), std::string::npos);
      std::string file = "profile-";
      file.append(number).append(".lcp");
      files.push_back((folder / file).string());
      std::ofstream(files.back(), std::ios::binary) << bytes;
    }
  }
  ~ProfileFolder() { std::filesystem::remove_all(folder); }
};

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

int main(int argc, char** argv) {
  return kestrin_bench::RunWithRatios(argc, argv,
                                      {{"BM_IdentifyFast/min_time:1.000", "BM_IdentifyXMP/min_time:1.000"}});
}
