// The full-size Bayer demosaic with camera-to-RGB and the 16-bit put on a
// 24-megapixel (6000 x 4000) synthetic chart mosaic at 1 and 8 workers (wall
// time), beside LibRaw's postprocessing benchmark on the same mosaic as a DNG
// (OMP_NUM_THREADS 1 and 8; its own timing, which leaves decoding out as our
// side does) and beside OpenCV's bilinear demosaic on one thread; and the
// 2 x 2 and 4 x 4 reductions. The mosaic comes from
// tests/data/raw/bayer_scenes.py, written once into a temporary folder; a
// one-round check reports the demosaic's PSNR against the scene's truth
// beside the peers' bilinear demosaics at this size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "raw/pipe/wz_fast_mosaic.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_camera.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"

// All cases rest on one temporary folder, which a Python script fills on first use with the
// mosaic, the same scene as a DNG, and the true colours. The engine and OpenCV cases read the
// mosaic in memory, while LibRaw and dcraw run as child processes on the DNG, with their output
// captured in the folder. The quality case reads the peers' images back and scores them against
// the truth. The folder is removed only after the benchmarks have run, because later cases reuse
// its files.
extern char** environ;

namespace raw_demosaic_bench {

namespace {

constexpr int32 kW = 6000, kH = 4000;
const dng_int_rect kImage(0, 0, kH, kW);

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-demosaic-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so pattern holds the real path
    // afterwards. Nothing here can work without the folder, hence the abort.
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

// Runs a program with an argument vector and extra environment, its output
// into a file; the exit status or -1.
int Run(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& output) {
  // Both arrays only borrow the characters of args and env, which outlive this call, and both must
  // end in a null pointer.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Truncating means that a log holds the output of the latest run alone, which the LibRaw case
  // depends on when it parses its log.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open, because it duplicates the descriptor that stdout has by then; both
  // streams end up in the one file.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  // A bare name such as dcraw is looked up on PATH, while a name with a slash is used as it is.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // A failed spawn, a failed wait and a child ended by a signal all give -1, so callers that
  // compare with 0 treat them like a failing exit status.
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The first call runs the script and loads its mosaic; later calls return the same image. The call
// also has a side effect that other cases need: it leaves scene.dng and truth.rgb in the folder.
const dng_simple_image& Mosaic() {
  static const std::unique_ptr<dng_simple_image> image = [] {
    const std::string script = std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/bayer_scenes.py";
    if (Run({"/usr/bin/python3", script, Folder(), std::to_string(kW), std::to_string(kH), "RGGB", "chart"}, {},
            Folder() + "/script.log") != 0) {
      std::fprintf(stderr, "the scene script failed\n");
      std::abort();
    }
    std::ifstream in(Folder() + "/mosaic.u16", std::ios::binary);
    auto im = std::make_unique<dng_simple_image>(kImage, 1, ttShort, gDefaultDNGAllocator);
    dng_pixel_buffer& b = const_cast<dng_pixel_buffer&>(im->Buffer());
    // Reads 12,000 bytes for each row at the address the buffer gives, so the file's tightly
    // packed rows land correctly whatever the image's row step is.
    for (int32 r = 0; r < kH; ++r) in.read(static_cast<char*>(b.DirtyPixel(r, 0)), std::streamsize(kW) * 2);
    return im;
  }();
  return *image;
}

void MegapixelRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_InterpolateBayerCameraRGBPut16(benchmark::State& state) {
  const dng_simple_image& mosaic = Mosaic();
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  dng_simple_image rgb(kImage, 3, ttShort, gDefaultDNGAllocator), out(kImage, 3, ttShort, gDefaultDNGAllocator);
  wz_host host;
  const dng_matrix_3by3 camera(1.6, -0.4, -0.2, -0.3, 1.5, -0.2, 0.05, -0.45, 1.4);
  for (auto _ : state) {
    // The demosaic completes the whole rgb image before the pipe reads it, so the measured time is
    // the sum of two passes.
    InterpolateBayer(host, mosaic, rgb, 0, false, 1.0, wz_bayer_capture{}, dng_vector());
    wz_pipe pipe;
    AppendStage_GetImage(pipe, rgb);
    pipe.AppendStage(new wz_stage_ABCtoRGB(camera, dng_vector_3(0.5, 1.0, 0.7), 1.0, 1.0), true);
    AppendStage_PutImage(pipe, out);
    pipe.PrepareAndRun(host, kImage, wz_buffer_16);
  }
  wz_set_bench_thread_maximum(0);
  MegapixelRate(state);
}
BENCHMARK(BM_InterpolateBayerCameraRGBPut16)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// LibRaw's own per-frame time of its post-processing (AHD at -q 3, with its
// colour conversion and output), three repetitions per round.
void BM_LibRawPostprocessing(benchmark::State& state) {
  // Called only for the files it creates; the image itself is not used here.
  Mosaic();
  const std::string log = Folder() + "/libraw.log";
  double msec = 0;
  for (auto _ : state) {
    if (Run({"postprocessing_benchmark", "-c", "-q", "3", "-R", "3", Folder() + "/scene.dng"},
            {"OMP_NUM_THREADS=" + std::to_string(state.range(0))}, log) != 0) {
      state.SkipWithError("postprocessing_benchmark failed");
      return;
    }
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find(" msec");
      if (line.rfind("File:", 0) == 0 && at != std::string::npos) {
        // For a line such as "File: a 812.5 msec", at is the space before msec and start the space
        // before the number, so the substring is "812.5". If several lines match, the last one
        // counts.
        const size_t start = line.rfind(' ', at - 1);
        msec = std::atof(line.substr(start + 1, at - start - 1).c_str());
      }
    }
    // Reports the time the peer measured itself, so process start and file reading stay out of the
    // result. This needs UseManualTime on the registration.
    state.SetIterationTime(msec * 1e-3);
  }
  // The name becomes LibRaw/1 or LibRaw/8; the pairs at the end of the file refer to LibRaw/1, so
  // the two spellings must stay the same.
  kestrin_bench::NoteOutsideSeconds("LibRaw/" + std::to_string(state.range(0)), msec * 1e-3);
  MegapixelRate(state);
}
BENCHMARK(BM_LibRawPostprocessing)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_OpenCVBilinearDemosaic(benchmark::State& state) {
  const dng_simple_image& mosaic = Mosaic();
  cv::setNumThreads(1);
  const dng_pixel_buffer& b = mosaic.Buffer();
  // Wraps the mosaic's memory without copying it. OpenCV wants the row step in bytes, while
  // fRowStep counts 16-bit samples, hence the factor of 2.
  const cv::Mat src(kH, kW, CV_16UC1, b.fData, size_t(b.fRowStep) * 2);
  cv::Mat dst;
  // OpenCV names a Bayer pattern by the second row's second and third pixels, so its BG code is
  // the right one for an RGGB mosaic.
  for (auto _ : state) cv::demosaicing(src, dst, cv::COLOR_BayerBG2RGB);
  MegapixelRate(state);
}
BENCHMARK(BM_OpenCVBilinearDemosaic)->Unit(benchmark::kMillisecond)->UseRealTime();

// PSNR against the truth over the interior (8 pixels in), in dB: 16-bit
// interleaved RGB either way, our image read from its planes.
double PSNR(const std::vector<uint16_t>& truth, const std::function<uint16_t(size_t, uint32_t)>& sample) {
  double sum = 0;
  uint64_t n = 0;
  // The margin leaves out the borders, where a demosaic lacks neighbours, and keeps 5984 x 3984
  // pixels.
  for (int32 r = 8; r < kH - 8; ++r)
    for (int32 c = 8; c < kW - 8; ++c) {
      const size_t pixel = size_t(r) * kW + c;
      for (uint32_t p = 0; p < 3; ++p) {
        // Dividing by 65535 sets the peak to 1, so the result needs no separate peak term: a
        // constant error of 0.01 has a mean square of 0.0001 and gives 40 dB.
        const double e = (double(sample(pixel, p)) - truth[pixel * 3 + p]) / 65535.0;
        sum += e * e;
        ++n;
      }
    }
  return 10.0 * std::log10(double(n) / sum);
}

// Returns exactly kW * kH * 3 samples taken after skip bytes, or an empty vector when the file is
// missing or too short; callers test for empty. Bytes beyond that count are ignored.
std::vector<uint16_t> ReadSamples(const std::string& path, size_t skip, bool bigEndian) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t count = size_t(kW) * kH * 3;
  std::vector<uint16_t> v(count);
  if (bytes.size() < skip + count * 2) return {};
  for (size_t i = 0; i < count; ++i) {
    const uint8_t a = uint8_t(bytes[skip + 2 * i]), b = uint8_t(bytes[skip + 2 * i + 1]);
    // The bytes 0x12 0x34 read as 0x1234 in big-endian order and as 0x3412 otherwise.
    v[i] = bigEndian ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
  }
  return v;
}

// The 24-megapixel quality check: the full-size demosaic beside the peers'
// bilinear demosaics of the same DNG, as PSNR against the truth.
void BM_QualityAgainstTruth(benchmark::State& state) {
  const dng_simple_image& mosaic = Mosaic();
  dng_simple_image rgb(kImage, 3, ttShort, gDefaultDNGAllocator);
  wz_host host;
  const std::string dng = Folder() + "/scene.dng";
  for (auto _ : state) {
    InterpolateBayer(host, mosaic, rgb, 0, false, 1.0, wz_bayer_capture{}, dng_vector());
    // Bilinear, 16-bit linear output in raw colour with unit multipliers, so that no white balance
    // or colour conversion separates the result from the truth. The program writes scene.dng.ppm
    // next to its input.
    Run({"dcraw_emu", "-c", "0", "-q", "0", "-4", "-o", "0", "-r", "1", "1", "1", "1", dng}, {},
        Folder() + "/libraw.log");
    // With -c dcraw writes the image to standard output, which Run redirects into the file read
    // below.
    Run({"dcraw", "-c", "-q", "0", "-4", "-o", "0", "-r", "1", "1", "1", "1", dng}, {}, Folder() + "/dcraw.ppm");
  }
  const std::vector<uint16_t> truth = ReadSamples(Folder() + "/truth.rgb", 0, false);
  // Rebuilt to learn how many bytes to skip: for 6000 x 4000 it is 19 bytes long. The samples
  // after a PPM header are big-endian, unlike those of the truth file.
  const std::string header = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n65535\n";
  const std::vector<uint16_t> libraw = ReadSamples(dng + ".ppm", header.size(), true);
  const std::vector<uint16_t> dcraw = ReadSamples(Folder() + "/dcraw.ppm", header.size(), true);
  if (truth.empty() || libraw.empty() || dcraw.empty()) {
    state.SkipWithError("a peer's output is missing");
    return;
  }
  const dng_pixel_buffer& b = rgb.Buffer();
  // Turns the flat pixel index back into row and column: index 6001 is row 1, column 1.
  state.counters["ours_dB"] =
      PSNR(truth, [&](size_t i, uint32_t p) { return *b.ConstPixel_T<uint16_t>(int32(i / kW), int32(i % kW), p); });
  state.counters["libraw_bilinear_dB"] = PSNR(truth, [&](size_t i, uint32_t p) { return libraw[i * 3 + p]; });
  state.counters["dcraw_bilinear_dB"] = PSNR(truth, [&](size_t i, uint32_t p) { return dcraw[i * 3 + p]; });
}
BENCHMARK(BM_QualityAgainstTruth)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reduction(benchmark::State& state) {
  const dng_simple_image& mosaic = Mosaic();
  const int32 n = int32(state.range(0));
  wz_set_bench_thread_maximum(uint32(state.range(1)));
  // The output shrinks with n, to 3000 x 2000 or 1500 x 1000, while the reported rate still counts
  // the 24 million mosaic pixels read.
  dng_simple_image out(dng_int_rect(0, 0, kH / n, kW / n), 3, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) {
    // Only 2 and 4 are handled; with another first argument the loop would time nothing.
    if (n == 2) InterpolateFastBayer2by2(host, mosaic, out, 0);
    if (n == 4) InterpolateFastBayer4by4(host, mosaic, out, 0);
  }
  wz_set_bench_thread_maximum(0);
  MegapixelRate(state);
}
BENCHMARK(BM_Reduction)
    ->Args({2, 1})
    ->Args({2, 8})
    ->Args({4, 1})
    ->Args({4, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

}  // namespace raw_demosaic_bench

// One-thread pairs only: the ratios compare processor time.
KESTRIN_BENCH_MAIN(
        .after = [] { std::filesystem::remove_all(raw_demosaic_bench::Folder()); },
        .pairs = {{"BM_InterpolateBayerCameraRGBPut16/1/real_time", "LibRaw/1"},
                  {"BM_InterpolateBayerCameraRGBPut16/1/real_time", "BM_OpenCVBilinearDemosaic/real_time"}})
