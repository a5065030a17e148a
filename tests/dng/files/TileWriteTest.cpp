// Tile writing: predictors, LZW, buffer sizes, chunking, threaded tile order
// and cancellation, and every compression read back by our reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "ReadImageTestSupport.h"
#include "TileWriteTestSupport.h"
#include "dng/files/dng_write_tiles.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_float_depth.h"

namespace tile_write_test {

using namespace dng_test;

namespace {

// Checks the tile writer from its smallest parts upward: predictors and LZW against hand-worked
// bytes, buffer sizes against fixed numbers, then whole images written by WriteTiff and read back
// by ReadTiff. A WriteLayout steers each of those writes. Two subclasses watch or interrupt the
// work: RecordingWriter notes the areas passed to WriteData, and CountingSniffer cancels after a
// set number of sniffs. Threaded runs must give the same bytes as single-threaded ones.
std::string Hex(const uint8* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

TEST(TileWriteTest, Predictors) {
  uint8 a[] = {10, 20, 30};
  encode_horizontal_delta_8(a, 1, 3, 1, 3);
  EXPECT_EQ(Hex(a, 3), "0A 0A 0A");
  uint8 b[] = {10, 20, 30, 40};
  // With two channels a sample is compared with the one two places back: 30 - 10 and 40 - 20 both
  // give 20 (14 hex), while the first pixel stays as it is.
  encode_horizontal_delta_8(b, 1, 4, 2, 4);
  EXPECT_EQ(Hex(b, 4), "0A 14 14 14");
  // Two rows of 16-bit samples with a row step past the samples: the gap is
  // left alone and differences wrap.
  uint16 c[] = {5, 3, 9, 0xEEEE, 100, 50, 50, 0xEEEE};
  // Differences start afresh in each row: 3 - 5 wraps to FFFE, and the second row keeps its 100.
  encode_horizontal_delta_16(c, 2, 3, 1, 4);
  EXPECT_EQ(std::vector<uint16>(c, c + 8), (std::vector<uint16>{5, 0xFFFE, 6, 0xEEEE, 100, 0xFFCE, 0, 0xEEEE}));
  uint32 d[] = {1, 0, 0xFFFFFFFF};
  encode_horizontal_delta_32(d, 1, 3, 1, 3);
  EXPECT_EQ(std::vector<uint32>(d, d + 3), (std::vector<uint32>{1, 0xFFFFFFFF, 0xFFFFFFFF}));

  // Two floats of 1.0: byte planes 3F 3F 80 80 00 00 00 00, then
  // differences.
  uint8 f[] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F};
  uint8 temp[8];
  // The differences run on across the plane borders: 80 - 3F is 41, and 00 - 80 wraps to 80.
  encode_floating_point_row(f, 2, 4, 1, temp);
  EXPECT_EQ(Hex(f, 8), "3F 00 41 00 80 00 00 00");
  // Three-byte samples are taken most significant byte first.
  uint8 g[] = {0x11, 0x22, 0x33, 0x14, 0x25, 0x36};
  uint8 temp3[6];
  // The planes are 11 14, 22 25 and 33 36, so 14 - 11 gives 03 and 22 - 14 gives 0E.
  encode_floating_point_row(g, 2, 3, 1, temp3);
  EXPECT_EQ(Hex(g, 6), "11 03 0E 03 0E 03");
}

TEST(TileWriteTest, LzwCodes) {
  // Clear, 7, 258, end of information: four 9-bit codes in 5 bytes.
  const uint8 in[] = {7, 7, 7};
  uint8 out[2 * 3 + 1024] = {};
  dng_lzw_encoder lzw;
  // 258 is the first free table entry and stands for 7 7. It is sent right after the 7 that begins
  // it, so a decoder meets the code before it has completed the entry and must build the string
  // from the previous code.
  ASSERT_EQ(lzw.Encode(in, 3, out), 5u);
  // 100000000 000000111 100000010 100000001, padded with zeros.
  EXPECT_EQ(Hex(out, 5), "80 01 E0 50 10");
}

TEST(TileWriteTest, CompressedBufferSizes) {
  dng_image_writer writer;
  dng_ifd ifd;
  struct Case {
    uint32 compression, bits, n, size;
  };
  // LZW gets 2 x 1000 + 1024, deflate 67 bytes more than the input, and 8-bit lossless JPEG twice
  // the input, the space its samples take as 16-bit values. The other cases report 0.
  for (const Case c : {Case{5, 16, 1000, 3024}, Case{7, 8, 1000, 2000}, Case{7, 16, 1000, 0}, Case{8, 16, 1000, 1067},
                       Case{1, 16, 1000, 0}, Case{34892, 8, 1000, 0}}) {
    ifd.fCompression = c.compression;
    ifd.fBitsPerSample[0] = c.bits;
    EXPECT_EQ(writer.CompressedBufferSize(ifd, c.n), c.size) << c.compression;
  }
}

// Every compression, predictor and sample type our reader takes back,
// in both byte orders, tiled and in strips, on one thread and four.
TEST(TileWriteTest, RoundTripsThroughOurReader) {
  struct Case {
    const char* name;
    uint32 planes, pixelType;
    WriteLayout w;
  };
  auto L = [](uint32 compression, uint32 predictor, uint32 bits, uint32 format, bool tiles) {
    WriteLayout w;
    w.compression = compression;
    w.predictor = predictor;
    w.bits = bits;
    w.format = format;
    w.tiles = tiles;
    return w;
  };
  // 34892 to 34895 are predictors here. Other tests use 34892 as a compression, so the argument
  // position decides what the number means.
  const Case cases[] = {
      {"none 8", 1, ttByte, L(1, 1, 8, 1, true)},
      {"none 16 rgb strips", 3, ttShort, L(1, 1, 16, 1, false)},
      {"none 32", 2, ttLong, L(1, 1, 32, 1, true)},
      {"none float", 1, ttFloat, L(1, 1, 32, 3, true)},
      {"lzw 8 pred 2", 3, ttByte, L(5, 2, 8, 1, true)},
      {"lzw 16", 1, ttShort, L(5, 1, 16, 1, false)},
      {"deflate 16 pred 2", 3, ttShort, L(8, 2, 16, 1, true)},
      {"deflate 16 pred x2", 1, ttShort, L(8, 34892, 16, 1, true)},
      {"deflate 32 pred x4", 1, ttLong, L(8, 34893, 32, 1, true)},
      {"deflate float pred 3", 3, ttFloat, L(8, 3, 32, 3, true)},
      {"deflate float pred x2", 1, ttFloat, L(8, 34894, 32, 3, true)},
      {"deflate float strips", 1, ttFloat, L(8, 3, 32, 3, false)},
      {"deflate float pred x4", 2, ttFloat, L(8, 34895, 32, 3, true)},
      {"ljpeg 16", 1, ttShort, L(7, 1, 16, 1, true)},
      {"ljpeg 8", 3, ttByte, L(7, 1, 8, 1, true)},
  };
  for (const Case& c : cases) {
    // 70 x 37 gives 3 x 3 tiles with 6 columns used in the last column and 5 rows in the last row.
    // Strips of 8 rows also end with one of 5.
    const auto image = TestImage(70, 37, c.planes, c.pixelType);
    std::string first;
    for (bool big : {false, true}) {
      for (uint32 threads : {1u, 4u}) {
        WriteLayout w = c.w;
        w.big = big;
        if (!w.tiles) w.tileLength = 8;
        ThreadedHost host(threads);
        dng_image_writer writer;
        const WrittenTiff t = WriteTiff(host, writer, *image, w);
        const ReadResult back = ReadTiff(t.bytes, host, c.pixelType);
        ASSERT_EQ(back.error, 0) << c.name << " " << big << " " << threads;
        EXPECT_TRUE(SameBytes(ImageBytes(*back.image), ImageBytes(*image))) << c.name << " " << big << " " << threads;
        // Tiles in index order on even offsets, whatever the thread count.
        for (size_t i = 0; i < t.offsets.size(); ++i) {
          EXPECT_EQ(t.offsets[i] % 2, 0u);
          if (i) {
            // An odd count is followed by one pad byte that the count leaves out: 101 bytes at
            // offset 200 put the next tile at 302.
            EXPECT_EQ(t.offsets[i], t.offsets[i - 1] + t.counts[i - 1] + (t.counts[i - 1] & 1)) << c.name;
          }
        }
        // The one-thread run comes first in the loop, so its bytes are ready when the four-thread
        // run is compared with them.
        if (!big && threads == 1) first = t.bytes;
        if (!big && threads == 4) {
          EXPECT_EQ(t.bytes, first) << c.name;
        }
      }
    }
  }
}

TEST(TileWriteTest, ReducedFloatsAndLayouts) {
  // Half and 24-bit floats come back as the reduced values; interleaved
  // rows and sub-tile blocks come back in place.
  const auto image = TestImage(64, 32, 1, ttFloat);
  for (uint32 bits : {16u, 24u}) {
    for (uint32 predictor : {1u, 3u}) {
      for (bool big : {false, true}) {
        WriteLayout w;
        w.compression = 8;
        w.predictor = predictor;
        w.bits = bits;
        w.format = 3;
        w.big = big;
        dng_host host;
        dng_image_writer writer;
        const ReadResult back = ReadTiff(WriteTiff(host, writer, *image, w).bytes, host, ttFloat);
        ASSERT_EQ(back.error, 0) << bits << " " << predictor << " " << big;
        const std::string in = ImageBytes(*image), out = ImageBytes(*back.image);
        ASSERT_EQ(in.size(), out.size());
        for (size_t i = 0; i < in.size(); i += 4) {
          uint32 v;
          std::memcpy(&v, in.data() + i, 4);
          // Precision is lost on purpose, so the wanted bits come from converting down and up
          // again with the library's own functions. The comparison is on bit patterns, with no
          // tolerance.
          uint32 expect = dng_half_to_float(dng_float_to_half(v));
          if (bits == 24) {
            uint8 b[3];
            dng_float_to_fp24(v, b);
            expect = dng_fp24_to_float(b);
          }
          uint32 got;
          std::memcpy(&got, out.data() + i, 4);
          ASSERT_EQ(got, expect) << bits << " " << predictor << " " << big << " at " << i / 4;
        }
      }
    }
  }
  const auto shorts = TestImage(64, 40, 2, ttShort);
  for (int layout = 0; layout < 2; ++layout) {
    WriteLayout w;
    w.compression = layout ? 1 : 8;
    if (layout == 0) w.interleave = 3;
    if (layout == 1) {
      // Blocks of 2 rows by 4 columns fit a tile of 8 rows by 32 columns a whole number of times,
      // and 40 image rows make exactly five rows of tiles.
      w.subRows = 2;
      w.subCols = 4;
      w.tileLength = 8;
    }
    dng_host host;
    dng_image_writer writer;
    const ReadResult back = ReadTiff(WriteTiff(host, writer, *shorts, w).bytes, host, ttShort);
    ASSERT_EQ(back.error, 0) << layout;
    EXPECT_TRUE(SameBytes(ImageBytes(*back.image), ImageBytes(*shorts))) << layout;
  }
}

// Notes the area of each WriteData call in call order and passes the call on unchanged, so the
// written bytes are not affected. The test reads fAreas after WriteTiff has returned.
class RecordingWriter : public dng_image_writer {
 public:
  void WriteData(dng_host& host, const dng_ifd& ifd, dng_stream& stream, const dng_image& image,
                 const dng_int_rect& area, uint32 fakeChannels, dng_memory_block* compressedBuffer,
                 dng_memory_block& uncompressedBuffer, dng_memory_block* subTileBuffer,
                 std::unique_ptr<dng_memory_block>& tempBuffer) override {
    {
      // Calls may arrive from several worker threads. The inner scope releases the lock before the
      // real write, so the writes themselves do not wait for one another.
      std::lock_guard<std::mutex> lock(fMutex);
      fAreas.push_back(area);
    }
    dng_image_writer::WriteData(host, ifd, stream, image, area, fakeChannels, compressedBuffer, uncompressedBuffer,
                                subTileBuffer, tempBuffer);
  }
  std::mutex fMutex;
  std::vector<dng_int_rect> fAreas;
};

TEST(TileWriteTest, UncompressedStripsAreWrittenInChunks) {
  // One strip of 3000 x 2000 16-bit samples: 21 rows per chunk (131072 /
  // 6000), 95 chunks of 21 rows and one of 5, one byte count of 12,000,000.
  const auto image =
      std::make_unique<dng_simple_image>(dng_int_rect(0, 0, 2000, 3000), 1, ttShort, gDefaultDNGAllocator);
  image->SetZero(image->Bounds());
  WriteLayout w;
  w.tiles = false;
  w.tileLength = 0;
  ThreadedHost host(4);
  RecordingWriter writer;
  const WrittenTiff t = WriteTiff(host, writer, *image, w);
  // Finding the short chunk at index 95 also requires the chunks to run from top to bottom, in
  // spite of the four threads.
  ASSERT_EQ(writer.fAreas.size(), 96u);
  for (size_t i = 0; i < 95; ++i) EXPECT_EQ(writer.fAreas[i].Height(), 21u);
  EXPECT_EQ(writer.fAreas[95].Height(), 5u);
  EXPECT_EQ(t.counts, std::vector<uint32>{12000000u});
}

TEST(TileWriteTest, LosslessJpegFakeChannelsAndOddTiles) {
  // A CFA image in 2 fake channels: each tile is a stream of half the
  // columns and two components; odd tiles are padded.
  const auto image = TestImage(96, 40, 1, ttShort, 7);
  WriteLayout w;
  w.compression = 7;
  w.tileWidth = 32;
  w.tileLength = 16;
  dng_host host;
  dng_image_writer writer;
  const dng_ifd ifd = MakeIFD(*image, w);
  dng_tiff_directory dir;
  dng_basic_tag_set basic(dir, ifd);
  dng_memory_stream stream(host.Allocator());
  // The last argument is the fake channel count. Nothing is written ahead of the tiles, so their
  // offsets index straight into the string below.
  writer.WriteImage(host, ifd, basic, stream, *image, 2);
  const std::string bytes = StreamBytes(stream);
  bool odd = false;
  for (uint32 i = 0; i < basic.TileCount(); ++i) {
    // The check skips the 2-byte start-of-image marker. Segment length 0E is 14, from 8 + 2 x 3,
    // and the 10 after it is 16-bit precision. The image fills just 8 rows of the last tiles (40 -
    // 32), yet their headers still state 16. The expected string needs its explicit length because
    // it contains zero bytes.
    const std::string tile = bytes.substr(basic.TileOffset(i), basic.TileByteCount(i));
    // SOF3: 16 rows, 16 columns, 2 components.
    EXPECT_EQ(tile.substr(2, 10), std::string("\xFF\xC3\x00\x0E\x10\x00\x10\x00\x10\x02", 10)) << i;
    odd |= basic.TileByteCount(i) & 1;
  }
  // Makes sure the chosen image really produces an odd-sized tile, or the padding would not come
  // into play.
  EXPECT_TRUE(odd);
}

// Lets limit sniffs pass and throws on the next one and those after it: with 3, the fourth throws.
class CountingSniffer : public dng_abort_sniffer {
 public:
  explicit CountingSniffer(int32 limit) : fLeft(limit) {}
  bool IsThreadSafe() override { return true; }
  void Sniff() override {
    // Decrement and test use one atomic result, so two threads cannot both take the last permitted
    // sniff.
    if (--fLeft < 0) dng_throw_exception(dng_error_user_cancel);
  }
  std::atomic<int32> fLeft;
};

TEST(TileWriteTest, FailuresAndCancellation) {
  const auto image = TestImage(64, 64, 1, ttShort);
  const auto floats = TestImage(64, 64, 1, ttFloat);
  struct Case {
    const char* name;
    uint32 compression, predictor, format;
    const dng_image* source;
  };
  for (const Case& c :
       {Case{"lossy jpeg in the base", 34892, 1, 1, image.get()}, Case{"unknown compression", 6, 1, 1, image.get()},
        Case{"unknown predictor", 8, 4, 1, image.get()},
        Case{"horizontal predictor on floats", 8, 2, 3, floats.get()}}) {
    WriteLayout w;
    w.compression = c.compression;
    w.predictor = c.predictor;
    w.format = c.format;
    w.bits = c.format == 3 ? 32 : 16;
    dng_host host;
    dng_image_writer writer;
    EXPECT_EQ(DngErrorOf([&] { WriteTiff(host, writer, *c.source, w); }), dng_error_program) << c.name;
  }
  // Cancelled after a few sniffs, on one thread and on four: the error comes
  // back and nothing hangs.
  for (uint32 threads : {1u, 4u}) {
    for (int32 limit : {0, 3, 9}) {
      // Declared before the host that is given its address, so it is destroyed after the host.
      CountingSniffer sniffer(limit);
      ThreadedHost host(threads, &sniffer);
      dng_image_writer writer;
      WriteLayout w;
      w.compression = 8;
      // Small tiles cut the 64 x 64 image into 16 pieces, so the larger limits can run out part
      // way through.
      w.tileWidth = 16;
      w.tileLength = 16;
      EXPECT_EQ(DngErrorOf([&] { WriteTiff(host, writer, *image, w); }), dng_error_user_cancel)
          << threads << " " << limit;
    }
  }
}

TEST(TileWriteTest, EightBitsFromSixteenBitSamplesSaturate) {
  auto image = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, 1, 4), 1, ttShort, gDefaultDNGAllocator);
  const uint16 values[] = {0, 200, 255, 300};
  dng_pixel_buffer b;
  b.fArea = image->Bounds();
  b.fRowStep = 4;
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = const_cast<uint16*>(values);
  image->Put(b);
  WriteLayout w;
  w.bits = 8;
  w.tiles = false;
  w.tileLength = 0;
  dng_host host;
  dng_image_writer writer;
  const WrittenTiff t = WriteTiff(host, writer, *image, w);
  // 200 is C8 and 255 just fits; 300 is clamped to FF instead of being cut to its low byte, 2C.
  EXPECT_EQ(Hex(reinterpret_cast<const uint8*>(t.bytes.data()) + t.offsets[0], 4), "00 C8 FF FF");
}

}  // namespace

}  // namespace tile_write_test
