// Decoding a 24-megapixel 4:2:0 q90 photograph-like JPEG (made by cjpeg) to
// interleaved 8-bit RGB on one thread. bench/jpeg/peer_decode.sh times the
// peer (tjbench) on the same file, with and without its SIMD code.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/jpeg/BenchPicture.h"
#include "jpeg/NXJPEG.h"
#include "jpeg/NXJPEGClasses.h"
#include "raw/simd/wz_cpu.h"
#include "tests/support/RunProgram.h"

namespace {

using jpeg_bench::kHeight;
using jpeg_bench::kWidth;

void WritePicture(const std::string& path) {
  const std::vector<uint8_t> pixels = jpeg_bench::MakePicture();
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kWidth << ' ' << kHeight << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
}

const std::vector<uint8_t>& Picture() {
  static std::vector<uint8_t> bytes = [] {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrin_jpeg_bench";
    std::filesystem::create_directories(dir);
    std::string jpg = (dir / "photo_24mp_420_q90.jpg").string();
    if (!std::filesystem::exists(jpg)) {
      std::string ppm = (dir / "photo.ppm").string();
      WritePicture(ppm);
      if (kestrin_test::RunProgram({"cjpeg", "-quality", "90", "-sample", "2x2", "-outfile", jpg, ppm}) != 0)
        std::fprintf(stderr, "cjpeg failed\n");
      std::filesystem::remove(ppm);
    }
    std::ifstream in(jpg, std::ios::binary);
    std::printf("benchmark picture: %s\n", jpg.c_str());
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  return bytes;
}

void DecodeRGB(benchmark::State& state) {
  nxjpeg_ensure_lib_init();
  wz_cpu_set_sse2_override(int(state.range(0)));
  const auto& bytes = Picture();
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    NXJPEGDecoder* d = nullptr;
    NXJPEGDecoderCreateUsingData({bytes.data(), uint32_t(bytes.size())}, {{1, 1}}, 1, nullptr, &d);
    NXJPEGHeader h;
    NXJPEGDecoderReadHeader(d, nullptr, &h);
    NXJPEGImageContent content = {{pixels.data(), pixels.data() + 1, pixels.data() + 2, nullptr}, 3, kWidth * 3, 3, {}};
    if (NXJPEGDecoderReadContent(d, 1, content) != 0) state.SkipWithError("decode failed");
    NXJPEGDecoderRelease(d);
    benchmark::DoNotOptimize(pixels.data());
  }
  wz_cpu_set_sse2_override(-1);
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(DecodeRGB)->Arg(0)->Arg(1)->ArgName("sse2")->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
