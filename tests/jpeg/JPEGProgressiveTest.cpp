// Progressive frames of the codec's encoder: the scan scripts, end-of-band
// runs, tile-by-tile input, and read-back by our decoder.
#include <gtest/gtest.h>

#include "jpeg/encoder/JPEGEncoder.h"
#include "tests/jpeg/JPEGEncoderTestSupport.h"

namespace jpeg_progressive_test {

using namespace jpeg_test;

namespace {

NXJPEGHeader HeaderOf(const Image& image) {
  return {uint16_t(image.width), uint16_t(image.height), uint8_t(image.channels), {}, ColorCodeFor(image.channels)};
}

// One scan header as text: "components tables Ss-Se Ah Al", e.g. "0:01 1-5 0 0".
std::vector<std::string> ScanList(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> out;
  for (const Segment& s : Segments(bytes)) {
    if (s.marker != 0xDA) continue;
    const int n = s.body[0];
    std::string text;
    for (int i = 0; i < n; ++i) {
      char part[16];
      std::snprintf(part, sizeof part, "%s%d:%02X", i ? "," : "", s.body[1 + 2 * i], s.body[2 + 2 * i]);
      text += part;
    }
    const uint8_t* p = &s.body[1 + 2 * n];
    text += " " + std::to_string(p[0]) + "-" + std::to_string(p[1]) + " " + std::to_string(p[2] >> 4) + " " +
            std::to_string(p[2] & 15);
    out.push_back(text);
  }
  return out;
}

// DHT table identifiers in order: 0x00.. for DC, 0x10.. for AC.
std::vector<uint8_t> HuffmanTables(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> ids;
  const std::vector<Segment> segments = Segments(bytes);
  const Segment* dht = Find(segments, 0xC4);
  if (!dht) return ids;
  size_t i = 0;
  while (i + 17 <= dht->body.size()) {
    ids.push_back(dht->body[i]);
    int symbols = 0;
    for (int k = 1; k <= 16; ++k) symbols += dht->body[i + k];
    i += 17 + size_t(symbols);
  }
  return ids;
}

}  // namespace

TEST(JPEGProgressive, ScriptsWriteTheirScansAndTables) {
  struct Case {
    int channels, mode;
    std::vector<uint8_t> tables;
    std::vector<std::string> scans;
  } cases[] = {
      {1, 3, {0x00, 0x10, 0x11}, {"0:00 0-0 0 0", "0:00 1-5 0 0", "0:01 6-63 0 0"}},
      {1,
       7,
       {0x00, 0x10, 0x11, 0x12},
       {"0:00 0-0 0 1", "0:00 1-5 0 2", "0:01 6-63 0 2", "0:02 1-63 2 1", "0:00 0-0 1 0", "0:02 1-63 1 0"}},
      {3,
       4,
       {0x00, 0x01, 0x10, 0x11, 0x12, 0x13},
       {"0:00,1:10,2:10 0-0 0 0", "0:00 1-5 0 0", "1:02 1-5 0 0", "2:02 1-5 0 0", "0:01 6-63 0 0", "1:03 6-63 0 0",
        "2:03 6-63 0 0"}},
      {3,
       6,
       {0x00, 0x01, 0x10, 0x11, 0x12, 0x13},
       {"0:00,1:10,2:10 0-0 0 0", "0:00 1-2 0 0", "1:02 1-2 0 0", "2:02 1-2 0 0", "0:00 3-5 0 0", "1:02 3-5 0 0",
        "2:02 3-5 0 0", "0:01 6-14 0 0", "1:03 6-14 0 0", "2:03 6-14 0 0", "0:01 15-63 0 0", "1:03 15-63 0 0",
        "2:03 15-63 0 0"}},
      {3,
       5,
       {0x00, 0x01, 0x10, 0x11, 0x12, 0x13},
       {"0:00,1:10,2:10 0-0 0 0", "0:00 1-5 0 1", "1:03 1-5 0 1", "2:03 1-5 0 1", "0:01 6-63 0 1", "1:03 6-63 0 1",
        "2:03 6-63 0 1", "0:02 1-63 1 0", "1:02 1-63 1 0", "2:02 1-63 1 0"}},
      {3,
       7,
       {0x00, 0x01, 0x10, 0x11, 0x12, 0x13},
       {"0:00,1:10,2:10 0-0 0 1", "0:00 1-5 0 2", "1:03 1-5 0 2", "2:03 1-5 0 2", "0:01 6-63 0 2", "1:03 6-63 0 2",
        "2:03 6-63 0 2", "0:02 1-63 2 1", "1:02 1-63 2 1", "2:02 1-63 2 1", "0:00,1:10,2:10 0-0 1 0", "0:02 1-63 1 0",
        "1:02 1-63 1 0", "2:02 1-63 1 0"}},
      // Four components: the fourth is coded with the first one's tables.
      {4,
       3,
       {0x00, 0x01, 0x10, 0x11, 0x12, 0x13},
       {"0:00,1:10,2:10,3:00 0-0 0 0", "0:00 1-5 0 0", "1:02 1-5 0 0", "2:02 1-5 0 0", "3:00 1-5 0 0", "0:01 6-63 0 0",
        "1:03 6-63 0 0", "2:03 6-63 0 0", "3:01 6-63 0 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, mode " << c.mode);
    // 17 × 17 at a 4:2:0 level: partial MCUs, and component areas of 3 × 3 and 2 × 2 blocks.
    Image picture = Picture(17, 17, c.channels);
    EncodeResult r = EncodeImage(picture, Options(4, c.mode));
    ASSERT_EQ(r.result, 0);
    std::vector<uint8_t> markers = MarkerList(r.bytes);
    ASSERT_GE(markers.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(markers.begin(), markers.begin() + 6),
              (std::vector<uint8_t>{0xD8, 0xDB, 0xDD, 0xEE, 0xC2, 0xC4}));
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xC4), 1);
    EXPECT_EQ(markers.back(), 0xD9);
    EXPECT_EQ(HuffmanTables(r.bytes), c.tables);
    EXPECT_EQ(ScanList(r.bytes), c.scans);

    // The same coefficients as a sequential frame: the pictures agree within rounding.
    DecodeResult progressive = Decode(r.bytes, 0, false, false);
    ASSERT_EQ(progressive.result, 0);
    EXPECT_EQ(progressive.warnings, 0u);
    EncodeResult sequential = EncodeImage(picture, Options(4, 0, 2));
    DecodeResult baseline = Decode(sequential.bytes, 0, false, false);
    ASSERT_EQ(baseline.result, 0);
    EXPECT_LE(Compare(progressive.image, baseline.image, progressive.image.channels).maxAbs, 2);
  }
}

