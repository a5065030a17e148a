// The codec's encoder through its C interface: segment order and contents,
// refused arguments, tile-by-tile input, reader and writer protocols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "jpeg/decoder/JPEGDecoder.h"
#include "jpeg/decoder/JPEGInverseDCT.h"
#include "jpeg/encoder/JPEGEncoder.h"
#include "tests/jpeg/JPEGEncoderTestSupport.h"

namespace jpeg_encoder_test {

using namespace jpeg_test;

namespace {

// Ties a C encoder handle to the writer it feeds. The destructor body runs before `writer` is
// destroyed, so whatever the release still writes reaches a live object.
struct Encoder {
  MemoryWriter writer;
  NXJPEGEncoder* e = nullptr;
  explicit Encoder(const NXJPEGEncodeOptions& o) {
    nxjpeg_ensure_lib_init();
    // Creation has to succeed even for options that a later write refuses: the argument tests
    // build this struct from bad options and look for the error in the write call.
    EXPECT_EQ(NXJPEGEncoderCreate(writer.Record(), o, &e), 0);
  }
  ~Encoder() { NXJPEGEncoderRelease(e); }
};

// A digest of the bytes (and results) of `count` encodes over random sizes,
// quality levels, table modes, encoding modes and colour types, with noisy,
// smooth, hard-edged and saturated content.
uint64_t EncodeDigest(int count) {
  nxjpeg_ensure_lib_init();
  // The fixed seed and plain modulo keep the inputs the same everywhere: the standard fixes the
  // sequence of `mt19937` but not the results of its distributions. Adding, dropping or reordering
  // one draw shifts every later image and so the digest.
  std::mt19937 random(12345);
  struct Sink {
    uint64_t hash = 1469598103934665603ull;
  };
  uint64_t digest = 1469598103934665603ull;
  for (int n = 0; n < count; ++n) {
    const bool large = n % 10 == 0;
    // Every tenth image (n = 0, 10, 20...) can reach 700x300; the others stay within 90x90 to keep
    // the run short. The 1 added rules out empty images, and widths and heights that are no
    // multiple of a block are common.
    const int width = 1 + int(random() % (large ? 700 : 90)), height = 1 + int(random() % (large ? 300 : 90));
    const int kind = int(random() % 3);
    const int channels = kind == 0 ? 3 : kind == 1 ? 1 : 4;
    const int32_t color = kind == 0 ? kNXJPEGColorRGB : kind == 1 ? kNXJPEGColorGray : kNXJPEGColorCMYK;
    NXJPEGEncodeOptions options = {};
    NXJPEGEncodeOptionsInitDefault(&options);
    options.quality = int(random() % 13);
    options.huffmanTableMode = int(random() % 4);
    // Mode 0 fills three of the five slots, so it is drawn about three times in five and the other
    // two modes once in five each.
    const int modes[] = {0, 3, 7, 0, 0};
    options.encodingMode = modes[random() % 5];
    const int style = int(random() % 4);
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c) {
          int v;
          if (style == 0) {
            v = int(random() & 255);
          } else if (style == 1) {
            // A ramp that wraps at 256: with y and c at 0, x = 85 gives 255 and x = 86 gives 258 &
            // 255 = 2, so even this style has some hard steps.
            v = (x * 3 + y * 5 + c * 40) & 255;
          } else if (style == 2) {
            // A chequerboard of 7x5 cells, inverted from one channel to the next. The cells do not
            // line up with 8x8 blocks, so edges fall at varying places inside them.
            v = ((x / 7 + y / 5 + c) & 1) ? 255 : 0;
          } else {
            // Smooth waves with a little noise, clipped at both ends.
            const int wave = ((x * 7 + c * 50) % 256 - 128) * ((y * 5) % 256 - 128) / 96;
            // The wave spans -169 to 170 and the noise -4 to 4, so the sum can run from about -45
            // to 302. The clamp both saturates the peaks and keeps the cast to a byte from
            // wrapping.
            v = std::clamp(128 + wave + int(random() % 9) - 4, 0, 255);
          }
          pixels[(size_t(y) * width + x) * channels + c] = uint8_t(v);
        }
    Sink sink;
    NXJPEGWriter writer = {&sink,
                           [](void* context, const void* data, uint32_t size, uint32_t*) -> uint8_t {
                             auto* s = static_cast<Sink*>(context);
                             const auto* bytes = static_cast<const uint8_t*>(data);
                             // The hash carries on from call to call and takes in bytes only, so
                             // the way the encoder cuts its output into writes does not affect it;
                             // a changed, missing or swapped byte does.
                             for (uint32_t i = 0; i < size; ++i) s->hash = (s->hash ^ bytes[i]) * 1099511628211ull;
                             return 1;
                           },
                           [](void*) {}};
    NXJPEGEncoder* encoder = nullptr;
    // A failing create skips the encode but still enters the digest through `result`.
    int32_t result = NXJPEGEncoderCreate(writer, options, &encoder);
    if (result == 0) {
      uint8_t* p = pixels.data();
      // The planes are offsets into one interleaved buffer. With one channel all four point at the
      // same byte, with three the last falls back to the first, and with four they are p to p + 3,
      // so no pointer starts outside a pixel.
      NXJPEGImageContent content = {{p, p + (channels > 1), p + (channels > 2 ? 2 : 0), p + (channels > 3 ? 3 : 0)},
                                    channels,
                                    width * channels,
                                    uint8_t(channels),
                                    {}};
      result = NXJPEGEncoderWriteContent(
          encoder, NXJPEGHeader{uint16_t(width), uint16_t(height), uint8_t(channels), {}, color}, content);
      NXJPEGEncoderRelease(encoder);
    }
    // The result code is mixed in beside the bytes, so an encode that starts to fail, or fails
    // differently, changes the digest too. The cast to 32 bits first gives negative codes one
    // fixed unsigned value, and the unsigned arithmetic may wrap freely.
    digest = (digest ^ (sink.hash + uint64_t(uint32_t(result)) * 7919 + uint64_t(n))) * 1099511628211ull;
  }
  return digest;
}

// Code 0 means "use the usual colour code for this channel count", so a header that really carries
// code 0 must be written out by hand, as the refusal table does.
NXJPEGHeader HeaderOf(const Image& image, int32_t code = 0) {
  return {uint16_t(image.width),
          uint16_t(image.height),
          uint8_t(image.channels),
          {},
          code ? code : ColorCodeFor(image.channels)};
}

}  // namespace

