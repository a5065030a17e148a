// Stage-1 decoding of a 24-megapixel lossless JPEG DNG (6000 x 4000, 14-bit
// samples in 256 x 256 tiles): our reader on one thread and on eight, and
// LibRaw's unpack of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/files/dng_info.h"
#include "dng/files/dng_read_image.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "tests/support/ThreadedDngHost.h"
#include "tests/dng/files/LosslessJpegTestEncoder.h"

#ifdef KESTRIN_HAVE_LIBRAW
#include <libraw/libraw.h>
#endif

namespace dng_read_bench {

namespace {

constexpr uint32 kWidth = 6000, kHeight = 4000, kTile = 256;

using threaded_host = kestrin_test::ThreadedDngHost;

// Appends the low bytes of v, lowest first: 0x0102 in two bytes becomes 02 01.
void Put(std::string& s, uint64 v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A little-endian DNG with one CFA raw directory and the given tiles.
std::string BuildDng(const std::vector<std::string>& tiles) {
  // A directory entry carries its data either as numbers or as ready bytes; when bytes is not
  // empty, it wins.
  struct entry {
    uint16 tag, type;
    std::vector<uint64> values;
    std::string bytes;
  };
  std::vector<uint64> counts;
  for (const std::string& t : tiles) counts.push_back(t.size());
  // TIFF wants entries in ascending tag order. The tile offsets (324) must also stay at index 12,
  // where they are filled in below; until then zeros hold their place, so the entry already has
  // its final size.
  std::vector<entry> e = {
      {254, ttLong, {0}, {}},
      {256, ttLong, {kWidth}, {}},
      {257, ttLong, {kHeight}, {}},
      {258, ttShort, {16}, {}},
      {259, ttShort, {7}, {}},
      {262, ttShort, {32803}, {}},
      {271, ttAscii, {}, std::string("Kestrin", 8)},
      {272, ttAscii, {}, std::string("Bench", 6)},
      {277, ttShort, {1}, {}},
      {284, ttShort, {1}, {}},
      {322, ttLong, {kTile}, {}},
      {323, ttLong, {kTile}, {}},
      {324, ttLong, std::vector<uint64>(tiles.size()), {}},
      {325, ttLong, counts, {}},
      {33421, ttShort, {2, 2}, {}},
      {33422, ttByte, {}, std::string("\x00\x01\x01\x02", 4)},
      {50706, ttByte, {}, std::string("\x01\x04\x00\x00", 4)},
      {50708, ttAscii, {}, std::string("Kestrin Bench", 14)},
      {50717, ttLong, {16383}, {}},
      {50721, ttSRational, {8000, 10000, 0, 1, 0, 1, 0, 1, 10000, 10000, 0, 1, 0, 1, 0, 1, 9000, 10000}, {}},
      {50778, ttShort, {21}, {}},
  };
  // Types other than ttShort are written as four bytes per number, which also suits ttSRational,
  // whose numerators and denominators are listed separately.
  auto payload = [](const entry& x) {
    if (!x.bytes.empty()) return x.bytes;
    std::string s;
    const int size = x.type == ttShort ? 2 : 4;
    for (uint64 v : x.values) Put(s, v, size);
    return s;
  };
  // Entry count, 12 bytes per entry, and the offset of the next directory: 2 + 12 * 21 + 4 = 258
  // bytes.
  const uint64 ifdSize = 2 + 12 * e.size() + 4;
  uint64 outOfLine = 0;
  for (const entry& x : e) {
    const uint64 n = payload(x).size();
    // Up to four bytes fit in the entry itself. Longer data is rounded up to an even length, the
    // same rule as the padding of extra below; if the two differed, the tile offsets would be
    // wrong.
    if (n > 4) outOfLine += (n + 1) & ~uint64(1);
  }
  // Tiles follow the 8-byte header, the directory and the out-of-line data, without gaps.
  uint64 at = 8 + ifdSize + outOfLine;
  for (uint64& o : e[12].values) {
    // The position of o within the vector is the tile number.
    o = at;
    at += tiles[&o - e[12].values.data()].size();
  }
  // The explicit length keeps the final zero, which the plain literal would lose.
  std::string file("II*\0", 4);
  Put(file, 8, 4);
  std::string extra;
  Put(file, e.size(), 2);
  for (const entry& x : e) {
    const std::string p = payload(x);
    // A rational counts as one value per pair, so the 18 numbers of the colour matrix give a count
    // of 9.
    const uint64 count = x.type == ttSRational ? x.values.size() / 2 : x.bytes.empty() ? x.values.size() : p.size();
    Put(file, x.tag, 2);
    Put(file, x.type, 2);
    Put(file, count, 4);
    if (p.size() <= 4) {
      file += p + std::string(4 - p.size(), '\0');
    } else {
      Put(file, 8 + ifdSize + extra.size(), 4);
      extra += p;
      if (extra.size() & 1) extra += '\0';
    }
  }
  Put(file, 0, 4);
  file += extra;
  for (const std::string& t : tiles) file += t;
  return file;
}

// Encoded once and shared by both readers, so building the file is not timed, and the fixed seed
// repeats the same samples on each run.
const std::string& TestFile() {
  static const std::string file = [] {
    std::mt19937 rng(24);
    std::vector<std::string> tiles;
    std::vector<uint16_t> tile(kTile * kTile);
    lj_test::Options o;
    o.precision = 14;
    // Rounding up gives 16 rows of 24 tiles. Tiles at the right and bottom edges are encoded in
    // full, reaching 6144 by 4096, beyond the image.
    for (uint32 ty = 0; ty < (kHeight + kTile - 1) / kTile; ++ty) {
      for (uint32 tx = 0; tx < (kWidth + kTile - 1) / kTile; ++tx) {
        for (uint32 y = 0; y < kTile; ++y) {
          for (uint32 x = 0; x < kTile; ++x) {
            // A smooth scene with sensor-like noise of a few bits.
            const uint32 gx = tx * kTile + x, gy = ty * kTile + y;
            // The largest sum is 3000 + 8999 + 63 = 12062, so the 14-bit mask never cuts a sample.
            tile[y * kTile + x] = uint16_t((3000 + (gx * 7 + gy * 3) % 9000 + rng() % 64) & 0x3FFF);
          }
        }
        tiles.push_back(lj_test::Encode(tile, kTile, kTile, 1, o));
      }
    }
    return BuildDng(tiles);
  }();
  return file;
}

// The directory is parsed and the image allocated once, before the loop, so only the tile reading
// is timed. The info object must outlive the loop, as ifd refers into it.
void ReadStage1(benchmark::State& state) {
  const std::string& file = TestFile();
  threaded_host host(uint32(state.range(0)));
  dng_stream parseStream(file.data(), uint32(file.size()));
  dng_info info;
  info.Parse(host, parseStream);
  info.PostParse(host);
  const dng_ifd& ifd = *info.fIFD[0];
  auto image = host.MakeImage(dng_int_rect(0, 0, kHeight, kWidth), 1, ttShort);
  for (auto _ : state) {
    // A new stream for each pass, so no read position carries over.
    dng_stream stream(file.data(), uint32(file.size()));
    dng_read_image reader;
    reader.Read(host, ifd, stream, *image);
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time, since processor time of the main thread would leave out the work of the other
// threads.
BENCHMARK(ReadStage1)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KESTRIN_HAVE_LIBRAW
void LibRawUnpack(benchmark::State& state) {
  const std::string& file = TestFile();
  for (auto _ : state) {
    // A new object per pass, because unpack needs a freshly opened file; opening is therefore part
    // of the time.
    LibRaw raw;
    if (raw.open_buffer(const_cast<char*>(file.data()), file.size()) != LIBRAW_SUCCESS ||
        raw.unpack() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw could not read the file");
      return;
    }
    benchmark::DoNotOptimize(raw.imgdata.rawdata.raw_image);
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(LibRawUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

}  // namespace dng_read_bench

KESTRIN_BENCH_MAIN()
