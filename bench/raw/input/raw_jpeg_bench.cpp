// The engine's JPEG paths on a 24-megapixel photograph-like picture, one
// thread each, timed in turns with the peer programs: reading a 4:2:0 q90
// JPEG file (made by cjpeg) into a negative beside djpeg decoding it
// (accurate integer transform, chroma replicated as ours is), and the
// row-wise DCT encoder writing it beside cjpeg at a comparable quality
// (index 9 and -quality 90 give files of about the same size; both sizes
// are printed), and the image writer's lossy tile path (the in-house codec
// at level 10) on the whole picture as one tile beside cjpeg -quality 95,
// which gives a file of about the same size (both sizes printed). The peers run as programs, so both sides are timed by the
// wall clock; a round of the peer includes starting it and reading its
// input file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "bench/jpeg/BenchPicture.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_jpeg_glue.h"
#include "raw/input/wz_jpeg_quality.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/RunProgram.h"

namespace raw_jpeg_bench {

namespace {

struct Files {
  std::string ppm, jpg;
  std::vector<uint8_t> pixels, jpeg;
};

const Files& Picture() {
  static Files f = [] {
    Files files;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrin_raw_jpeg_bench";
    std::filesystem::create_directories(dir);
    files.ppm = (dir / "photo_24mp.ppm").string();
    files.jpg = (dir / "photo_24mp_420_q90.jpg").string();
    files.pixels = jpeg_bench::MakePicture();
    {
      std::ofstream out(files.ppm, std::ios::binary);
      out << "P6\n" << jpeg_bench::kWidth << ' ' << jpeg_bench::kHeight << "\n255\n";
      out.write(reinterpret_cast<const char*>(files.pixels.data()), std::streamsize(files.pixels.size()));
    }
    if (kestrin_test::RunProgram({"cjpeg", "-quality", "90", "-sample", "2x2", "-outfile", files.jpg, files.ppm}) != 0)
      std::fprintf(stderr, "cjpeg failed\n");
    std::ifstream in(files.jpg, std::ios::binary);
    files.jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return files;
  }();
  return f;
}

void BM_ReadJPEGNegative(benchmark::State& state) {
  const Files& f = Picture();
  dng_host host;
  kestrin_bench::AlternateWithPeer(
      state,
      [&] {
        dng_stream stream(f.jpeg.data(), uint32(f.jpeg.size()));
        benchmark::DoNotOptimize(ReadJPEGNegative(host, stream));
      },
      [&] {
        kestrin_test::RunProgram({"djpeg", "-dct", "int", "-nosmooth", "-outfile", "/dev/null", f.jpg});
      },
      true);
  state.counters["MP"] = double(jpeg_bench::kWidth) * jpeg_bench::kHeight / 1e6;
}
BENCHMARK(BM_ReadJPEGNegative)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture's pixels as an interleaved 8-bit RGB buffer.
dng_pixel_buffer PictureBuffer(const Files& f) {
  dng_pixel_buffer buffer;
  buffer.fArea = dng_int_rect(0, 0, jpeg_bench::kHeight, jpeg_bench::kWidth);
  buffer.fPlanes = 3;
  buffer.fColStep = 3;
  buffer.fPlaneStep = 1;
  buffer.fRowStep = 3 * jpeg_bench::kWidth;
  buffer.fPixelType = ttByte;
  buffer.fPixelSize = 1;
  buffer.fData = const_cast<uint8_t*>(f.pixels.data());
  return buffer;
}

// `encode` writes the picture into a stream, in turns with cjpeg at `quality`;
// both sides' sizes are reported.
template <typename Encode>
void EncodeBesideCjpeg(benchmark::State& state, const char* quality, const char* suffix, Encode encode) {
  const Files& f = Picture();
  dng_host host;
  const dng_pixel_buffer buffer = PictureBuffer(f);
  const std::string peerJpg = f.jpg + suffix;
  uint64 oursBytes = 0;
  kestrin_bench::AlternateWithPeer(
      state,
      [&] {
        dng_memory_stream stream(host.Allocator());
        encode(host, stream, buffer);
        oursBytes = stream.Length();
      },
      [&] {
        kestrin_test::RunProgram({"cjpeg", "-quality", quality, "-outfile", peerJpg, f.ppm});
      },
      true);
  state.counters["ours_bytes"] = double(oursBytes);
  state.counters["peer_bytes"] = double(std::filesystem::file_size(peerJpg));
}

void BM_RawJPEGEncoder(benchmark::State& state) {
  EncodeBesideCjpeg(state, "90", ".peer.jpg", [](dng_host&, dng_stream& stream, const dng_pixel_buffer& buffer) {
    wz_RawJPEGEncoder encoder(stream, buffer);
    encoder.Encode(9);
  });
}
BENCHMARK(BM_RawJPEGEncoder)->Unit(benchmark::kMillisecond)->UseRealTime();

// Level 10 beside cjpeg at the quality that gives about the same size.
void BM_LossyJPEGTile(benchmark::State& state) {
  EncodeBesideCjpeg(state, "95", ".tile-peer.jpg",
                    [](dng_host& host, dng_stream& stream, const dng_pixel_buffer& buffer) {
                      WriteLossyJPEGTile(host, stream, buffer, wz_jpeg_quality::ForDirectory(10));
                    });
}
BENCHMARK(BM_LossyJPEGTile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace raw_jpeg_bench

KESTRIN_BENCH_MAIN()