TEST(JPEGEncoder, SegmentsComeInOrderWithTheLevelsTablesAndSampling) {
  // `components` holds three bytes per component as they stand in the frame header: id, sampling
  // factors (horizontal in the high four bits, vertical in the low), quantiser table. Thus 0,
  // 0x22, 0 is component 0 at 2x2 with table 0. Level 6 subsamples the second and third components
  // and level 7 does not.
  struct Case {
    int channels, level, mode;
    std::vector<uint8_t> components;
    int dqtTables, dhtTables;
    uint8_t sof;
  } cases[] = {
      {1, 8, 0, {0, 0x11, 0}, 1, 2, 0xC0},
      {3, 6, 0, {0, 0x22, 0, 1, 0x11, 1, 2, 0x11, 1}, 2, 4, 0xC0},
      {3, 7, 0, {0, 0x11, 0, 1, 0x11, 1, 2, 0x11, 1}, 2, 4, 0xC0},
      {4, 0, 0, {0, 0x22, 0, 1, 0x11, 1, 2, 0x11, 1, 3, 0x22, 1}, 2, 4, 0xC0},
      // Extended frames give every component its own table pair.
      {3, 8, 9, {0, 0x11, 0, 1, 0x11, 1, 2, 0x11, 1}, 2, 6, 0xC1},
      {3, 8, -1, {0, 0x11, 0, 1, 0x11, 1, 2, 0x11, 1}, 2, 6, 0xC1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, level " << c.level << ", mode " << c.mode);
    // 24 rows are one and a half units of 16, so the 2x2 sampled cases also have to pad the
    // bottom.
    Image picture = Picture(40, 24, c.channels);
    EncodeResult r = EncodeImage(picture, Options(c.level, c.mode));
    ASSERT_EQ(r.result, 0);
    // One 0xDB and one 0xC4 are expected however many tables there are: all tables of a kind share
    // a single segment.
    std::vector<uint8_t> expected = {0xD8, 0xDB, 0xDD, 0xEE, c.sof, 0xC4, 0xDA, 0xD9};
    EXPECT_EQ(MarkerList(r.bytes), expected);
    auto s = Segments(r.bytes);
    EXPECT_EQ(FrameComponents(r.bytes), c.components);
    // Each table takes 65 bytes: one for precision and id, then 64 one-byte values.
    EXPECT_EQ(Find(s, 0xDB)->body.size(), size_t(65 * c.dqtTables));
    // A restart interval of 0 means that the scan holds no restart markers.
    EXPECT_EQ(Find(s, 0xDD)->body, (std::vector<uint8_t>{0, 0}));
    // The same twelve bytes are expected for one, three and four channels.
    const std::vector<uint8_t> app14 = {'K', 'e', 'l', 'b', 'o', 0, 100, 0xC0, 0, 0, 0, 1};
    EXPECT_EQ(Find(s, 0xEE)->body, app14);
    // DQT values are the level's table in zigzag order.
    const Segment* dqt = Find(s, 0xDB);
    // The first byte holds precision and id together; 0 means 8-bit values and table 0, which is
    // what the 65-byte size above relies on.
    EXPECT_EQ(dqt->body[0], 0);
    int tables = 0;
    // Tables lie back to back with no count in front, so they have to be walked: a class and id
    // byte, 16 counts of codes by length, then one symbol per code. A table with 12 symbols takes
    // 17 + 12 = 29 bytes.
    for (size_t i = 0; i < Find(s, 0xC4)->body.size();) {
      const auto& b = Find(s, 0xC4)->body;
      int n = 0;
      for (int k = 1; k <= 16; ++k) n += b[i + size_t(k)];
      i += 17 + size_t(n);
      ++tables;
    }
    EXPECT_EQ(tables, c.dhtTables);
    // Our own decoder reads it back.
    DecodeResult back = Decode(r.bytes, c.channels == 1 ? 2 : c.channels == 3 ? 1 : 4);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.warnings, 0u);
    // One floor serves all rows of the table, down to the subsampled level 0 case, so it catches
    // broken output rather than small losses of quality.
    EXPECT_GT(Compare(back.image, picture, c.channels).psnr, 28.0);
  }
}

