// Reading strips and tiles: packed uncompressed samples, byte orders, the
// offset tables, row interleave, sub-tile blocks, Deflate with predictors,
// lossless and lossy JPEG tiles, digests, threads and cancelling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "LosslessJpegTestEncoder.h"
#include "ReadImageTestSupport.h"
#include "dng/files/dng_decompress.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_float_depth.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace read_image_test {

using namespace dng_test;

namespace {

// The fixed seed makes the generator give the same samples on each run, so a failure can be
// reproduced. For 32 bits the mask is skipped, because 1u << 32 is undefined for a 32-bit operand;
// for 12 bits the mask is 0xFFF.
std::vector<uint32> RandomValues(size_t n, uint32 bits, uint32 seed) {
  std::mt19937 rng(seed);
  std::vector<uint32> v(n);
  for (uint32& x : v) x = bits >= 32 ? uint32(rng()) : uint32(rng() & ((1u << bits) - 1));
  return v;
}

// Rows of perRow samples, most significant bit first, rows byte-aligned;
// 16- and 32-bit samples in the file's byte order.
std::string Pack(const std::vector<uint32>& v, size_t perRow, uint32 bits, bool big) {
  std::string out;
  // These two depths write samples straight through without looking at perRow, which is why
  // DeflateTiles can pass 0 for it. Other depths divide by perRow, so there it must be at least 1.
  if (bits == 16 || bits == 32) {
    for (uint32 x : v) {
      for (uint32 i = 0; i < bits / 8; ++i) {
        const uint32 shift = big ? bits - 8 - 8 * i : 8 * i;
        out += char((x >> shift) & 0xFF);
      }
    }
    return out;
  }
  for (size_t r = 0; r < v.size() / perRow; ++r) {
    // Stale high bits are left in acc and simply shift upwards, since the & 0xFF below picks out
    // just the wanted byte. At most 7 bits are pending when a sample arrives, so a 24-bit sample
    // needs 31 live bits and fits easily.
    uint64 acc = 0;
    uint32 held = 0;
    for (size_t i = 0; i < perRow; ++i) {
      acc = (acc << bits) | v[r * perRow + i];
      held += bits;
      while (held >= 8) {
        out += char((acc >> (held - 8)) & 0xFF);
        held -= 8;
      }
    }
    // The leftover bits move to the top of a final byte and zeros fill the rest. Five 12-bit
    // samples make 60 bits: seven whole bytes, then 4 bits padded into an eighth.
    if (held) out += char((acc << (8 - held)) & 0xFF);
  }
  return out;
}

// Builds the bytes the decoded image should have in memory. Samples are copied in the machine's
// own byte order, because the reader is expected to have undone the file's order by then. A type
// other than these three gives an empty string.
std::string Expected(const std::vector<uint32>& v, uint32 pixelType) {
  std::string out;
  for (uint32 x : v) {
    if (pixelType == ttByte) out += char(x);
    if (pixelType == ttShort) {
      const uint16 s = uint16(x);
      out.append(reinterpret_cast<const char*>(&s), 2);
    }
    if (pixelType == ttLong) out.append(reinterpret_cast<const char*>(&x), 4);
  }
  return out;
}

// Picks the narrowest integer type that holds the sample, so 10 to 16 bits read as ttShort, while
// 20 and 24 bits read as ttLong.
uint32 TypeFor(uint32 bits) { return bits <= 8 ? ttByte : bits <= 16 ? ttShort : ttLong; }

TEST(ReadImageTest, UncompressedSampleWidthsAndByteOrders) {
  struct Case {
    uint32 bits, width, height, spp, rowsPerStrip;
    bool big;
  };
  // A rowsPerStrip of 0 puts the whole image in one strip. The 12-bit 5 x 4 case with 2 makes two
  // strips, and the last two cases make 33 and 32 strips of one row.
  const Case cases[] = {
      {12, 5, 3, 1, 0, false},  {12, 5, 4, 1, 2, true},  {14, 7, 4, 1, 0, false}, {10, 3, 2, 3, 1, false},
      {24, 3, 2, 1, 0, true},   {20, 5, 3, 1, 0, false}, {9, 9, 3, 1, 0, false},  {8, 6, 3, 3, 0, false},
      {16, 5, 3, 1, 0, true},   {16, 5, 3, 1, 0, false}, {32, 4, 3, 2, 0, true},  {16, 3, 33, 1, 1, true},
      {16, 3, 32, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.width << "x" << c.height << "x" << c.spp
                                    << (c.big ? " big" : " little"));
    const size_t perRow = size_t(c.width) * c.spp;
    // The seed mixes depth and width, so cases of different shape do not share one sequence of
    // samples.
    const auto values = RandomValues(perRow * c.height, c.bits, c.bits * 100 + c.width);
    TiffLayout s;
    s.big = c.big;
    s.width = c.width;
    s.height = c.height;
    s.spp = c.spp;
    s.bits = c.bits;
    const uint32 rows = c.rowsPerStrip ? c.rowsPerStrip : c.height;
    s.tileLength = rows;
    for (uint32 top = 0; top < c.height; top += rows) {
      // The last strip holds whatever rows remain, so a height that rows does not divide would
      // still be covered.
      const uint32 n = std::min(rows, c.height - top);
      std::vector<uint32> part(values.begin() + long(top * perRow), values.begin() + long((top + n) * perRow));
      s.chunks.push_back(Pack(part, perRow, c.bits, c.big));
    }
    dng_host host;
    ReadResult r = ReadTiff(MakeTiff(s), host, TypeFor(c.bits));
    ASSERT_EQ(r.error, 0);
    EXPECT_TRUE(SameBytes(ImageBytes(*r.image), Expected(values, TypeFor(c.bits))));
    // Each strip's stored bytes are hashed once, however many bands.
    dng_md5_printer all;
    // The digest has two levels: the 16-byte MD5 of each strip goes into an outer MD5 in strip
    // order. The strips are hashed as stored, before unpacking, so the file's byte order affects
    // the result.
    for (const std::string& chunk : s.chunks) {
      dng_md5_printer p;
      p.Process(chunk.data(), chunk.size());
      all.Process(p.Result().data, 16);
    }
    EXPECT_EQ(r.digest, all.Result());
    // A fresh stream nobody set an order on reads in its file's order.
    ReadResult fresh = ReadTiff(MakeTiff(s), host, TypeFor(c.bits), nullptr, nullptr, false);
    ASSERT_EQ(fresh.error, 0);
    EXPECT_TRUE(SameBytes(ImageBytes(*fresh.image), ImageBytes(*r.image)));
  }
  // Without a byte-order mark to go by, a stream whose order was never set
  // is refused; once set, its order is used as it stands.
  TiffLayout s;
  s.big = true;
  s.width = 4;
  s.height = 2;
  s.bits = 16;
  s.tileLength = 2;
  s.chunks.push_back(Pack(std::vector<uint32>{1, 2, 3, 4, 5, 6, 7, 8}, 4, 16, true));
  const std::string file = MakeTiff(s);
  Parsed p = ParseBytes(file);
  ASSERT_EQ(p.error, 0);
  // The directory belongs to p.info, so p has to stay alive while ifd is in use. It was parsed
  // from the intact file, and that lets the stream below lose its mark without making the
  // directory unreadable.
  const dng_ifd& ifd = *p.info->fIFD[0];
  std::string unmarked = file;
  unmarked[0] = unmarked[1] = 'X';
  dng_host host;
  dng_read_image reader;
  // Both passes use the same reader and the same bytes, so the SetBigEndian call is the one thing
  // that decides between refusal and success.
  for (const bool set : {false, true}) {
    dng_stream stream(unmarked.data(), uint32(unmarked.size()));
    if (set) stream.SetBigEndian();
    auto image = host.MakeImage(dng_int_rect(0, 0, 2, 4), 1, ttShort);
    const int32 error = DngErrorOf([&] { reader.Read(host, ifd, stream, *image, nullptr, nullptr); });
    EXPECT_EQ(error, set ? 0 : dng_error_bad_format);
    if (set) {
      EXPECT_TRUE(SameBytes(ImageBytes(*image), Expected({1, 2, 3, 4, 5, 6, 7, 8}, ttShort)));
    }
  }
}

TEST(ReadImageTest, RowInterleaveAndSubTileBlocks) {
  // Factor 2 over 5 rows stores rows 0, 2, 4, 1, 3.
  TiffLayout s;
  s.width = 1;
  s.height = 5;
  s.bits = 8;
  // The explicit length is needed because the data starts with a zero byte, where a plain C string
  // would end.
  s.chunks = {std::string("\x00\x02\x04\x01\x03", 5)};
  s.extra = {Short(tcRowInterleaveFactor, {2})};
  dng_host host;
  ReadResult r = ReadTiff(MakeTiff(s), host, ttByte);
  ASSERT_EQ(r.error, 0);
  EXPECT_TRUE(SameBytes(ImageBytes(*r.image), std::string("\x00\x01\x02\x03\x04", 5)));
  dng_row_interleaved_image wrapper(*r.image, 2);
  // MapRow goes from stored row to image row. In the stored order 0, 2, 4, 1, 3, index 2 is image
  // row 4, and index 3 is row 1, the first of the second group.
  EXPECT_EQ(wrapper.MapRow(2), 4);
  EXPECT_EQ(wrapper.MapRow(3), 1);
  // Reading back through the wrapper shows the stored order.
  EXPECT_TRUE(SameBytes(ImageBytes(wrapper), std::string("\x00\x02\x04\x01\x03", 5)));
  // A factor equal to the image length is a plain image.
  s.extra = {Short(tcRowInterleaveFactor, {5})};
  // With five rows and a factor of 5 each group has a single row, so the stored order 0, 1, 2, 3,
  // 4 is already the image order and the bytes come back unchanged.
  r = ReadTiff(MakeTiff(s), host, ttByte);
  EXPECT_TRUE(SameBytes(ImageBytes(*r.image), s.chunks[0]));

  // 4 x 4 samples in 2 x 2 blocks, stored block by block.
  const std::vector<uint32> stored = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
  TiffLayout b;
  b.width = 4;
  b.height = 4;
  b.bits = 16;
  // Pack keeps the order of its input at 16 bits, so the samples reach the file block by block as
  // listed.
  b.chunks = {Pack(stored, 4, 16, false)};
  b.extra = {Short(tcSubTileBlockSize, {2, 2})};
  r = ReadTiff(MakeTiff(b), host, ttShort);
  ASSERT_EQ(r.error, 0);
  std::vector<uint32> raster(16);
  for (uint32 i = 0; i < 16; ++i) raster[i] = i;
  EXPECT_TRUE(SameBytes(ImageBytes(*r.image), Expected(raster, ttShort)));
  // Blocks that do not divide the tile are refused.
  b.extra = {Short(tcSubTileBlockSize, {2, 3})};
  // A block side of 3 cannot tile a side of 4 without a remainder, so there is no complete set of
  // blocks to rearrange.
  EXPECT_EQ(ReadTiff(MakeTiff(b), host, ttShort).error, dng_error_bad_format);
}

// Horizontal differencing the way a writer applies it.
std::vector<uint32> Difference(const std::vector<uint32>& v, size_t columns, size_t channels, uint32 mask) {
  // The copy keeps the first sample of every channel in a row undifferenced, as the starting value
  // for the reader's running sum. Differences are taken from v, which stays unchanged, so the
  // direction of the loop has no effect on the result.
  std::vector<uint32> d(v);
  for (size_t r = 0; r < v.size() / (columns * channels); ++r) {
    for (size_t k = columns * channels - 1; k >= channels; --k) {
      const size_t i = r * columns * channels + k;
      // Subtraction wraps within the sample width: 3 - 5 under the mask 0xFFFF is stored as
      // 0xFFFE, and adding that to 5 modulo 65536 gives 3 again.
      d[i] = (v[i] - v[i - channels]) & mask;
    }
  }
  return d;
}

// Pairs a compressed layout with the samples it should decode to, so a test can build the file
// from one half and check the pixels against the other.
struct TiledImage {
  TiffLayout layout;
  std::vector<uint32> values;  // the image, interleaved
};

// A 16-bit image of w x h x spp in Deflate tiles with predictor 2.
TiledImage DeflateTiles(uint32 w, uint32 h, uint32 spp, uint32 tw, uint32 th, uint32 planar, bool big) {
  TiledImage t;
  t.values = RandomValues(size_t(w) * h * spp, 16, w * h);
  TiffLayout& s = t.layout;
  s.big = big;
  s.width = w;
  s.height = h;
  s.spp = spp;
  s.bits = 16;
  s.compression = ccDeflate;
  s.predictor = 2;
  s.planar = planar;
  s.tiles = true;
  s.tileWidth = tw;
  s.tileLength = th;
  // Planar layout 2 stores a full set of single-channel tiles for one plane before the next
  // begins. Otherwise there is one set of tiles, each holding the samples of a pixel side by side.
  const uint32 planes = planar == 2 ? spp : 1;
  const uint32 perTile = planar == 2 ? 1 : spp;
  for (uint32 p = 0; p < planes; ++p) {
    for (uint32 ty = 0; ty < (h + th - 1) / th; ++ty) {
      for (uint32 tx = 0; tx < (w + tw - 1) / tw; ++tx) {
        std::vector<uint32> tile;
        for (uint32 y = 0; y < th; ++y) {
          for (uint32 x = 0; x < tw; ++x) {
            for (uint32 c = 0; c < perTile; ++c) {
              const uint32 iy = ty * th + y, ix = tx * tw + x;
              // One of p and c is 0 whenever spp is above 1: p selects the plane in planar layout
              // and c the channel in interleaved layout. Positions past the image edge are filled
              // with 0, because tiles are stored at full size. At width 70 the fifth tile column
              // spans 64 to 79 and has just 6 real columns.
              tile.push_back(iy < h && ix < w ? t.values[(size_t(iy) * w + ix) * spp + p + c] : 0);
            }
          }
        }
        // Differencing comes first because it works on sample values; only then are the samples
        // turned into bytes in the file's order and compressed. A reader has to undo these steps
        // in reverse.
        s.chunks.push_back(Deflate(Pack(Difference(tile, tw, perTile, 0xFFFF), 0, 16, big)));
      }
    }
  }
  return t;
}

TEST(ReadImageTest, ThreadedReadingEqualsSequentialReading) {
  for (uint32 planar : {1u, 2u}) {
    // The 70 x 45 image needs 5 x 3 tiles, with partial ones at the right and bottom. That is 15
    // chunks interleaved and 45 planar. The planar file is also the big-endian one, so both byte
    // orders are covered.
    const TiledImage t = DeflateTiles(70, 45, 3, 16, 16, planar, planar == 2);
    const std::string file = MakeTiff(t.layout);
    dng_host one;
    ReadResult sequential = ReadTiff(file, one, ttShort);
    ASSERT_EQ(sequential.error, 0);
    EXPECT_TRUE(SameBytes(ImageBytes(*sequential.image), Expected(t.values, ttShort)));
    // The digest: MD5 of the tiles' MD5s in tile order.
    dng_md5_printer all;
    for (const std::string& c : t.layout.chunks) {
      dng_md5_printer p;
      p.Process(c.data(), c.size());
      all.Process(p.Result().data, 16);
    }
    EXPECT_EQ(sequential.digest, all.Result());
    // The counts include one that does not divide the work evenly and one above the three rows of
    // tiles. Pixels and digest must not depend on which thread finishes first.
    for (uint32 threads : {2u, 3u, 8u}) {
      ThreadedHost host(threads);
      ReadResult threaded = ReadTiff(file, host, ttShort);
      ASSERT_EQ(threaded.error, 0);
      EXPECT_TRUE(SameBytes(ImageBytes(*threaded.image), ImageBytes(*sequential.image))) << threads;
      EXPECT_EQ(threaded.digest, sequential.digest);
    }
  }
}

// The raw engine's runner splits an area into column strips of whole unit
// cells, one per thread, where ThreadedHost splits it into row bands.
class ColumnStripHost : public dng_host {
 public:
  explicit ColumnStripHost(uint32 threads) : fThreads(threads) {}
  uint32 AreaTaskThreadCount() const override { return fThreads; }
  void PerformAreaTask(dng_area_task& task, const dng_int_rect& area) override {
    // A unit cell width of 0 is raised to 1, because the next lines divide by it.
    const int32 cell = std::max(task.UnitCell().h, 1);
    const int32 units = (int32(area.Width()) + cell - 1) / cell;
    // Both divisions round up, so there are at most fThreads strips but possibly fewer. Width 5
    // with cell 1 and 4 threads gives 2 units per strip and so 3 strips: 2, 2 and 1 wide.
    const int32 perStrip = (units + int32(fThreads) - 1) / int32(fThreads);
    std::vector<dng_int_rect> strips;
    for (int32 l = area.l; l < area.r; l += perStrip * cell)
      strips.emplace_back(area.t, l, area.b, std::min(area.r, l + perStrip * cell));
    fStrips = uint32(strips.size());
    // The first strip is at least as wide as the others, so the tile size found for it serves them
    // too. The area must not be empty, or there would be no first strip.
    const dng_int_point tileSize = task.FindTileSize(strips[0]);
    // Start has to run before any worker, and it gets the number of strips really made rather than
    // fThreads, matching the indexes passed to ProcessOnThread.
    task.Start(fStrips, tileSize, &Allocator(), nullptr);
    std::vector<std::thread> workers;
    // The index is captured by value because the loop changes it while earlier workers run. The
    // captured references stay valid since the workers are joined before this function returns.
    for (uint32 i = 0; i < fStrips; ++i)
      workers.emplace_back([&, i] { task.ProcessOnThread(i, strips[i], tileSize, nullptr); });
    // Finish may run only after the joins, when no worker is still using the task.
    for (std::thread& w : workers) w.join();
    task.Finish(fStrips);
  }
  uint32 Strips() const { return fStrips; }

