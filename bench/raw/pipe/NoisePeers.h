#pragma once
// The peers' side of the stage benchmarks: the noise image in the peers' own
// memory-mapped formats (vips' native file `in.v`, ImageMagick's pixel cache
// `in.mpc`) in a temporary folder written once per process and removed at
// exit, a peer run timed by the wall clock, and the rate over the image.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "bench/raw/pipe/NoiseImage.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/RunProgram.h"

namespace kestrin_bench {

// Megapixels of the noise image per second.
inline void ReportNoiseRate(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(double(kNoiseWidth) * kNoiseHeight * 1e-6 * double(state.iterations()),
                                              benchmark::Counter::kIsRate);
}

// Runs the stages `append` adds over the noise image, 16-bit tiles, with the
// worker count of the benchmark's first argument.
inline void RunStagesOverNoise(benchmark::State& state, const std::function<void(dng_host&, wz_pipe&)>& append) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = NoiseImage();
  const dng_int_rect area = src.Bounds();
  wz_image dst(area, kNoisePlanes, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) {
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    append(host, pipe);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, area, wz_buffer_16);
  }
  wz_set_bench_thread_maximum(0);
  ReportNoiseRate(state);
}

inline const std::filesystem::path& NoisePeerFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrin-noise-peers-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "in.ppm", std::ios::binary);
    out << "P6\n" << kNoiseWidth << " " << kNoiseHeight << "\n65535\n";
    for (uint16_t v : NoiseSamples()) out.put(char(v >> 8)).put(char(v & 0xFF));
    out.close();
    kestrin_test::RunProgram({"/usr/bin/vips", "copy", (dir / "in.ppm").string(), (dir / "in.v").string()});
    kestrin_test::RunProgram({"/usr/bin/convert-im6.q16", (dir / "in.ppm").string(), (dir / "in.mpc").string()});
    std::atexit([] { std::filesystem::remove_all(NoisePeerFolder()); });
    return dir;
  }();
  return folder;
}

// Times each run of the program, start to exit.
inline void RunNoisePeer(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (kestrin_test::RunProgram(args) != 0) {
      state.SkipWithError("peer failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ReportNoiseRate(state);
}

}  // namespace kestrin_bench