TEST(JPEGEncoder, MetadataComesFirstAndACallersAPP14ReplacesOurs) {
  Image picture = Picture(16, 16, 3);
  const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 1, 2, 3};
  const uint8_t comment[] = {'h', 'e', 'l', 'l', 'o'};
  const uint8_t app14[] = {'M', 'i', 'n', 'e'};
  // Bulk data is a complete segment, marker and length included; the length 4 counts its own two
  // bytes plus 'X' and 'Y'. It is passed on without being recognised as APP14, which is why the
  // third case expects 0xEE twice.
  const uint8_t bulk[] = {0xFF, 0xEE, 0x00, 0x04, 'X', 'Y'};
  struct Case {
    const char* name;
    bool app14ViaMetaData, bulkAPP14;
    std::vector<uint8_t> markers;
  } cases[] = {
      {"plain", false, false, {0xD8, 0xE1, 0xFE, 0xDB, 0xDD, 0xEE, 0xC0, 0xC4, 0xDA, 0xD9}},
      {"caller APP14", true, false, {0xD8, 0xE1, 0xFE, 0xEE, 0xDB, 0xDD, 0xC0, 0xC4, 0xDA, 0xD9}},
      {"bulk APP14", false, true, {0xD8, 0xE1, 0xFE, 0xEE, 0xDB, 0xDD, 0xEE, 0xC0, 0xC4, 0xDA, 0xD9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Encoder enc(Options(8));
    // The third field is added to 0xE0 to form the marker: 1 gives 0xE1, 14 gives 0xEE and 0x1E
    // gives 0xFE, the comment marker.
    ASSERT_EQ(NXJPEGEncoderWriteMetaData(enc.e, {exif, sizeof(exif), 1, 0}), 0);
    ASSERT_EQ(NXJPEGEncoderWriteMetaData(enc.e, {comment, sizeof(comment), 0x1E, 0}), 0);
    if (c.app14ViaMetaData) {
      ASSERT_EQ(NXJPEGEncoderWriteMetaData(enc.e, {app14, sizeof(app14), 14, 0}), 0);
    }
    if (c.bulkAPP14) {
      ASSERT_EQ(NXJPEGEncoderBulkWriteMetaData(enc.e, {bulk, sizeof(bulk)}), 0);
    }
    ASSERT_EQ(NXJPEGEncoderWriteContent(enc.e, HeaderOf(picture), Interleaved(picture)), 0);
    EXPECT_EQ(MarkerList(enc.writer.bytes), c.markers);
    auto s = Segments(enc.writer.bytes);
    EXPECT_EQ(Find(s, 0xE1)->body, std::vector<uint8_t>(exif, exif + sizeof(exif)));
    EXPECT_EQ(Find(s, 0xFE)->body, std::vector<uint8_t>(comment, comment + sizeof(comment)));
    // Once the frame is written no segment may follow.
    EXPECT_EQ(NXJPEGEncoderWriteMetaData(enc.e, {comment, sizeof(comment), 0x1E, 0}), kNXJPEG_WriteFailed);
    EXPECT_EQ(NXJPEGEncoderWriteContent(enc.e, HeaderOf(picture), Interleaved(picture)), kNXJPEG_WriteFailed);
    // The refused calls above must not finish the writer a second time.
    EXPECT_EQ(enc.writer.finishes, 1);
  }
}

TEST(JPEGEncoder, RefusesArgumentsThatWouldIndexPastTablesOrMakeInvalidStreams) {
  Image picture = Picture(32, 16, 3);
  // Starts from a valid custom set and lets `edit` spoil one thing, so a refusal can only come
  // from that edit. Quality 101 selects the caller's own tables and sampling; without it the edits
  // would not matter.
  auto custom = [](auto edit) {
    NXJPEGEncodeOptions o = Options(101);
    for (auto& t : o.qualityParams.quantTables)
      for (auto& v : t) v = 4;
    for (int i = 0; i < 4; ++i) {
      o.qualityParams.horizontalSampling[i] = o.qualityParams.verticalSampling[i] = 1;
      o.qualityParams.quantTableIndex[i] = uint8_t(i);
    }
    edit(o);
    return o;
  };
  struct Case {
    const char* name;
    NXJPEGEncodeOptions options;
    NXJPEGHeader header;
    int32_t expected;
  } cases[] = {
      {"custom tables are fine", custom([](auto&) {}), HeaderOf(picture), 0},
      {"quality 13", Options(13), HeaderOf(picture), kNXJPEG_BadArgument},
      {"quality -1", Options(-1), HeaderOf(picture), kNXJPEG_BadArgument},
      {"table index 4", custom([](auto& o) { o.qualityParams.quantTableIndex[1] = 4; }), HeaderOf(picture),
       kNXJPEG_BadArgument},
      {"quantiser 0", custom([](auto& o) { o.qualityParams.quantTables[2][5] = 0; }), HeaderOf(picture),
       kNXJPEG_BadArgument},
      {"quantiser 256", custom([](auto& o) { o.qualityParams.quantTables[0][0] = 256; }), HeaderOf(picture),
       kNXJPEG_BadArgument},
      {"factors 3 and 2", custom([](auto& o) {
         // Each factor is within range by itself, but 3 is not a multiple of 2, so the second
         // component would need scaling by one and a half.
         o.qualityParams.horizontalSampling[0] = 3;
         o.qualityParams.horizontalSampling[1] = 2;
       }),
       HeaderOf(picture), kNXJPEG_BadArgument},
      {"factor 5", custom([](auto& o) { o.qualityParams.verticalSampling[0] = 5; }), HeaderOf(picture),
       kNXJPEG_BadArgument},
      {"eleven blocks", custom([](auto& o) {
         // Every ratio here is whole, so only the total is at fault: 9 blocks for the first
         // component, 3 for the second and 1 for the third, where JPEG allows at most ten in an
         // interleaved unit.
         o.qualityParams.horizontalSampling[0] = o.qualityParams.verticalSampling[0] = 3;
         o.qualityParams.horizontalSampling[1] = 3;
       }),
       HeaderOf(picture), kNXJPEG_BadArgument},
      {"width 0", Options(8), {0, 16, 3, {}, 1}, kNXJPEG_BadArgument},
      {"height 0", Options(8), {32, 0, 3, {}, 1}, kNXJPEG_BadArgument},
      {"colour code 3", Options(8), {32, 16, 3, {}, 3}, kNXJPEG_BadArgument},
      {"colour code 0", Options(8), {32, 16, 3, {}, 0}, kNXJPEG_BadArgument},
      {"two components for RGB", Options(8), {32, 16, 2, {}, 1}, kNXJPEG_BadArgument},
      {"native with two components", Options(8), {32, 16, 2, {}, 7}, kNXJPEG_BadArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh encoder for each case keeps one refusal from influencing the next.
    Encoder enc(c.options);
    EXPECT_EQ(NXJPEGEncoderWriteContent(enc.e, c.header, Interleaved(picture)), c.expected);
  }
  // Null handles and bodies, and the body-length limit.
  const std::vector<uint8_t> big(65533, 1);
  Encoder enc(Options(8));
  EXPECT_EQ(NXJPEGEncoderWriteMetaData(nullptr, {big.data(), 10, 1, 0}), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGEncoderWriteMetaData(enc.e, {nullptr, 10, 1, 0}), kNXJPEG_BadArgument);
  // The mask leaves 65533 as it is. Together with the next line this pins the limit: 65532 bytes
  // are accepted and one more is refused.
  EXPECT_EQ(NXJPEGEncoderWriteMetaData(enc.e, {big.data(), 65533 & 0xFFFF, 1, 0}), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGEncoderWriteMetaData(enc.e, {big.data(), 65532, 1, 0}), 0);
  // 0x1F would give the marker 0xFF, which is the prefix byte of markers and not a marker code.
  EXPECT_EQ(NXJPEGEncoderWriteMetaData(enc.e, {big.data(), 4, 0x1F, 0}), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGEncoderBulkWriteMetaData(enc.e, {nullptr, 3}), kNXJPEG_BadArgument);
  // A null place for the handle is not reported as an error.
  EXPECT_EQ(NXJPEGEncoderCreate(MemoryWriter().Record(), Options(8), nullptr), 0);
  EXPECT_EQ(NXJPEGEncoderWriteHeader(nullptr, HeaderOf(picture)), kNXJPEG_BadArgument);
}

TEST(JPEGEncoder, TilesArriveAsFullWidthStripsAndMatchTheWholeImage) {
  // Level 6: 4:2:0, so a band holds 16 rows; 45 rows end in a short band.
  Image picture = Picture(37, 45, 3);
  // Table mode 3 is set here, while the tile encoder below keeps the default of `Options`. The
  // byte comparison at the end holds only if both routes choose the same Huffman tables.
  EncodeResult whole = EncodeImage(picture, Options(6, 0, 3));
  ASSERT_EQ(whole.result, 0);

  Encoder enc(Options(6));
  // The rectangle's order is first row, first column, row count, column count.
  NXJPEGRect early = {0, 0, 5, 37};
  // A tile before the header is an error of order, hence WriteFailed and not BadArgument, and it
  // does not spoil the encoder: the header is accepted right after.
  EXPECT_EQ(NXJPEGEncoderWriteNextTileContent(enc.e, early, Interleaved(picture)), kNXJPEG_WriteFailed);
  ASSERT_EQ(NXJPEGEncoderWriteHeader(enc.e, HeaderOf(picture)), 0);
  const size_t headerBytes = enc.writer.bytes.size();
  struct Refused {
    const char* name;
    NXJPEGRect rect;
  } refused[] = {
      {"left column 1", {0, 1, 5, 36}},           {"wider than the image", {0, 0, 5, 38}},
      {"narrower than the image", {0, 0, 5, 36}}, {"not the next row", {5, 0, 5, 37}},
      {"past the bottom", {0, 0, 46, 37}},
  };
  // None of these may move the encoder on: the loop below starts again at row 0 and must still
  // produce the same bytes.
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(NXJPEGEncoderWriteNextTileContent(enc.e, r.rect, Interleaved(picture)), kNXJPEG_BadArgument);
  }
  uint16_t row = 0;
  int call = 0;
  while (row < picture.height) {
    const uint16_t rows = uint16_t(std::min(5, picture.height - row));
    NXJPEGImageContent tile = Interleaved(picture);
    // A tile's planes point at the tile's own first row, not at the image's, so the second tile
    // starts 5 * rowStep bytes in.
    for (int c = 0; c < 3; ++c) tile.planes[c] += size_t(row) * tile.rowStep;
    ASSERT_EQ(NXJPEGEncoderWriteNextTileContent(enc.e, {row, 0, rows, 37}, tile), 0);
    // Three tiles of five rows do not make a band; the fourth completes it.
    if (call < 3) {
      EXPECT_EQ(enc.writer.bytes.size(), headerBytes) << call;
    }
    row = uint16_t(row + rows);
    ++call;
  }
  // Row 45 completes the image, and that alone finishes the stream; there is no separate closing
  // call.
  EXPECT_EQ(enc.writer.finishes, 1);
  EXPECT_EQ(enc.writer.bytes, whole.bytes);
  EXPECT_EQ(NXJPEGEncoderWriteNextTileContent(enc.e, {45, 0, 1, 37}, Interleaved(picture)), kNXJPEG_WriteFailed);
}

namespace {

// Serves an image by bands and logs the requests. `refuseAt` is the zero-based number of the
// request to turn down; -1 matches none.
struct CountingReader {
  Image* image;
  std::vector<NXJPEGRect> asked;
  int begins = 0, ends = 0;
  int refuseAt = -1;
  // The record holds a bare pointer to this object, which must stay in place until the encoder's
  // call returns.
  NXJPEGTiledContentReader Record() {
    return {this,
            [](void* c, uint16_t, uint16_t) -> uint8_t {
              ++static_cast<CountingReader*>(c)->begins;
              return 1;
            },
            [](void* c, NXJPEGRect rect, NXJPEGImageContent* out) -> uint8_t {
              auto* r = static_cast<CountingReader*>(c);
              // A refused request returns before it is logged, so `asked` lists only the served
              // ones.
              if (int(r->asked.size()) == r->refuseAt) return 0;
              r->asked.push_back(rect);
              *out = Interleaved(*r->image);
              // Only the row is applied; the columns are ignored because bands span the full
              // width.
              for (int k = 0; k < r->image->channels; ++k) out->planes[k] += size_t(rect.firstRow) * out->rowStep;
              return 1;
            },
            [](void* c) { ++static_cast<CountingReader*>(c)->ends; }};
  }
};

}  // namespace

TEST(JPEGEncoder, ReaderIsAskedOnceOrTwicePerBandByTableStrategy) {
  Image picture = Picture(30, 20, 1);  // bands of 8 rows: 8, 8, 4
  struct Case {
    // Three bands read twice make 6 requests: once to gather symbol statistics and once to encode.
    // Mode 2 needs a single pass and makes 3. The modes 7 and -4 must behave like the two-pass
    // ones instead of failing.
    int huffmanMode;
    size_t asks;
  } cases[] = {{0, 6}, {1, 6}, {3, 6}, {2, 3}, {7, 6}, {-4, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.huffmanMode);
    Encoder enc(Options(8, 0, c.huffmanMode));
    CountingReader reader{&picture, {}};
    ASSERT_EQ(NXJPEGEncoderWriteTiledContent(enc.e, HeaderOf(picture), reader.Record()), 0);
    ASSERT_EQ(reader.asked.size(), c.asks);
    // The last band is asked for at its true height, 8 + 8 + 4 = 20, so a reader is not asked
    // there for rows past the image.
    EXPECT_EQ(reader.asked.back().firstRow, 16);
    EXPECT_EQ(reader.asked.back().rowCount, 4);
    EXPECT_EQ(reader.asked.front().columnCount, 30);
    // Begin and end frame the whole call, not each pass.
    EXPECT_EQ(reader.begins, 1);
    EXPECT_EQ(reader.ends, 1);
    EXPECT_EQ(Decode(enc.writer.bytes, 2).result, 0);
  }
  // A refusing reader ends the call with -350; the encoder takes no more content.
  Encoder enc(Options(8));
  // The values fill the fields in order: begins 0, ends 0, refuseAt 2. Two requests are served and
  // the third is turned down.
  CountingReader refusing{&picture, {}, 0, 0, 2};
  EXPECT_EQ(NXJPEGEncoderWriteTiledContent(enc.e, HeaderOf(picture), refusing.Record()), kNXJPEG_CallbackRefused);
}

TEST(JPEGEncoder, WriterFailureAndTaskSplittingAreHandled) {
  Image picture = Picture(300, 40, 3);
  // Every write refused in turn: the call fails with -105 and never crashes.
  for (int refuse = 0; refuse < 3; ++refuse) {
    SCOPED_TRACE(refuse);
    nxjpeg_ensure_lib_init();
    MemoryWriter writer;
    writer.refuseAfter = refuse;
    NXJPEGEncoder* e = nullptr;
    ASSERT_EQ(NXJPEGEncoderCreate(writer.Record(), Options(8), &e), 0);
    const uint8_t big[60000] = {};
    // The refused write may surface in this call or only in the content call, depending on when
    // output is handed on. `r` keeps the first failure, and the content is tried only after a
    // success.
    int32_t r = NXJPEGEncoderWriteMetaData(e, {big, sizeof(big), 2, 0});
    if (r == 0) r = NXJPEGEncoderWriteContent(e, HeaderOf(picture), Interleaved(picture));
    EXPECT_EQ(r, kNXJPEG_WriteFailed);
    NXJPEGEncoderRelease(e);
  }
  // Releasing a finished encoder hands a final empty write to the writer.
  {
    nxjpeg_ensure_lib_init();
    MemoryWriter writer;
    NXJPEGEncoder* e = nullptr;
    ASSERT_EQ(NXJPEGEncoderCreate(writer.Record(), Options(8), &e), 0);
    ASSERT_EQ(NXJPEGEncoderWriteContent(e, HeaderOf(picture), Interleaved(picture)), 0);
    const int writes = writer.writes;
    NXJPEGEncoderRelease(e);
    EXPECT_EQ(writer.writes, writes + 1);
  }
  // Bands split over a host's threads give the same stream.
  EncodeResult single = EncodeImage(picture, Options(5));
  // The library is shut down so that it can be started again with a task builder; `single` was
  // made before this, under the ordinary task setup.
  NXJPEGLibTerminate();
  DeferringTasks::threads = 3;
  DeferringTasks::run = 0;
  ASSERT_EQ(NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, DeferringTasks::Build}), 0);
  EncodeResult tasked = EncodeImage(picture, Options(5));
  NXJPEGLibTerminate();
  // Library state is global to the process, so the setup without a task builder is put back for
  // the tests that run after this one.
  NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, nullptr});
  DeferringTasks::threads = 4;
  // Without this check the comparison would also pass if the work had never been split.
  EXPECT_GT(DeferringTasks::run, 0);
  EXPECT_EQ(tasked.bytes, single.bytes);
}