 private:
  uint32 fThreads;
  // Holds the count from the latest area task and stays 0 if none ran, so checking it also shows
  // that the read went through PerformAreaTask.
  uint32 fStrips = 0;
};

// Whichever way a host splits the task, every thread gets a strip of it.
TEST(ReadImageTest, ColumnStripRunnersReadOnEveryThread) {
  const TiledImage t = DeflateTiles(70, 45, 3, 16, 16, 1, false);
  const std::string file = MakeTiff(t.layout);
  dng_host one;
  const ReadResult sequential = ReadTiff(file, one, ttShort);
  ASSERT_EQ(sequential.error, 0);
  for (uint32 threads : {2u, 4u}) {
    ColumnStripHost host(threads);
    const ReadResult threaded = ReadTiff(file, host, ttShort);
    ASSERT_EQ(threaded.error, 0);
    // Equality here means the area handed over was wide enough for a full split; too few columns
    // would round down to fewer strips than threads.
    EXPECT_EQ(host.Strips(), threads);
    EXPECT_TRUE(SameBytes(ImageBytes(*threaded.image), ImageBytes(*sequential.image))) << threads;
    EXPECT_EQ(threaded.digest, sequential.digest);
  }
}

// Lets a set number of Sniff calls pass and cancels from then on, which puts the cancel in the
// middle of a read. The count is not reset, so each read needs a new object.
class CountingSniffer : public dng_abort_sniffer {
 public:
  explicit CountingSniffer(int allowed) : fAllowed(allowed) {}
  bool IsThreadSafe() override { return true; }
  void Sniff() override {
    // fetch_add returns the count before the increment. With 3 allowed, the first three calls see
    // 0, 1 and 2 and return, and the fourth throws. The atomic counter is what lets IsThreadSafe
    // answer true.
    if (fCount.fetch_add(1) >= fAllowed) dng_throw_exception(dng_error_user_cancel);
  }

