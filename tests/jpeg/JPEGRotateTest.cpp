// Lossless rotation through the C interface: frames, edge checks, exact
// coefficients after full turns, turned tables, and refused input.
#include <gtest/gtest.h>

#include <cstring>

#include "jpeg/decoder/JPEGDecoder.h"
#include "jpeg/decoder/JPEGInverseDCT.h"
#include "tests/jpeg/DCTEncodeTestSupport.h"
#include "tests/jpeg/JPEGEncoderTestSupport.h"

namespace jpeg_rotate_test {

using namespace jpeg_test;

namespace {

struct VectorReader {
  const std::vector<uint8_t>* bytes;
  size_t position = 0;
  NXJPEGReader Record() {
    return {this,
            [](void* c, uint32_t n) -> uint8_t {
              auto* r = static_cast<VectorReader*>(c);
              if (r->position + n > r->bytes->size()) return 0;
              r->position += n;
              return 1;
            },
            [](void* c, void* buffer, uint32_t n, uint32_t* got) -> uint8_t {
              auto* r = static_cast<VectorReader*>(c);
              const size_t k = std::min<size_t>(n, r->bytes->size() - r->position);
              if (k) std::memcpy(buffer, r->bytes->data() + r->position, k);
              r->position += k;
              if (got) *got = uint32_t(k);
              return k > 0;
            },
            nullptr};
  }
};

struct Rotated {
  int32_t result;
  std::vector<uint8_t> bytes;
  int finishes;
};

Rotated Rotate(const std::vector<uint8_t>& source, int kind, int encodingMode = 0, int refuseWrite = -1) {
  nxjpeg_ensure_lib_init();
  NXJPEGRotateOptions options;
  NXJPEGRotateOptionsInitDefault(&options);
  options.rotation = kind;
  options.encodeOptions.encodingMode = encodingMode;
  VectorReader reader{&source};
  MemoryWriter writer;
  writer.refuseAfter = refuseWrite;
  const int32_t r = NXJPEGRotateImage(reader.Record(), writer.Record(), options);
  return {r, writer.bytes, writer.finishes};
}

// Every block of every MCU, in zigzag order per component, and the tables.
struct Coefficients {
  std::vector<int16_t> blocks[4];
  uint16_t tables[4][64] = {};
};

Coefficients Collect(const std::vector<uint8_t>& bytes) {
  struct Collector : NXJPEG::Impl::DecodeContentHandler {
    Coefficients* out;
    void OnQuantizationTable(int, const uint16_t* natural, int id) override {
      std::memcpy(out->tables[id & 3], natural, 64 * sizeof(uint16_t));
    }
    void OnBufferedBlock(const int16_t* natural, int component, int) override {
      for (int k = 0; k < 64; ++k) out->blocks[component].push_back(natural[NXJPEG::Impl::kZigZag[k]]);
    }
  };
  Coefficients c;
  Collector collector;
  collector.out = &c;
  VectorReader reader{&bytes};
  NXJPEG::Impl::JPEGDecoder<NXJPEG::Impl::JPEGStreamReaderCache> decoder(reader.Record(), {{1, 1}}, true, nullptr,
                                                                         NXJPEG::Impl::DefaultTaskManager());
  decoder.SetContentHandler(&collector);
  EXPECT_EQ(decoder.ReadCoefficients(true), 0);
  decoder.SetContentHandler(nullptr);
  return c;
}

std::vector<uint8_t> Source(int width, int height, int channels, int level, int huffmanMode = 2) {
  Image picture = Picture(width, height, channels);
  EncodeResult r = EncodeImage(picture, Options(level, 0, huffmanMode));
  EXPECT_EQ(r.result, 0);
  return r.bytes;
}

}  // namespace

TEST(JPEGRotate, FramesTurnAndEdgesThatMoveMustBeWholeMCUs) {
  struct Case {
    int width, height, channels, level, kind;
    int32_t expected;
    std::vector<uint8_t> components;  // rotated SOF triples
  } cases[] = {
      // 4:2:0 640 × 480 turned clockwise: 480 × 640, factors kept as 2 × 2.
      {640, 480, 3, 6, 1, 0, {0, 0x22, 0, 1, 0x11, 1, 2, 0x11, 1}},
      {640, 486, 3, 6, 1, kNXJPEG_RotateNotWholeMCU, {}},
      {640, 486, 3, 6, 2, kNXJPEG_RotateNotWholeMCU, {}},
      {640, 486, 3, 6, 3, 0, {0, 0x22, 0, 1, 0x11, 1, 2, 0x11, 1}},
      {644, 480, 3, 6, 3, kNXJPEG_RotateNotWholeMCU, {}},
      {644, 480, 3, 6, 1, 0, {0, 0x22, 0, 1, 0x11, 1, 2, 0x11, 1}},
      {40, 24, 3, 8, 2, 0, {0, 0x11, 0, 1, 0x11, 1, 2, 0x11, 1}},
      {44, 24, 3, 8, 2, kNXJPEG_RotateNotWholeMCU, {}},
      {37, 21, 1, 8, 0, 0, {0, 0x11, 0}},
      {40, 21, 1, 8, 3, 0, {0, 0x11, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " kind " << c.kind);
    const std::vector<uint8_t> source = Source(c.width, c.height, c.channels, c.level);
    Rotated r = Rotate(source, c.kind);
    ASSERT_EQ(r.result, c.expected);
    if (c.expected) {
      EXPECT_TRUE(r.bytes.empty());
      continue;
    }
    const bool swap = c.kind == 1 || c.kind == 3;
    DecodeResult back = Decode(r.bytes, 0, false, false);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.header.width, swap ? c.height : c.width);
    EXPECT_EQ(back.header.height, swap ? c.width : c.height);
    EXPECT_EQ(FrameComponents(r.bytes), c.components);
    // Default options: a baseline frame; of the source's segments only its
    // APP14 (which says how the components are transformed) comes along.
    EXPECT_EQ(MarkerList(r.bytes), (std::vector<uint8_t>{0xD8, 0xEE, 0xDB, 0xDD, 0xC0, 0xC4, 0xDA, 0xD9}));
    EXPECT_EQ(r.finishes, 1);
  }
}

TEST(JPEGRotate, FullTurnsGiveBackTheSourceCoefficients) {
  // 4:2:2 so that the factors swap; a table unlike its transpose.
  NXJPEGEncodeOptions o = Options(101, 0, 2);
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 64; ++k) o.qualityParams.quantTables[t][k] = uint16_t(1 + t + k % 7 + k / 16);
  const uint8_t h[3] = {2, 1, 1}, idx[3] = {0, 1, 1};
  for (int i = 0; i < 3; ++i) {
    o.qualityParams.horizontalSampling[i] = h[i];
    o.qualityParams.verticalSampling[i] = 1;
    o.qualityParams.quantTableIndex[i] = idx[i];
  }
  Image picture = Picture(48, 32, 3);
  EncodeResult source = EncodeImage(picture, o);
  ASSERT_EQ(source.result, 0);
  const Coefficients original = Collect(source.bytes);

