// Shared by the lens-profile benchmarks: a private folder of 1,000 lens-profile
// files, the calibration side's sample profile with a different name in each.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrin_bench {

// Writes numbered copies of one sample profile into a fresh temporary folder, keeps their paths in
// index order, and deletes the folder with the object.
inline constexpr int kLensProfileFiles = 1000;

struct LensProfileFolder {
  std::filesystem::path folder;
  std::vector<std::string> files;

  LensProfileFolder() {
    std::ifstream in(std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/lens/sample-charts.lcp", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string sample = s.str();
    const std::string name = "<stCamera:ProfileName>Chart calibration";
    const size_t at = sample.find(name);
    char pattern[] = "/tmp/kestrin-lens-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    folder = mkdtemp(pattern);
    // A sample that could not be opened reads as empty and ends here too.
    if (at == std::string::npos) std::abort();
    for (int i = 0; i < kLensProfileFiles; ++i) {
      const std::string number = std::to_string(i);
      std::string bytes = sample.substr(0, at + name.size());
      // File 7 gets the name "Chart calibration 7"; the rest stays unchanged.
      bytes.append(1, ' ').append(number).append(sample, at + name.size(), std::string::npos);
      std::string file = "profile-";
      file.append(number).append(".lcp");
      files.push_back((folder / file).string());
      std::ofstream(files.back(), std::ios::binary) << bytes;
    }
  }
  ~LensProfileFolder() { std::filesystem::remove_all(folder); }
  // A copy's destructor would remove the folder while the other object still used it.
  LensProfileFolder(const LensProfileFolder&) = delete;
  LensProfileFolder& operator=(const LensProfileFolder&) = delete;
};

}  // namespace kestrin_bench