 private:
  int fAllowed;
  std::atomic<int> fCount{0};
};

TEST(ReadImageTest, CancelStopsEveryPath) {
  // This makes 4 x 4 tiles, enough work for a read to sniff more than the three times allowed
  // below. A read that sniffed less often would finish and fail the test.
  const TiledImage t = DeflateTiles(64, 64, 1, 16, 16, 1, false);
  const std::string file = MakeTiff(t.layout);
  for (uint32 threads : {1u, 4u}) {
    CountingSniffer sniffer(3);
    ThreadedHost host(threads, &sniffer);
    EXPECT_EQ(ReadTiff(file, host, ttShort).error, dng_error_user_cancel) << threads;
  }
}

TEST(ReadImageTest, DeflateChecksAndFloatPredictors) {
  // The 20 x 10 image takes two tiles side by side, so chunks 0 and 1 are the whole file data.
  TiledImage t = DeflateTiles(20, 10, 1, 16, 16, 1, false);
  dng_host host;
  // A damaged checksum after complete data is accepted.
  TiffLayout s = t.layout;
  // A zlib stream ends with its Adler-32 checksum, so flipping bits in the last byte spoils the
  // checksum and leaves the compressed data intact.
  s.chunks[0].back() = char(s.chunks[0].back() ^ 0x55);
  ReadResult r = ReadTiff(MakeTiff(s), host, ttShort);
  ASSERT_EQ(r.error, 0);
  EXPECT_TRUE(SameBytes(ImageBytes(*r.image), Expected(t.values, ttShort)));
  // Data one byte short are not.
  s = t.layout;
  // This is a valid zlib stream with a correct checksum, but it unpacks to 511 bytes where the
  // tile needs 16 * 16 * 2 = 512.
  s.chunks[1] = Deflate(std::string(16 * 16 * 2 - 1, '\0'));
  EXPECT_EQ(ReadTiff(MakeTiff(s), host, ttShort).error, dng_error_bad_format);

  // Floats: 2 channels, predictor 3 on 32-bit and 34894 on 16-bit halves.
  for (uint32 bits : {32u, 16u}) {
    const uint32 w = 6, h = 3, spp = 2, b = bits / 8;
    // The byte distance for differencing is the channel count times this factor: 2 for predictor 3
    // and 4 for 34894.
    const uint32 factor = bits == 32 ? 1 : 2;
    std::vector<float> values;
    // The values step by a quarter from -0.5 to 1.0. A half float holds them exactly, so the
    // 16-bit pass can be compared byte for byte after widening.
    for (uint32 i = 0; i < w * h * spp; ++i) values.push_back(float(i % 7) * 0.25f - 0.5f);
    std::string stored;
    for (uint32 y = 0; y < h; ++y) {
      std::vector<uint8> planes(w * spp * b);
      for (uint32 i = 0; i < w * spp; ++i) {
        const float f = values[y * w * spp + i];
        uint32 bitsOf;
        std::memcpy(&bitsOf, &f, 4);
        const uint32 v = bits == 32 ? bitsOf : dng_float_to_half(bitsOf);
        // Bytes are regrouped by significance: the top bytes of the whole row come first, then the
        // next ones. With 12 samples of 32 bits per row, sample 0 has its bytes at 0, 12, 24 and
        // 36. This order is the same whatever the file's byte order.
        for (uint32 k = 0; k < b; ++k) planes[k * w * spp + i] = uint8(v >> (8 * (b - 1 - k)));
      }
      const uint32 step = spp * factor;
      // Differencing runs in place from the end, so planes[k - step] still has its original value
      // when it is subtracted. It treats the row as one run of bytes and crosses from one byte
      // group into the next.
      for (size_t k = planes.size() - 1; k >= step; --k) planes[k] = uint8(planes[k] - planes[k - step]);
      stored.append(planes.begin(), planes.end());
    }
    TiffLayout f;
    f.width = w;
    f.height = h;
    f.spp = spp;
    f.bits = bits;
    f.format = 3;
    f.compression = ccDeflate;
    f.predictor = bits == 32 ? 3 : 34894;
    f.chunks = {Deflate(stored)};
    r = ReadTiff(MakeTiff(f), host, ttFloat);
    ASSERT_EQ(r.error, 0) << bits;
    EXPECT_TRUE(SameBytes(ImageBytes(*r.image), AsBytes(values))) << bits;
  }
}

TEST(ReadImageTest, LosslessJpegTiles) {
  const uint32 w = 40, h = 20, tw = 16, th = 8;
  const auto values = RandomValues(size_t(w) * h, 14, 9);
  TiffLayout s;
  s.width = w;
  s.height = h;
  s.bits = 16;
  s.compression = ccJPEG;
  s.tiles = true;
  s.tileWidth = tw;
  s.tileLength = th;
  lj_test::Options o;
  // The encoder precision matches the 14-bit samples, while the directory declares 16 bits. The
  // decoded values are expected unscaled.
  o.precision = 14;
  for (uint32 ty = 0; ty < 3; ++ty) {
    for (uint32 tx = 0; tx < 3; ++tx) {
      std::vector<uint16> tile;
      for (uint32 y = 0; y < th; ++y) {
        for (uint32 x = 0; x < tw; ++x) {
          const uint32 iy = ty * th + y, ix = tx * tw + x;
          // The 3 x 3 tiles cover 48 x 24 pixels. The part beyond 40 x 20 is encoded as zeros and
          // must not show up in the image.
          tile.push_back(uint16(iy < h && ix < w ? values[iy * w + ix] : 0));
        }
      }
      s.chunks.push_back(lj_test::Encode(tile, tw, th, 1, o));
    }
  }
  const std::string file = MakeTiff(s);
  dng_host one;
  ReadResult r = ReadTiff(file, one, ttShort);
  ASSERT_EQ(r.error, 0);
  EXPECT_FALSE(r.truncated);
  EXPECT_TRUE(SameBytes(ImageBytes(*r.image), Expected(values, ttShort)));
  ThreadedHost four(4);
  ReadResult t = ReadTiff(file, four, ttShort);
  ASSERT_EQ(t.error, 0);
  EXPECT_TRUE(SameBytes(ImageBytes(*t.image), ImageBytes(*r.image)));
  EXPECT_EQ(t.digest, r.digest);

  // A tile cut short is completed and reported, on either path.
  TiffLayout cut = s;
  // Index 4 is the middle tile of the nine. Its byte count shrinks with it, because MakeTiff takes
  // the counts from the chunks, so the offsets of the other tiles stay right.
  cut.chunks[4] = cut.chunks[4].substr(0, cut.chunks[4].size() / 2);
  // The casts give both pointers one type, which the braced list needs for its element type to be
  // deduced.
  for (dng_host* host : {static_cast<dng_host*>(&one), static_cast<dng_host*>(&four)}) {
    ReadResult c = ReadTiff(MakeTiff(cut), *host, ttShort);
    EXPECT_EQ(c.error, 0);
    EXPECT_TRUE(c.truncated);
  }
  // A tile whose frame does not match the tile's size.
  TiffLayout wrong = s;
  // The JPEG itself is well formed but has 7 rows where the tile length is 8, so the frame size is
  // what gets it refused.
  wrong.chunks[2] = lj_test::Encode(std::vector<uint16>(tw * (th - 1)), tw, th - 1, 1, o);
  EXPECT_EQ(ReadTiff(MakeTiff(wrong), one, ttShort).error, dng_error_bad_format);
}

// The largest block a read asks its host for.
class LargestBlockHost : public dng_host {
 public:
  // The request is recorded before it is passed on, so a failed allocation would count too. The
  // maximum is a plain integer without a lock, which suits reads on one thread.
  std::unique_ptr<dng_memory_block> Allocate(uint64 size) override {
    largest = std::max(largest, size);
    return dng_host::Allocate(size);
  }
  uint64 largest = 0;
};

// A strip or tile whose declared length runs far past its data (the file
// grown with junk behind it) is read only as far as its pixels can need:
// the image is the same and no block of the declared length is made.
TEST(ReadImageTest, ADeclaredLengthBuysNoMemory) {
  constexpr size_t kJunk = 1 << 20;
  TiledImage deflate = DeflateTiles(20, 10, 1, 16, 16, 1, false);
  TiffLayout lossless;
  lossless.width = 16;
  lossless.height = 8;
  lossless.compression = ccJPEG;
  lossless.tiles = true;
  lossless.tileWidth = 16;
  lossless.tileLength = 8;
  const auto values = RandomValues(16 * 8, 12, 3);
  lj_test::Options o;
  o.precision = 12;
  lossless.chunks = {lj_test::Encode(std::vector<uint16>(values.begin(), values.end()), 16, 8, 1, o)};
  for (TiffLayout* s : {&deflate.layout, &lossless}) {
    LargestBlockHost plain;
    ReadResult before = ReadTiff(MakeTiff(*s), plain, ttShort);
    ASSERT_EQ(before.error, 0) << s->compression;
    TiffLayout grown = *s;
    // The junk goes into the last chunk, so no other offset moves, and MakeTiff declares the
    // enlarged length as that chunk's byte count.
    grown.chunks.back() += std::string(kJunk, '\x5A');
    LargestBlockHost host;
    ReadResult r = ReadTiff(MakeTiff(grown), host, ttShort);
    ASSERT_EQ(r.error, 0) << s->compression;
    EXPECT_TRUE(SameBytes(ImageBytes(*r.image), ImageBytes(*before.image))) << s->compression;
    // The limit is 256 KiB. The decoded tiles take 512 bytes for Deflate and 256 for lossless
    // JPEG, so the margin is wide, yet one buffer of the declared length would exceed it.
    EXPECT_LT(host.largest, kJunk / 4) << s->compression;
  }
}

TEST(ReadImageTest, SpoolerRefusesRowsPastTheTile) {
  dng_host host;
  dng_ifd ifd;
  ifd.fImageWidth = 4;
  ifd.fImageLength = 3;
  auto image = host.MakeImage(dng_int_rect(0, 0, 3, 4), 1, ttShort);
  auto band = host.Allocate(4 * 2 * 2);  // two rows per band
  dng_block_holder scratch;
  dng_image_spooler spooler(dng_int_rect(0, 0, 3, 4), host, ifd, *image, 0, 1, *band, scratch);
  const std::vector<uint16> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // A row is 4 samples of 2 bytes, so 24 bytes are three rows: one full band of two and a last
  // band of one. The short band must reach the image without a further call.
  spooler.Spool(rows.data(), 24);
  EXPECT_TRUE(SameBytes(ImageBytes(*image), AsBytes(rows)));
  // The tile is complete after three rows, so even a single extra sample is refused.
  EXPECT_EQ(DngErrorOf([&] { spooler.Spool(rows.data(), 2); }), dng_error_bad_format);
}

// Stands in for a lossy JPEG decoder by keeping the assembled stream of each tile and writing no
// pixels. Tests can then check exactly which bytes a decoder would receive.
class RecordingReader : public dng_read_image {
 public:
  std::vector<std::string> streams;

