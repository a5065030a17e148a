// Renders of a 24-megapixel (6000 x 4000) demosaiced negative with default
// settings into 8-bit sRGB with a longer side of 2048 pixels, at 1, 2, 4
// and 8 workers: from the full-size image (level 0), and as a sized request
// that reads the pyramid level it needs (the level is made in the first
// iteration and kept). Then the whole develop of a script-made 24 MP DNG
// (16-bit linear raw, uncompressed) into 16-bit linear ProPhoto at 2048 pixels,
// timed beside the two peer developers' command-line programs on the same
// file: those times include their process start, the file's decoding and
// the writing of their TIFF; ours includes reading and decoding the DNG, not
// writing a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/RunProgram.h"

namespace raw_render_bench {

namespace {

// Times three kinds of work on images of the same dimensions: rendering an in-memory negative,
// developing a DNG file in this process, and developing that file with external programs. The two
// render benchmarks share one static negative, so its construction and any pyramid level it keeps
// are paid for once per process. The file benchmarks share a temporary folder that the first of
// them to run fills and the closing hook removes. Worker counts arrive through state.range(0) in
// the render benchmarks; the file benchmarks set none.
constexpr int32 kW = 6000, kH = 4000;
constexpr uint32 kSide = 2048;

// A camera whose matrix maps D50 to ones; smooth colour ramps with a little
// noise.
std::unique_ptr<wz_negative> MakeNegative(wz_host& host) {
  std::unique_ptr<wz_negative> n = wz_negative::Make(host);
  n->SetColorChannels(3);
  n->SetLinearResponseLimit(1.0);
  dng_matrix m(3, 3);
  const dng_vector_3 d50(0.9642, 1.0, 0.8249);
  for (uint32 i = 0; i < 3; ++i) m[i][i] = 1.0 / d50[i];
  auto p = std::make_unique<dng_camera_profile>();
  p->SetColorMatrix1(m);
  p->SetCalibrationIlluminant1(21);
  n->AddCameraProfile(std::move(p));
  n->SetCameraNeutral(dng_vector_3(0.6, 1.0, 0.8));
  auto image = std::make_unique<wz_image>(dng_int_rect(0, 0, kH, kW), 3, ttShort, gDefaultDNGAllocator);
  std::vector<uint16> row(size_t(kW) * 3);
  dng_pixel_buffer b;
  b.fPlanes = 3;
  b.fColStep = 3;
  // Steps count samples, not bytes: a pixel's three planes lie side by side, and a row is 18000
  // samples. Row storage is shared by the whole loop, and only fArea moves down the image.
  b.fRowStep = kW * 3;
  b.fPlaneStep = 1;
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = row.data();
  uint32 state = 1;
  for (int32 r = 0; r < kH; ++r) {
    for (int32 c = 0; c < kW; ++c)
      for (int32 p = 0; p < 3; ++p) {
        // Unsigned arithmetic wraps, so this generator repeats the same noise in each process. Its
        // top eight bits add 0 to 255 to a sample.
        state = state * 1664525u + 1013904223u;
        // Evaluated left to right in double, so (p + 1) / 3 does not truncate: plane 0 gets a
        // third of the horizontal slope and plane 2 all of it. At c = 3000, r = 2000, plane 0 has
        // v = 0.05 + 0.083 + 0.15 = 0.283, about 11333 before noise. v stays below 0.85, so
        // samples stay under 34256.
        const double v = 0.05 + 0.5 * double(c) / kW * (p + 1) / 3 + 0.3 * double(r) / kH;
        row[size_t(c) * 3 + p] = uint16(std::min(65535.0, v * 40000 + (state >> 24)));
      }
    b.fArea = dng_int_rect(r, 0, r + 1, kW);
    image->Put(b);
  }
  n->SetStage3Image(std::move(image));
  n->SetDefaultCropSize(dng_unsigned_rational(kW, 1), dng_unsigned_rational(kH, 1));
  return n;
}

// Only the first call builds the negative, with that caller's host; later calls ignore their
// argument. The callers' hosts are static and constructed before this object, so at exit the
// negative is destroyed before the host it was made with.
wz_negative& Negative(wz_host& host) {
  static std::unique_ptr<wz_negative> negative = MakeNegative(host);
  return *negative;
}

// Fetches the negative before the loop, which keeps building it out of the measured time. The
// requested size is rows first: 2048 * 4000 / 6000 truncates to 1365, giving 1365 x 2048. The rate
// counts the 24 source megapixels per iteration, not the 2.8 written.
void BM_RenderFullLevel(benchmark::State& state) {
  static wz_host host;
  wz_negative& n = Negative(host);
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(wz_render_to_new_image_of_size(host, n, wz_params(), {kSide * kH / kW, kSide}, 0));
  wz_set_bench_thread_maximum(0);
  state.counters["source MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderSizedRequest(benchmark::State& state) {
  static wz_host host;
  wz_negative& n = Negative(host);
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(wz_render_negative_at_size(host, n, wz_params(), kSide, 1.0, true));
  wz_set_bench_thread_maximum(0);
}

// ----- The develop of a file beside the peers.

const std::string kPatches = KESTRIN_SOURCE_DIR "/tests/data/raw/render_patches.py";

// The static initialiser runs on the first call only, so callers fetch the folder before timing
// starts. The process id keeps simultaneous runs apart. The script takes rows before columns.
const std::filesystem::path& Folder() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d =
        std::filesystem::temp_directory_path() / ("kestrin-render-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    kestrin_test::RunProgram({kestrin_test::kSystemPython, kPatches, "dng", (d / "big.dng").string(),
                              std::to_string(kH), std::to_string(kW)});
    // The temporary stream closes at the end of this statement, so the profile is complete before
    // a program reads it. Equal width and height form a square box, which limits the longer side
    // to 2048.
    std::ofstream(d / "resize.pp3") << "[Version]\nAppVersion=5.9\nVersion=349\n\n[Color Management]\n"
                                       "OutputProfile=RTv4_Large\n\n[Resize]\nEnabled=true\nScale=1\n"
                                       "AppliesTo=Full image\nMethod=Lanczos\nDataSpecified=3\nWidth="
                                    << kSide << "\nHeight=" << kSide << "\nAllowUpscaling=false\n";
    return d;
  }();
  return dir;
}

