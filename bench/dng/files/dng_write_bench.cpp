// Tile writing of a 24-megapixel mosaic (6000 x 4000, 14-bit samples in
// 256 x 256 tiles): lossless JPEG on one thread and on eight, Deflate on one
// and eight, and libtiff's tiffcp -c zip turning the same image, stored
// uncompressed, into the same Deflate tiles.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <random>
#include <string>

#include "bench/BenchMain.h"
#include "dng/files/dng_ifd.h"
#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_tiff_directory.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ThreadedDngHost.h"

namespace dng_write_bench {

namespace {

// Times dng_image_writer on one shared synthetic mosaic, with the compression and thread count
// picked by each benchmark. Mosaic builds the image, TiledIFD describes its layout, and WriteTiles
// sends both into a memory stream. The tiffcp benchmark first stores the same samples in a
// temporary file through PlainTiff, then times the whole external process, so its figures also
// include program start and file reading and writing.
constexpr uint32 kWidth = 6000, kHeight = 4000, kTile = 256;

const dng_image& Mosaic() {
  static const std::unique_ptr<dng_image> image = [] {
    auto out =
        std::make_unique<dng_simple_image>(dng_int_rect(0, 0, kHeight, kWidth), 1, ttShort, gDefaultDNGAllocator);
    std::mt19937 rng(7);
    std::vector<uint16> row(kWidth);
    for (uint32 r = 0; r < kHeight; ++r) {
      for (uint32 c = 0; c < kWidth; ++c) {
        // The wave spans 2000 to 14000, the checkerboard adds 1500 where row and column have equal
        // parity, and the noise adds at most 63. The peak is therefore 15563, which fits in 14
        // bits without reaching the clamp.
        const double v = 2000 + 6000 * (1 + std::sin(c / 90.0) * std::cos(r / 70.0)) + (r % 2 == c % 2 ? 1500 : 0);
        row[c] = uint16(std::min<double>(16383, v + rng() % 64));
      }
      dng_pixel_buffer b;
      b.fArea = dng_int_rect(int32(r), 0, int32(r) + 1, int32(kWidth));
      b.fRowStep = int32(kWidth);
      b.fPixelType = ttShort;
      b.fPixelSize = 2;
      b.fData = row.data();
      out->Put(b);
    }
    return out;
  }();
  return *image;
}

dng_ifd TiledIFD(uint32 compression, uint32 bits) {
  dng_ifd ifd;
  ifd.fImageWidth = kWidth;
  ifd.fImageLength = kHeight;
  ifd.fBitsPerSample[0] = bits;
  ifd.fSamplesPerPixel = 1;
  ifd.fPhotometricInterpretation = compression == 7 ? 32803 : 1;
  ifd.fCompression = compression;
  ifd.fUsesTiles = true;
  ifd.fTileWidth = kTile;
  ifd.fTileLength = kTile;
  return ifd;
}

void WriteTiles(benchmark::State& state, uint32 compression, uint32 fakeChannels) {
  // Fetched ahead of the loop so that building the image, which happens on the first call, stays
  // out of the timing.
  const dng_image& image = Mosaic();
  const dng_ifd ifd = TiledIFD(compression, compression == 7 ? 14 : 16);
  kestrin_test::ThreadedDngHost host(uint32(state.range(0)));
  dng_image_writer writer;
  uint64 bytes = 0;
  for (auto _ : state) {
    // A new directory, tag set and stream for each pass keep output from piling up, so bytes ends
    // as the size of one written image.
    dng_tiff_directory dir;
    dng_basic_tag_set basic(dir, ifd);
    dng_memory_stream stream(host.Allocator());
    writer.WriteImage(host, ifd, basic, stream, image, fakeChannels);
    stream.Flush();
    bytes = stream.Length();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.counters["MB_out"] = double(bytes) / 1e6;
}

void BM_LosslessJpegTiles(benchmark::State& state) { WriteTiles(state, 7, 2); }
void BM_DeflateTiles(benchmark::State& state) { WriteTiles(state, 8, 1); }

// The same image stored uncompressed, for tiffcp to read.
std::string PlainTiff() {
  const std::string p = "/tmp/kestrin_write_bench_" + std::to_string(getpid()) + ".tif";
  {
    // The inner scope destroys the stream before the path is returned, so tiffcp does not open a
    // file that is still being written.
    dng_ifd ifd = TiledIFD(1, 16);
    ifd.SetSingleStrip();
    dng_tiff_directory dir;
    dng_basic_tag_set basic(dir, ifd);
    dng_host host;
    dng_file_stream stream(p.c_str(), true);
    // Holds back the 8-byte TIFF header and the directory, so the pixels land after them. The tag
    // set must exist by now, or dir.Size() would not count its tags. The directory itself goes out
    // last, because WriteImage settles the strip offsets and byte counts.
    stream.WriteZeros(8 + dir.Size());
    dng_image_writer writer;
    writer.WriteImage(host, ifd, basic, stream, Mosaic(), 1);
    stream.SetPositionUnchecked(0);
    stream.WriteUInt16(0x4949);
    stream.WriteUInt16(42);
    // The first directory starts at offset 8, right behind this header.
    stream.WriteUInt32(8);
    dir.Put(stream, dng_tag_offset_absolute);
    stream.Flush();
  }
  return p;
}

void BM_TiffcpZipTiles(benchmark::State& state) {
  const std::string in = PlainTiff();
  const std::string out = in + ".zip.tif";
  for (auto _ : state) {
    // The tile sides repeat kTile as text and have to change with it, or the two Deflate results
    // stop being comparable.
    const int rc = kestrin_test::RunProgram({"tiffcp", "-c", "zip", "-t", "-w", "256", "-l", "256", in, out});
    if (rc != 0) {
      state.SkipWithError("tiffcp failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.counters["MB_out"] = double(kestrin_test::Slurp(out).size()) / 1e6;
  unlink(out.c_str());
  unlink(in.c_str());
}

}  // namespace

BENCHMARK(BM_LosslessJpegTiles)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeflateTiles)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
// The work happens in a child process, whose CPU time is not charged to this thread, so only wall
// time is meaningful.
BENCHMARK(BM_TiffcpZipTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace dng_write_bench

KESTRIN_BENCH_MAIN()
