// The DNG reader's stage-1 read of a 24-megapixel raw image, uncompressed
// (written by tifffile) and as lossless JPEG tiles (written by the test
// data's own encoder), at 1 and 8 workers, timed in turns with LibRaw's
// unprocessed_raw reading the same file. The peer runs as a program, so
// both sides are timed by the wall clock and a round of the peer includes
// starting it and writing its output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/formats/wz_dng_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/RunProgram.h"

namespace dng_reader_bench {

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

struct Files {
  std::string uncompressed, lossless;
};

const Files& Dngs() {
  static Files f = [] {
    Files files;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrin_dng_reader_bench";
    std::filesystem::create_directories(dir);
    files.uncompressed = (dir / "raw_24mp.dng").string();
    files.lossless = (dir / "raw_24mp_lossless.dng").string();
    const std::string w = std::to_string(kWidth), h = std::to_string(kHeight);
    if (!std::filesystem::exists(files.uncompressed) &&
        kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/support/write_dng.py",
                                  "--cfa", files.uncompressed, w, h}) != 0) {
      std::fprintf(stderr, "write_dng.py failed\n");
    }
    if (!std::filesystem::exists(files.lossless) &&
        kestrin_test::RunProgram({kestrin_test::kSystemPython,
                                  KESTRIN_SOURCE_DIR "/tests/data/dng/make_lossless_dng.py", files.lossless, w, h}) !=
            0) {
      std::fprintf(stderr, "make_lossless_dng.py failed\n");
    }
    return files;
  }();
  return f;
}

void ReadStage1(const std::string& path) {
  wz_host host;
  dng_file_stream stream(path.c_str());
  wz_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  std::unique_ptr<wz_negative> negative = ReadDNGNegative(host, stream, info);
  benchmark::DoNotOptimize(negative->Stage1Image());
}

void BM_DngStage1(benchmark::State& state) {
  const Files& f = Dngs();
  const std::string& path = state.range(0) ? f.lossless : f.uncompressed;
  wz_set_bench_thread_maximum(uint32(state.range(1)));
  kestrin_bench::AlternateWithPeer(
      state, [&] { ReadStage1(path); },
      [&] {
        kestrin_test::RunProgram({"unprocessed_raw", path});
      },  // writes <file>.pgm beside it
      true);
  wz_set_bench_thread_maximum(0);
  state.counters["MP"] = double(kWidth) * kHeight / 1e6;
  state.SetLabel(state.range(0) ? "lossless JPEG" : "uncompressed");
}
BENCHMARK(BM_DngStage1)
    ->ArgNames({"lossless", "threads"})
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

}  // namespace dng_reader_bench

KESTRIN_BENCH_MAIN()
