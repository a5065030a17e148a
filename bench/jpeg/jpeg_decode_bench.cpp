// Decoding a 12-megapixel 4:2:0 q90 photograph-like JPEG (made by cjpeg) to
// interleaved 8-bit RGB on one thread: the codec's decoder with and without
// its SSE2 paths, and the peer (libjpeg-turbo, in process, accurate integer
// transform and smooth upsampling) on the same file. Run once as it stands
// (the peer with its SIMD code) and once with JSIMD_FORCENONE=1 (without it);
// bench/jpeg/peer_decode.sh runs both. The ratios ours ÷ peer are printed last;
// the one timed in turns (InTurns) is the one to quote.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "bench/jpeg/BenchPicture.h"
#include "jpeg/NXJPEG.h"
#include "jpeg/NXJPEGClasses.h"
#include "raw/simd/wz_cpu.h"
#include "tests/support/RunProgram.h"

#if KESTRIN_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace jpeg_decode_bench {

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

void WritePicture(const std::string& path) {
  const std::vector<uint8_t> pixels = jpeg_bench::MakePicture(kWidth, kHeight);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kWidth << ' ' << kHeight << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
}

const std::vector<uint8_t>& Picture() {
  static std::vector<uint8_t> bytes = [] {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrin_jpeg_bench";
    std::filesystem::create_directories(dir);
    std::string jpg = (dir / "photo_12mp_420_q90.jpg").string();
    if (!std::filesystem::exists(jpg)) {
      std::string ppm = (dir / "photo_12mp.ppm").string();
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

void Report(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// One decode of the picture into `pixels` by the codec's decoder.
bool DecodeOnce(std::vector<uint8_t>& pixels) {
  const auto& bytes = Picture();
  NXJPEGDecoder* d = nullptr;
  NXJPEGDecoderCreateUsingData({bytes.data(), uint32_t(bytes.size())}, {{1, 1}}, 1, nullptr, &d);
  NXJPEGHeader h;
  NXJPEGDecoderReadHeader(d, nullptr, &h);
  NXJPEGImageContent content = {{pixels.data(), pixels.data() + 1, pixels.data() + 2, nullptr}, 3, kWidth * 3, 3, {}};
  const bool ok = NXJPEGDecoderReadContent(d, 1, content) == 0;
  NXJPEGDecoderRelease(d);
  benchmark::DoNotOptimize(pixels.data());
  return ok;
}

void DecodeRGB(benchmark::State& state) {
  nxjpeg_ensure_lib_init();
  wz_cpu_set_sse2_override(int(state.range(0)));
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  for (auto _ : state)
    if (!DecodeOnce(pixels)) state.SkipWithError("decode failed");
  wz_cpu_set_sse2_override(-1);
  Report(state);
}
BENCHMARK(DecodeRGB)->Arg(0)->Arg(1)->ArgName("sse2")->Unit(benchmark::kMillisecond)->MinTime(2.0);

#if KESTRIN_HAVE_LIBJPEG
// One decode of the picture into `pixels` by the peer.
void PeerDecodeOnce(std::vector<uint8_t>& pixels) {
  const auto& bytes = Picture();
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * kWidth * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(pixels.data());
}

void PeerDecode(benchmark::State& state) {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) PeerDecodeOnce(pixels);
  Report(state);
}
BENCHMARK(PeerDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Ours (with its SSE2 paths) and the peer in turns: the ratio to quote on a
// loaded machine.
void InTurns(benchmark::State& state) {
  nxjpeg_ensure_lib_init();
  std::vector<uint8_t> ours(size_t(kWidth) * kHeight * 3), peer(ours.size());
  kestrin_bench::AlternateWithPeer(
      state,
      [&] {
        if (!DecodeOnce(ours)) state.SkipWithError("decode failed");
      },
      [&] { PeerDecodeOnce(peer); });
}
BENCHMARK(InTurns)->Unit(benchmark::kMillisecond)->MinTime(4.0);
#endif

}  // namespace

}  // namespace jpeg_decode_bench

KESTRIN_BENCH_MAIN(.pairs = {{"DecodeRGB/sse2:0/min_time:2.000", "PeerDecode/min_time:2.000"},
                             {"DecodeRGB/sse2:1/min_time:2.000", "PeerDecode/min_time:2.000"}})
