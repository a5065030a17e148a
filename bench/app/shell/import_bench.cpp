// Reading images for the project, beside peers on the same files in the
// same run, timed in turns (wall time: the peers run as processes of their
// own):
//   BM_MetadataImport  the metadata records of 100 DNGs (an image add of
//                      100 files: a metadata-only read through the raw
//                      engine and the XMP extraction) beside
//                      `exiftool -fast -n` reading the same 100 files;
//   BM_Stage3Read24MP  a 6000 x 4000 16-bit CFA DNG read whole to its
//                      demosaiced stage-3 image (the calibration images'
//                      source) beside `unprocessed_raw` unpacking its raw
//                      samples into a PGM file.
// The files are made at start by the tests' generators into a temporary
// folder, with the user's folders moved there too.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "app/shell/ExifData.h"
#include "app/shell/read/FilterCache.h"
#include "app/shell/read/ImageMetadata.h"
#include "app/shell/read/MetadataCache.h"
#include "app/shell/read/ProjectImageReader.h"
#include "app/shell/read/ReadParams.h"
#include "bench/PeerRatio.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_engine.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "xmp/TXMPMeta.hpp"

namespace import_bench {

namespace {

namespace fs = std::filesystem;
using kestrin_test::RunProgram;

constexpr int kImportFiles = 100;

struct Files {
  kestrin_test::TempFolder folder{"kestrin-import-bench"};
  std::vector<std::string> dngs;
  std::string large;
  bool made = false;

  Files() {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      setenv(name, (folder / "user").c_str(), 1);
    fs::create_directories(folder / "user");
    const std::string images = folder / "images";
    made = RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/data/app/shell/make_import_images.py",
                       images}) == 0;
    for (int i = 0; made && i < kImportFiles; ++i) {
      dngs.push_back(folder / ("import" + std::to_string(i) + ".dng"));
      fs::copy_file(images + "/camera.dng", dngs.back());
    }
    large = folder / "large.dng";
    made = made && RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/support/write_dng.py", "--cfa",
                               large, "6000", "4000"}) == 0;
    TXMPMeta<std::string>::Initialize();
    wz_engine_initialize(nullptr, true, false, 0);
    kst::FilterCache::Create();
    kst::MetadataCache::Create();
  }
};

Files& Shared() {
  static Files files;
  return files;
}

void BM_MetadataImport(benchmark::State& state) {
  Files& files = Shared();
  if (!files.made) return state.SkipWithError("the generators failed");
  std::vector<std::string> exiftool = {"exiftool",   "-fast",    "-n",           "-q",          "-Make",       "-Model",
                                       "-LensModel", "-FNumber", "-FocalLength", "-ImageWidth", "-ImageHeight"};
  exiftool.insert(exiftool.end(), files.dngs.begin(), files.dngs.end());
  int complete = 0;
  kestrin_bench::AlternateWithPeer(
      state,
      [&] {
        complete = 0;
        for (const std::string& path : files.dngs) {
          kst::ExifData record;
          kst::ReadImageMetadata(record, path);
          complete += record.Status == kst::ExifData::kComplete;
        }
      },
      [&] { RunProgram(exiftool); }, true);
  if (complete != kImportFiles) state.SkipWithError("a record is incomplete");
  state.counters["files"] = kImportFiles;
}
BENCHMARK(BM_MetadataImport)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Stage3Read24MP(benchmark::State& state) {
  Files& files = Shared();
  if (!files.made) return state.SkipWithError("the generators failed");
  bool read = false;
  kestrin_bench::AlternateWithPeer(
      state,
      [&] {
        wz_host host;
        kst::SetupFullReadHost(host, files.large);
        std::unique_ptr<wz_negative> negative;
        const dng_image* image = nullptr;
        read = kst::ReadImageForProject(files.large, image, host, negative, kst::kImageTypeDNG);
      },
      [&] {
        RunProgram({"unprocessed_raw", files.large});
      },
      true);
  if (!read) state.SkipWithError("the DNG was not read");
}
BENCHMARK(BM_Stage3Read24MP)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace import_bench

KESTRIN_BENCH_MAIN()