 protected:
  void DecodeLossyJPEG(dng_host&, dng_image&, const dng_int_rect&, uint32, uint32, uint32, uint32 size,
                       const uint8* data) override {
    // Tiles may be decoded on several threads at once, and they share this vector. The streams
    // therefore land in order of arrival, which is why the test sorts them.
    std::lock_guard<std::mutex> lock(fLock);
    streams.emplace_back(reinterpret_cast<const char*>(data), size);
  }

 private:
  std::mutex fLock;
};

TEST(ReadImageTest, LossyJpegTilesHolderAndDigest) {
  TiffLayout s;
  s.width = 32;
  s.height = 32;
  s.bits = 8;
  s.compression = ccLossyJPEG;
  s.tiles = true;
  s.tileWidth = 16;
  s.tileLength = 16;
  for (int i = 0; i < 4; ++i) s.chunks.push_back(std::string("\xFF\xD8tile", 6) + char('0' + i) + "\xFF\xD9");
  dng_host host;
  // Without a decoder the read is a program error.
  EXPECT_EQ(ReadTiff(MakeTiff(s), host, ttByte).error, dng_error_program);

  for (bool tables : {false, true}) {
    TiffLayout t = s;
    const std::string jpegTables = std::string("\xFF\xD8", 2) + "tables" + std::string("\xFF\xD9", 2);
    if (tables) t.extra = {Bytes(tcJPEGTables, ttUndefined, jpegTables)};
    const std::string file = MakeTiff(t);
    // With shared tables the two streams are joined into one: the tables lose their end marker and
    // the tile loses its start marker. Without tables the tile goes to the decoder as stored.
    const std::string first =
        tables ? std::string("\xFF\xD8tables", 8) + "tile0" + std::string("\xFF\xD9", 2) : t.chunks[0];
    // Read straight from the file, without a holder: a tile without tables
    // keeps its start marker.
    RecordingReader direct;
    ASSERT_EQ(ReadTiff(file, host, ttByte, &direct).error, 0);
    ASSERT_EQ(direct.streams.size(), 4u);
    // The streams differ only in the digit after the same leading bytes, so sorting puts tile 0
    // first whichever thread delivered it.
    std::sort(direct.streams.begin(), direct.streams.end());
    EXPECT_EQ(direct.streams[0], first);
    for (uint32 threads : {1u, 4u}) {
      ThreadedHost th(threads);
      RecordingReader reader;
      dng_jpeg_image holder;
      ReadResult r = ReadTiff(file, th, ttByte, &reader, &holder);
      ASSERT_EQ(r.error, 0);
      ASSERT_EQ(holder.TileCount(), 4u);
      for (uint32 i = 0; i < 4; ++i) {
        const dng_memory_block& b = *(*holder.fJPEGData)[i];
        // The holder keeps the tile exactly as it is in the file, with its own start marker and
        // without the tables, unlike the joined stream given to the decoder.
        EXPECT_EQ(std::string(static_cast<const char*>(b.Buffer()), b.LogicalSize()), t.chunks[i]);
      }
      EXPECT_EQ(bool(holder.fJPEGTables), tables);
      // The digest worked out from the held data has to equal the one made while reading, with and
      // without tables.
      EXPECT_EQ(holder.FindDigest(th), r.digest);
      // Filling the holder does not replace decoding: the four tiles still reach DecodeLossyJPEG.
      ASSERT_EQ(reader.streams.size(), 4u);
      std::sort(reader.streams.begin(), reader.streams.end());
      EXPECT_EQ(reader.streams[0], first);
    }
  }
}

TEST(ReadImageTest, LayoutsThatCannotBeReadAreRefused) {
  TiledImage t = DeflateTiles(20, 10, 1, 16, 16, 1, false);
  dng_host host;
  struct Case {
    const char* what;
    std::function<void(TiffLayout&)> change;
    bool canRead;  // what the layout check alone says
  };
  const Case cases[] = {
      {"tile far wider than the image", [](TiffLayout& s) { s.tileWidth = 1u << 20; }, false},
      {"more tiles than offsets",
       [](TiffLayout& s) {
         // This needs 4375 x 4375 tiles, about 19 million, against the two offsets in the file.
         // The pixel count of 4.9 billion also exceeds 32 bits.
         s.width = 70000;
         s.height = 70000;
         s.tileWidth = s.tileLength = 16;
       },
       false},
      {"no byte counts", [](TiffLayout& s) { s.byteCounts = false; }, false},
      {"empty tile", [](TiffLayout& s) { s.chunks[1].clear(); }, true},
      {"predictor 4", [](TiffLayout& s) { s.predictor = 4; }, false},
  };
  for (const Case& c : cases) {
    TiffLayout s = t.layout;
    c.change(s);
    const std::string file = MakeTiff(s);
    Parsed p = ParseBytes(file);
    // Each altered file still has to parse, so that the refusal checked below comes from the
    // reader. The empty tile even passes CanRead and is refused only by Read.
    ASSERT_EQ(p.error, 0) << c.what;
    const dng_ifd& ifd = *p.info->fIFD[0];
    dng_read_image reader;
    EXPECT_EQ(reader.CanRead(ifd), c.canRead) << c.what;
    // Read into a small image: the layout is refused before any pixel.
    dng_stream stream(file.data(), uint32(file.size()));
    auto image = host.MakeImage(dng_int_rect(0, 0, 16, 16), 1, ttShort);
    EXPECT_EQ(DngErrorOf([&] { reader.Read(host, ifd, stream, *image); }), dng_error_bad_format) << c.what;
  }
  // An offset past the end of the file.
  std::string file = MakeTiff(t.layout);
  // Chunk 1 is the last data in the file, so removing its bytes leaves its offset equal to the new
  // file size.
  file.resize(file.size() - t.layout.chunks[1].size());
  EXPECT_NE(ReadTiff(file, host, ttShort).error, 0);
  Parsed p = ParseBytes(MakeTiff(t.layout));
  dng_read_image reader;
  // The unchanged layout is accepted, which shows that the refusals above come from the changes
  // and not from the base file.
  EXPECT_TRUE(reader.CanRead(*p.info->fIFD[0]));
}

}  // namespace

}  // namespace read_image_test