TEST(JPEGProgressive, FlatPictureCodesItsEndOfBandRunsInPiecesOf32767) {
  // 2048 × 2048 grey: 65536 blocks whose AC coefficients are all zero.
  Image flat{2048, 2048, 1, std::vector<uint8_t>(size_t(2048) * 2048, 77)};
  EncodeResult r = EncodeImage(flat, Options(8, 3));
  ASSERT_EQ(r.result, 0);
  // Each AC scan holds EOB14 with 14 bits twice and EOB1 with 1 bit: a few bytes.
  std::vector<size_t> sos;
  for (size_t i = 0; i + 1 < r.bytes.size(); ++i)
    if (r.bytes[i] == 0xFF && r.bytes[i + 1] == 0xDA) sos.push_back(i);
  ASSERT_EQ(sos.size(), 3u);
  const size_t header = 2 + 2 + 1 + 2 + 3;
  EXPECT_LE(sos[2] - (sos[1] + header), 10u);
  EXPECT_LE(r.bytes.size() - 2 - (sos[2] + header), 10u);
  DecodeResult back = Decode(r.bytes, 0, false, false);
  ASSERT_EQ(back.result, 0);
  EXPECT_EQ(back.image.pixels, flat.pixels);
}

TEST(JPEGProgressive, TilesAreHeldUntilTheLastBandAndMatchTheWholeImage) {
  Image picture = Picture(37, 45, 3);
  EncodeResult whole = EncodeImage(picture, Options(6, 7));
  ASSERT_EQ(whole.result, 0);

  nxjpeg_ensure_lib_init();
  MemoryWriter writer;
  NXJPEGEncoder* e = nullptr;
  ASSERT_EQ(NXJPEGEncoderCreate(writer.Record(), Options(6, 7), &e), 0);
  ASSERT_EQ(NXJPEGEncoderWriteHeader(e, HeaderOf(picture)), 0);
  const size_t headerBytes = writer.bytes.size();
  for (uint16_t row = 0; row < picture.height; row = uint16_t(row + 5)) {
    const uint16_t rows = uint16_t(std::min(5, picture.height - row));
    NXJPEGImageContent tile = Interleaved(picture);
    for (int c = 0; c < 3; ++c) tile.planes[c] += size_t(row) * tile.rowStep;
    ASSERT_EQ(NXJPEGEncoderWriteNextTileContent(e, {row, 0, rows, 37}, tile), 0);
    if (row + rows < picture.height) {
      EXPECT_EQ(writer.bytes.size(), headerBytes) << row;
    }
  }
  EXPECT_EQ(writer.finishes, 1);
  EXPECT_EQ(writer.bytes, whole.bytes);
  EXPECT_EQ(NXJPEGEncoderWriteNextTileContent(e, {45, 0, 1, 37}, Interleaved(picture)), kNXJPEG_WriteFailed);
  NXJPEGEncoderRelease(e);
}

TEST(JPEGProgressive, CoefficientSourcesAndMissingCallbacksAreRefused) {
  struct NoBlocks : NXJPEG::Impl::DCTReader {
    void Read(int, int16_t*, uint32_t) override {}
  } source;
  MemoryWriter writer;
  NXJPEGEncodedParams params = {};
  params.componentCount = 1;
  params.horizontalSampling[0] = params.verticalSampling[0] = 1;
  for (uint16_t& q : params.quantTables[0]) q = 4;
  for (int mode : {3, 4, 5, 6, 7}) {
    NXJPEG::Impl::JPEGEncoder encoder(writer.Record(), Options(8, mode), NXJPEG::Impl::DefaultTaskManager());
    EXPECT_EQ(encoder.WriteCoefficients({16, 16, 1, {}, 2}, source, params), kNXJPEG_BadArgument) << mode;
  }
  nxjpeg_ensure_lib_init();
  NXJPEGEncoder* e = nullptr;
  ASSERT_EQ(NXJPEGEncoderCreate(writer.Record(), Options(8, 5), &e), 0);
  EXPECT_EQ(NXJPEGEncoderWriteTiledContent(e, {16, 16, 1, {}, 2}, {}), kNXJPEG_BadArgument);
  NXJPEGEncoderRelease(e);
}

}  // namespace jpeg_progressive_test