TEST(JPEGEncoder, LevelShiftAndEdgeReplication) {
  // Uniform pictures come back exactly; 17 wide and 9 high fill the edge
  // blocks by repeating the last column and row.
  for (int value : {0, 128, 255}) {
    // 17x9 needs 3x2 blocks, so the right and bottom ones are mostly padding. A uniform block has
    // just a DC value, 8 * (value - 128): -1024, 0 and 1016 for the three inputs. Padding with
    // anything but repeated samples would add other frequencies and break the exact match.
    Image grey{17, 9, 1, std::vector<uint8_t>(17 * 9, uint8_t(value))};
    EncodeResult r = EncodeImage(grey, Options(12));
    ASSERT_EQ(r.result, 0);
    DecodeResult back = Decode(r.bytes, 2);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(Compare(back.image, grey, 1).maxAbs, 0) << value;
  }
  Image white{17, 9, 3, std::vector<uint8_t>(17 * 9 * 3, 255)};
  EncodeResult r = EncodeImage(white, Options(8));
  DecodeResult back = Decode(r.bytes, 1);
  ASSERT_EQ(back.result, 0);
  EXPECT_LE(Compare(back.image, white, 3).maxAbs, 1);
  // A vertical edge at the last column stays sharp when it is replicated.
  Image edge{17, 8, 1, std::vector<uint8_t>(17 * 8, 20)};
  // Column 16 is the first of the third block. Repeating it makes that block a flat 220 beside
  // flat blocks of 20; any other filling would put an edge inside it and cause ringing.
  for (int y = 0; y < 8; ++y) edge.pixels[size_t(y) * 17 + 16] = 220;
  back = Decode(EncodeImage(edge, Options(12)).bytes, 2);
  EXPECT_LE(Compare(back.image, edge, 1).maxAbs, 2);
}