  struct Case {
    int kind, turns;
  } cases[] = {{1, 4}, {3, 4}, {2, 2}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " × " << c.turns);
    std::vector<uint8_t> bytes = source.bytes;
    for (int i = 0; i < c.turns; ++i) {
      Rotated r = Rotate(bytes, c.kind);
      ASSERT_EQ(r.result, 0);
      bytes = r.bytes;
    }
    const Coefficients after = Collect(bytes);
    if (c.turns == 1 && c.kind == 1) {
      // One quarter turn: 1 × 2 factors and transposed tables.
      EXPECT_EQ(FrameComponents(bytes), (std::vector<uint8_t>{0, 0x12, 0, 1, 0x11, 1, 2, 0x11, 2}));
      for (int t = 0; t < 3; ++t)
        for (int r = 0; r < 8; ++r)
          for (int col = 0; col < 8; ++col) EXPECT_EQ(after.tables[t][r * 8 + col], original.tables[t][col * 8 + r]);
      continue;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(after.blocks[i], original.blocks[i]) << i;
    for (int t = 0; t < 3; ++t) EXPECT_EQ(0, std::memcmp(after.tables[t], original.tables[t], sizeof after.tables[t]));
  }
}

TEST(JPEGRotate, ReencodingKeepsEveryBlockAndOptimisesTheTables) {
  // 640 × 484 at 4:2:0: the last MCU row reaches 12 rows below the image.
  const std::vector<uint8_t> fixed = Source(640, 484, 3, 6, 3);
  Rotated r = Rotate(fixed, 0);
  ASSERT_EQ(r.result, 0);
  EXPECT_LT(r.bytes.size(), fixed.size());
  const Coefficients a = Collect(fixed), b = Collect(r.bytes);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.blocks[i], b.blocks[i]) << i;
  // Progressive sources are read like any other.
  Image picture = Picture(64, 48, 3);
  EncodeResult progressive = EncodeImage(picture, Options(6, 7));
  ASSERT_EQ(progressive.result, 0);
  Rotated p = Rotate(progressive.bytes, 2);
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(Decode(p.bytes, 0, false, false).result, 0);
}