void BM_DevelopFileOurs(benchmark::State& state) {
  const std::string dng = (Folder() / "big.dng").string();
  for (auto _ : state) {
    // Host, stream and negative are created afresh in each iteration, so none starts with a
    // decoded image or pyramid level left by the one before.
    wz_host host;
    dng_file_stream stream(dng.c_str());
    std::unique_ptr<wz_negative> n = ReadNegative(host, stream);
    wz_params settings;
    settings.fColorSpaceKind = 8;
    settings.fOutput.fBitDepth = 16;
    benchmark::DoNotOptimize(wz_render_negative_at_size(host, *n, settings, kSide, 1.0, true));
  }
}

void Peer(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = kestrin_test::RunProgram(args, (Folder() / "peer.log").string());
    // The registrations use UseManualTime, so each iteration has to report its own time here. Both
    // callers have already called Folder(), so making the DNG does not fall inside the interval.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (rc != 0) state.SkipWithError("the peer program failed");
  }
}

void BM_DevelopFileDarktableCli(benchmark::State& state) {
  const std::filesystem::path d = Folder();
  std::filesystem::remove(d / "dt.tif");
  // Settings and cache live in the benchmark's folder and the library in memory, so the user's own
  // darktable configuration does not affect the run and the closing hook clears up what it leaves.
  Peer(state, {"darktable-cli",
               (d / "big.dng").string(),
               (d / "dt.tif").string(),
               "--width",
               std::to_string(kSide),
               "--height",
               std::to_string(kSide),
               "--icc-type",
               "LIN_REC2020",
               "--apply-custom-presets",
               "false",
               "--core",
               "--configdir",
               (d / "dtconfig").string(),
               "--cachedir",
               (d / "dtcache").string(),
               "--library",
               ":memory:",
               "--conf",
               "plugins/imageio/format/tiff/bpp=16"});
}

void BM_DevelopFileRawtherapeeCli(benchmark::State& state) {
  const std::filesystem::path d = Folder();
  // -Y lets later iterations overwrite rt.tif. -c comes last because the program takes what
  // follows it as input files.
  Peer(state, {"rawtherapee-cli", "-o", (d / "rt.tif").string(), "-b16", "-t", "-Y", "-d", "-p",
               (d / "resize.pp3").string(), "-c", (d / "big.dng").string()});
}

void Workers(benchmark::internal::Benchmark* b) {
  // Real time is used because the work is spread over worker threads, which the calling thread's
  // CPU time would not show.
  b->Arg(1)->Arg(2)->Arg(4)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_RenderFullLevel)->Apply(Workers);
BENCHMARK(BM_RenderSizedRequest)->Apply(Workers);
BENCHMARK(BM_DevelopFileOurs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DevelopFileDarktableCli)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DevelopFileRawtherapeeCli)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace raw_render_bench

KESTRIN_BENCH_MAIN(.after = [] {
  std::error_code ignored;
  // Rebuilds the path rather than calling Folder(), which would create the folder and DNG when a
  // filter had left out the file benchmarks. The error_code overload does not throw on a file
  // system error, and a folder that does not exist is no error.
  std::filesystem::remove_all(
      std::filesystem::temp_directory_path() / ("kestrin-render-bench-" + std::to_string(getpid())), ignored);
})