namespace {

// Keeps `position` at or below the size, so the subtraction in `Read` cannot wrap. A skip past the
// end fails and leaves the position unchanged.
struct BytesReader : NXJPEG::Reader {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  bool Skip(unsigned n) override {
    if (position + n > bytes.size()) return false;
    position += n;
    return true;
  }
  bool Read(void* buffer, unsigned n, unsigned* got) override {
    size_t k = std::min<size_t>(n, bytes.size() - position);
    // An empty vector may return a null pointer, which `memcpy` must not be given even for zero
    // bytes.
    if (k) std::memcpy(buffer, bytes.data() + position, k);
    position += k;
    if (got) *got = unsigned(k);
    return k > 0;
  }
  // The test owns the reader on its stack, so there is nothing to free.
  void Release() override {}
};

// Collects a decoder's quantised blocks per component, in zigzag order, and
// hands them to the encoder as its coefficient source.
struct BlockCollector : NXJPEG::Impl::DecodeContentHandler, NXJPEG::Impl::DCTReader {
  std::vector<int16_t> blocks[4];
  void OnBlock(const int16_t* natural, int component, int) override {
    // `kZigZag[k]` is the natural position of the k-th zigzag coefficient, so k = 2 takes index 8,
    // the first value of the second row.
    for (int k = 0; k < 64; ++k) blocks[component].push_back(natural[NXJPEG::Impl::kZigZag[k]]);
  }
  void Read(int component, int16_t* plane, uint32_t count) override {
    std::vector<int16_t>& b = blocks[component];
    // `count` is in coefficients, 64 to a block. On a mismatch the assertion records the failure
    // and leaves just this function, before any copy could overrun the plane.
    ASSERT_EQ(b.size(), count);
    std::memcpy(plane, b.data(), count * sizeof(int16_t));
  }
};

}  // namespace