TEST(JPEGRotate, RefusesWhatItCannotCarry) {
  const std::vector<uint8_t> source = Source(32, 32, 3, 8);
  for (int kind : {-1, 4, 100}) EXPECT_EQ(Rotate(source, kind).result, kNXJPEG_BadArgument) << kind;
  // Progressive output needs pixels; the coefficients cannot feed it.
  EXPECT_EQ(Rotate(source, 1, 5).result, kNXJPEG_BadArgument);
  // A 16-bit table with a value past 255 cannot be written with 8-bit precision.
  std::vector<uint8_t> wide = source;
  size_t dqt = 0;
  while (!(wide[dqt] == 0xFF && wide[dqt + 1] == 0xDB)) ++dqt;
  const size_t length = size_t(wide[dqt + 2]) << 8 | wide[dqt + 3];
  std::vector<uint8_t> table = {0xFF, 0xDB, 0x00, 2 + 129, 0x10};
  for (int k = 0; k < 64; ++k) {
    table.push_back(k == 0 ? 0x01 : 0x00);
    table.push_back(k == 0 ? 0x2C : 0x10);
  }
  wide.insert(wide.begin() + long(dqt + 2 + length), table.begin(), table.end());
  EXPECT_EQ(Decode(wide).result, 0);
  Rotated refused = Rotate(wide, 1);
  EXPECT_EQ(refused.result, kNXJPEG_BadArgument);
  EXPECT_TRUE(refused.bytes.empty());
  // Damaged data gives the decoder's code and no output.
  std::vector<uint8_t> truncated(source.begin(), source.begin() + long(source.size() - 40));
  Rotated cut = Rotate(truncated, 1);
  EXPECT_LT(cut.result, 0);
  EXPECT_TRUE(cut.bytes.empty());
  EXPECT_EQ(Rotate(std::vector<uint8_t>{0xFF, 0xD8, 0xFF}, 1).result, kNXJPEG_NoScan);
  // A refusing writer.
  EXPECT_EQ(Rotate(source, 1, 0, 0).result, kNXJPEG_WriteFailed);
}

TEST(JPEGRotate, TheSourcesColourTransformTravelsWithTheBlocks) {
  // Untransformed RGB from the DCT encoder: its APP14 says so.
  Image picture = Picture(48, 32, 3, 9);
  dct_encode_params p = DCTParams(picture, 0.3);
  p.color_choice = 3;
  DCTResult source = DCTEncode(picture, p);
  ASSERT_FALSE(source.failed) << source.message;
  const std::vector<Segment> before = Segments(source.bytes);
  ASSERT_NE(Find(before, 0xEE), nullptr);
  DecodeResult original = Decode(source.bytes, 1, false, false);
  ASSERT_EQ(original.result, 0);
  for (int kind : {0, 2}) {
    SCOPED_TRACE(kind);
    Rotated r = Rotate(source.bytes, kind);
    ASSERT_EQ(r.result, 0);
    const std::vector<Segment> after = Segments(r.bytes);
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const Segment& s) { return s.marker == 0xEE; }), 1);
    EXPECT_EQ(Find(after, 0xEE)->body, Find(before, 0xEE)->body);
    DecodeResult back = Decode(r.bytes, 1, false, false);
    ASSERT_EQ(back.result, 0);
    int worst = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        for (int c = 0; c < 3; ++c) {
          const int sx = kind ? picture.width - 1 - x : x, sy = kind ? picture.height - 1 - y : y;
          worst = std::max(worst, std::abs(int(back.image.at(x, y, c)) - int(original.image.at(sx, sy, c))));
        }
    EXPECT_LE(worst, 2);
  }
}

TEST(JPEGRotate, DamagedDCValuesStillGiveAFileTheDecoderReads) {
  // A source whose DC differences add up far beyond what 8-bit data can hold
  // (found by fuzzing; its last byte names the rotation).
  std::vector<uint8_t> source =
      ReadFile(std::string(KESTRIN_SOURCE_DIR) + "/fuzz/jpeg/corpus/rotate/dc-differences-beyond-baseline");
  ASSERT_EQ(source.back(), 1);
  source.pop_back();
  // Its scan data end early, which the rotation's strict read refuses; zero
  // bytes before the end marker complete the scan and keep its DC values.
  ASSERT_GE(source.size(), 2u);
  source.insert(source.end() - 2, 4000, uint8_t(0));
  for (int kind : {0, 1, 2, 3}) {
    SCOPED_TRACE(kind);
    Rotated r = Rotate(source, kind);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(Decode(r.bytes, 0, false, false).result, 0);
    // Every DC value within the range whose differences baseline codes carry.
    const Coefficients c = Collect(r.bytes);
    for (const auto& blocks : c.blocks)
      for (size_t i = 0; i < blocks.size(); i += 64) {
        EXPECT_GE(blocks[i], -1024);
        EXPECT_LE(blocks[i], 1023);
      }
  }
}

}  // namespace jpeg_rotate_test
