// Stage-1 reading of a 24-megapixel 16-bit TIFF (6000 x 4000, strips of 64
// rows, horizontal differencing) compressed with LZW or Deflate, beside
// libtiff decoding the same strips in the same process. libtiff writes the
// files; both readers open the file, parse its directory and decode every
// strip into one image buffer.
#include <benchmark/benchmark.h>
// libtiff's own integer names would clash with the DNG library's.
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "dng/files/dng_info.h"
#include "dng/files/dng_read_image.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "tests/support/TempFolder.h"

namespace dng_tiff_compressed_bench {

namespace {

// The registered Deflate code (8), the one DNG writers use.
constexpr uint16_t kDeflateCompression = 8;

constexpr uint32_t kWidth = 6000, kHeight = 4000, kRowsPerStrip = 64;

// Names by benchmark argument: 0 LZW, 1 Deflate.
const char* CodecName(int64_t codec) { return codec == 0 ? "lzw" : "deflate"; }

// A smooth ramp with 6 bits of noise, as a raw file's mosaic compresses.
std::vector<uint16_t> Samples() {
  std::vector<uint16_t> data(size_t(kWidth) * kHeight);
  uint32_t noise = 24;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      data[size_t(y) * kWidth + x] = uint16_t((3000 + (x * 7 + y * 3) % 9000 + (noise >> 26)) & 0x3FFF);
    }
  return data;
}

// The file of one codec, written once per run; empty when libtiff failed.
const std::string& File(int64_t codec) {
  static kestrin_test::TempFolder folder("kestrin-tiff-codec-bench");
  static std::string paths[2];
  std::string& path = paths[codec];
  if (!path.empty() || folder.Path().empty()) return path;
  static const std::vector<uint16_t> data = Samples();
  const std::string name = folder / (std::string(CodecName(codec)) + ".tif");
  TIFF* tiff = TIFFOpen(name.c_str(), "w");
  if (tiff == nullptr) return path;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, codec == 0 ? COMPRESSION_LZW : kDeflateCompression);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  bool ok = true;
  for (uint32_t strip = 0; ok && strip * kRowsPerStrip < kHeight; ++strip) {
    const uint32_t rows = std::min(kRowsPerStrip, kHeight - strip * kRowsPerStrip);
    ok = TIFFWriteEncodedStrip(tiff, strip, const_cast<uint16_t*>(data.data()) + size_t(strip) * kRowsPerStrip * kWidth,
                               tmsize_t(rows) * kWidth * 2) >= 0;
  }
  TIFFClose(tiff);
  if (ok) path = name;
  return path;
}

void Throughput(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OursRead(benchmark::State& state) {
  const std::string& path = File(state.range(0));
  if (path.empty()) {
    state.SkipWithError("libtiff could not write the file");
    return;
  }
  dng_host host;
  std::unique_ptr<dng_image> image;
  for (auto _ : state) {
    dng_file_stream stream(path.c_str());
    dng_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    const dng_ifd& ifd = *info.fIFD[0];
    image = host.MakeImage(dng_int_rect(0, 0, int32(ifd.fImageLength), int32(ifd.fImageWidth)), ifd.fSamplesPerPixel,
                           ifd.PixelType());
    dng_read_image reader;
    reader.Read(host, ifd, stream, *image);
    benchmark::DoNotOptimize(image.get());
  }
  // The samples written, read back.
  std::vector<uint16_t> back(size_t(kWidth) * kHeight);
  dng_pixel_buffer buffer;
  buffer.fArea = image->Bounds();
  buffer.fPlanes = 1;
  buffer.fRowStep = int32(kWidth);
  buffer.fColStep = 1;
  buffer.fPlaneStep = 1;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = back.data();
  image->Get(buffer);
  if (back != Samples()) state.SkipWithError("the samples read differ from those written");
  Throughput(state);
}

void BM_LibtiffRead(benchmark::State& state) {
  const std::string& path = File(state.range(0));
  if (path.empty()) {
    state.SkipWithError("libtiff could not write the file");
    return;
  }
  for (auto _ : state) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    std::vector<uint16_t> image(size_t(kWidth) * kHeight);
    uint8_t* at = reinterpret_cast<uint8_t*>(image.data());
    for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
      const tmsize_t n = TIFFReadEncodedStrip(tiff, strip, at, -1);
      if (n < 0) {
        state.SkipWithError("libtiff could not read a strip");
        break;
      }
      at += n;
    }
    TIFFClose(tiff);
    benchmark::DoNotOptimize(image.data());
  }
  Throughput(state);
}

BENCHMARK(BM_LibtiffRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace dng_tiff_compressed_bench

KESTRIN_BENCH_MAIN(.pairs = {{"BM_OursRead/0", "BM_LibtiffRead/0"}, {"BM_OursRead/1", "BM_LibtiffRead/1"}})