TEST(JPEGEncoder, CoefficientsAreRecodedLosslessly) {
  for (const char* file : {"baseline_420.jpg", "baseline_444.jpg", "grey.jpg", "size_100x60_420.jpg"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> original = Fixture(file);
    NXJPEGDecoder* d = nullptr;
    nxjpeg_ensure_lib_init();
    // This decoder only supplies the header and the encoding parameters; the coefficients come
    // from a second one that reads the same bytes from the start.
    ASSERT_EQ(NXJPEGDecoderCreateUsingData({original.data(), uint32_t(original.size())}, {{1, 1}}, 0, nullptr, &d), 0);
    NXJPEGHeader header;
    NXJPEGEncodedParams params = {};
    ASSERT_EQ(NXJPEGDecoderReadHeaderAndEncodedParams(d, nullptr, &header, &params), 0);
    NXJPEGDecoderRelease(d);

    BytesReader reader;
    reader.bytes = original;
    NXJPEG::Impl::JPEGDecoder<NXJPEG::Impl::JPEGStreamReaderCache> decoder(reader.ref, {{1, 1}}, false, nullptr,
                                                                           NXJPEG::Impl::DefaultTaskManager());
    BlockCollector blocks;
    decoder.SetContentHandler(&blocks);
    ASSERT_EQ(decoder.ReadCoefficients(), 0);
    // `blocks` is declared after the decoder and so destroyed before it; clearing the handler
    // leaves the decoder no dangling pointer.
    decoder.SetContentHandler(nullptr);

    MemoryWriter writer;
    {
      NXJPEG::Impl::JPEGEncoder encoder(writer.Record(), Options(8), NXJPEG::Impl::DefaultTaskManager());
      // The tables and sampling have to come from `params` and not from level 8: the same
      // coefficients scaled by other quantisers would decode to different pixels.
      ASSERT_EQ(encoder.WriteCoefficients(header, blocks, params), 0);
    }
    // Code 7 keeps the stored components without colour conversion, so the comparison is not
    // blurred by rounding. Pixels are compared and not file bytes, since the Huffman tables and
    // segments may differ.
    DecodeResult a = Decode(original, 7), b = Decode(writer.bytes, 7);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.warnings, 0u);
    EXPECT_EQ(a.image.pixels, b.image.pixels);
  }
}

TEST(JPEGEncoder, ClassLayerThrowsTheCode) {
  struct VectorWriter : NXJPEG::Writer {
    std::vector<uint8_t> bytes;
    int finishes = 0;
    bool Write(const void* b, unsigned n, unsigned*) override {
      bytes.insert(bytes.end(), static_cast<const uint8_t*>(b), static_cast<const uint8_t*>(b) + n);
      return true;
    }
    void Finish() override { ++finishes; }
  };
  struct ImageReader : NXJPEG::TiledContentReader {
    Image* image;
    bool BeginContent(uint16_t, uint16_t) override { return true; }
    bool GetTileBuffer(NXJPEGRect rect, NXJPEGImageContent* content) override {
      *content = Interleaved(*image);
      for (int k = 0; k < image->channels; ++k) content->planes[k] += size_t(rect.firstRow) * content->rowStep;
      return true;
    }
    void EndContent() override {}
  };
  nxjpeg_ensure_lib_init();
  Image picture = Picture(40, 30, 3);
  VectorWriter writer;
  ImageReader reader;
  reader.image = &picture;
  {
    // The inner scope destroys the encoder before the writer's count and bytes are examined.
    NXJPEG::Encoder encoder(writer, Options(9));
    encoder.WriteTiledContent(HeaderOf(picture), reader);
  }
  EXPECT_EQ(writer.finishes, 1);
  EXPECT_EQ(Decode(writer.bytes, 1).result, 0);
  // Constructing with a bad quality does not throw, which is why this stands outside the try; the
  // error appears at the first write.
  NXJPEG::Encoder refusing(writer, Options(20));
  try {
    refusing.WriteTiledContent(HeaderOf(picture), reader);
    FAIL() << "no exception";
  } catch (const NXJPEG::Exception& e) {
    EXPECT_EQ(e.Code(), kNXJPEG_BadArgument);
  }
}

// Speed work on the encoder (block coder, transform, colour conversion) must
// keep every byte it wrote: this digest was recorded from the encoder as it
// was before its latest speed work, and a change to it is a fault unless the
// output is meant to change.
TEST(JPEGEncoder, ManyRandomEncodesKeepTheirBytes) { EXPECT_EQ(EncodeDigest(300), 0x67b09fb88fd39f41ull); }

}  // namespace jpeg_encoder_test
